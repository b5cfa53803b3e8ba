// The class methods table over real library files: methods and class
// variables kept in a class's content, saved, read back after the library
// was closed and opened again, and the rows' own operations.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/rows/field_types.h"
#include "core/rows/record_definition.h"
#include "library/class_access.h"
#include "method/method_code.h"
#include "method/run/execution_context.h"
#include "method/run/method_cache.h"
#include "method/store/class_method_table.h"
#include "method/store/kept_method_loads.h"
#include "method/stored_method_line.h"
#include "tests/method/window_class_fixture.h"

namespace {

// A method of the given commands, one a line, with a name.
void Fill(MethodCode& code, uint16_t number, const char* name, const std::vector<uint16_t>& commands) {
    // Clearing first matters because tests refill the same MethodCode: without it, lines of a
    // longer earlier method would remain behind the new ones. Local variables have to be set again
    // after a refill.
    code.Clear();
    code.SetMethodNumber(number);
    code.Name().AssignCText(name);
    for (size_t i = 0; i < commands.size(); ++i) {
        EditableCommandLine line(commands[i]);
        code.ReplaceLine(static_cast<int16_t>(i + 1), line);
    }
}

// Returns a copy, so the bytes can still be compared after the MethodCode is refilled or the
// context that held it is gone.
std::vector<uint8_t> CodeOf(const MethodCode& code) {
    const uint8_t* bytes = code.Code().Data();
    return std::vector<uint8_t>(bytes, bytes + code.CodeLength());
}

// The definition is made with new and the tests never delete it themselves: they pass it straight
// on to SetLocalVariables or StoreClassVariables. Fields count from 1, so {"TOTAL", "NAME"} makes
// TOTAL field 1 and NAME field 2.
RecordDefinition* Variables(std::initializer_list<const char*> names) {
    int16_t error = 0;
    auto* definition = new RecordDefinition(error);
    int16_t field = 0;
    for (const char* name : names) {
        FieldType type;
        type.valueType = 21;
        type.length = 100;
        definition->SetFieldType(++field, type);
        definition->SetFieldName(field, String255(name));
    }
    return definition;
}

class ClassMethodTableTest : public WindowClassTest {
protected:
    // The name given here is the one the first test expects back from GetClassName.
    ClassMethodTableTest() : WindowClassTest("Orders") {}
};

TEST_F(ClassMethodTableTest, MethodsAndClassVariablesSurviveClosingTheLibrary) {
    MethodCode start;
    Fill(start, 0, "Start", {46, 145, 46});
    start.SetLocalVariables(ItemAddress(), Variables({"COUNT"}), true, true);
    MethodCode later;
    Fill(later, 3, "Later", {46});
    // Taken before anything is stored, so the reopened library is compared with the code as it was
    // built, not with another loaded copy.
    std::vector<uint8_t> startCode = CodeOf(start);
    {
        int16_t error = 0;
        ClassMethodTable table(m_library, m_class, error);
        ASSERT_EQ(error, 0);
        ASSERT_EQ(table.StoreMethod(start), 0);
        // No row is selected first: the number in the code picks the row. Storing number 3 makes
        // the list reach from row 0 to row 3, hence the count of 4 further down.
        ASSERT_EQ(table.StoreMethod(later), 0);
        EXPECT_EQ(table.StoreClassVariables(Variables({"TOTAL", "NAME"}), true, true), 0);
        EXPECT_EQ(table.Save(true), 0);
    }
    // The braces above end the table before the library it works on is closed.
    CloseAll();

    // From here the library pointer is the one ReopenLibrary returns; m_class still names the same
    // class, since the item number is kept in the file.
    LibraryFile* reopened = ReopenLibrary();
    int16_t error = 0;
    ClassMethodTable table(reopened, m_class, error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(table.GetMethodCount(), 4);
    String255 className;
    table.GetClassName(className);
    EXPECT_EQ(Text(className), "Orders");

    MethodCode loaded;
    // Despite its name, this load also brings the method's name and local variables, as the checks
    // below show.
    ASSERT_TRUE(table.LoadMethodCodeOnly(0, loaded));
    EXPECT_EQ(CodeOf(loaded), startCode);
    EXPECT_EQ(Text(loaded.Name()), "Start");
    RecordDefinition* locals = loaded.GetLocalVariables(false);
    ASSERT_NE(locals, nullptr);
    String255 field;
    locals->FieldName(1, field);
    EXPECT_EQ(Text(field), "COUNT");
    // Rows 1 and 2 were never stored: no code, nothing to load.
    EXPECT_FALSE(table.LoadMethodCodeOnly(1, loaded));
    // The same holder is loaded again, so this also checks that name and number of method 0 are
    // replaced.
    ASSERT_TRUE(table.LoadMethodCodeOnly(3, loaded));
    EXPECT_EQ(Text(loaded.Name()), "Later");
    EXPECT_EQ(loaded.MethodNumber(), 3);

    RecordDefinition* variables = table.GetClassVariables(false);
    ASSERT_NE(variables, nullptr);
    EXPECT_EQ(variables->FieldCount(), 2);
    variables->FieldName(2, field);
    EXPECT_EQ(Text(field), "NAME");
}

// The data context asks the library for a class's variables by the class's
// number; the library answers from the class's methods table.
TEST_F(ClassMethodTableTest, TheLibraryGivesTheClassVariablesOfAClass) {
    RecordDefinition* none = nullptr;
    // LoadClassDefinition takes the class number with LibraryItemBias added, unlike the table,
    // which takes m_class as it is. With no class variables stored yet it answers false and leaves
    // the pointer null.
    EXPECT_FALSE(LoadClassDefinition(m_library, static_cast<uint32_t>(m_class) + LibraryItemBias, none));
    EXPECT_EQ(none, nullptr);
    {
        int16_t error = 0;
        ClassMethodTable table(m_library, m_class, error);
        ASSERT_EQ(error, 0);
        ASSERT_EQ(table.StoreClassVariables(Variables({"TOTAL", "NAME"}), true, true), 0);
        EXPECT_EQ(table.Save(true), 0);
    }
    RecordDefinition* variables = nullptr;
    ASSERT_TRUE(LoadClassDefinition(m_library, static_cast<uint32_t>(m_class) + LibraryItemBias, variables));
    ASSERT_NE(variables, nullptr);
    EXPECT_EQ(variables->FieldCount(), 2);
    String255 field;
    variables->FieldName(1, field);
    EXPECT_EQ(Text(field), "TOTAL");
    // The definition that LoadClassDefinition hands out belongs to the caller, so the test deletes
    // it. The ones got from GetClassVariables and GetLocalVariables are not deleted.
    delete variables;
}

TEST_F(ClassMethodTableTest, SelectingGrowsTheListAndOutOfRangeDeselects) {
    int16_t error = 0;
    ClassMethodTable table(m_library, m_class, error);
    ASSERT_EQ(error, 0);
    // Rows count from 0, so selecting row 2 makes three rows and selecting row 10 makes eleven.
    table.SelectMethod(2);
    EXPECT_EQ(table.GetMethodCount(), 3);
    table.SelectMethod(10);
    EXPECT_EQ(table.SelectedMethod(), 10);
    EXPECT_EQ(table.GetMethodCount(), 11);
    for (int16_t n : {501, -2, -1}) {
        // Row 10 is selected again each time so that the -1 checked below comes from n and is not
        // left over from the turn before.
        table.SelectMethod(10);
        table.SelectMethod(n);
        EXPECT_EQ(table.SelectedMethod(), -1) << n;
    }
    // Still eleven: the refused 501 did not grow the list on its way to deselecting.
    EXPECT_EQ(table.GetMethodCount(), 11);
}

TEST_F(ClassMethodTableTest, MethodsAreFoundByNameAndUnnamedOnesByTheirNumber) {
    int16_t error = 0;
    ClassMethodTable table(m_library, m_class, error);
    ASSERT_EQ(error, 0);
    MethodCode code;
    Fill(code, 1, "Compute", {46});
    ASSERT_EQ(table.StoreMethod(code), 0);
    // Selecting row 3 extends the list, which leaves rows 0 and 2 empty. Row 0 is used below as a
    // row that was never stored.
    table.SelectMethod(3);
    Fill(code, 3, "", {46});
    ASSERT_EQ(table.StoreMethod(code), 0);

    // Names match without regard to case. A row without a name answers to "P" and its row number,
    // so "p3" finds row 3.
    EXPECT_TRUE(table.FindMethodByName(String255("compute"), false));
    EXPECT_EQ(table.SelectedMethod(), 1);
    EXPECT_TRUE(table.FindMethodByName(String255("p3"), false));
    EXPECT_EQ(table.SelectedMethod(), 3);
    EXPECT_TRUE(table.FindMethodByName(String255("P0"), false)); // an empty row has no name either
    EXPECT_EQ(table.SelectedMethod(), 0);
    // Part of a name is not enough. A failed search also drops the selection: row 0 was selected
    // before, and -1 is left after.
    EXPECT_FALSE(table.FindMethodByName(String255("Comput"), false));
    EXPECT_EQ(table.SelectedMethod(), -1);
    // This search returns the row itself, or -1 when no row has the name, instead of answering
    // true or false.
    EXPECT_EQ(table.FindMethodRowByRawName(String255("COMPUTE")), 1);
    EXPECT_EQ(table.FindMethodRowByRawName(String255("Other")), -1);
}

TEST_F(ClassMethodTableTest, RemovingAMethodKeepsTheLaterRowsInPlace) {
    int16_t error = 0;
    ClassMethodTable table(m_library, m_class, error);
    ASSERT_EQ(error, 0);
    const char* names[] = {"M0", "M1", "M2", "M3", "M4"};
    for (uint16_t n = 0; n < 5; ++n) {
        MethodCode code;
        Fill(code, n, names[n], {46});
        table.SelectMethod(static_cast<int16_t>(n));
        ASSERT_EQ(table.StoreMethod(code), 0);
    }
    // M2 goes, M3 and M4 move up to rows 2 and 3, and row 4 stays behind empty. The count
    // therefore remains 5 until TrimEmptyMethods drops the empty row at the end.
    table.RemoveMethodRows(2, 4);
    ASSERT_EQ(table.GetMethodCount(), 5);
    std::vector<std::string> seen;
    for (int16_t n = 0; n < 5; ++n) {
        table.SelectMethod(n);
        String255 name;
        table.GetMethodName(name);
        seen.push_back(Text(name));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"M0", "M1", "M3", "M4", ""}));
    table.TrimEmptyMethods();
    EXPECT_EQ(table.GetMethodCount(), 4);
    // The rows are now M0, M1, M3, M4. M4 in row 0 afterwards shows that the two rows changed
    // places; taking row 0 out and closing the gap would have put M1 there.
    table.MoveMethodRow(0, 3);
    table.SelectMethod(0);
    String255 name;
    table.GetMethodName(name);
    EXPECT_EQ(Text(name), "M4");
}

TEST_F(ClassMethodTableTest, StoringRefusesLongCodeAndKeepsNoLocalsForAHolderWithout) {
    int16_t error = 0;
    ClassMethodTable table(m_library, m_class, error);
    ASSERT_EQ(error, 0);
    MethodCode code;
    Fill(code, 0, "Start", {46});
    code.SetLocalVariables(ItemAddress(), Variables({"COUNT"}), true, true);
    ASSERT_EQ(table.StoreMethod(code), 0);

    // Stored again without locals: the row keeps an empty definition.
    MethodCode plain;
    // Two commands instead of one, so that the length compared below tells this code from the one
    // stored first.
    Fill(plain, 0, "Start", {46, 46});
    ASSERT_EQ(table.StoreMethod(plain), 0);
    MethodCode loaded;
    // LoadMethod works on the selected row, while LoadMethodCodeOnly is given the row number.
    table.SelectMethod(0);
    table.LoadMethod(loaded, true);
    EXPECT_EQ(loaded.CodeLength(), plain.CodeLength());
    EXPECT_EQ(loaded.GetLocalVariables(false), nullptr);

    // Code past 30000 bytes: refused, the stored method unchanged.
    MethodCode large;
    large.SetMethodNumber(0);
    // One byte over the limit, the smallest size that must be refused. SetCode accepts it; the
    // limit is applied by StoreMethod. The number 0 set above aims it at the row that already
    // holds the plain method.
    std::vector<uint8_t> bytes(MaximumMethodCode + 1, 0);
    ASSERT_TRUE(large.SetCode(bytes.data(), static_cast<int32_t>(bytes.size())));
    EXPECT_EQ(table.StoreMethod(large), ErrorMethodCodeTooLong);
    ASSERT_TRUE(table.LoadMethodCodeOnly(0, loaded));
    EXPECT_EQ(loaded.CodeLength(), plain.CodeLength());
}

TEST_F(ClassMethodTableTest, AMethodStoredWhileItRunsFromTheCacheGoesStale) {
    MethodCode code;
    Fill(code, 2, "Work", {46, 46, 46});
    {
        int16_t error = 0;
        ClassMethodTable table(m_library, m_class, error);
        ASSERT_EQ(error, 0);
        ASSERT_EQ(table.StoreMethod(code), 0);
    }
    ExecutionContext running(m_library, m_class, 2);
    // Has to be set before PrepareMethod, which decides there whether the code comes from the
    // cache. Only then is there a held entry to look at.
    running.SetMayBeCached(true);
    ASSERT_EQ(running.PrepareMethod(), 0);
    CachedMethod* entry = running.HeldCachedMethod();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->LineCount(), 3);

    Fill(code, 2, "Work", {46});
    int16_t error = 0;
    ClassMethodTable table(m_library, m_class, error);
    ASSERT_EQ(table.StoreMethod(code), 0);
    // Checked before ReleaseMethodCode, while the context still holds the entry; afterwards
    // nothing in this test keeps the pointer valid.
    EXPECT_TRUE(entry->IsStale());
    running.ReleaseMethodCode();

    ExecutionContext fresh(m_library, m_class, 2);
    fresh.SetMayBeCached(true);
    ASSERT_EQ(fresh.PrepareMethod(), 0);
    ASSERT_NE(fresh.HeldCachedMethod(), nullptr);
    // One line, not three: the new context got an entry made from the method as stored now, not
    // the stale one.
    EXPECT_EQ(fresh.HeldCachedMethod()->LineCount(), 1);
    fresh.ReleaseMethodCode();
}

// Contexts of a method that is not cached, made one after another, take
// the code the last one was done with while the method's kept load holds:
// each runs the stored code, number, name and locals, with no debugger mark
// the last left; a code changed in the context is not taken again, and the
// method stored anew is loaded anew.
TEST_F(ClassMethodTableTest, ContextsOfAMethodCalledAgainTakeItsKeptLoad) {
    MethodCode code;
    Fill(code, 2, "Work", {46, 46, 46});
    code.SetLocalVariables(ItemAddress(), Variables({"COUNT", "TOTAL"}), true, true);
    {
        int16_t error = 0;
        ClassMethodTable table(m_library, m_class, error);
        ASSERT_EQ(error, 0);
        ASSERT_EQ(table.StoreMethod(code), 0);
    }
    const std::vector<uint8_t> stored = CodeOf(code);
    // What one context was given, copied out because the context is gone when the checks run. The
    // holder is kept only to compare addresses and must not be followed.
    struct Seen {
        std::vector<uint8_t> code;
        std::string name;
        uint16_t number;
        int16_t locals;
        int16_t mark;
        const MethodCode* holder;
    };
    // Everything is read before the mark or the extra line is made, so a run reports what it
    // received, and what it leaves behind can show only in the next run.
    auto run = [&](bool mark, bool change) {
        ExecutionContext context(m_library, m_class, 2);
        EXPECT_EQ(context.PrepareMethod(), 0);
        MethodCode* held = context.GetMethodCode();
        Seen seen{CodeOf(*held),
                  Text(held->Name()),
                  held->MethodNumber(),
                  held->GetLocalVariables(false) != nullptr ? held->GetLocalVariables(false)->FieldCount()
                                                            : int16_t{-1},
                  held->DebuggerMark(2),
                  held};
        if (mark)
            held->DebuggerMark(2) = 7;
        if (change) {
            EditableCommandLine line(46);
            held->ReplaceLine(4, line);
        }
        return seen;
    };
    auto expect = [&](const Seen& seen, const std::vector<uint8_t>& bytes) {
        EXPECT_EQ(seen.code, bytes);
        EXPECT_EQ(seen.name, "Work");
        EXPECT_EQ(seen.number, 2);
        EXPECT_EQ(seen.locals, 2);
        EXPECT_EQ(seen.mark, 0);
    };
    std::vector<Seen> runs;
    for (int turn = 0; turn < 4; ++turn)
        runs.push_back(run(turn == 2, false));
    for (const Seen& seen : runs)
        expect(seen, stored);
    // From the third on, each takes the holder the one before gave back.
    EXPECT_EQ(runs[3].holder, runs[2].holder);
    // A context that changed its code gives nothing back.
    Seen changed = run(false, true);
    expect(changed, stored);
    expect(run(false, false), stored);

    Fill(code, 2, "Work", {46});
    // Fill cleared the locals along with the code, and the shared check still expects two of them.
    code.SetLocalVariables(ItemAddress(), Variables({"COUNT", "TOTAL"}), true, true);
    int16_t error = 0;
    ClassMethodTable table(m_library, m_class, error);
    ASSERT_EQ(table.StoreMethod(code), 0);
    for (int turn = 0; turn < 3; ++turn)
        expect(run(false, false), CodeOf(code));
}

// A kept load is taken again without reading the class: each change of the
// method rows through the table must still be seen by the next context of
// the method, whatever the load kept before.
TEST_F(ClassMethodTableTest, AKeptLoadIsNotTakenAfterTheMethodRowsChange) {
    struct Case {
        const char* what;
        std::function<void(ClassMethodTable&)> change;
        const char* name;              // method 2's name afterwards
        std::vector<uint16_t> commands; // and its lines' commands
    };
    // Each case starts with Work in row 2 and Other in row 3, and the context always asks for
    // method 2. Storing changes only the code, renaming only the name. Swapping and removing both
    // bring Other into row 2, so the same number must then give another method.
    const std::vector<Case> cases = {
        {"stored anew", [](ClassMethodTable& table) {
             MethodCode code;
             Fill(code, 2, "Work", {46, 46});
             table.SelectMethod(2);
             ASSERT_EQ(table.StoreMethod(code), 0);
         }, "Work", {46, 46}},
        {"renamed", [](ClassMethodTable& table) {
             table.SelectMethod(2);
             table.SetMethodName(String255("Renamed"));
         }, "Renamed", {46, 46, 46}},
        {"rows swapped", [](ClassMethodTable& table) { table.MoveMethodRow(2, 3); }, "Other", {47}},
        {"row removed", [](ClassMethodTable& table) { table.RemoveMethodRows(2, -1); }, "Other", {47}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            int16_t error = 0;
            ClassMethodTable table(m_library, m_class, error);
            ASSERT_EQ(error, 0);
            MethodCode work;
            // The cases share one library, so both methods are stored anew to undo what the case
            // before did to rows 2 and 3.
            Fill(work, 2, "Work", {46, 46, 46});
            table.SelectMethod(2);
            ASSERT_EQ(table.StoreMethod(work), 0);
            MethodCode other;
            Fill(other, 3, "Other", {47});
            table.SelectMethod(3);
            ASSERT_EQ(table.StoreMethod(other), 0);
        }
        // Results come back through references because ASSERT_EQ needs a function that returns
        // void. A failed one leaves only this lambda, not the test.
        auto run = [&](std::string& name, std::vector<uint8_t>& code, const MethodCode*& holder) {
            ExecutionContext context(m_library, m_class, 2);
            ASSERT_EQ(context.PrepareMethod(), 0);
            MethodCode* held = context.GetMethodCode();
            name = Text(held->Name());
            code = CodeOf(*held);
            holder = held;
        };
        // Expected bytes are built through Fill as well, so the test needs no knowledge of how
        // lines are encoded. The name is left empty because CodeOf covers only the code.
        auto codeOf = [](const std::vector<uint16_t>& commands) {
            MethodCode code;
            Fill(code, 2, "", commands);
            return CodeOf(code);
        };
        std::string name;
        std::vector<uint8_t> code;
        const MethodCode* holder = nullptr;
        const MethodCode* before = nullptr;
        // Loads enough for the third and fourth to take the kept holder.
        for (int turn = 0; turn < 4; ++turn) {
            before = holder;
            run(name, code, holder);
        }
        // After the loop these are the holders of the fourth and third runs. Their being equal
        // shows that a kept load is in use; without this the checks after the change could pass
        // with nothing kept at all.
        ASSERT_EQ(holder, before);
        ASSERT_EQ(name, "Work");
        ASSERT_EQ(code, codeOf({46, 46, 46}));
        {
            int16_t error = 0;
            ClassMethodTable table(m_library, m_class, error);
            ASSERT_EQ(error, 0);
            c.change(table);
        }
        // More than one turn, because the first context after the change loads the method and the
        // later ones may take what it gave back.
        for (int turn = 0; turn < 3; ++turn) {
            run(name, code, holder);
            EXPECT_EQ(name, c.name);
            EXPECT_EQ(code, codeOf(c.commands));
        }
    }
}

TEST(KeptMethodLoadsTest, ASerialNamesTheLoadsThatGaveItWhileTheyExist) {
    auto first = std::make_unique<KeptMethodLoads>();
    auto second = std::make_unique<KeptMethodLoads>();
    uint64_t a = first->NextSerial();
    uint64_t b = second->NextSerial();
    uint64_t c = first->NextSerial();
    // Serials differ between two objects as well as within one, which is what lets a serial alone
    // lead back to its owner.
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(KeptMethodLoads::OwnerOfSerial(a), first.get());
    EXPECT_EQ(KeptMethodLoads::OwnerOfSerial(c), first.get());
    EXPECT_EQ(KeptMethodLoads::OwnerOfSerial(b), second.get());
    // A cached method's serial names no loads.
    EXPECT_EQ(KeptMethodLoads::OwnerOfSerial(1), nullptr);
    // Destroying the loads must also end the lookup; otherwise OwnerOfSerial would return a
    // pointer to a deleted object.
    first.reset();
    EXPECT_EQ(KeptMethodLoads::OwnerOfSerial(a), nullptr);
    // New loads, where the old ones were, do not answer for the old serials.
    auto third = std::make_unique<KeptMethodLoads>();
    EXPECT_EQ(KeptMethodLoads::OwnerOfSerial(a), nullptr);
    EXPECT_EQ(KeptMethodLoads::OwnerOfSerial(third->NextSerial()), third.get());
}

TEST_F(ClassMethodTableTest, AClassThatIsNotThereDoesNotOpen) {
    int16_t error = 0;
    ClassMethodTable table(m_library, 9999, error);
    // The constructor reports failure through error, and the object still exists: it has to answer
    // with no rows and refuse loads instead of reaching for a class.
    EXPECT_NE(error, 0);
    EXPECT_FALSE(table.IsOpen());
    EXPECT_EQ(table.GetMethodCount(), 0);
    MethodCode code;
    EXPECT_FALSE(table.LoadMethodCodeOnly(0, code));
    // The same error variable is used again, so the check below also shows that a null library
    // sets its own code.
    ClassMethodTable none(nullptr, m_class, error);
    EXPECT_EQ(error, ErrorClassNotOpened);
}

} // namespace
