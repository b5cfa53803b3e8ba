// Services that other parts of the program install, and values set for the
// length of a scope: a call through a service nobody installed ends in a
// fatal error that names it, and a scoped value comes back however its
// scope ends.
#include "core/memory/service.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/memory/scoped_value.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/rows/row_services.h"
#include "core/rows/row_stand_ins.h"
#include "core/values/container_stand_ins.h"
#include "core/values/value_cell.h"
#include "core/values/value_containers.h"
#include "core/values/value_types.h"
#include "platform/gui/message_queue.h"
#include "tests/core/recorded_boxes.h"

namespace {

// The recorded message boxes arrive in shown, so a test can tell a fatal error from a quiet answer
// by counting its entries.
class ServiceTest : public RecordedBoxesTest {};

// Each case runs inside its own recovery point. The fatal error leaves the call early, Run answers
// -1, and the one box shown must carry the slot's full name.
TEST_F(ServiceTest, ACallBeforeTheInstallEndsInAFatalErrorNamingTheService) {
    RowServiceTable table;
    ValueContainerOperations containers;
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    // The lambdas hold table and containers by reference, so both are declared before the cases.
    // Each name is spelled as the message spells it, group first and then slot, because it is
    // searched for as a substring.
    const Case cases[] = {
        {"RowServices().definitions.fieldCount", [&] { table.definitions.fieldCount(nullptr); }},
        {"RowServices().dataFiles.currentSession", [&] { table.dataFiles.currentSession(); }},
        {"RowServices().references.make", [&] { table.references.make(); }},
        {"RowServices().search.testCondition", [&] { table.search.testCondition(nullptr, MemoryBlock()); }},
        {"ValueContainers().rows.makeEmpty", [&] { containers.rows.makeEmpty(nullptr); }},
        {"ValueContainers().objects.equals", [&] { containers.objects.equals(nullptr, nullptr); }},
    };
    for (const Case& c : cases) {
        // Cleared for every case, so that the count of 1 and shown[0] below belong to this call
        // and not to an earlier one.
        shown.clear();
        bool ranOn = false;
        RecoveryPoint recovery;
        EXPECT_EQ(recovery.Run([&] {
            c.call();
            // Reached only if the call returns. A false ranOn afterwards shows that control left
            // the lambda at the call itself.
            ranOn = true;
        }),
                  -1)
            << c.name;
        EXPECT_FALSE(ranOn) << c.name;
        // An assertion that stops the test, because the next lines read shown[0], which does not
        // exist when no box was shown.
        ASSERT_EQ(shown.size(), 1u) << c.name;
        EXPECT_NE(shown[0].find(c.name), std::string::npos) << shown[0];
        EXPECT_NE(shown[0].find("not installed"), std::string::npos) << shown[0];
    }
}

// With no recovery point to go back to, the fatal error returns to its caller, and the call
// answers the zero of its return type: 0 for a count, null for a pointer.
TEST_F(ServiceTest, WithoutARecoveryPointTheCallPostsQuitAndAnswersNothing) {
    RowServiceTable table;
    // A point still armed here would take control away at the first call, and the answers below
    // would never be compared.
    ASSERT_FALSE(IsRecoveryPointArmed());
    EXPECT_EQ(table.definitions.fieldCount(nullptr), 0);
    EXPECT_EQ(table.references.make(), nullptr);
    // Two failed calls leave two boxes in call order, so index 1 belongs to references.make.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[1].find("RowServices().references.make"), std::string::npos);
    int code = 0;
    // The program is asked to end through the message queue instead of being stopped on the spot,
    // which is why the test can go on and read the exit code.
    ASSERT_TRUE(platform::TakeQuitMessage(code));
    EXPECT_EQ(code, FatalExitCode);
}

TEST_F(ServiceTest, InstallingCallsTheFunctionAndAnInstallationMovesWithoutItsName) {
    RowServiceTable table;
    EXPECT_FALSE(table.definitions.fieldCount.Installed());
    // The return type is written out because a bare 7 would make the lambda return int. The
    // int32_t{3} further down serves the same purpose.
    table.definitions.fieldCount = [](const RecordDefinition*) -> int16_t { return 7; };
    EXPECT_TRUE(table.definitions.fieldCount.Installed());
    EXPECT_EQ(table.definitions.fieldCount(nullptr), 7);

    // A whole table copied in keeps the names of the slots it lands in.
    ValueContainerOperations containers;
    // This table stands alone and is not the definitions group of any ValueContainerOperations.
    // Assigning it must carry over the function in lineCount but not the group name the slot
    // reports.
    ContainerOperations lists;
    lists.lineCount = [](const void*) { return int32_t{3}; };
    containers.definitions = lists;
    EXPECT_STREQ(containers.definitions.lineCount.Group(), "ValueContainers().definitions");
    EXPECT_EQ(containers.definitions.lineCount(nullptr), 3);
    // Assigning an empty table uninstalls the slots. The group name has to survive this too, since
    // a later call through the empty slot needs it for its message.
    containers.definitions = ContainerOperations{};
    EXPECT_FALSE(containers.definitions.lineCount.Installed());
    EXPECT_STREQ(containers.definitions.lineCount.Group(), "ValueContainers().definitions");

    // Null empties a single slot, with the same effect as the empty table had on a whole group.
    table.definitions.fieldCount = nullptr;
    EXPECT_FALSE(table.definitions.fieldCount.Installed());
    // Asking Installed() or calling an installed function shows no box. Only a call through an
    // empty slot would.
    EXPECT_TRUE(shown.empty());
}

// One call installs the definitions' whole group, into the tables it is
// given and nowhere else.
TEST_F(ServiceTest, OneCallInstallsTheDefinitionsGroup) {
    RowServiceTable table;
    ValueContainerOperations containers;
    InstallDefinitionOperations(table, containers);
    const DefinitionOperations& d = table.definitions;
    // Only Installed() is asked and no slot is called, so the check needs no definition to work
    // on.
    for (bool installed : {d.fieldCount.Installed(), d.fieldType.Installed(), d.setFieldType.Installed(),
                           d.fieldOptions.Installed(), d.calculation.Installed(),
                           d.setCalculation.Installed(), d.copy.Installed(), d.destroy.Installed(),
                           d.isChanged.Installed(), d.clearChanged.Installed(), d.clearAll.Installed(),
                           d.fieldName.Installed(), d.setFieldName.Installed(), d.fieldReference.Installed()})
        EXPECT_TRUE(installed);
    // The same call also fills slots in the second table, through which value containers handle
    // definitions.
    const ContainerOperations& c = containers.definitions;
    for (bool installed :
         {c.destroy.Installed(), c.copy.Installed(), c.isEmpty.Installed(), c.storedSize.Installed(),
          c.writeStored.Installed(), c.readStored.Installed(), c.makeEmpty.Installed()})
        EXPECT_TRUE(installed);
    // One slot from another group in each table shows that the installation did not spill over.
    EXPECT_FALSE(table.references.make.Installed());
    EXPECT_FALSE(containers.lists.destroy.Installed());
}

// The error leaves the lambda while both scoped values are alive. Their destructors put flag back
// to false and depth back to 2 before Run answers -1.
TEST_F(ServiceTest, AScopedValueIsRestoredAfterAFatalErrorThrownThroughTheCall) {
    bool flag = false;
    int depth = 2;
    RecoveryPoint recovery;
    EXPECT_EQ(recovery.Run([&] {
        ScopedValue<bool> busy(flag, true);
        ScopedValue<int> deeper(depth, 3);
        EXPECT_TRUE(flag);
        EXPECT_EQ(depth, 3);
        FatalError(1234, nullptr);
    }),
              -1);
    EXPECT_FALSE(flag);
    EXPECT_EQ(depth, 2);

    // Nested scopes put back what each found, also on a plain return.
    {
        // Depth goes from 2 to 5 to 6, then back to 5 and 2. The inner scope restores the 5 it
        // found, not the 2 from before the outer one.
        ScopedValue<int> outer(depth, 5);
        {
            ScopedValue<int> inner(depth, 6);
            EXPECT_EQ(depth, 6);
        }
        EXPECT_EQ(depth, 5);
    }
    EXPECT_EQ(depth, 2);
}

} // namespace

// Without the part that owns a service its stand-in answers as for an absent
// object; the part's own installation takes the stand-in's place, and a
// service without a stand-in stays for its part to install.
TEST_F(ServiceTest, AStandInAnswersAsForAnAbsentObjectUntilThePartInstallsItsOwn) {
    RowServiceTable table;
    ValueContainerOperations containers;
    InstallRowStandIns(table);
    EXPECT_EQ(table.references.make(), nullptr);
    EXPECT_FALSE(table.references.isUnset(nullptr)) << "an absent reference is not looked into";
    EXPECT_EQ(table.dataFiles.currentSession(), nullptr);
    EXPECT_EQ(table.dataFiles.pushListLine(nullptr, 1, 0), nullptr);
    EXPECT_EQ(table.search.testCondition(nullptr, MemoryBlock()), 0) << "every line meets no condition";
    // Null together with an error of 0 means there was nothing to copy; a failed copy would be
    // told apart by its error.
    int16_t error = 0;
    EXPECT_EQ(table.definitions.copy(nullptr, &error), nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(table.definitions.fieldCount.Installed());
    EXPECT_FALSE(InstalledByItsPart(table.definitions.copy, RowStandIns().definitions.copy));
    // The process's table starts with the same stand-ins.
    EXPECT_FALSE(InstalledByItsPart(RowServices().search.testCondition, RowStandIns().search.testCondition));
    EXPECT_TRUE(RowServices().search.testCondition.Installed());

    InstallDefinitionOperations(table, containers);
    EXPECT_TRUE(InstalledByItsPart(table.definitions.copy, RowStandIns().definitions.copy));
    EXPECT_TRUE(InstalledByItsPart(table.definitions.fieldCount, RowStandIns().definitions.fieldCount));
    int16_t made = 0;
    RecordDefinition definition(made);
    ASSERT_EQ(made, 0);
    RecordDefinition* copy = table.definitions.copy(&definition, &error);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(error, 0);
    // The caller owns what copy returns and gives it back through destroy of the same group.
    table.definitions.destroy(copy);
    EXPECT_EQ(table.references.make(), nullptr) << "the other groups keep their stand-ins";
    EXPECT_TRUE(shown.empty());
}

// Without the lists' own operations a cell builds no list and nothing is
// wrong; once the rows install theirs over the stand-ins, the same cell
// builds one.
TEST_F(ServiceTest, AContainerStandInBuildsNothingUntilTheOwnerInstallsItsOwn) {
    // This test changes the table shared by the whole process, so it keeps a copy to put back at
    // the end.
    ValueContainerOperations saved = ValueContainers();
    ValueContainers() = ContainerStandIns();
    int16_t error = 0;
    EXPECT_EQ(ValueContainers().lists.makeEmpty(&error), nullptr);
    // The null list and the error are judged together, which separates a part that is absent from
    // one that failed.
    EXPECT_TRUE(PartAbsent(nullptr, error));
    EXPECT_EQ(ValueContainers().objects.writeTokens(nullptr, nullptr, 0, ObjectTokenLimit), NoStoredForm);
    {
        // The block ends this cell before the rows install their operations, so the second cell
        // starts afresh and owes nothing to the first.
        FullValueCell cell;
        cell.SetEmptyOfType(TypeList, 0);
        EXPECT_EQ(cell.GetList(false), nullptr);
    }
    EXPECT_TRUE(shown.empty()) << "an absent part is no failure";

    InstallRowOperations();
    {
        FullValueCell cell;
        cell.SetEmptyOfType(TypeList, 0);
        EXPECT_NE(cell.GetList(false), nullptr);
    }
    EXPECT_TRUE(shown.empty());
    // The checks above are all EXPECT, which carry on after a failure, so a failed check does not
    // skip this line and leave the table changed for later tests.
    ValueContainers() = saved;
}
