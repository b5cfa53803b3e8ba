// The editors of a design window's parts on the headless display, driven by
// injected input as a user drives them: a double click on the design
// window's strip opens the strip settings editor (dialog 6003) and one on
// its menu bar the menu-list editor (dialog 6002); the numbers typed are kept
// within their limits, the lists keep at most 24
// menus and no title twice, OK writes the class's part columns once and the
// design window shows the change.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/host/action_queue.h"
#include "core/host/action_result.h"
#include "core/lists/list_handle.h"
#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "fields/combo_fields.h"
#include "fields/list_field_base.h"
#include "fields/part_editors.h"
#include "fields/template_layout.h"
#include "fields/window_class_parts.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/message_beep.h"
#include "platform/gui/window_placement.h"
#include "shell/app/main_loop.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"
#include "tests/platform/gui_dialog_support.h"
#include "tests/shell/reference_picture.h"
#include "tests/support/resource_library_fixture.h"
#include "tests/support/window_class_parts_fixture.h"
#include "windows/button_strip_part.h"
#include "windows/class_properties.h"
#include "windows/window_instance.h"
#include "windows/window_menu_bar.h"
#include "windows/window_parts.h"

namespace {

// The window of the class on the design surface answers its class, as the
// layout editor's window does.
class DesignWindow : public WindowInstance {
public:
    DesignWindow(Library* library, int32_t item) : WindowInstance(library, item, true, nullptr) {}
    void GetClassAddress(ClassAddress& out) const override {
        out.library = ClassLibrary();
        out.item = ClassItem();
    }
};

class WindowPartEditors : public WindowClassPartsTest {
protected:
    void SetUp() override {
        WindowClassPartsTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(m_texts.Module(), nullptr);
        m_savedMain = QueueEntry(QueueEntryMain);
        SetQueueEntry(QueueEntryMain, &m_queue);
        ClassObjectIterator& it = *m_iterator;
        ClassDefinition::SetWindowRect(it, Pack(20, 20), Pack(420, 260));
        SetClassOption19Bit2(it, true);
        ButtonStripSettings settings;
        GetClassButtonStripSettings(it, settings);
        settings.paneCount = 3;
        settings.helpPane = 2;
        SetClassButtonStripSettings(it, settings);
        // A menu bar of two built-in menus.
        SetClassOption19Bit1(it, true);
        ASSERT_NO_FATAL_FAILURE(SetMenuLines({"*102", "*104"}));
        it.Save(true);
        m_iterator.reset();
        for (const char* name : {"Orders", "Reports"})
            Create(m_library, name, ClassTypeMenu);
        window = new DesignWindow(m_library, m_class);
        // The design surface makes the window it opens current (it has no
        // field to take the focus).
        window->m_nativeWindow->BringToFront(true);
        SetCurrentField(window);
        Run();
        strip = static_cast<ButtonStripPart*>(window->m_stripPart);
        bar = static_cast<WindowMenuBar*>(window->m_menuBarPart);
        ASSERT_NE(strip, nullptr);
        ASSERT_NE(bar, nullptr);
        strip->m_design = 1;
        bar->m_design = 1;
    }
    void TearDown() override {
        for (int32_t kind : {MenuListEditorKind, StripSettingsEditorKind})
            if (BuiltInDialog* dialog = BuiltInDialog::Find(kind))
                dialog->CloseDialog(false);
        CloseAllWindows();
        Run();
        m_queue.DeleteAll();
        SetQueueEntry(QueueEntryMain, m_savedMain);
        WindowClassPartsTest::TearDown();
    }
    // The display's messages (taken and translated by the main loop's
    // pump, so that key presses give characters), the main queue's actions
    // they made and the focus work that makes the front window's field
    // current, as the main loop's rounds run them.
    void Run() {
        for (int turn = 0; turn < 10; ++turn) {
            while (PumpOneMessage(false, false)) {
            }
            m_queue.RunReady();
            SyncFocusWithActiveWindow(true, false);
        }
    }
    // A press and a release at the point of the window's client area; with
    // twice, a second press and release that the display reports as a
    // double click. The clock then moves past the double-click time, so
    // that the next press is a click of its own.
    void ClickAt(platform::HWND window, Rect rect, bool twice) {
        platform::POINT at{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        platform::ClientToScreen(window, &at);
        dialog_test::ClickAt(at, twice);
        Run();
        platform::AdvanceDisplayClock(platform::GetDoubleClickTime() + 100);
    }
    static uint32_t Pack(int16_t low, int16_t high) {
        return static_cast<uint16_t>(low) | (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16);
    }
    // A double click on a part of the design window (on the strip, left of
    // its panes).
    void DoubleClickOnPart(int16_t part) {
        Rect rect;
        window->GetPartRect(part, rect);
        if (part == PartButtonStrip)
            rect.right = static_cast<int16_t>(rect.left + 40);
        ClickAt(window->m_nativeWindow->m_window, rect, true);
    }
    void ClickButton(BuiltInDialog& dialog, int32_t identifier) {
        Rect rect;
        dialog.FindChild(identifier, true)->GetRect(rect);
        ClickAt(dialog.m_nativeWindow->m_window, rect, false);
    }
    // A click on a line of a list of the dialog (twice: a double click).
    void ClickLine(BuiltInDialog& dialog, ListFieldBase& list, int32_t line, bool twice = false) {
        Rect rect = list.m_innerRect;
        rect.top = static_cast<int16_t>(rect.top + (line - list.TopLine()) * list.LineHeight());
        rect.bottom = static_cast<int16_t>(rect.top + list.LineHeight());
        ClickAt(dialog.m_nativeWindow->m_window, rect, twice);
    }
    // A click into the field, its text taken away and the text typed, then
    // (with leave) Tab to the next field.
    void Type(BuiltInDialog& dialog, int32_t field, const char* text, bool leave = true) {
        ClickButton(dialog, field);
        dialog_test::Key(platform::VK_END);
        for (int n = 0; n < 8; ++n)
            dialog_test::Key(platform::VK_BACK);
        dialog_test::Type(text);
        if (leave)
            dialog_test::Key(platform::VK_TAB);
        Run();
    }
    static std::string Text(BuiltInDialog& dialog, int32_t field) {
        String255 text;
        dialog.GetFieldText(field, text);
        return text.CText();
    }
    static std::vector<std::string> Lines(ListFieldBase& list) {
        std::vector<std::string> lines;
        for (int32_t line = 1; line <= list.LineCount(); ++line) {
            String255 text;
            list.GetLineText(line, text);
            lines.push_back(text.CText());
        }
        return lines;
    }
    ButtonStripSettings StoredStrip() {
        ClassObjectIterator it(m_library, m_class, false);
        ButtonStripSettings settings;
        GetClassButtonStripSettings(it, settings);
        return settings;
    }
    std::vector<std::string> StoredMenus() {
        ClassObjectIterator it(m_library, m_class, false);
        std::vector<std::string> menus;
        if (ListObject* list = GetClassMenuList(it))
            for (int32_t line = 1; line <= list->LineCount(); ++line) {
                FullValueCell cell;
                list->GetCellValue(line, 1, TypeAsStored, 0, cell, false);
                const uint8_t* bytes = nullptr;
                int32_t length = 0;
                cell.GetText(bytes, length, false);
                menus.emplace_back(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
            }
        return menus;
    }

    test_support::ResourceLibraryScope m_texts;
    ActionQueue m_queue;
    ActionQueue* m_savedMain = nullptr;
    WindowInstance* window = nullptr;
    ButtonStripPart* strip = nullptr;
    WindowMenuBar* bar = nullptr;
};

TEST_F(WindowPartEditors, TheStripEditorKeepsItsNumbersWithinTheirLimitsAndOkAppliesOnce) {
    DoubleClickOnPart(PartButtonStrip);
    auto* editor = dynamic_cast<StripSettingsEditor*>(BuiltInDialog::Find(StripSettingsEditorKind));
    ASSERT_NE(editor, nullptr) << "a double click on the strip opens its settings";
    EXPECT_EQ(Text(*editor, FieldPaneCount), "3");
    EXPECT_EQ(Text(*editor, FieldHelpPane), "2");
    EXPECT_EQ(editor->Sizes(), (std::vector<int32_t>{8, 9, 10, 12, 14, 18, 24}))
        << "each size text's first word, '&' left out";

    struct Case {
        int32_t field;
        const char* typed;
        const char* count;
        const char* help;
    } cases[] = {
        {FieldPaneCount, "25", "3", "2"},  // above 20: the count stays
        {FieldPaneCount, "x", "3", "2"},   // no number: the count stays
        {FieldHelpPane, "5", "3", "3"},    // above the count: the count
        {FieldPaneCount, "1", "1", "1"},   // the help pane follows the count down
        {FieldPaneCount, "-4", "0", "0"},  // negative: 0
        {FieldPaneCount, "20", "20", "0"}, // the highest
        {FieldHelpPane, "-1", "20", "0"},  {FieldHelpPane, "7", "20", "7"}, {FieldPaneCount, "5", "5", "5"},
    };
    for (const Case& c : cases) {
        Type(*editor, c.field, c.typed);
        EXPECT_EQ(Text(*editor, FieldPaneCount), c.count) << c.typed;
        EXPECT_EQ(Text(*editor, FieldHelpPane), c.help) << c.typed;
    }
    EXPECT_EQ(StoredStrip().paneCount, 3) << "nothing is stored before OK";

    // OK (Return in the field) with a field that holds no number beeps and
    // stores nothing.
    Type(*editor, FieldHelpPane, "none", false);
    uint32_t beeps = platform::MessageBeepCount();
    dialog_test::Key(platform::VK_RETURN);
    Run();
    EXPECT_EQ(platform::MessageBeepCount(), beeps + 1);
    ASSERT_NE(BuiltInDialog::Find(StripSettingsEditorKind), nullptr) << "it stays open";
    EXPECT_EQ(StoredStrip().paneCount, 3);

    Type(*editor, FieldHelpPane, "4");
    ClickButton(*editor, DefaultButtonIdentifier);
    EXPECT_EQ(BuiltInDialog::Find(StripSettingsEditorKind), nullptr) << "OK closes it";
    ButtonStripSettings stored = StoredStrip();
    EXPECT_EQ(stored.paneCount, 5);
    EXPECT_EQ(stored.helpPane, 4);
    strip = static_cast<ButtonStripPart*>(window->m_stripPart);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->PaneCount(), 5) << "the design window's strip shows the panes";
    EXPECT_EQ(strip->HelpPane(), 4);

    // Nothing applies again when the closed editor's window goes.
    {
        ClassObjectIterator it(m_library, m_class, false);
        ButtonStripSettings changed;
        GetClassButtonStripSettings(it, changed);
        changed.helpPane = 1;
        SetClassButtonStripSettings(it, changed);
        it.Save(true);
    }
    DeleteClosedWindows();
    Run();
    EXPECT_EQ(StoredStrip().helpPane, 1) << "applied once";

    window->Invalidate(true, true);
    UpdateAllWindows();
    m_display.Pump();
    Rect bounds;
    window->m_nativeWindow->GetWindowBounds(bounds);
    platform::POINT corners[2] = {{bounds.left, bounds.top}, {bounds.right, bounds.bottom}};
    platform::MapWindowPoints(platform::GetParent(window->m_nativeWindow->m_window), nullptr, corners, 2);
    reference_picture::ExpectScreenMatches("part_editors_applied", corners[0].x, corners[0].y, corners[1].x,
                                           corners[1].y);
}

TEST_F(WindowPartEditors, CancelAppliesNothing) {
    DoubleClickOnPart(PartButtonStrip);
    auto* editor = dynamic_cast<StripSettingsEditor*>(BuiltInDialog::Find(StripSettingsEditorKind));
    ASSERT_NE(editor, nullptr);
    Type(*editor, FieldPaneCount, "7");
    ClickButton(*editor, CancelButtonIdentifier);
    EXPECT_EQ(BuiltInDialog::Find(StripSettingsEditorKind), nullptr);
    DeleteClosedWindows();
    Run();
    EXPECT_EQ(StoredStrip().paneCount, 3);
    EXPECT_EQ(strip->PaneCount(), 3);
}

TEST_F(WindowPartEditors, TheMenuListKeeps24MenusAndNoTitleTwice) {
    DoubleClickOnPart(PartMenuBar);
    auto* editor = dynamic_cast<MenuListEditor*>(BuiltInDialog::Find(MenuListEditorKind));
    ASSERT_NE(editor, nullptr) << "a double click on the menu bar opens the menu list";
    ListFieldBase& library = *editor->List(FieldLibraryMenus);
    ListFieldBase& installed = *editor->List(FieldInstalledMenus);
    EXPECT_EQ(Lines(library), (std::vector<std::string>{"Orders", "Reports"}));
    std::vector<std::string> builtIn = Lines(installed);
    ASSERT_EQ(builtIn.size(), 2u) << "the built-in menus by their titles";

    // Add the library's first menu, then the second; the first again adds
    // nothing.
    ClickLine(*editor, library, 1);
    ClickButton(*editor, FieldAddMenu);
    ClickLine(*editor, library, 2);
    ClickButton(*editor, FieldAddMenu);
    ClickLine(*editor, library, 1);
    ClickButton(*editor, FieldAddMenu);
    EXPECT_EQ(Lines(installed), (std::vector<std::string>{builtIn[0], builtIn[1], "Orders", "Reports"}));

    // Reports up, then the first line down; remove the second.
    ClickLine(*editor, installed, 4);
    ClickButton(*editor, FieldMenuUp);
    EXPECT_EQ(installed.CurrentLine(), 3);
    ClickLine(*editor, installed, 1);
    ClickButton(*editor, FieldMenuDown);
    EXPECT_EQ(Lines(installed), (std::vector<std::string>{builtIn[1], builtIn[0], "Reports", "Orders"}));
    ClickLine(*editor, installed, 2);
    ClickButton(*editor, FieldRemoveMenu);
    EXPECT_EQ(Lines(installed), (std::vector<std::string>{builtIn[1], "Reports", "Orders"}));
    EXPECT_EQ(installed.CurrentLine(), 2) << "the line now at that place";

    // A 25th menu only beeps.
    for (int n = 4; n <= MaximumBarMenus; ++n)
        installed.InsertLine(0, String255(("M" + std::to_string(n)).c_str()), 0);
    ASSERT_EQ(installed.LineCount(), 24);
    uint32_t beeps = platform::MessageBeepCount();
    ClickLine(*editor, library, 1, true);
    EXPECT_EQ(installed.LineCount(), 24);
    EXPECT_EQ(platform::MessageBeepCount(), beeps + 1);
    for (int32_t line = 24; line >= 4; --line)
        installed.DeleteLine(line);

    // Revert reads the class again; OK stores the lines.
    ClickButton(*editor, FieldRevertMenus);
    EXPECT_EQ(Lines(installed), builtIn);
    ClickLine(*editor, library, 2);
    ClickButton(*editor, FieldAddMenu);
    ClickButton(*editor, DefaultButtonIdentifier);
    EXPECT_EQ(BuiltInDialog::Find(MenuListEditorKind), nullptr);
    DeleteClosedWindows();
    Run();
    EXPECT_EQ(StoredMenus(), (std::vector<std::string>{"*102", "*104", "Reports"}))
        << "built-in titles go back to their numbers";
    bar = static_cast<WindowMenuBar*>(window->m_menuBarPart);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->TitleCount(), 3) << "the design window's bar shows the menus";
    window->Invalidate(true, true);
    UpdateAllWindows();
    Run();
    Rect barRect;
    window->GetPartRect(PartMenuBar, barRect);
    platform::POINT corners[2] = {{barRect.left, barRect.top}, {barRect.right, barRect.bottom}};
    platform::MapWindowPoints(window->m_nativeWindow->m_window, nullptr, corners, 2);
    reference_picture::ExpectScreenMatches("part_editors_menu_bar", corners[0].x, corners[0].y, corners[1].x,
                                           corners[1].y);
}

} // namespace
