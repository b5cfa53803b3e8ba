// The example's window class ENTRY on the headless display, in the program
// itself: the road library made from the example's texts (ENTRY's layout
// table and its methods in examples/road/ENTRY/), the application started
// with the library on its command line as the program starts, and its
// start-up method run by the main loop's work, which creates a data file
// and opens ENTRY. The window's method 0 prepares an insert, shows the
// fields and waits in enter data: the window then shows what
// reference/window_instance.png shows.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

#include "core/host/action_queue.h"
#include "core/host/main_loop_values.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "data/context/data_facade.h"
#include "fields/text_edit_control.h"
#include "library/manage/open_data_files.h"
#include "library/manage/open_libraries.h"
#include "library/store/class_store.h"
#include "library/store/library_file.h"
#include "method/method_queue.h"
#include "method/run/execution_context.h"
#include "method/run/method_queue.h"
#include "method/text/calculation_words.h"
#include "method/text/command_group_list.h"
#include "method/text/method_line_parser.h"
#include "platform/display/display.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/virtual_keys.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "shell/app/application_record.h"
#include "shell/app/keyboard_connection.h"
#include "shell/app/main_loop.h"
#include "shell/app/main_loop_state.h"
#include "shell/app/program_message_box.h"
#include "shell/app/startup.h"
#include "shell/app/startup_services.h"
#include "shell/app/working_message.h"
#include "shell/dde/dde_session.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/installed_menus.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"
#include "tests/app/headless_start.h"
#include "tests/shell/reference_picture.h"
#include "tests/support/road_library.h"
#include "tests/support/screen_measures_guard.h"
#include "windows/window_instance.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;

int programInstance;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The example's methods of a window class (ENTRY, LINES), from their texts.
std::vector<test_support::MethodText> ClassMethods(const char* className) {
    std::vector<test_support::MethodText> methods;
    for (const auto& entry : fs::directory_iterator(fs::path(ZERVA_EXAMPLES_DIR "/road") / className)) {
        std::string stem = entry.path().stem().string();
        size_t dash = stem.find('-');
        if (entry.path().extension() != ".txt" || dash == std::string::npos)
            continue;
        methods.push_back({static_cast<int16_t>(std::stoi(stem.substr(0, dash))), stem.substr(dash + 1),
                           ReadText(entry.path())});
    }
    return methods;
}

class WindowInstanceRoad : public ::testing::Test {
protected:
    void SetUp() override {
        fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        m_folder = base / ("zerva-entrywindow-" + std::to_string(getpid()) + "-" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        m_previousTexts = ResourceLibrary();
        ASSERT_NE(StartHeadless(m_folder), nullptr);
        RemoveStandardMenus();
    }
    void TearDown() override {
        // The program's own shutdown: the library closed, every window
        // destroyed, the main window last.
        if (m_record != nullptr)
            ShutDown();
        m_record.reset();
        ForgetRepeatedEventSerials();
        // The next start is a program's first again.
        DataFileState().SetStartupDone(false);
        ResetMainLoopState();
        MSG message;
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&message);
        int code = 0;
        TakeQuitMessage(code);
        RemoveStandardMenus();
        InstalledMenus().TakeOffBar(true);
        // The built-in menus the program held go with it.
        for (int32_t number = 100; number < 120; ++number)
            for (int guard = 0; guard < 8; ++guard) {
                uint16_t held = InstalledMenus().Find(0, number);
                if (held == 0)
                    break;
                // The find holds the menu too: its hold and the program's
                // are let go.
                InstalledMenus().Release(held, false);
                InstalledMenus().Release(held, false);
            }
        SetMessageBoxResponder(nullptr);
        SetResourceLibrary(m_previousTexts);
        unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(m_folder);
    }

    // The road library of the start-up method and the example's ENTRY, made
    // the way the example's tool makes it.
    void MakeLibrary(const std::string& name, const std::string& start,
                     const std::vector<test_support::MethodText>& more = {}, bool withLines = false,
                     const std::vector<test_support::MethodText>& linesMore = {}) {
        ASSERT_EQ(StartDataManagement(), 0);
        ClassStore().SetConvertedContent(true);
        MethodWords::Get().Reload();
        CommandGroupList::Load();
        {
            LibraryFile library;
            String255 folder((m_folder.string() + "/").c_str());
            ASSERT_EQ(
                library.Open(nullptr, String255(name.c_str()), &folder, 0, false, true, false, true, nullptr),
                0);
            std::string message;
            std::vector<test_support::MethodText> startup = {{0, "Start", start}};
            startup.insert(startup.end(), more.begin(), more.end());
            std::vector<test_support::MethodText> lines;
            if (withLines) {
                lines = ClassMethods("LINES");
                lines.insert(lines.end(), linesMore.begin(), linesMore.end());
            }
            EXPECT_EQ(test_support::BuildRoadLibrary(&library, startup, message, nullptr, ClassMethods("ENTRY"),
                                                    nullptr, lines),
                      0)
                << message;
            library.Close();
        }
        FreeCommandNameTables();
        CommandGroupList::Release();
        StopDataManagement();
    }

    // Starts the application with the library on its command line, its
    // main window shown as the show command says.
    void Start(const std::string& name, int showCommand = SW_SHOWNORMAL) {
        m_commandLine = (m_folder / name).string();
        m_record = std::make_unique<ApplicationRecord>(&m_status);
        m_record->m_resourceLibrary = LoadLibrary(ZERVA_BIN_DIR "/zervares.so");
        StartArguments arguments{&programInstance, nullptr, m_commandLine.c_str(), showCommand};
        ASSERT_EQ(m_record->Start(arguments), 0);
        // What the program does next, before its main loop begins.
        SetMainLoopWindow(m_record->m_mainWindow);
        ConnectKeyboardQueries();
        InstallProgramLoopHooks();
        m_record->DeliverSystemEvent(SystemEventStartup, true);
        // A message the program shows is the test's failure.
        SetMessageBoxResponder([](int32_t number, const CountedString& text) {
            ADD_FAILURE() << "message " << number << ": " << test_support::ToText(text);
            return true;
        });
    }

    // Does the main loop's work, and takes the messages that wait, until
    // none is left: the loop would wait for the user now.
    static void Settle() {
        main_loop_state::LoopState& loop = main_loop_state::State();
        bool idled = false;
        for (int round = 0; round < 100000; ++round) {
            if (MainLoopHooks().deleteClosedWindows())
                continue;
            if (loop.actions != nullptr && loop.actions->HasReadyItem()) {
                loop.actions->RunReady();
                continue;
            }
            if (loop.methods != nullptr && loop.methods->HasReadyItem()) {
                loop.methods->RunReady();
                continue;
            }
            if (MainLoopHooks().syncFocusWithActiveWindow() || MainLoopHooks().closeEventCycle())
                continue;
            if (PumpOneMessage(false, false))
                continue;
            // Nothing was due and no message waited: the loop's idle event,
            // then it would wait for the next message.
            if (idled)
                return;
            idled = true;
            DeliverSystemEvent(SystemEventIdle);
        }
        ADD_FAILURE() << "the program never came to wait for the user ";
    }

    // The open window of ENTRY (or of another class); null when none is.
    static WindowInstance* EntryWindow(const char* className = test_support::RoadWindowClass) {
        Library* library = nullptr;
        while (OpenLibraries::Next(library)) {
            int32_t item = 0, type = 0;
            if (library->FindItem(String255(className), item, type, true, true))
                return FindOpenWindowOfClass(library, item);
        }
        return nullptr;
    }

    // The road's start: a data file of the test's own, then ENTRY opened.
    void StartRoad() {
        MakeLibrary("ENTRYROAD.zv7", "Set main file {ITEMS}\r\nCreate data file {" +
                                         (m_folder / "entry-data").string() + "}\r\nOpen window ENTRY\r\n");
        ASSERT_FALSE(HasFailure());
        Start("ENTRYROAD.zv7");
        Settle();
        m_window = EntryWindow();
        ASSERT_NE(m_window, nullptr);
        ASSERT_NE(m_window->m_nativeWindow, nullptr);
    }

    // A press and a release of the left button in the middle of field n,
    // then the display's clock moved on by more than a double click takes,
    // so that the next click is one of its own (a second press at the same
    // place would otherwise come as a double click).
    void Click(int16_t n) { ClickAt(test_support::RoadFieldMiddleX(n), test_support::RoadFieldMiddleY(n)); }
    // The same at a point of the window's client area.
    void ClickAt(int x, int y) {
        POINT at{x, y};
        ClientToScreen(m_window->m_nativeWindow->m_window, &at);
        InjectMouseMove(at.x, at.y);
        InjectMouseButton(MouseLeft, true, at.x, at.y);
        InjectMouseButton(MouseLeft, false, at.x, at.y);
        Settle();
        AdvanceDisplayClock(GetDoubleClickTime() + 100);
    }
    void Key(uint32_t virtualKey, int scanCode) {
        InjectKey(static_cast<int>(virtualKey), scanCode, true);
        InjectKey(static_cast<int>(virtualKey), scanCode, false);
        Settle();
    }
    // Typed as the keyboard types it: capitals with Shift.
    void Type(const std::string& text) {
        for (char c : text) {
            bool shift = std::isupper(static_cast<unsigned char>(c)) != 0;
            int key = c == '.' ? 0xBE : std::toupper(static_cast<unsigned char>(c));
            if (shift)
                InjectKey(VK_SHIFT, 0x2A, true);
            InjectKey(key, 0x1E, true);
            InjectKey(key, 0x1E, false);
            if (shift)
                InjectKey(VK_SHIFT, 0x2A, false);
        }
        Settle();
    }
    // The text field n shows.
    std::string Shown(int16_t n) const {
        VisualObject* child = m_window->FindFieldByNumber(n);
        String255 text;
        if (auto* edit = dynamic_cast<TextEditControl*>(child))
            edit->GetText(text);
        return text.CText();
    }
    // The value of the file field, as text.
    std::string Value(const char* name) const {
        return Value(name, m_window->ClassLibrary(), m_window->ClassItem());
    }
    // The same as a method of the class item of the library sees it.
    static std::string Value(const char* name, Library* library, int32_t item) {
        VariableReference reference;
        reference.Init();
        ItemAddress scope;
        scope.SetFromLibraryItem(library, item);
        EXPECT_TRUE(FindFieldByName(reference, scope, String255(name), false)) << name;
        FullValueCell cell;
        GetVariableValue(reference, TypeCharacter, 0, cell, false);
        String255 text;
        cell.FormatText(text, false);
        return text.CText();
    }

    // Methods run while ENTRY waits in enter data queue an item's input:
    // the focus on the ID, its keys and a Tab, the name and the amount alike
    // (the fields show what was typed), then the accepting methods in turn.
    // The input is taken once the method that queued it has ended: each
    // accepting method but the last leaves the fields as typed; the last
    // stores the item, the fields are empty again, and Find shows it.
    void EnterQueuedItem(const std::string& library, const std::vector<std::string>& accepting) {
        using namespace test_support;
        std::vector<MethodText> methods{
            {1, "Type",
             "Queue focus {1}\r\nQueue keys {End Backspace Backspace 1 0 0 0 2 Tab}\r\nQueue keys "
             "{Shift-W i d g e t Tab}\r\n"
             "Queue keys {End Backspace Backspace Backspace Backspace 1 2 . 5}\r\n"}};
        for (size_t i = 0; i < accepting.size(); ++i)
            methods.push_back({static_cast<int16_t>(2 + i), "Accept" + std::to_string(i + 1), accepting[i]});
        MakeLibrary(library,
                    "Set main file {ITEMS}\r\nCreate data file {" + (m_folder / "queue-data").string() +
                        "}\r\nOpen window ENTRY\r\n",
                    methods);
        ASSERT_FALSE(HasFailure());
        Start(library);
        Settle();
        m_window = EntryWindow();
        ASSERT_NE(m_window, nullptr);
        String255 startName;
        LoadResourceText(test_support::TextStartupClassName, startName);
        int32_t item = 0, type = 0;
        ASSERT_TRUE(m_window->ClassLibrary()->FindItem(startName, item, type, true, true));
        auto run = [&](int16_t method) {
            main_loop_state::State().methods->Push(
                std::make_unique<ExecutionContext>(m_window->ClassLibrary(), item, method));
            Settle();
        };
        run(1);
        EXPECT_EQ(Shown(RoadFieldId), "10002");
        EXPECT_EQ(Shown(RoadFieldName), "Widget");
        EXPECT_EQ(Shown(RoadFieldAmount), "12.5");
        RECT client{};
        GetClientRect(m_window->m_nativeWindow->m_window, &client);
        POINT origin{0, 0};
        ClientToScreen(m_window->m_nativeWindow->m_window, &origin);
        reference_picture::ExpectScreenMatches("queued_item_typed", origin.x, origin.y,
                                               origin.x + client.right, origin.y + client.bottom);
        for (size_t i = 0; i + 1 < accepting.size(); ++i) {
            run(static_cast<int16_t>(2 + i));
            EXPECT_EQ(Shown(RoadFieldId), "10002") << accepting[i];
            EXPECT_EQ(Shown(RoadFieldName), "Widget") << accepting[i];
            EXPECT_EQ(Shown(RoadFieldAmount), "12.5") << accepting[i];
        }
        run(static_cast<int16_t>(1 + accepting.size()));
        for (int16_t n : {RoadFieldId, RoadFieldName, RoadFieldAmount})
            EXPECT_EQ(Shown(n), "") << n;
        EXPECT_EQ(m_window->Mode(), WindowModeEnterData);
        Click(RoadFieldId);
        Type("10002");
        Click(RoadFieldFind);
        EXPECT_EQ(Value("ITEMS:ID"), "10002");
        EXPECT_EQ(Shown(RoadFieldName), "Widget");
        EXPECT_EQ(Shown(RoadFieldAmount), "12.50");
    }

    // LINES over five items (amounts of a quarter of their IDs), opened by
    // the start method or by ENTRY's button Lines, with the main window
    // maximized so that it shows the whole of LINES; m_window is LINES.
    // Methods 1 to 3 of the start class find items 2, 3 and the first.
    void StartLines(bool fromEntry, const std::vector<test_support::MethodText>& linesMore = {}) {
        using namespace test_support;
        MakeLibrary("LINESROAD.zv7",
                    "Local variable I (Long integer)\r\nSet main file {ITEMS}\r\nCreate data file {" +
                        (m_folder / "lines-data").string() +
                        "}\r\nFor I from 1 to 5 step 1\r\nPrepare for insert\r\nCalculate ITEMS:ID as {I}\r\n"
                        "Calculate ITEMS:NAME as {con('Item ';I)}\r\nCalculate ITEMS:AMOUNT as {I/4}\r\n"
                        "Update files\r\nEnd for\r\nOpen window " +
                        (fromEntry ? RoadWindowClass : RoadLinesClass) + "\r\n",
                    {{1, "Second", "Find by index on ITEMS:ID {2}\r\n"},
                     {2, "Third", "Find by index on ITEMS:ID {3}\r\n"},
                     {3, "First", "Find first on ITEMS:ID\r\n"}},
                    true, linesMore);
        ASSERT_FALSE(HasFailure());
        Start("LINESROAD.zv7", SW_SHOWMAXIMIZED);
        Settle();
        ASSERT_FALSE(HasFailure());
        if (fromEntry) {
            m_window = EntryWindow();
            ASSERT_NE(m_window, nullptr);
            Click(RoadFieldLines);
        }
        m_window = EntryWindow(RoadLinesClass);
        ASSERT_NE(m_window, nullptr);
        ASSERT_NE(m_window->m_nativeWindow, nullptr);
    }
    // A click on the amount cell of a line the field shows from line 1.
    void ClickAmountOfLine(int line) {
        using namespace test_support;
        const RoadWindowObject& amount = RoadLinesObjects[RoadLinesFieldAmount - 1];
        ClickAt(RoadLinesFieldLeft + amount.left + amount.width / 2,
                RoadLinesFieldTop + RoadLinesHeadingEnd + (line - 1) * RoadLinesRowHeight + RoadLinesRowHeight / 2);
    }

    // The program's start measures the screen; the tests after this one
    // draw with the measures they had before it.
    ScreenMeasuresGuard m_screenMeasures;
    fs::path m_folder;
    platform::ModuleRecord* m_previousTexts = nullptr;
    std::string m_commandLine;
    int16_t m_status = 0;
    std::unique_ptr<ApplicationRecord> m_record;
    WindowInstance* m_window = nullptr;
};

TEST_F(WindowInstanceRoad, EntryOpensFromTheStartMethodAndWaitsForAnItem) {
    StartRoad();
    ASSERT_FALSE(HasFatalFailure());
    // Method 0 waits in enter data, the fields empty.
    EXPECT_EQ(m_window->Mode(), WindowModeEnterData);
    EXPECT_EQ(m_window->ChildCount(), 7);
    for (int16_t n : {test_support::RoadFieldId, test_support::RoadFieldName, test_support::RoadFieldAmount})
        EXPECT_EQ(Shown(n), "") << n;

    RECT client{};
    GetClientRect(m_window->m_nativeWindow->m_window, &client);
    EXPECT_EQ(client.right - client.left, test_support::RoadWindowWidth);
    EXPECT_EQ(client.bottom - client.top, test_support::RoadWindowHeight);
    POINT origin{0, 0};
    ClientToScreen(m_window->m_nativeWindow->m_window, &origin);
    reference_picture::ExpectScreenMatches("window_instance", origin.x, origin.y, origin.x + client.right,
                                           origin.y + client.bottom);
}

TEST_F(WindowInstanceRoad, TabMovesOnAndAnAmountThatIsNoNumberIsRefused) {
    using namespace test_support;
    StartRoad();
    ASSERT_FALSE(HasFatalFailure());
    auto current = [this] {
        return CurrentField() != nullptr ? m_window->OrderNumberOfField(*CurrentField()) : 0;
    };
    Click(RoadFieldId);
    EXPECT_EQ(current(), RoadFieldId);
    Type("10001");
    // Tab leaves the field, which stores what was typed, and goes on to the
    // next.
    Key(VK_TAB, 0x0F);
    EXPECT_EQ(current(), RoadFieldName);
    EXPECT_EQ(Value("ITEMS:ID"), "10001");
    Type("Widget");
    Key(VK_TAB, 0x0F);
    EXPECT_EQ(current(), RoadFieldAmount);
    EXPECT_EQ(Value("ITEMS:NAME"), "Widget");
    // A number field takes no letters: abc is refused as it is typed.
    std::string before = Shown(RoadFieldAmount);
    Type("abc");
    EXPECT_EQ(Shown(RoadFieldAmount), before);
    // OK with an amount that is no number: the leave is refused, what was
    // typed stays and the window still waits for the item.
    Key(VK_END, 0x4F);
    for (size_t i = 0; i < before.size(); ++i)
        Key(VK_BACK, 0x0E);
    Type("1.2.3");
    Click(RoadFieldOk);
    EXPECT_EQ(current(), RoadFieldAmount);
    EXPECT_EQ(Shown(RoadFieldId), "10001");
    EXPECT_EQ(Shown(RoadFieldName), "Widget");
    EXPECT_EQ(Shown(RoadFieldAmount), "1.2.3");
    EXPECT_EQ(m_window->Mode(), WindowModeEnterData);
    EXPECT_EQ(EntryWindow(), m_window);
}

TEST_F(WindowInstanceRoad, AnItemMendedIsStoredAndFoundAgainByItsId) {
    using namespace test_support;
    StartRoad();
    ASSERT_FALSE(HasFatalFailure());
    Click(RoadFieldId);
    Type("10001");
    Key(VK_TAB, 0x0F);
    Type("Widget");
    Key(VK_TAB, 0x0F);
    std::string before = Shown(RoadFieldAmount);
    Key(VK_END, 0x4F);
    for (size_t i = 0; i < before.size(); ++i)
        Key(VK_BACK, 0x0E);
    Type("1.2.3");
    Click(RoadFieldOk);
    ASSERT_EQ(Shown(RoadFieldAmount), "1.2.3");
    // 12.5 in its place: OK stores the item and the fields are empty again.
    Key(VK_END, 0x4F);
    for (int i = 0; i < 5; ++i)
        Key(VK_BACK, 0x0E);
    Type("12.5");
    Click(RoadFieldOk);
    for (int16_t n : {RoadFieldId, RoadFieldName, RoadFieldAmount})
        EXPECT_EQ(Shown(n), "") << n;
    EXPECT_EQ(m_window->Mode(), WindowModeEnterData);
    // Find shows the stored item of the typed ID.
    Click(RoadFieldId);
    Type("10001");
    Click(RoadFieldFind);
    EXPECT_EQ(Shown(RoadFieldName), "Widget");
    EXPECT_EQ(Shown(RoadFieldAmount), "12.50");
    EXPECT_EQ(Value("ITEMS:AMOUNT"), "12.50");
    // Cancel ends enter data with the flag false: method 0 closes the window.
    Click(RoadFieldCancel);
    EXPECT_EQ(EntryWindow(), nullptr);
}

// The input of an item queued by methods, then OK queued as its key.
TEST_F(WindowInstanceRoad, InputQueuedByAMethodEntersAnItem) {
    EnterQueuedItem("QUEUEROAD.zv7", {"Queue OK\r\n"});
}

// A queued click on OK is taken as a click on it with the mouse: OK named
// by its field number stores the item. A name is the name of the variable
// a field shows, and OK shows none: a click queued on "OK" has no target
// and changes nothing.
TEST_F(WindowInstanceRoad, AClickQueuedOnOkStoresTheItem) {
    EnterQueuedItem("CLICKROAD.zv7", {"Queue click {OK}\r\n", "Queue click {4}\r\n"});
}

// A value poked into NAME from outside while ENTRY waits for an item: the
// server's pending change is posted at the next idle and stored when the
// action queue runs it, and the field shows it; a change withdrawn before
// it runs leaves the variable and the field as they were. (The change is
// recorded as the server records a poke; the DDE conversation itself is
// the shell's and the application's tests'.)
TEST_F(WindowInstanceRoad, AChangePokedIntoNameShowsInItsFieldAfterTheNextIdle) {
    using namespace test_support;
    StartRoad();
    ASSERT_FALSE(HasFatalFailure());
    PendingDdeAssignments* pending = CurrentPendingDdeAssignments();
    ASSERT_NE(pending, nullptr);
    VariableReference name;
    name.Init();
    ItemAddress scope;
    scope.SetFromLibraryItem(m_window->ClassLibrary(), m_window->ClassItem());
    ASSERT_TRUE(FindFieldByName(name, scope, String255("ITEMS:NAME"), false));
    auto poke = [&](const std::string& text) {
        auto value = std::make_unique<FullValueCell>();
        value->SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
        EXPECT_TRUE(pending->Add(name, 0, std::move(value), String255("NAME"), 0));
    };
    // The main loop's idle step posts the next pending change; the loop's
    // work then runs it.
    auto idle = [this] {
        PostNextVariableChange();
        Settle();
    };
    poke("Gadget");
    EXPECT_EQ(Shown(RoadFieldName), "");
    idle();
    EXPECT_EQ(Value("ITEMS:NAME"), "Gadget");
    EXPECT_EQ(Shown(RoadFieldName), "Gadget");
    RECT client{};
    GetClientRect(m_window->m_nativeWindow->m_window, &client);
    POINT origin{0, 0};
    ClientToScreen(m_window->m_nativeWindow->m_window, &origin);
    reference_picture::ExpectScreenMatches("poked_name", origin.x, origin.y, origin.x + client.right,
                                           origin.y + client.bottom);
    poke("Sprocket");
    AssignmentIds::Release(pending->First()->id);
    idle();
    EXPECT_FALSE(AnyPending(pending));
    EXPECT_EQ(Value("ITEMS:NAME"), "Gadget");
    EXPECT_EQ(Shown(RoadFieldName), "Gadget");
    name.Clear();
}

// LINES over a few items, opened by the start method or, as the example
// opens it, by ENTRY's button Lines while ENTRY waits in enter data. The
// window's first stop is a cell of its repeating-row field, so the row
// field becomes the current field and holds the focus, and the main loop
// comes to rest (a cell taken for the current field itself would never
// become current, and the loop would try again every round). A click on
// the amount cell of line 2 enters it, typing changes it, and Tab takes the
// cell of line 3. OK, which takes the focus from the cell as it is pressed,
// ends LINES' own enter data: the method writes the changed amount back and
// closes the window, and ENTRY waits on for its item, nothing stored.
class LinesRoad : public WindowInstanceRoad, public ::testing::WithParamInterface<bool> {};

TEST_P(LinesRoad, RowFieldCurrentCellsTakeTypingAndOkWritesBack) {
    using namespace test_support;
    const bool fromEntry = GetParam();
    StartLines(fromEntry);
    ASSERT_FALSE(HasFatalFailure());
    WindowInstance* entry = fromEntry ? EntryWindow() : nullptr;
    EXPECT_EQ(m_window->Mode(), WindowModeEnterData);
    VisualObject* rows = m_window->FindFieldByNumber(RoadLinesFieldRows);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(CurrentField(), rows);
    EXPECT_EQ(FocusObject(), rows);

    ClickAmountOfLine(2);
    EXPECT_EQ(Shown(RoadLinesFieldAmount), "0.50");
    // The cell's text taken out from its end, and the new amount typed.
    Key(VK_END, 0x4F);
    for (int i = 0; i < 5; ++i)
        Key(VK_BACK, 0x0E);
    Type("7.5");
    EXPECT_EQ(Shown(RoadLinesFieldAmount), "7.5");
    Key(VK_TAB, 0x0F);
    EXPECT_EQ(Shown(RoadLinesFieldAmount), "0.75");
    EXPECT_EQ(CurrentField(), rows);

    Library* library = m_window->ClassLibrary();
    const RoadWindowObject& ok = RoadLinesObjects[RoadLinesFieldOk - 1];
    ClickAt(ok.left + ok.width / 2, ok.top + ok.height / 2);
    EXPECT_EQ(EntryWindow(RoadLinesClass), nullptr);
    if (fromEntry) {
        // ENTRY is in front again with its button Lines current, and its
        // enter data waits on; Cancel ends it and closes the window.
        ASSERT_EQ(EntryWindow(), entry);
        EXPECT_EQ(CurrentField(), entry->FindFieldByNumber(RoadFieldLines));
        EXPECT_EQ(entry->Mode(), WindowModeEnterData);
        m_window = entry;
        Click(RoadFieldCancel);
        EXPECT_EQ(EntryWindow(), nullptr);
    }
    String255 startName;
    LoadResourceText(test_support::TextStartupClassName, startName);
    int32_t item = 0, type = 0;
    ASSERT_TRUE(library->FindItem(startName, item, type, true, true));
    // Items 2 and 3 found: only the typed amount changed; and the first
    // item is still item 1 (no empty item was stored).
    for (const auto& [method, name, stored] :
         {std::tuple{1, "ITEMS:AMOUNT", "7.50"}, std::tuple{2, "ITEMS:AMOUNT", "0.75"},
          std::tuple{3, "ITEMS:ID", "1"}}) {
        main_loop_state::State().methods->Push(
            std::make_unique<ExecutionContext>(library, item, static_cast<int16_t>(method)));
        Settle();
        EXPECT_EQ(Value(name, library, item), stored) << method;
    }
}

INSTANTIATE_TEST_SUITE_P(OpenedBy, LinesRoad, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "EntrysButton" : "TheStartMethod";
                         });

// A method that moves the list's current line while a cell of LINES is
// being entered: the main loop's focus work takes the current cell along to
// the new line, and the cell shows that line's amount.
TEST_F(WindowInstanceRoad, TheCurrentCellFollowsTheLineAMethodMakesCurrent) {
    using namespace test_support;
    StartLines(false, {{20, "Fourth", "Set current list ROWS\r\nCalculate #L as {4}\r\n"}});
    ASSERT_FALSE(HasFatalFailure());
    VisualObject* rows = m_window->FindFieldByNumber(RoadLinesFieldRows);
    ClickAmountOfLine(2);
    ASSERT_EQ(Shown(RoadLinesFieldAmount), "0.50");
    main_loop_state::State().methods->Push(
        std::make_unique<ExecutionContext>(m_window->ClassLibrary(), m_window->ClassItem(), 20));
    Settle();
    EXPECT_EQ(Shown(RoadLinesFieldAmount), "1.00");
    EXPECT_EQ(CurrentField(), rows);
    EXPECT_EQ(FocusObject(), rows);
}

} // namespace
