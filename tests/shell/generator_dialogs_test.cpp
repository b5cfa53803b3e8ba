// The generator dialogs over a real library: the parameter of commands 395
// and 396, the commands opening the window and report generators, the
// generators' OK, the menu generator (which replaces only a menu class), the
// file class chooser, and the look of the three generators.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/text/resource_text.h"
#include "design/class_generator.h"
#include "design/generator_dialogs.h"
#include "fields/list_field_base.h"
#include "fields/popup_controls.h"
#include "fields/text_button_control.h"
#include "library/manage/class_management.h"
#include "method/command_table.h"
#include "method/method_code.h"
#include "method/run/execution_context.h"
#include "method/run/installed_menus.h"
#include "method/run/method_queue.h"
#include "method/run/run_state.h"
#include "method/store/class_method_table.h"
#include "method/stored_method_line.h"
#include "method/text/command_group_list.h"
#include "method/text/method_line_parser.h"
#include "shell/app/default_fonts.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"
#include "tests/platform/gui_dialog_support.h"
#include "tests/shell/current_library_fixture.h"
#include "tests/shell/generator_default_fonts.h"
#include "tests/shell/reference_picture.h"
#include "tests/support/method_text_store.h"
#include "tests/support/road_library.h"

namespace {

using namespace platform;

struct SplitCase {
    const char* text;
    bool named;
    const char* fileClass;
    bool hasName;
    const char* className;
};

using GeneratorParameter = test_support::ResourceLibraryFixture;

TEST_F(GeneratorParameter, SplitsAtTheLastSingleSlash) {
    const SplitCase cases[] = {
        {"ITEMS/W_ITEMS", true, "ITEMS", true, "W_ITEMS"},
        {" ITEMS / W_ITEMS ", true, "ITEMS", true, "W_ITEMS"},
        {"ITEMS", true, "ITEMS", false, ""},
        {"A//B", true, "A//B", false, ""},                       // only doubled slashes: no class name
        {"A//B/C", true, "A//B", true, "C"},                     // the last single one splits
        {"/ITEMS", true, "/ITEMS", false, ""},                   // a slash in the first place does not count
        {"`ITEMS` / `W_ITEMS`", true, "ITEMS", true, "W_ITEMS"}, // the quotes of names go
        {"  /W", false, "", true, "W"},
        {"", false, "", false, ""},
    };
    for (const SplitCase& c : cases) {
        String255 fileClass, className;
        bool hasName = false;
        EXPECT_EQ(SplitGeneratorParameter(String255(c.text), fileClass, className, hasName), c.named)
            << c.text;
        EXPECT_EQ(test_support::ToText(fileClass), c.fileClass) << c.text;
        EXPECT_EQ(hasName, c.hasName) << c.text;
        EXPECT_EQ(test_support::ToText(className), c.className) << c.text;
    }
}

class GeneratorDialogsTest : public CurrentLibraryTest {
protected:
    void SetUp() override {
        CurrentLibraryTest::SetUp();
        if (HasFatalFailure())
            return;
        m_previousFont = test_support::InstallGeneratorDefaultFonts();
        RunState().Init();
        ASSERT_EQ(test_support::AddFileClass(m_library, "ITEMS", test_support::ItemsFields(), m_items), 0);
    }
    void TearDown() override {
        for (int32_t kind : {WindowGeneratorKind, ReportGeneratorKind, MenuGeneratorKind,
                             WindowFileClassChooser, ReportFileClassChooser, NewFileClassDialogKind}) {
            while (BuiltInDialog* dialog = BuiltInDialog::Find(kind))
                dialog->CloseDialog(false);
        }
        ClassGenerator().defaultFont = m_previousFont;
        RunState().Init();
        CurrentLibraryTest::TearDown();
    }
    // As the main loop does: the windows closed are destroyed first.
    static void Pump() {
        DeleteClosedWindows();
        MSG message;
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&message);
    }
    // Runs command 395 or 396 with the text as its parameter, outside a
    // method.
    int16_t RunCommand(uint16_t command, const char* text) {
        EditableCommandLine line(command);
        std::string quoted = std::string("'") + text + "'";
        ItemAddress scope;
        scope.m_library = m_library;
        EXPECT_EQ(line.CompileParameter(0, scope, 1, reinterpret_cast<const uint8_t*>(quoted.data()),
                                        static_cast<int32_t>(quoted.size())),
                  0);
        return ExecuteCommandGroup395(line, scope);
    }
    static bool Shown(BuiltInDialog* dialog, int32_t identifier) {
        return dialog->FindChild(identifier, true)->IsVisible();
    }
    static bool Enabled(BuiltInDialog* dialog, int32_t identifier) {
        return !dialog->FindChild(identifier, true)->IsDisabled();
    }
    int32_t ClassType(const char* name) {
        int32_t item = 0, type = 0;
        return m_library->FindItem(String255(name), item, type, false, true) ? type : 0;
    }
    void ExpectLooksLikeReference(BuiltInDialog* dialog, const char* name) {
        Pump();
        RECT frame{};
        GetWindowRect(dialog->m_nativeWindow->m_window, &frame);
        reference_picture::ExpectScreenMatches(name, frame.left, frame.top, frame.right, frame.bottom, 20);
    }

    int32_t m_items = 0;
    Service<void(int, FontSpec&)>::Function m_previousFont = nullptr;
};

TEST_F(GeneratorDialogsTest, TheCommandsOpenTheGeneratorsWithTheGivenName) {
    EXPECT_EQ(RunCommand(CommandWindowGenerator, "ITEMS/W_ITEMS"), 0);
    auto* window = static_cast<GeneratorDialog*>(BuiltInDialog::Find(WindowGeneratorKind));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(test_support::ToText(window->CurrentSettings().className), "W_ITEMS");
    EXPECT_EQ(test_support::ToText(window->CurrentSettings().fileClassName), "ITEMS");
    EXPECT_FALSE(Shown(window, GeneratorNameItem));
    EXPECT_FALSE(Shown(window, GeneratorNameItem + LabelOffset));
    EXPECT_EQ(RunState().commandFlag, 0);

    // OK generates the class; opened by a command, the flag is set.
    window->HandleDialogEvent(DialogEvent::Ok, GeneratorOk);
    EXPECT_EQ(BuiltInDialog::Find(WindowGeneratorKind), nullptr);
    EXPECT_EQ(ClassType("W_ITEMS"), ClassTypeWindow);
    EXPECT_EQ(RunState().commandFlag, 1);

    // Without a class name the report generator suggests one; a name past
    // 15 characters is cut.
    EXPECT_EQ(RunCommand(CommandReportGenerator, "ITEMS"), 0);
    auto* report = static_cast<GeneratorDialog*>(BuiltInDialog::Find(ReportGeneratorKind));
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(test_support::ToText(report->CurrentSettings().className), ResourceTextString(958) + "ITEMS");
    EXPECT_TRUE(Shown(report, GeneratorNameItem));
    report->CloseDialog(false);
    EXPECT_EQ(RunCommand(CommandReportGenerator, "ITEMS/A_VERY_LONG_REPORT_NAME"), 0);
    report = static_cast<GeneratorDialog*>(BuiltInDialog::Find(ReportGeneratorKind));
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(test_support::ToText(report->CurrentSettings().className), "A_VERY_LONG_REP");
}

// In a method, the line posts the opening ahead of its context: nothing
// opens while the method runs; the generator opens when the queue comes to
// the posted action.
TEST_F(GeneratorDialogsTest, TheCommandsRunInAMethodOpenTheGeneratorAfterIt) {
    int32_t menu = 0;
    ASSERT_EQ(test_support::CreateClass(m_library, "MENU1", ClassTypeMenu, menu), 0);
    MethodQueue queue;
    SetQueueEntry(QueueEntryMethods, &queue);
    for (uint16_t command : {CommandWindowGenerator, CommandReportGenerator}) {
        int32_t kind = command == CommandWindowGenerator ? WindowGeneratorKind : ReportGeneratorKind;
        auto owned = std::make_unique<ExecutionContext>(m_library, menu, 1);
        ExecutionContext* context = owned.get();
        queue.Push(std::move(owned));
        EditableCommandLine line(command);
        const std::string quoted = "'ITEMS/G_ITEMS'";
        ASSERT_EQ(line.CompileParameter(0, context->Address(), 1,
                                        reinterpret_cast<const uint8_t*>(quoted.data()),
                                        static_cast<int32_t>(quoted.size())),
                  0);
        EXPECT_EQ(ExecuteCommandGroup395(line, context->Address()), 0);
        EXPECT_EQ(BuiltInDialog::Find(kind), nullptr) << command;
        RecoveryPoint recovery;
        recovery.Run([&] {
            for (int n = 0; n < 5 && BuiltInDialog::Find(kind) == nullptr; ++n) {
                queue.RunReady();
                if (ActionQueue* main = QueueEntry(QueueEntryMain))
                    main->RunReady();
            }
        });
        auto* dialog = static_cast<GeneratorDialog*>(BuiltInDialog::Find(kind));
        ASSERT_NE(dialog, nullptr) << command;
        EXPECT_EQ(test_support::ToText(dialog->CurrentSettings().className), "G_ITEMS");
        EXPECT_FALSE(Shown(dialog, GeneratorNameItem));
        EXPECT_TRUE(dialog->Generation().byMethodCommand);
        dialog->CloseDialog(false);
    }
    queue.DeleteAll();
    SetQueueEntry(QueueEntryMethods, nullptr);
}

// The lines as a user types them: each command's name takes its line, the
// method compiles, and running it opens the generator for the named file
// class and class once the method has ended.
TEST_F(GeneratorDialogsTest, TypedLinesOfBothCommandsCompileAndOpenTheirGenerators) {
    struct CommandNames {
        CommandNames() {
            CommandGroupList::Release();
            CommandGroupList::Load();
            FreeCommandNameTables();
        }
        ~CommandNames() {
            FreeCommandNameTables();
            CommandGroupList::Release();
        }
    } names;
    int32_t menu = 0;
    ASSERT_EQ(test_support::CreateClass(m_library, "MENU1", ClassTypeMenu, menu), 0);
    test_support::StoreCompiledMethodText(m_library, menu, 1, "Generate window {ITEMS / T_WINDOW}\r\n");
    test_support::StoreCompiledMethodText(m_library, menu, 2, "Generate report {ITEMS}\r\n");
    ASSERT_FALSE(HasFatalFailure());
    MethodQueue queue;
    SetQueueEntry(QueueEntryMethods, &queue);
    struct Case {
        int16_t method;
        int32_t kind;
        std::string className;
        bool nameShown;
    };
    const Case cases[] = {{1, WindowGeneratorKind, "T_WINDOW", false},
                          {2, ReportGeneratorKind, ResourceTextString(958) + "ITEMS", true}};
    for (const Case& c : cases) {
        queue.Push(std::make_unique<ExecutionContext>(m_library, menu, c.method));
        RecoveryPoint recovery;
        recovery.Run([&] {
            for (int n = 0; n < 5 && BuiltInDialog::Find(c.kind) == nullptr; ++n) {
                queue.RunReady();
                if (ActionQueue* main = QueueEntry(QueueEntryMain))
                    main->RunReady();
            }
        });
        auto* dialog = static_cast<GeneratorDialog*>(BuiltInDialog::Find(c.kind));
        ASSERT_NE(dialog, nullptr) << c.method;
        EXPECT_EQ(test_support::ToText(dialog->CurrentSettings().className), c.className);
        EXPECT_EQ(test_support::ToText(dialog->CurrentSettings().fileClassName), "ITEMS");
        EXPECT_EQ(Shown(dialog, GeneratorNameItem), c.nameShown);
        EXPECT_TRUE(dialog->Generation().byMethodCommand);
        dialog->CloseDialog(false);
    }
    queue.DeleteAll();
    SetQueueEntry(QueueEntryMethods, nullptr);
}

TEST_F(GeneratorDialogsTest, TheCommandsRefuseAnEmptyOrUnknownFileClass) {
    EXPECT_EQ(RunCommand(CommandWindowGenerator, ""), ErrorGeneratorNoName);
    EXPECT_EQ(RunCommand(CommandWindowGenerator, " /W"), ErrorGeneratorNoName);
    EXPECT_EQ(RunCommand(CommandWindowGenerator, "NOTHING/W"), ErrorGeneratorNoFileClass);
    int32_t menu = 0;
    ASSERT_EQ(test_support::CreateClass(m_library, "MENU1", ClassTypeMenu, menu), 0);
    EXPECT_EQ(RunCommand(CommandReportGenerator, "MENU1"), ErrorGeneratorNoFileClass);
    EXPECT_EQ(BuiltInDialog::Find(WindowGeneratorKind), nullptr);
    EXPECT_EQ(BuiltInDialog::Find(ReportGeneratorKind), nullptr);
}

TEST_F(GeneratorDialogsTest, TheMenuGeneratorReplacesOnlyAMenuClass) {
    ASSERT_EQ(RunCommand(CommandWindowGenerator, "ITEMS/W_ITEMS"), 0);
    BuiltInDialog::Find(WindowGeneratorKind)->HandleDialogEvent(DialogEvent::Ok, GeneratorOk);
    ASSERT_EQ(ClassType("W_ITEMS"), ClassTypeWindow);

    int16_t result = 0;
    ASSERT_TRUE(RunGeneratorCommand(MenuGeneratorKind, result));
    auto* menu = static_cast<MenuGeneratorDialog*>(BuiltInDialog::Find(MenuGeneratorKind));
    ASSERT_NE(menu, nullptr);
    String255 suggested;
    menu->GetFieldText(MenuNameItem, suggested);
    EXPECT_EQ(test_support::ToText(suggested), ResourceTextString(995));
    // Item 30 pops up the menu to be made: titled by item 10, a line for
    // each selected window; a new title makes the menu again.
    ASSERT_NE(menu->MenuLines(), nullptr);
    EXPECT_EQ(menu->FindChild(MenuLinesItem, true), static_cast<VisualObject*>(menu->MenuLines()));
    auto menuText = [&](int32_t command) {
        String255 text;
        menu->MenuLines()->Menu().GetLineText(command, text);
        return test_support::ToText(text);
    };
    // The lists take any number of lines, the first one current and so
    // chosen as the dialog opens.
    EXPECT_TRUE(menu->List(MenuWindowList)->HasMultipleSelection());
    EXPECT_EQ(menuText(0), ResourceTextString(935));
    EXPECT_EQ(menuText(1), ResourceTextString(982) + "W_ITEMS");
    menu->List(MenuWindowList)->SetLineSelected(1, false);
    menu->RebuildMenuLines();
    EXPECT_EQ(menuText(1), "");
    menu->List(MenuWindowList)->SetLineSelected(1, true);
    menu->SetFieldText(MenuTitleItem, String255("Shop"));
    menu->RebuildMenuLines();
    EXPECT_EQ(menuText(0), "Shop");
    EXPECT_EQ(menuText(1), ResourceTextString(982) + "W_ITEMS");
    EXPECT_EQ(menuText(2), "");

    // A menu named as the file class: the file class stays, nothing is
    // made.
    menu->SetFieldText(MenuNameItem, String255("ITEMS"));
    m_messages.clear();
    menu->HandleDialogEvent(DialogEvent::Ok, GeneratorOk);
    EXPECT_EQ(m_messages, (std::vector<int32_t>{MessageOtherClassType}));
    EXPECT_EQ(ClassType("ITEMS"), ClassTypeFile);
    EXPECT_EQ(BuiltInDialog::Find(MenuGeneratorKind), nullptr);

    // A menu of its own name: made, then made again over itself.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(RunGeneratorCommand(MenuGeneratorKind, result));
        menu = static_cast<MenuGeneratorDialog*>(BuiltInDialog::Find(MenuGeneratorKind));
        ASSERT_NE(menu, nullptr);
        menu->SetFieldText(MenuNameItem, String255("MAIN"));
        menu->List(MenuWindowList)->SetLineSelected(1, true);
        m_messages.clear();
        menu->HandleDialogEvent(DialogEvent::Ok, GeneratorOk);
        EXPECT_TRUE(m_messages.empty()) << pass;
        ASSERT_EQ(ClassType("MAIN"), ClassTypeMenu);
    }
    int32_t item = 0, type = 0;
    ASSERT_TRUE(m_library->FindItem(String255("MAIN"), item, type, false, true));
    // The menu made runs: it stands on the menu bar, once.
    EXPECT_TRUE(TestMenuInstalled(m_library, item));
    EXPECT_EQ(RunState().installedMenuCount, 1);
    UpdateInstalledMenus(ClassRef{m_library, item}, false);
    EXPECT_FALSE(TestMenuInstalled(m_library, item));
    int16_t error = 0;
    ClassMethodTable table(m_library, item, error);
    ASSERT_EQ(error, 0);
    table.SelectMethod(0);
    String255 name;
    table.GetMethodName(name);
    EXPECT_EQ(test_support::ToText(name), ResourceTextString(935));
    table.SelectMethod(1);
    table.GetMethodName(name);
    EXPECT_EQ(test_support::ToText(name), ResourceTextString(982) + "W_ITEMS");
    MethodCode code;
    table.LoadMethodWithOffsets(code, false);
    ASSERT_EQ(code.GetLastLineNumber(), 1);
    EditableCommandLine line;
    code.DecodeLineEditable(1, line);
    EXPECT_EQ(line.Command(), 184);
}

TEST_F(GeneratorDialogsTest, TheChooserNoteIsEnabledOnlyWithoutFileClasses) {
    int16_t result = 0;
    ASSERT_TRUE(RunGeneratorCommand(WindowFileClassChooser, result));
    auto* chooser = static_cast<FileClassChooser*>(BuiltInDialog::Find(WindowFileClassChooser));
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->List(ChooserList)->LineCount(), 1);
    EXPECT_FALSE(Enabled(chooser, 254));
    // The OK button is the default (Return presses it), and a click on it
    // opens the window generator on the current line.
    ASSERT_NE(chooser->m_defaultButton, nullptr);
    EXPECT_EQ(chooser->m_defaultButton->m_fieldId, 252);
    chooser->HandleDialogEvent(DialogEvent::Click, 252);
    EXPECT_EQ(BuiltInDialog::Find(WindowFileClassChooser), nullptr);
    auto* window = static_cast<GeneratorDialog*>(BuiltInDialog::Find(WindowGeneratorKind));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(test_support::ToText(window->CurrentSettings().fileClassName), "ITEMS");
    window->CloseDialog(false);

    LibraryFile* empty = CreateLibrary("EMPTY.LBS");
    AppendOpenLibrary(empty);
    m_open.push_back(empty);
    ASSERT_EQ(FileClassChooser::Make(ReportFileClassChooser, empty), 0);
    chooser = static_cast<FileClassChooser*>(BuiltInDialog::Find(ReportFileClassChooser));
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->List(ChooserList)->LineCount(), 0);
    EXPECT_TRUE(Enabled(chooser, 254));
}

// The generators and the new file class dialog are transient windows that
// stay their own windows' owners: the owner is where a press in the window
// is looked for, and its field becomes current when the window does (the
// field a press reaches first); a window without an owner drops presses.
// Each dialog is its window's owner and takes the current field as it
// opens, from the field of the window it comes in front of (the chooser's
// here; in the program a window instance's), which would otherwise take the
// dialog's first press as a click that only activates it.
TEST_F(GeneratorDialogsTest, TheDialogsStayTheirWindowsOwnersAndTakeTheCurrentFieldAsTheyOpen) {
    int16_t result = 0;
    for (int32_t kind :
         {WindowGeneratorKind, ReportGeneratorKind, MenuGeneratorKind, NewFileClassDialogKind}) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(RunGeneratorCommand(WindowFileClassChooser, result));
        BuiltInDialog* chooser = BuiltInDialog::Find(WindowFileClassChooser);
        ASSERT_NE(chooser, nullptr);
        ASSERT_NE(CurrentField(), nullptr);
        EXPECT_EQ(CurrentField()->m_nativeWindow, chooser->m_nativeWindow);
        if (kind == WindowGeneratorKind)
            ASSERT_EQ(RunCommand(CommandWindowGenerator, "ITEMS"), 0);
        else if (kind == ReportGeneratorKind)
            ASSERT_EQ(RunCommand(CommandReportGenerator, "ITEMS"), 0);
        else if (kind == MenuGeneratorKind)
            ASSERT_TRUE(RunGeneratorCommand(MenuGeneratorKind, result));
        else
            ASSERT_EQ(NewFileClassDialog::Make(m_library), 0);
        BuiltInDialog* dialog = BuiltInDialog::Find(kind);
        ASSERT_NE(dialog, nullptr);
        NativeWindow* window = dialog->m_nativeWindow;
        EXPECT_EQ(window->m_transient, 1);
        EXPECT_EQ(window->m_ownerObject, static_cast<VisualObject*>(dialog));
        ASSERT_NE(CurrentField(), nullptr);
        EXPECT_EQ(CurrentField()->m_nativeWindow, window);
        dialog->CloseDialog(false);
        chooser->CloseDialog(false);
        Pump();
    }
}

TEST_F(GeneratorDialogsTest, TheNewFileClassDialogMakesTheClassWithItsDescription) {
    ASSERT_EQ(NewFileClassDialog::Make(m_library), 0);
    BuiltInDialog* dialog = BuiltInDialog::Find(NewFileClassDialogKind);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(Shown(dialog, 10));
    struct Case {
        const char* name;
        std::vector<int32_t> messages;
    };
    // An empty name only beeps; a name in use gives 1547; both keep the
    // dialog open.
    const Case refused[] = {{"", {}}, {"ITEMS", {MessageClassNameTaken}}};
    for (const Case& c : refused) {
        dialog->SetFieldText(3, String255(c.name));
        m_messages.clear();
        dialog->HandleDialogEvent(DialogEvent::Ok, GeneratorOk);
        EXPECT_EQ(BuiltInDialog::Find(NewFileClassDialogKind), dialog) << c.name;
        EXPECT_EQ(m_messages, c.messages) << c.name;
    }
    // A new name makes the class with its description cut to 240.
    std::string description(300, 'd');
    dialog->SetFieldText(3, String255("PARTS"));
    dialog->SetFieldText(4, String255(description.c_str()));
    dialog->HandleDialogEvent(DialogEvent::Ok, GeneratorOk);
    EXPECT_EQ(ClassType("PARTS"), ClassTypeFile);
    int32_t item = 0, type = 0;
    ASSERT_TRUE(m_library->FindItem(String255("PARTS"), item, type, false, true));
    String255 stored;
    m_library->GetDescription(item, stored);
    EXPECT_EQ(stored.Length(), 240);
}

TEST_F(GeneratorDialogsTest, TheWindowGeneratorLooksLikeItsReference) {
    ASSERT_EQ(WindowGeneratorDialog::Make(m_library, false, String255("ITEMS"), nullptr), 0);
    ExpectLooksLikeReference(BuiltInDialog::Find(WindowGeneratorKind), "window_generator");
}

TEST_F(GeneratorDialogsTest, TheReportGeneratorLooksLikeItsReference) {
    ASSERT_EQ(ReportGeneratorDialog::Make(m_library, false, String255("ITEMS"), nullptr), 0);
    ExpectLooksLikeReference(BuiltInDialog::Find(ReportGeneratorKind), "report_generator");
}

TEST_F(GeneratorDialogsTest, TheMenuGeneratorLooksLikeItsReference) {
    ASSERT_EQ(RunCommand(CommandWindowGenerator, "ITEMS/W_ITEMS"), 0);
    BuiltInDialog::Find(WindowGeneratorKind)->HandleDialogEvent(DialogEvent::Ok, GeneratorOk);
    ASSERT_EQ(MenuGeneratorDialog::Make(m_library), 0);
    ExpectLooksLikeReference(BuiltInDialog::Find(MenuGeneratorKind), "menu_generator");
}

} // namespace
