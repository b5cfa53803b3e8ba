// The query window's fixture: the query runs' document over the items data
// file, on the headless display with the resource library, a main action
// queue of its own, and recording stand-ins of the dialogs, the query menu
// and the message boxes the window asks.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/host/action_queue.h"
#include "core/host/user_dialogs.h"
#include "data/files/disk_file.h"
#include "fields/query_report_generation.h"
#include "output/query_window.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/message_queue.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"
#include "tests/sql/query_runs_fixture.h"
#include "tests/support/headless_main_window.h"
#include "tests/support/resource_library_fixture.h"

namespace query_window_test {

// What the stand-ins saw.
struct Record {
    std::vector<std::string> calls;    // "newQuery", "pageSettings 12", ...
    std::map<int32_t, bool> menuLines; // the query menu's lines as last set
    int32_t menuRebuilds = 0;
    std::vector<int32_t> messages;     // message numbers shown
    std::vector<std::string> boxTexts; // texts of the platform boxes
    std::vector<uint32_t> boxTypes;
    int32_t boxAnswer = platform::IDNO; // the answer of the next platform box
    bool yesNoAnswer = false;           // the answer of the program's boxes
    int16_t dialogResult = 0;           // what the dialogs answer
    int16_t saveAsResult = 1;           // 1: the save-as dialog is cancelled
    int32_t saveAsCalls = 0;
};
inline Record& Seen() {
    static Record record;
    return record;
}

class QueryWindowTest : public query_run_test::QueryRunsTest {
protected:
    void SetUp() override {
        QueryRunsTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(m_resources.Module(), nullptr);
        ASSERT_NO_FATAL_FAILURE(dialog_test::OpenHeadlessMainWindow(m_main, true));
        InstallQueryReportGeneration();
        Seen() = Record{};
        m_savedMain = QueueEntry(QueueEntryMain);
        SetQueueEntry(QueueEntryMain, &m_queue);
        m_savedBox = UserDialogs().messageBox.Installation();
        m_savedPlatformBox = UserDialogs().platformMessageBox.Installation();
        UserDialogs().messageBox = [](bool, bool, int16_t, bool, int32_t number, const CountedString*) {
            Seen().messages.push_back(number);
            return Seen().yesNoAnswer;
        };
        UserDialogs().platformMessageBox = [](platform::HWND, const char* text, const char* caption,
                                              uint32_t type) -> int32_t {
            Seen().boxTexts.push_back(std::string(text) + "|" + caption);
            Seen().boxTypes.push_back(type);
            return Seen().boxAnswer;
        };
        m_savedSaveAs = QueryWindows().saveAs.Installation();
        QueryWindows().saveAs = [](QueryDocument&) -> int16_t {
            ++Seen().saveAsCalls;
            return Seen().saveAsResult;
        };
        QueryMenus().rebuild = [] { ++Seen().menuRebuilds; };
        QueryMenus().enableLine = [](int32_t command, bool enabled) { Seen().menuLines[command] = enabled; };
        QueryWindowDialogs().newQuery = [](QueryWindow&) {
            Seen().calls.push_back("newQuery");
            return Seen().dialogResult;
        };
        QueryWindowDialogs().pageSettings = [](QueryWindow&, int32_t report) {
            Seen().calls.push_back("pageSettings " + std::to_string(report));
            return Seen().dialogResult;
        };
        QueryWindowDialogs().printerSetup = [] {
            Seen().calls.push_back("printerSetup");
            return Seen().dialogResult;
        };
        QueryWindowDialogs().openPalette = [](QueryDocument&) {
            Seen().calls.push_back("openPalette");
            return Seen().dialogResult;
        };
    }
    void TearDown() override {
        CloseWindow();
        m_queue.DeleteAll();
        SetQueueEntry(QueueEntryMain, m_savedMain);
        QueryMenus() = QueryMenuServices{};
        QueryWindowDialogs() = QueryWindowDialogServices{};
        QueryWindows().saveAs = m_savedSaveAs;
        UserDialogs().messageBox = m_savedBox;
        UserDialogs().platformMessageBox = m_savedPlatformBox;
        if (m_main != nullptr)
            dialog_test::CloseHeadlessMainWindow(m_main);
        QueryRunsTest::TearDown();
    }

    // The window over the fixture's document, which it takes over.
    QueryWindow* OpenWindow(bool changed = false) {
        int16_t error = 0;
        m_window = new QueryWindow(m_document, changed, error);
        m_document = nullptr;
        EXPECT_EQ(error, 0);
        Pump();
        return m_window;
    }
    // The window's document saved into a file of the test's folder: a
    // titled document.
    void MakeTitled() {
        String255 folder = Folder();
        DiskFile file;
        ASSERT_EQ(file.Create(String255("ITEMS.QRY"), &folder, true), 0);
        ASSERT_EQ(m_window->Document().SaveInto(file), 0);
        ASSERT_FALSE(m_window->Document().IsUntitled());
    }
    void CloseWindow() {
        if (m_window != nullptr) {
            // Unchanged, so that no question is asked; the report's
            // iterator goes before the document that holds its class.
            m_window->SetChanged(false);
            m_it.reset();
            delete m_window;
            m_window = nullptr;
        }
        Pump();
    }
    static void Pump() {
        DeleteClosedWindows();
        platform::MSG message;
        while (platform::PeekMessage(&message, nullptr, 0, 0, platform::PM_REMOVE))
            platform::DispatchMessage(&message);
    }
    // The query of the road's ITEMS: ID, NAME, AMOUNT over 100, by NAME, and
    // its report.
    void MakeItemsQuery() {
        WriteItems(12);
        using namespace query_run_test;
        MakeQuery({{FieldId, "Id"}, {FieldName, "Name", 1}, {FieldAmount, "Amount", 0, false, "1"}});
        MakeReport();
    }

    test_support::ResourceLibraryScope m_resources;
    platform::HWND m_main = nullptr;
    ActionQueue m_queue;
    ActionQueue* m_savedMain = nullptr;
    QueryWindow* m_window = nullptr;
    decltype(UserDialogs().messageBox.Installation()) m_savedBox = nullptr;
    decltype(UserDialogs().platformMessageBox.Installation()) m_savedPlatformBox = nullptr;
    decltype(QueryWindows().saveAs.Installation()) m_savedSaveAs = nullptr;
};

} // namespace query_window_test
