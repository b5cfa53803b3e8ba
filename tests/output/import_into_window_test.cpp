// A record of the import source entered into the fields of a window: the
// fields that take the focus take the record's values in their order, the
// record is accepted, and the source ends with a cancelled record.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "output/channels.h"
#include "output/import_export_format.h"
#include "output/import_export_state.h"
#include "output/import_into_window.h"
#include "shell/native_windows/native_window.h"
#include "tests/output/channel_fixture.h"
#include "tests/support/window_class_builder.h"
#include "tests/windows/window_run_fixture.h"
#include "windows/window_instance.h"

namespace {

class ImportIntoWindow : public WindowRunTest {
protected:
    void TearDown() override {
        ReleaseImportExportState();
        CloseAllChannels();
        CloseAllWindows();
        m_display.Pump();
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

    channel_test::ChannelFolder m_folder;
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
    auto* window = new WindowInstance(m_library, item, true, nullptr);
    window->m_nativeWindow->BringToFront(true);
    m_display.Pump();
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
        EXPECT_EQ(ImportRecordIntoWindow(*window), step.accepted);
        EXPECT_EQ((std::vector<std::string>{Value(1), Value(2), Value(3)}), step.values);
    }
    ASSERT_NE(CurrentImport(), nullptr);
    EXPECT_NE(CurrentImport()->m_errorFlag, 0) << "the source has ended";
}
