// The data-file, file-class, search and record-state commands on the data
// file of the record commands' tests.

#include "method/run/data_commands.h"

#include "data/context/data_context.h"
#include "data/files/data_file.h"
#include "data/files/open_data_file.h"
#include "library/content/line_item_reader.h"
#include "library/manage/open_data_files.h"
#include "library/store/class_store.h"
#include "library/store/library_file.h"
#include "method/run/data_run_state.h"
#include "notation/core/notation_item.h"
#include "shell/app/application_record.h"
#include "tests/method/record_commands_fixture.h"

namespace record_commands_test {
namespace {

using DataCommandTest = RecordCommandsTest;

// The cases show which comma divides the text: only the last one does. "/srv/a,b/sales.df1,  shop"
// therefore keeps the comma of its folder in the name, and the blanks before "shop" do not reach
// the alias. A text without a comma, or one that ends in a comma, gives an empty alias.
TEST_F(DataCommandTest, DataFileTextsSplitAtTheirLastComma) {
    const struct {
        const char* text;
        const char* name;
        const char* alias;
    } cases[] = {
        {"/srv/shop/sales.df1", "/srv/shop/sales.df1", ""},
        {"name,alias", "name", "alias"},
        {"/srv/a,b/sales.df1,  shop", "/srv/a,b/sales.df1", "shop"},
        {"sales.df1,", "sales.df1", ""},
    };
    for (const auto& c : cases) {
        String255 name;
        String255 alias;
        SplitDataFileText(String255(c.text), name, alias);
        EXPECT_EQ(Text(name), c.name) << c.text;
        EXPECT_EQ(Text(alias), c.alias) << c.text;
    }
}

TEST_F(DataCommandTest, MainFileGivesWayWhileDataChangesAreNotAllowedThenSucceeds) {
    VariableReference none;
    none.Init();
    RunState().SetCurrentRecordReference(none);
    // With data changes off the command does not fail. It returns CommandContinue after putting an
    // action at the front of the queue, which is why Front() is no longer the method's context.
    DataState().dataChangesAllowed = 0;
    Store(1, {{CommandSetMainFile, "'Customers'"}, {NoteCommand, "'after'"}});
    ExecutionContext* context = Queue(1);
    EXPECT_EQ(RunMethodLines(context, nullptr), CommandContinue);
    // The action waits in front of the method, whose line is next again.
    EXPECT_FALSE(HasMainFile());
    ASSERT_NE(m_queue.Front(), context);
    EXPECT_TRUE(Notes().empty());
    // Runs the waiting action and then the method again, until the queue is empty or nothing in it
    // is ready. The single "after" in the notes shows that the method went on past its first line
    // once and did not start over.
    while (m_queue.RunReady() && !m_queue.IsEmpty()) {
    }
    EXPECT_EQ(DataState().dataChangesAllowed, 1);
    ASSERT_TRUE(HasMainFile());
    EXPECT_EQ(RunState().mainFile.m_group, CustomersClass);
    EXPECT_EQ(Notes(), (std::vector<std::string>{"after"}));
}

TEST_F(DataCommandTest, MainFileErrorsAndItsReversal) {
    EXPECT_EQ(Call({CommandSetMainFile, "'Nowhere'"}), ErrorMainFileNotFound);
    // A class kept in memory only is refused as main file, so the same name that is valid further
    // down gives ErrorNotDataFileClass here.
    ASSERT_EQ(Call({CommandFileClassModeFor(StorageModeMemory), "'Customers'"}), 0);
    EXPECT_EQ(Call({CommandSetMainFile, "'Customers'"}), ErrorNotDataFileClass);
    // The main file cannot be kept in memory only.
    EXPECT_EQ(Call({CommandFileClassModeFor(StorageModeUnavailable), "'Orders'"}), ErrorNotDataFileClass);
    // One unknown name makes the command return an error, although "Orders" in the same list
    // exists.
    EXPECT_EQ(Call({CommandFileClassModeFor(StorageModeLocked), "'Orders,Nowhere'"}), ErrorModeClassNotFound);

    // Takes Customers out of memory mode again; without this the method below could not make it
    // the main file.
    ASSERT_EQ(Call({CommandFileClassModeFor(StorageModeUnlocked), "'Customers'"}), 0);
    Store(1, {{CommandBeginReversal}, {CommandSetMainFile, "'Customers'"}, {NoteCommand, "'in'"}});
    ASSERT_EQ(RunAlone(1), CommandMethodEnds);
    EXPECT_EQ(RunState().mainFile.m_group, CustomersClass);
    // RunAlone leaves the finished method's context in the queue, so its reversal is still pending
    // and Customers is still the main file. Deleting the context is what brings Orders back. The
    // other reversal tests here rely on the same order: check the effect, delete the queue, check
    // the old value.
    m_queue.DeleteAll();
    EXPECT_EQ(RunState().mainFile.m_group, OrdersClass);
}

TEST_F(DataCommandTest, FileClassModesAreUndoneByTheirReversal) {
    auto mode = [&](int32_t group) {
        // Starts from StorageModeUnknown, so a lookup that leaves the variable untouched cannot
        // pass for one of the expected modes.
        int32_t found = StorageModeUnknown;
        VariableReference reference = Field(group, 0);
        CurrentDataSession()->GetStorageMode(reference, group, found);
        return found;
    };
    // The starting mode has to differ from the one the method sets, otherwise the check after the
    // reversal would prove nothing.
    ASSERT_EQ(mode(CustomersClass), StorageModeLocked);
    Store(1, {{CommandBeginReversal},
              {CommandFileClassModeFor(StorageModeMemory), "'Customers'"},
              {NoteCommand, "'in'"}});
    ASSERT_EQ(RunAlone(1), CommandMethodEnds);
    EXPECT_EQ(mode(CustomersClass), StorageModeMemory);
    EXPECT_EQ(Flag(), 1);
    m_queue.DeleteAll();
    EXPECT_EQ(mode(CustomersClass), StorageModeLocked);
}

TEST_F(DataCommandTest, NavigationListKeepsNineAndIsRestoredWithItsChains) {
    // Ten entries are added and each call returns 0, yet the count stops at NavigationListInUse.
    // Option 2 of the command is found in options[1], as the entry's options are counted from
    // zero.
    for (int n = 0; n < 10; ++n)
        ASSERT_EQ(Call({CommandAddNavigation, "", Calculation, "I", {2}}), 0);
    NavigationList& list = DataState().navigation;
    EXPECT_EQ(list.count, NavigationListInUse);
    EXPECT_EQ(list.entries[0].options[1], 1);

    // An entry that owns a notation chain survives a reversed clear as a
    // copy of its own.
    ASSERT_EQ(Call({CommandClearNavigation}), 0);
    VariableReference chained;
    chained.Init();
    chained.AttachOwnerObject(
        LibraryScope(), new VariableReferenceItem(LibraryScope(), GroupLibraryVariables, 1), true, false);
    const uint8_t options[4] = {1, 0, 0, 0};
    ASSERT_TRUE(list.Append(chained, options));
    // Clears the local reference after the append. The entry must still have its owner object
    // afterwards, so it cannot depend on the variable it was added from.
    chained.Clear();
    NotationItem* before = list.entries[0].reference.GetOwnerObject();
    ASSERT_NE(before, nullptr);
    // The method clears the list and adds an entry without a chain, so the count is 1 both before
    // and after the reversal. Only the owner object and options[0] tell the restored entry from
    // the one the method added.
    Store(1,
          {{CommandBeginReversal}, {CommandClearNavigation}, {CommandAddNavigation, "", Calculation, "J"}});
    ASSERT_EQ(RunAlone(1), CommandMethodEnds);
    EXPECT_EQ(list.count, 1);
    EXPECT_FALSE(list.entries[0].reference.HasLiveOwnerObject());
    m_queue.DeleteAll();
    ASSERT_EQ(list.count, 1);
    EXPECT_TRUE(list.entries[0].reference.HasLiveOwnerObject());
    EXPECT_EQ(list.entries[0].options[0], 1);
    // The restored entry still holds its chain, so the list is emptied before the fixture is torn
    // down.
    list.Clear();
}

TEST_F(DataCommandTest, LockOutsideAReversalBlockIsReleasedAtTheMethodsEnd) {
    DataFile* file = m_link->File();
    std::vector<int> levels;
    // Replaces the note command with one that records the file's exclusive level while the method
    // is running. The "1" in the notes thus shows the lock in force on the line after the lock
    // command, which a check after the run could not show.
    CommandTableOverride note(NoteCommand, [](CommandLine&, const ItemAddress&) -> int16_t {
        Notes().push_back(std::to_string(GetCurrentDataFile()->File()->ExclusiveLevel()));
        return 0;
    });
    Store(1, {{CommandLockDataFiles}, {NoteCommand}});
    ASSERT_EQ(RunAlone(1), CommandMethodEnds);
    EXPECT_EQ(Notes(), (std::vector<std::string>{"1"}));
    EXPECT_EQ(Flag(), 1);
    // The lock is still held here although the method has run to its end, because its context is
    // still queued. The level drops to 0 when DeleteAll removes that context.
    EXPECT_EQ(file->ExclusiveLevel(), 1);
    m_queue.DeleteAll();
    EXPECT_EQ(file->ExclusiveLevel(), 0);
    // While data changes are not allowed nothing is locked.
    DataState().dataChangesAllowed = 0;
    ASSERT_EQ(RunAlone(1), CommandMethodEnds);
    EXPECT_EQ(file->ExclusiveLevel(), 0);
    EXPECT_EQ(Flag(), 1);
}

TEST_F(DataCommandTest, TestOfTheCurrentRecordWithASearchCalculation) {
    // No search: every record passes.
    ASSERT_EQ(Call({CommandFindByValue, "'n010'", Calculation, "NAME"}), 0);
    // Clears the flag first, so that the 1 expected below can only come from the test command.
    RunState().commandFlag = 0;
    ASSERT_EQ(Call({CommandTestCurrentRecord}), 0);
    EXPECT_EQ(Flag(), 1);
    EXPECT_EQ(DataState().PrepareSearchCondition(true, 1), 1);
    EXPECT_EQ(Call({CommandPrepareSearch}), 0);

    // Setting a search does not move the current record: it is still n010, which fails QTY>50, so
    // the flag becomes 0. After n060 is found the same test passes.
    ASSERT_EQ(Call({CommandSearchByCalculation, "QTY>50"}), 0);
    ASSERT_EQ(Call({CommandTestCurrentRecord}), 0);
    EXPECT_EQ(Flag(), 0);
    ASSERT_EQ(Call({CommandFindByValue, "'n060'", Calculation, "NAME"}), 0);
    ASSERT_EQ(Call({CommandTestCurrentRecord}), 0);
    EXPECT_EQ(Flag(), 1);
    EXPECT_EQ(Call({CommandPrepareSearch}), 0);

    // The first record of the search, and the search undone by a reversal.
    ASSERT_EQ(Call({CommandFirstRecord, "", Calculation, "NAME", {2}}), 0);
    EXPECT_EQ(Order(), "n051");
    // The inner search takes the place of QTY>50 and stays in force until the context is deleted.
    // The first record is therefore n001 before DeleteAll and n051 again after it.
    Store(1, {{CommandBeginReversal}, {CommandSearchByCalculation, "QTY<3"}, {NoteCommand, "'in'"}});
    ASSERT_EQ(RunAlone(1), CommandMethodEnds);
    ASSERT_EQ(Call({CommandFirstRecord, "", Calculation, "NAME", {2}}), 0);
    EXPECT_EQ(Order(), "n001");
    m_queue.DeleteAll();
    ASSERT_EQ(Call({CommandFirstRecord, "", Calculation, "NAME", {2}}), 0);
    EXPECT_EQ(Order(), "n051");
    // No calculation: no search.
    ASSERT_EQ(Call({CommandSearchByCalculation}), 0);
    EXPECT_EQ(DataState().PrepareSearchCondition(true, 1), 1);
}

TEST_F(DataCommandTest, TestOfTheCurrentRecordWithASearchClassOfARealLibrary) {
    // A library file with a file class "Stock" of its own in a data file of
    // its own, and a search class on the stock's quantity.
    LibraryFile library;
    String255 folder((m_folder + "/").c_str());
    ASSERT_EQ(library.Open(nullptr, String255("STOCK.LBS"), &folder, 0, false, true, false, true, nullptr),
              0);
    ItemAddress address;
    address.m_library = &library;
    int32_t stock = 0;
    ASSERT_EQ(library.CreateItem(String255("Stock"), ClassTypeFile, stock), 0);
    OpenDataFile* link = nullptr;
    ASSERT_EQ(CreateDataFile(String255("STOCK.DF1"), &folder, 0, false, false, nullptr), 0);
    ASSERT_EQ(OpenDataFileByName(link, String255("STOCK.DF1"), &folder, false, false, false, nullptr), 0);
    // The class item alone is not enough to store records. It also needs its name, its field and
    // index definitions and its data file in the data context before the session writes through
    // it. QTY is the only field defined, hence m_field 1 below.
    SetFileClassName(address, stock, String255("Stock"), false);
    RecordDefinition* definition = NewDefinition({{"QTY", 26, 0}});
    AddIndex(definition, 1, 1, 0, 2);
    CurrentDataContext()->FindFileClassEntry(address, stock)->SetDefinitions(definition);
    ASSERT_TRUE(SetFileClassDataFile(address, stock, link, 0));
    VariableReference quantity;
    quantity.Init();
    quantity.SetAddress(address);
    quantity.m_group = stock;
    quantity.m_field = 1;
    DataSession* session = MainDataSession();
    // Writes one record on each side of the limit of 50 used by the search class.
    for (int32_t n : {10, 60}) {
        FullValueCell value;
        value.SetInteger(n);
        session->SetValue(quantity, value);
        ASSERT_EQ(session->WriteRecords(true, &quantity, true), 0);
    }
    ASSERT_EQ(session->EndUpdate(true, false, false), 0);

    int32_t search = 0;
    ASSERT_EQ(library.CreateItem(String255("Big stock"), ClassTypeSearch, search), 0);
    {
        // Builds the search class as a single condition line: quantity at least 50. The limit is
        // stored as compiled text, tokenised in the scope the reader gives; the length 2 is that
        // of "50".
        LineItemReader reader;
        int16_t error = 0;
        reader.LineItemReaderForItem(&library, search, &error);
        ASSERT_EQ(error, 0);
        reader.SetCurrentLine(0);
        reader.InsertItemLine(LineFieldCondition, LineLimit);
        ItemAddress scope;
        reader.GetAddress(scope);
        MemoryBlock compiled;
        int32_t start = 0, end = 0;
        ASSERT_EQ(TokeniseMethodText(scope, 1, reinterpret_cast<const uint8_t*>("50"), 2, compiled, start,
                                     end, false),
                  0);
        LineItem item;
        item.kind = ItemAtLeast;
        item.reference = quantity;
        item.text.SetBytes(compiled.Data(), compiled.Length());
        reader.StoreItem(item);
        ASSERT_EQ(reader.Save(true), 0);
        reader.Close();
    }

    // The stored class decides: 60 passes, 10 does not.
    RunState().searchClass.library = &library;
    RunState().searchClass.classItem = search;
    for (int32_t n : {60, 10}) {
        SCOPED_TRACE(n);
        FullValueCell key;
        key.SetInteger(n);
        // Makes the record with exactly this quantity the current one, which is the record the
        // test command judges.
        ASSERT_EQ(session->FindByIndex(quantity, true, &key, false), DataFoundEqual);
        // Sets the flag to the opposite of the expected result: 0 before the record of 60 and 1
        // before that of 10. A command that left the flag alone would fail in both rounds.
        RunState().commandFlag = n == 60 ? 0 : 1;
        ASSERT_EQ(Call({CommandTestCurrentRecord}), 0);
        EXPECT_EQ(Flag(), n == 60 ? 1 : 0);
        // Drops the condition after each round, so the record of 10 is not judged with what was
        // left from 60, and none remains when the library closes.
        DataState().FreeSearchCondition();
    }
    RunState().searchClass.library = nullptr;
    RunState().searchClass.classItem = 0;
    session->EndUpdate(false, false, false);
    CloseDataFile(Application(), link);
    library.Close();
}

TEST_F(DataCommandTest, RecordStateTests) {
    // The flag starts at 1 so that the 0 has to come from the command, first without a class name
    // and then with one.
    RunState().commandFlag = 1;
    ASSERT_EQ(Call({CommandRecordLoaded}), 0);
    EXPECT_EQ(Flag(), 0);
    RunState().commandFlag = 1;
    ASSERT_EQ(Call({CommandRecordLoaded, "'Customers'"}), 0);
    EXPECT_EQ(Flag(), 0);
    ASSERT_EQ(Call({CommandFindByValue, "'n010'", Calculation, "NAME"}), 0);
    ASSERT_EQ(Call({CommandRecordLoaded}), 0);
    EXPECT_EQ(Flag(), 1);
    // An unknown class leaves the flag.
    ASSERT_EQ(Call({CommandRecordLoaded, "'Nowhere'"}), 0);
    EXPECT_EQ(Flag(), 1);

    // A key already in the index, then a new one.
    ASSERT_EQ(Call({CommandKeyIsNew, "", Calculation, "NAME"}), 0);
    EXPECT_EQ(Flag(), 0);
    SetText(OrdersClass, OrderName, "fresh");
    ASSERT_EQ(Call({CommandKeyIsNew, "", Calculation, "NAME"}), 0);
    EXPECT_EQ(Flag(), 1);

    ASSERT_EQ(Call({CommandTestCalculation, "1+1"}), 0);
    EXPECT_EQ(Flag(), 1);
}

TEST_F(DataCommandTest, ConnectedClassesOfTheMainFile) {
    ASSERT_EQ(Call({CommandFirstRecord, "", Calculation, "NAME"}), 0);
    // A selection must exist at this point, because the test checks below that connecting classes
    // discards it.
    ASSERT_NE(DataState().Selection().selection, nullptr);
    // Of the four names one is kept: Orders is the main file itself, the second Customers is a
    // duplicate and Nowhere is unknown. None of them makes the command fail. Option 2 shows up as
    // m_join 1.
    ASSERT_EQ(Call({CommandConnectClasses, "'Customers,Orders,Customers,Nowhere'", Calculation, "", {2}}), 0);
    FileClassRuntimeState* runtime = GetFileClassRuntimeState(RunState().mainFile);
    ASSERT_NE(runtime, nullptr);
    ASSERT_NE(runtime->m_searchClasses, nullptr);
    EXPECT_EQ(runtime->m_searchClasses->m_count, 1);
    EXPECT_EQ(runtime->m_searchClasses->m_classes[0].m_group, CustomersClass);
    EXPECT_EQ(runtime->m_searchClasses->m_join, 1);
    EXPECT_EQ(DataState().Selection().selection, nullptr);
    // Dropped in a reversal block and back at the method's end.
    Store(1, {{CommandBeginReversal}, {CommandDropConnectedClasses}});
    ASSERT_EQ(RunAlone(1), CommandMethodEnds);
    EXPECT_EQ(runtime->m_searchClasses, nullptr);
    m_queue.DeleteAll();
    ASSERT_NE(runtime->m_searchClasses, nullptr);
    EXPECT_EQ(runtime->m_searchClasses->m_count, 1);
    // Outside a reversal block nothing is kept for restoring, so this drop is final.
    ASSERT_EQ(Call({CommandDropConnectedClasses}), 0);
    EXPECT_EQ(runtime->m_searchClasses, nullptr);
}

TEST_F(DataCommandTest, DefaultDataFileOfClasses) {
    OpenDataFile* link = nullptr;
    // Starts at 9, a value that neither the on nor the off command gives, so the 1 below must have
    // been written by the lookup.
    uint8_t flag = 9;
    ASSERT_EQ(Call({CommandSetDefaultFileOn, "'Customers'"}), 0);
    GetFileClassDataFile(LibraryScope(), CustomersClass, link, flag);
    EXPECT_EQ(link, m_link);
    EXPECT_EQ(flag, 1);
    // The off command changes the flag to 0 only until the method's context is deleted; then the 1
    // set before the method returns.
    Store(1, {{CommandBeginReversal}, {CommandSetDefaultFileOff, "'Customers'"}});
    ASSERT_EQ(RunAlone(1), CommandMethodEnds);
    GetFileClassDataFile(LibraryScope(), CustomersClass, link, flag);
    EXPECT_EQ(flag, 0);
    m_queue.DeleteAll();
    GetFileClassDataFile(LibraryScope(), CustomersClass, link, flag);
    EXPECT_EQ(flag, 1);
}

} // namespace
} // namespace record_commands_test
