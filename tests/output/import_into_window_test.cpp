// A record of the import source entered into the fields of a window by
// command 94, whose method waits meanwhile: the fields that take the focus
// take the record's values in their order, as each field keeps typed values
// (capitals), with a field's method run between its value and the next;
// the record is accepted, and the source ends with a cancelled record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "data/context/data_context.h"
#include "data/context/data_session.h"
#include "library/store/library.h"
#include "tests/support/method_text_store.h"
#include "tests/support/record_definition_builder.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "output/channels.h"
#include "output/import_export_format.h"
#include "output/import_export_state.h"
#include "output/import_into_window.h"
#include "output/commands/import_export_commands.h"
#include "fields/field_factory.h"
#include "method/command_table.h"
#include "method/run/run_state.h"
#include "method/run/saved_state_action.h"
#include "method/store/class_method_table.h"
#include "core/memory/memory_block.h"
#include "method/stored_method_line.h"
#include "method/text/command_group_list.h"
#include "method/text/method_line_parser.h"
#include "method/text/method_text_compiler.h"
#include "shell/native_windows/native_window.h"
#include "tests/output/channel_fixture.h"
#include "tests/support/window_class_builder.h"
#include "tests/windows/window_run_fixture.h"
#include "windows/window_instance.h"

namespace {

class ImportIntoWindow : public WindowRunTest {
protected:
    void SetUp() override {
        WindowRunTest::SetUp();
        if (HasFatalFailure())
            return;
        // The command names the method lines are typed with.
        CommandGroupList::Load();
        FreeCommandNameTables();
        SetQueueEntry(QueueEntryMain, &m_main);
    }
    void TearDown() override {
        ReleaseImportExportState();
        CloseAllChannels();
        CloseAllWindows();
        m_display.Pump();
        m_main.DeleteAll();
        SetQueueEntry(QueueEntryMain, nullptr);
        WindowRunTest::TearDown();
    }
    static VariableReference Variable(int16_t n, Library* library) {
        VariableReference reference;
        reference.Init();
        reference.m_library = library;
        reference.m_group = GroupLibraryVariables;
        reference.m_field = n;
        return reference;
    }
    std::string Value(int16_t n) {
        FullValueCell cell;
        VariableReference reference = Variable(n, m_library);
        GetVariableValue(reference, TypeCharacter, SubtypeNotGiven, cell, false);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        cell.GetText(bytes, length, false);
        return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    }
    // The delimited text as the import source of the commands.
    void Source(const std::string& text) {
        std::string path = m_folder.Path("in.csv");
        channel_test::WriteAll(path, text);
        ASSERT_EQ(OpenChannel(ChannelInputFile, String255(path.c_str()), nullptr), 0);
        std::unique_ptr<ImportExportFormat> format;
        ASSERT_EQ(CreateImportExportFormat(format, FormatDelimited), 0);
        format->SetOptions(OptionImportInsert, nullptr);
        // A delimited file's records have the column count of the set.
        format->Columns().columnCount = 3;
        ASSERT_EQ(format->Open(ChannelInputFile, ChannelFile(ChannelInputFile), false), 0);
        ItemAddress scope;
        scope.m_library = m_library;
        ASSERT_EQ(format->ReadHeader(scope), 0);
        ImportExportState::Instance().SetCurrentImport(std::move(format));
    }

    // Command 94 as a method line with no running method, then the turns
    // of the main loop until its wait has ended: the flag it leaves (1 when
    // the window accepted the record).
    int ImportRecord() {
        EditableCommandLine line(CommandImportRecord);
        EXPECT_EQ(ExecuteImportExportCommands(line, ItemAddress{}), 0);
        // The method that ran the command stops at the wait, which closes
        // the event cycle.
        m_queue.RunReady();
        for (int turn = 0; turn < 100 && FirstQueuedSavedState() != nullptr; ++turn) {
            if (m_main.HasReadyItem())
                m_main.RunReady();
            else if (m_queue.HasReadyItem())
                m_queue.RunReady();
            else
                break;
        }
        EXPECT_EQ(FirstQueuedSavedState(), nullptr) << "the wait ended";
        return RunState().commandFlag;
    }
    // Method number of the window class: the text, compiled as the method
    // editor compiles it.
    void StoreText(int32_t item, int16_t number, const std::string& text) {
        test_support::StoreCompiledMethodText(m_library, item, number, text);
    }
    WindowInstance* Open(int32_t item) {
        auto* window = new WindowInstance(m_library, item, true, nullptr);
        window->m_nativeWindow->BringToFront(true);
        m_display.Pump();
        return window;
    }

    channel_test::ChannelFolder m_folder;
    // The main loop's queue of actions, where the events go.
    ActionQueue m_main;
};

} // namespace

TEST_F(ImportIntoWindow, EachRecordFillsTheFieldsInOrderUntilTheSourceEnds) {
    LibraryVariables(3);
    int32_t item = Create(m_library, "Entry", ClassTypeWindow);
    {
        test_support::WindowClassBuilder builder(m_library, item);
        for (int16_t n = 1; n <= 3; ++n) {
            builder.Add(0, 10, static_cast<int16_t>(10 + 30 * (n - 1)), 200, 20);
            builder.Variable(Variable(n, m_library));
        }
        builder.Iterator().Save(true);
    }
    WindowInstance* window = Open(item);
    // The second record is short: its last field keeps what it had.
    Source("one,two,three\r\nfour,five\r\n");
    struct Step {
        bool accepted;
        std::vector<std::string> values;
    } steps[] = {
        {true, {"one", "two", "three"}},
        {true, {"four", "five", "three"}},
        {false, {"four", "five", "three"}},
        {false, {"four", "five", "three"}},
    };
    int n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(n++);
        EXPECT_EQ(ImportRecord(), step.accepted ? 1 : 0);
        EXPECT_EQ(window->Mode(), WindowModeNone) << "the window's own mode again";
        EXPECT_EQ((std::vector<std::string>{Value(1), Value(2), Value(3)}), step.values);
    }
    ASSERT_NE(CurrentImport(), nullptr);
    EXPECT_NE(CurrentImport()->m_errorFlag, 0) << "the source has ended";
}

TEST_F(ImportIntoWindow, AFieldsMethodRunsBetweenItsValueAndTheNextAndCapitalsAreKept) {
    LibraryVariables(3);
    int32_t item = Create(m_library, "Entry", ClassTypeWindow);
    {
        test_support::WindowClassBuilder builder(m_library, item);
        builder.Add(0, 10, 10, 200, 20);
        builder.Variable(Variable(1, m_library));
        // The second field types in capitals.
        builder.Add(0, 10, 40, 200, 20);
        builder.Options({FieldOptionUpperCase}, nullptr);
        builder.Variable(Variable(2, m_library));
        builder.Iterator().Save(true);
    }
    // The first field's method joins the two values into V3: it sees the
    // first value and not yet the second.
    StoreText(item, 1, "Calculate V3 as {con(V1;'+';V2)}");
    WindowInstance* window = Open(item);
    Source("one,two,x\r\nthree,four,x\r\n");
    EXPECT_EQ(ImportRecord(), 1);
    EXPECT_EQ(Value(1), "one");
    EXPECT_EQ(Value(2), "TWO");
    EXPECT_EQ(Value(3), "one+");
    EXPECT_EQ(ImportRecord(), 1);
    EXPECT_EQ(Value(1), "three");
    EXPECT_EQ(Value(2), "FOUR");
    EXPECT_EQ(Value(3), "three+TWO");
    EXPECT_EQ(ImportRecord(), 0) << "the source has ended";
    EXPECT_EQ(window->Mode(), WindowModeNone);
}

TEST_F(ImportIntoWindow, ALookUpFieldWhoseValueFindsNoRecordLeavesItsFilesRecordEmpty) {
    // A file class of an indexed NAME and a CITY, with the record n1 in
    // Bern; no main file, so that the look-up field's file is another.
    String255 folder(m_folder.Path("").c_str());
    OpenDataFile* link = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenNewShopFile(folder, link));
    int32_t orders = Create(m_library, "Orders", ClassTypeFile);
    RegisterFileClasses(m_library);
    ItemAddress scope;
    scope.m_library = m_library;
    RecordDefinition* definition =
        test_records::NewDefinition({{"NAME", TypeCharacter, 30}, {"CITY", TypeCharacter, 30}});
    test_records::AddIndex(definition, 1, 1, 30, 2);
    CurrentDataContext()->FindFileClassEntry(scope, orders)->SetDefinitions(definition);
    SetFileClassMode(m_library, orders, StorageModeLocked);
    ASSERT_TRUE(SetFileClassDataFile(scope, orders, link, 0));
    VariableReference name = test_records::FieldReference(scope, orders, 1);
    VariableReference city = test_records::FieldReference(scope, orders, 2);
    auto set = [](VariableReference& reference, const char* text) {
        FullValueCell value;
        value.SetData(TypeCharacter, text, static_cast<int32_t>(std::strlen(text)), 0);
        SetVariableValue(reference, value, false);
    };
    DataSession* session = MainDataSession();
    set(name, "n1");
    set(city, "Bern");
    ASSERT_EQ(session->WriteRecords(true, &name, true), 0);
    ASSERT_EQ(session->EndUpdate(true, false, false), 0);
    VariableReference record = test_records::FieldReference(scope, orders, 0);
    session->ClearRecord(record);

    LibraryVariables(1);
    int32_t item = Create(m_library, "Lookup", ClassTypeWindow);
    {
        test_support::WindowClassBuilder builder(m_library, item);
        builder.Add(0, 10, 10, 200, 20);
        builder.Options({FieldOptionLookUp}, &name);
        builder.Add(0, 10, 40, 200, 20);
        builder.Variable(Variable(1, m_library));
        builder.Iterator().Save(true);
    }
    Open(item);
    Source("n1,a,x\r\nzz,b,x\r\n");
    auto text = [](VariableReference& reference) {
        FullValueCell cell;
        GetVariableValue(reference, TypeCharacter, SubtypeNotGiven, cell, false);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        cell.GetText(bytes, length, false);
        return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    };
    set(city, "Genf");
    EXPECT_EQ(ImportRecord(), 1);
    EXPECT_EQ(text(name), "n1");
    EXPECT_EQ(text(city), "Bern") << "the value found its record";
    EXPECT_EQ(ImportRecord(), 1);
    EXPECT_EQ(text(name), "zz");
    EXPECT_EQ(text(city), "") << "no record of that name: the file's record is empty";
    EXPECT_EQ(Value(1), "b");
    session->EndUpdate(false, false, false);
    CloseDataFileLink(link);
}
