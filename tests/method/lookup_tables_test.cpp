// Lookup tables on a real data file: a slot "People" whose field 1 (the
// name) has an index and whose fields 2 (the city) and 3 (a note) have none,
// holding ann of Oslo and bob of Rome. Tables are defined by command 167 in
// methods and read by the lookup function of calculations.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/rows/record_definition.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/files/open_data_file.h"
#include "library/manage/open_libraries.h"
#include "method/command_numbers.h"
#include "method/method_errors.h"
#include "method/run/lookup_tables.h"
#include "method/run/run_state.h"
#include "shell/app/application_record.h"
#include "shell/app/program_message_box.h"
#include "tests/method/method_lines_fixture.h"

using namespace method_lines_test;

namespace {

using Notes_ = std::vector<std::string>;

// The class the fixture writes the records through.
constexpr int32_t PeopleClass = 9;

// Puts the text in quotes, so that the parameter of the line is a calculation that gives exactly
// this text.
Line Define(const std::string& text) {
    return {CommandDefineLookupTable, "'" + text + "'"};
}
// Passes the calculation unquoted, so it is evaluated when the line runs and its result ends up in
// Notes().
Line Note(const std::string& calculation) {
    return {NoteCommand, calculation};
}

// Holds one link of its own to the data file, m_link, for setting up the slot and the records. The
// tables open further links to the same file, and several tests count links to see that those are
// closed again.
class LookupTableTest : public MethodLinesTest {
protected:
    void SetUp() override {
        MethodLinesTest::SetUp();
        if (HasFatalFailure())
            return;
        m_path = m_folder + "/PEOPLE.DF1";
        String255 folder((m_folder + "/").c_str());
        ASSERT_EQ(CreateDataFile(String255("PEOPLE.DF1"), &folder, 0, false, false, nullptr), 0);
        ASSERT_EQ(OpenDataFileByName(m_link, String255("PEOPLE.DF1"), &folder, true, false, false, nullptr),
                  0);
        // The slot is made from a copy of the definitions: they stay ours.
        std::unique_ptr<RecordDefinition> people(PeopleDefinition());
        ASSERT_NE(CreateDataFileSlot(m_link, String255("People"), people.get(), false), nullptr);
        // The records are written through a file class bound to the slot.
        ItemAddress address = WriterScope();
        // Names the class after the slot and then ties it to m_link. Both must be done before
        // Insert, whose references use this class number.
        SetFileClassName(address, PeopleClass, String255("People"), false);
        ASSERT_TRUE(SetFileClassDataFile(address, PeopleClass, m_link, 0));
        Insert("ann", "Oslo");
        Insert("bob", "Rome");
        // Ends the update before any test defines a table, since a table reads the file through
        // another link than the one written through.
        ASSERT_EQ(CurrentDataSession()->EndUpdate(true, false, false), 0);
    }
    void TearDown() override {
        // Tables go first, as they hold links to the same file, and the run state they live in
        // outlasts the test.
        RunState().lookupTables.RemoveAll();
        CloseDataFileLink(m_link);
        MethodLinesTest::TearDown();
    }

    // The caller owns the result. Only field 1 gets an index, with a segment of 30 characters, so
    // it is the one field that can serve as a table's key.
    static RecordDefinition* PeopleDefinition() {
        RecordDefinition* definition = Fields({"NAME", "CITY", "NOTE"});
        IndexSegment segment;
        segment.field = 1;
        segment.length = 30;
        definition->SetIndexInfo(1, segment, 0);
        return definition;
    }
    // Fills the fields of the class's current record and writes them as a new one. Field 3 is left
    // unset, which is why looking it up gives an empty text.
    void Insert(const char* name, const char* city) {
        VariableReference nameField = Field(1), cityField = Field(2);
        FullValueCell cell;
        cell.SetData(TypeCharacter, name, static_cast<int32_t>(std::strlen(name)), 0);
        SetVariableValue(nameField, cell, false);
        cell.SetData(TypeCharacter, city, static_cast<int32_t>(std::strlen(city)), 0);
        SetVariableValue(cityField, cell, false);
        ASSERT_EQ(CurrentDataSession()->WriteRecords(true, &nameField, true), 0);
    }
    // The records are written under an owner that is no library, so that
    // the file class is the data context's alone.
    static ItemAddress WriterScope() {
        ItemAddress scope;
        // There is no library at this address. It serves as an identity to compare with, and
        // nothing may follow the pointer.
        scope.m_library = reinterpret_cast<Library*>(0x1000);
        return scope;
    }
    static VariableReference Field(int16_t field) {
        VariableReference reference;
        reference.Init();
        reference.SetAddress(WriterScope());
        reference.m_group = PeopleClass;
        reference.m_field = field;
        return reference;
    }

    // "TABLE,<the data file>,rest".
    std::string Table(const std::string& name, const std::string& rest = "People") const {
        return name + "," + m_path + "," + rest;
    }
    // Runs lines as method 1 alone; the interpreter's answer.
    int16_t Run(const std::vector<Line>& lines) {
        Store(1, lines);
        int16_t answer = RunAlone(1);
        m_queue.DeleteAll();
        return answer;
    }
    // Runs command 167 (or another) directly for a line of the library.
    int16_t RunDirect(const Line& spec, Library* library) {
        EditableCommandLine line;
        Build(spec, line);
        ItemAddress address;
        address.SetFromLibraryItem(library, MethodClass);
        return ExecuteCommandGroup167(line, address);
    }
    static LookupTableList& Tables() { return RunState().lookupTables; }
    static bool Flag() { return RunState().commandFlag != 0; }
    // Starting from null gives the first open data file, and each link then leads to the next.
    // Comparing the count before and after shows whether a table left a link open.
    static int32_t LinkCount() {
        int32_t count = 0;
        for (OpenDataFile* link = NextOpenDataFile(nullptr, false); link != nullptr;
             link = NextOpenDataFile(link, false))
            ++count;
        return count;
    }

    std::string m_path;
    OpenDataFile* m_link = nullptr;
};

TEST_F(LookupTableTest, ADefinedTableAnswersFieldsOfTheRecordItsKeyFinds) {
    EXPECT_EQ(Run({Define(Table("people")), Note("lookup('people';'bob')"), Note("lookup('PEOPLE';'ann';1)"),
                   Note("lookup('PEOPLE';'ann';3)"), Note("lookup('PEOPLE';'zed')"), Note("lookup('bob')")}),
              CommandMethodEnds);
    EXPECT_TRUE(Flag());
    // The column defaults to 2; an absent key gives an empty value; one
    // argument takes the oldest table.
    EXPECT_EQ(Notes(), (Notes_{"Rome", "ann", "", "", "Rome"}));
    ASSERT_EQ(Tables().Count(), 1);
    const LookupTable* table = Tables().First();
    // The definition said "people", so names are kept in capitals, and a lookup finds them in
    // either case.
    EXPECT_EQ(Text(table->Name()), "PEOPLE");
    EXPECT_EQ(table->GroupCode(), GroupFirstRuntimeFileClass);
    EXPECT_EQ(table->KeyField(), 1);
    // The table opened a link of its own, although the same file was already open through m_link.
    EXPECT_NE(table->DataFile(), m_link);
}

TEST_F(LookupTableTest, TheDefinitionTextIsSplitAtCommasOnly) {
    struct Case {
        std::string text;
        int16_t answer;
        bool defined;
        int16_t keyField;
    };
    // Too few parts give the data file error, and a key field that is 0, not a number, too large
    // or without an index gives the key field error. An empty key field counts as 1, and a blank
    // before the number is accepted.
    const Case cases[] = {
        {"A,PEOPLE.DF1", ErrorLookupTableNoDataFile, false, 0},
        {"A", ErrorLookupTableNoDataFile, false, 0},
        {Table("A"), CommandMethodEnds, true, 1},
        {Table("A", "People,"), CommandMethodEnds, true, 1},
        {Table("A", "People, 1"), CommandMethodEnds, true, 1},
        {Table("A", "People,0"), ErrorLookupTableKeyField, false, 0},
        {Table("A", "People,401"), ErrorLookupTableKeyField, false, 0},
        {Table("A", "People,one"), ErrorLookupTableKeyField, false, 0},
        // A field without an index.
        {Table("A", "People,2"), ErrorLookupTableKeyField, false, 0},
        // Slashes of a path, or of a name, never split.
        {Table("A/B"), CommandMethodEnds, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Run({Define(c.text)}), c.answer);
        ASSERT_EQ(Tables().Count(), c.defined ? 1 : 0);
        if (c.defined) {
            EXPECT_EQ(Tables().First()->KeyField(), c.keyField);
        }
        // Each case starts without tables, so that the count of 0 or 1 belongs to that case alone.
        Tables().RemoveAll();
    }
    // Drops whatever was noted before, so that the comparison below sees this one lookup.
    Notes().clear();
    EXPECT_EQ(Run({Define(Table("A/B")), Note("lookup('a/b';'ann')")}), CommandMethodEnds);
    EXPECT_EQ(Notes(), Notes_{"Oslo"});
}

TEST_F(LookupTableTest, AMissingFileOrSlotOnlyClearsTheFlag) {
    int32_t links = LinkCount();
    // The method ends normally: a file that cannot be found is reported through the flag and is no
    // error.
    EXPECT_EQ(Run({Define("A," + m_folder + "/NONE.DF1,People")}), CommandMethodEnds);
    EXPECT_FALSE(Flag());
    // Here the file does open and just the slot is missing, so the link opened for it has to be
    // closed again. The link count at the end checks that.
    EXPECT_EQ(Run({Define(Table("A", "Nobody"))}), CommandMethodEnds);
    EXPECT_FALSE(Flag());
    EXPECT_EQ(Tables().Count(), 0);
    EXPECT_EQ(LinkCount(), links);
}

TEST_F(LookupTableTest, ARedefinitionClosesTheOldLinkAndRemovalItsRegistryEntry) {
    ASSERT_EQ(Run({Define(Table("A")), Define(Table("B"))}), CommandMethodEnds);
    // Taken before the redefinition, which destroys the old table. Later the link serves merely as
    // a value to look up among the open files.
    OpenDataFile* oldLink = Tables().First()->DataFile();
    int32_t oldGroup = Tables().First()->GroupCode();
    int32_t links = LinkCount();
    ASSERT_EQ(Run({Define(Table("A"))}), CommandMethodEnds);
    EXPECT_FALSE(IsOpenDataFile(oldLink));
    // One link was closed and one opened, so the number is the same as before.
    EXPECT_EQ(LinkCount(), links);
    ASSERT_EQ(Tables().Count(), 2);
    // The new table went to the end, with the smallest free group code;
    // its registry entry has its new link.
    LookupTable* renewed = Tables().First()->Next();
    EXPECT_EQ(Text(renewed->Name()), "A");
    // The old table gave its code back before the new one chose, so the smallest free code is the
    // same again.
    EXPECT_EQ(renewed->GroupCode(), oldGroup);
    OpenDataFile* registered = nullptr;
    uint8_t flag = 0;
    GetFileClassDataFile(renewed->Address(), renewed->GroupCode(), registered, flag);
    EXPECT_EQ(registered, renewed->DataFile());

    // Command 168 removes it with its entry and link.
    ItemAddress address = renewed->Address();
    OpenDataFile* link = renewed->DataFile();
    EXPECT_EQ(Run({{CommandRemoveLookupTable, "'a'"}}), CommandMethodEnds);
    EXPECT_TRUE(Flag());
    EXPECT_EQ(CurrentDataContext()->FindFileClassEntry(address, oldGroup), nullptr);
    EXPECT_FALSE(IsOpenDataFile(link));
    // Removing a name that is already gone clears the flag but does not end the method with an
    // error.
    EXPECT_EQ(Run({{CommandRemoveLookupTable, "'a'"}}), CommandMethodEnds);
    EXPECT_FALSE(Flag());
    EXPECT_EQ(Tables().Count(), 1);
}

TEST_F(LookupTableTest, LookupWithoutATableOfTheNameIsAnError) {
    // With no table at all, even a lookup without a name has nothing to fall back on.
    EXPECT_EQ(Run({Note("lookup('bob')")}), ErrorNoLookupTable);
    Notes().clear();
    // With two tables the unnamed lookup takes A, the older one, and gives bob's city. The name
    // NOPE is not replaced by another table.
    EXPECT_EQ(Run({Define(Table("A")), Define(Table("B", "People,1")), Note("lookup('bob')"),
                   Note("lookup('NOPE';'bob')")}),
              ErrorNoLookupTable);
    // The line whose lookup failed notes nothing it found.
    EXPECT_EQ(Notes(), (Notes_{"Rome", ""}));
}

TEST_F(LookupTableTest, ATableDefinedInAReversalBlockGoesWhenTheMethodEnds) {
    // The lookup after the block still finds the table, so the table lasts beyond the end of the
    // block.
    Store(1, {{CommandBeginReversal}, Define(Table("A")), {CommandEndReversal}, Note("lookup('A';'bob')")});
    Queue(1);
    // Runs the queue until the method has ended, since the table is taken away then. The limit of
    // ten rounds keeps a method that does not finish from hanging the test.
    for (int i = 0; i < 10 && !m_queue.IsEmpty(); ++i)
        m_queue.RunReady();
    EXPECT_EQ(Notes(), Notes_{"Rome"});
    EXPECT_EQ(Tables().Count(), 0);
}

TEST_F(LookupTableTest, ClosingALibraryRemovesExactlyTheTablesItsLinesDefined) {
    // Answers every message box with true, so that opening or closing the library cannot wait for
    // a user. It is taken out again at the end of the test.
    SetMessageBoxResponder([](int32_t, const CountedString&) { return true; });
    Library* library = nullptr;
    String255 folder((m_folder + "/").c_str());
    ASSERT_EQ(::OpenLibrary(nullptr, library, String255("OTHER.LBS"), &folder, true, false, false, nullptr,
                            nullptr, false, false),
              0);
    EXPECT_EQ(RunDirect(Define(Table("THEIRS")), library), 0);
    // Placed between two tables of the other library, so that the removal has to pass over it and
    // carry on.
    EXPECT_EQ(RunDirect(Define(Table("MINE")), TestLibrary()), 0);
    EXPECT_EQ(RunDirect(Define(Table("THEIRS2")), library), 0);
    ASSERT_EQ(Tables().Count(), 3);
    // The tables belong to the library whose line defined them, not to the data file, which all
    // three share.
    CloseLibrary(nullptr, library, true);
    ASSERT_EQ(Tables().Count(), 1);
    EXPECT_EQ(Text(Tables().First()->Name()), "MINE");
    EXPECT_EQ(Tables().First()->Address().m_library, TestLibrary());
    SetMessageBoxResponder(nullptr);
}

TEST_F(LookupTableTest, TheFourThousandAndNinetySixthTableFindsNoGroupCode) {
    // Uses up the group codes one by one: T1 gets the first, T2 the next, up to 4095.
    for (int n = 1; n <= 4095; ++n)
        ASSERT_EQ(RunDirect(Define(Table("T" + std::to_string(n))), TestLibrary()), 0) << n;
    EXPECT_EQ(Tables().Count(), 4095);
    int32_t links = LinkCount();
    // Running out of codes is an error as well as a cleared flag, unlike a missing file, and no
    // link may stay open for the failed table.
    EXPECT_EQ(RunDirect(Define(Table("LAST")), TestLibrary()), ErrorLookupTableNoGroupCode);
    EXPECT_FALSE(Flag());
    EXPECT_EQ(LinkCount(), links);
    // A freed code is taken again.
    Tables().Remove(String255("T7"));
    EXPECT_EQ(RunDirect(Define(Table("LAST")), TestLibrary()), 0);
    // T7 was the seventh table and so had the first code plus 6. That is now the one free code,
    // and LAST must receive it.
    EXPECT_EQ(Tables().Find(String255("LAST"))->GroupCode(), GroupFirstRuntimeFileClass + 6);
}

} // namespace
