// The toolbar editor over a window class's toolbar on the headless display,
// from its dialog template: the class's items shown in its design panel, a
// button dragged off the toolbar by an injected drag, and what the class
// holds after each way of leaving the editor (another window brought to
// the front, OK, Cancel, the panel's own default and cancel); the current
// item's fields typed into and clicked: its texts, its data name, its
// method reference, its kind (refused with 3289 when the toolbar would no
// longer fit), its option bits, the header's name, and undo.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/host/action_queue.h"
#include "core/host/action_result.h"
#include "core/host/user_dialogs.h"
#include "design/toolbar_editor_window.h"
#include "fields/template_layout.h"
#include "fields/text_button_control.h"
#include "fields/text_edit_control.h"
#include "fields/toolbar_design_editor.h"
#include "library/manage/open_libraries.h"
#include "library/store/toolbar_item.h"
#include "method/run/method_cache.h"
#include "method/store/class_method_table.h"
#include "method/store/toolbar_class_storage.h"
#include "platform/display/display.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/window_placement.h"
#include "shell/app/main_loop.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/toolbar_drag.h"
#include "tests/platform/gui_dialog_support.h"
#include "tests/support/library_window_fixture.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/resource_library_fixture.h"
#include "tests/support/scripted_button.h"
#include "windows/container_object.h"
#include "windows/toolbar_design.h"
#include "windows/toolbar_host.h"
#include "windows/toolbar_item_list.h"
#include "windows/toolbar_panel.h"
#include "windows/toolbar_part.h"

namespace {

using namespace platform;
using scripted_button::MoveOnScreen;

class ToolbarEditorWindowTest : public LibraryWindowTest {
protected:
    void SetUp() override {
        LibraryWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(m_texts.Module(), nullptr);
        MethodCache::Destroy();
        m_messages.emplace();
        m_savedMain = QueueEntry(QueueEntryMain);
        SetQueueEntry(QueueEntryMain, &m_queue);
        m_class = Create(m_library, "Tools", ClassTypeWindow);
        ASSERT_NO_FATAL_FAILURE(StoreFirstItems());
    }
    void TearDown() override {
        CloseAllWindows();
        Run();
        m_queue.DeleteAll();
        SetQueueEntry(QueueEntryMain, m_savedMain);
        m_messages.reset();
        MethodCache::Destroy();
        LibraryWindowTest::TearDown();
    }
    // The class's toolbar: buttons 11, 12, 13 and on, each with a tip.
    void StoreFirstItems(int16_t count = 3) {
        int16_t error = 0;
        ClassMethodTable table(m_library, m_class, error);
        ASSERT_EQ(error, 0);
        std::vector<ToolbarItem> items;
        for (int16_t icon = 11; icon < 11 + count; ++icon) {
            ToolbarItem item;
            item.InitAs(ToolbarPushButton, icon);
            item.tip.AssignCText(("Tip " + std::to_string(icon)).c_str());
            items.push_back(item);
        }
        WriteToolbarClassItems(table, items);
        table.Save(true);
    }
    // The main loop's rounds: messages, the main queue, the focus step.
    void Run() {
        for (int turn = 0; turn < 10; ++turn) {
            while (PumpOneMessage(false, false)) {
            }
            m_queue.RunReady();
            SyncFocusWithActiveWindow(true, false);
        }
    }
    // The class's items as the store holds them: B and the icon a button,
    // with its tip.
    std::vector<std::string> StoredItems() {
        int16_t error = 0;
        ClassMethodTable table(m_library, m_class, error);
        EXPECT_EQ(error, 0);
        std::vector<std::string> rows;
        for (ToolbarItem& item : ReadToolbarClassItems(table))
            rows.push_back("B" + std::to_string(item.number) + " " + item.tip.CText());
        return rows;
    }
    // The editor over the class, in front, and a window with a field below
    // it.
    void Open() {
        int16_t error = 0;
        ClassMethodTable table(m_library, m_class, error);
        ASSERT_EQ(error, 0);
        other = new ContainerObject(1);
        new TextEditControl(1, other, Rect::Make(10, 10, 200, 32));
        otherWindow = new NativeWindow(other, Rect::Make(20, 400, 420, 480), 0, true);
        otherWindow->SetOwner(other, false);
        other->Realise();
        editor = ToolbarEditorWindow::Open(table, m_library);
        ASSERT_NE(editor, nullptr);
        window = editor->m_nativeWindow;
        SetCurrentWindow(editor);
        Run();
        ASSERT_EQ(CurrentWindow(), editor);
    }
    // A click on a field of the editor.
    void ClickField(int32_t identifier) {
        VisualObject* field = editor->FindChild(identifier, true);
        ASSERT_NE(field, nullptr) << identifier;
        Rect rect;
        field->GetRect(rect);
        POINT at{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        ClientToScreen(window->m_window, &at);
        dialog_test::ClickAt(at, false);
        Run();
        AdvanceDisplayClock(GetDoubleClickTime() + 100);
    }
    // A click into the field, its text taken away, the text typed, Tab.
    void TypeInto(int32_t identifier, const char* text) {
        ClickField(identifier);
        dialog_test::Key(VK_END);
        for (int n = 0; n < 12; ++n)
            dialog_test::Key(VK_BACK);
        dialog_test::Type(text);
        dialog_test::Key(VK_TAB);
        Run();
    }
    std::string FieldText(int32_t identifier) {
        String255 text;
        editor->GetFieldText(identifier, text);
        return text.CText();
    }
    // The middle of the row's item (dy below it), on the screen.
    POINT OnRow(int32_t row, int dy = 0) const {
        Rect rect = editor->Panel()->Items().GetItemRect(ToolbarSideTop, row);
        Point at{static_cast<int16_t>((rect.left + rect.right) / 2),
                 static_cast<int16_t>((rect.top + rect.bottom) / 2 + dy)};
        POINT p{at.x, at.y};
        ClientToScreen(window->m_window, &p);
        return p;
    }
    // The button of the row pressed, dragged down off the toolbar and let
    // go there.
    void DragOff(int32_t row) {
        std::vector<std::function<void()>> steps;
        for (int dy : {20, 60, 100}) {
            POINT at = OnRow(row, dy);
            steps.push_back([at] { MoveOnScreen(at); });
            steps.push_back([] {});
        }
        scripted_button::PressWithSteps(OnRow(row), std::move(steps), [this] { Run(); });
        AdvanceDisplayClock(GetDoubleClickTime() + 100);
        Run();
    }
    // A press and release on the row without moving: the row is selected.
    void SelectRow(int32_t row) {
        scripted_button::PressWithSteps(OnRow(row), {}, [this] { Run(); });
        AdvanceDisplayClock(GetDoubleClickTime() + 100);
        Run();
    }
    bool EditorClosed() const { return !NativeWindow::Exists(window) || window->m_closed; }

    test_support::ResourceLibraryScope m_texts;
    scripted_button::Guard m_button;
    ActionQueue m_queue;
    ActionQueue* m_savedMain = nullptr;
    int32_t m_class = 0;
    ToolbarEditorWindow* editor = nullptr;
    ContainerObject* other = nullptr;
    NativeWindow* window = nullptr;
    NativeWindow* otherWindow = nullptr;
    std::optional<RecordedMessages> m_messages;
};

using Rows = std::vector<std::string>;

TEST_F(ToolbarEditorWindowTest, AnotherWindowInFrontWritesTheItemsBackAndCloses) {
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(editor->Panel()->Items().RowCount(), 3);
    DragOff(2);
    EXPECT_EQ(editor->Panel()->Items().RowCount(), 2);
    // Nothing is written while the editor is in front.
    EXPECT_EQ(StoredItems(), (Rows{"B11 Tip 11", "B12 Tip 12", "B13 Tip 13"}));

    // The other window comes to the front, as a click on it brings it.
    otherWindow->BringToFront(true);
    Run();
    EXPECT_EQ(CurrentWindow(), other);
    EXPECT_TRUE(EditorClosed());
    EXPECT_EQ(StoredItems(), (Rows{"B11 Tip 11", "B13 Tip 13"}));
}

TEST_F(ToolbarEditorWindowTest, OkAndTheDefaultWriteCancelWritesNothing) {
    const Rows dragged{"B12 Tip 12", "B13 Tip 13"}, first{"B11 Tip 11", "B12 Tip 12", "B13 Tip 13"};
    // OK and Cancel clicked, or the panel's default (event sub type 28)
    // and cancel (29) requests.
    struct Case {
        int32_t button;
        int32_t subType;
        Rows stored;
    } cases[] = {
        {DefaultButtonIdentifier, 0, dragged},
        {CancelButtonIdentifier, 0, first},
        {0, 28, dragged},
        {0, 29, first},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button + c.subType);
        ASSERT_NO_FATAL_FAILURE(Open());
        DragOff(1);
        ASSERT_EQ(editor->Panel()->Items().RowCount(), 2);
        if (c.button != 0) {
            ClickField(c.button);
        } else {
            EventObject event(EventOwnTranslation);
            event.SetSubType(c.subType);
            ActionResult result;
            editor->Panel()->HandleNavigation(editor->Panel(), event, result);
        }
        Run();
        EXPECT_TRUE(EditorClosed());
        EXPECT_EQ(StoredItems(), c.stored);
        // The next case starts from the class's first items.
        StoreFirstItems();
        otherWindow->Close(false);
        Run();
    }
}

TEST_F(ToolbarEditorWindowTest, TheCurrentItemsFieldsChangeItAndTheHeaderIsWrittenAtOnce) {
    Library* previous = LibraryState().Current();
    SetCurrentLibrary(nullptr, m_library, false);
    ASSERT_NO_FATAL_FAILURE(Open());
    // No item yet: nothing to edit, the item's other fields hidden.
    EXPECT_FALSE(editor->FindChild(ToolbarFieldMethod, true)->IsVisible());
    EXPECT_TRUE(editor->FindChild(ToolbarFieldFirstKind, true)->m_disabled);
    // The toolbar takes the class's name.
    EXPECT_EQ(FieldText(ToolbarFieldName), "Tools");

    SelectRow(2);
    ASSERT_EQ(editor->CurrentItem(), 2);
    EXPECT_TRUE(editor->FindChild(ToolbarFieldMethod, true)->IsVisible());
    EXPECT_EQ(FieldText(ToolbarFieldThirdText), "Tip 12");
    EXPECT_TRUE(editor->Button(ToolbarFieldFirstKind)->IsChecked());
    TypeInto(ToolbarFieldFirstText, "Find");
    TypeInto(ToolbarFieldThirdText, "Finds it");
    // A method number becomes a method of the class; other texts stay.
    struct MethodCase {
        const char* typed;
        const char* kept;
    } methods[] = {{"7", "Tools/7"}, {"0", "0"}, {"501", "501"}, {"Other/3", "Other/3"}};
    ToolbarItemList& items = editor->Panel()->Items();
    for (const MethodCase& m : methods) {
        TypeInto(ToolbarFieldMethod, m.typed);
        String255 method;
        items.GetItemText(2, ToolbarItemColumnText3, method);
        EXPECT_EQ(std::string(method.CText()), m.kept) << m.typed;
        EXPECT_EQ(FieldText(ToolbarFieldMethod), m.kept) << m.typed;
    }
    // The first option bit; the down bit is for check buttons only.
    ClickField(ToolbarFieldFirstBit);
    EXPECT_TRUE(items.GetFlag(0, 2));
    EXPECT_TRUE(editor->FindChild(ToolbarFieldFirstBit + 1, true)->m_disabled);
    // A list field: 70 wide, its data name shown in place of the text.
    ClickField(ToolbarFieldFirstKind + 3);
    EXPECT_EQ(items.GetItemType(2), ToolbarListField);
    EXPECT_EQ(items.GetItemWidth(2), ToolbarListFieldWidth);
    EXPECT_TRUE(editor->FindChild(ToolbarFieldDataName, true)->IsVisible());
    EXPECT_FALSE(editor->FindChild(ToolbarFieldSecondText, true)->IsVisible());
    // Its data name must name a list: kept as the list's own name, or
    // refused with 3285 and the one before kept.
    struct DataNameCase {
        const char* typed;
        const char* kept;
        bool refused;
    } names[] = {{" #l3 ", "#L3", false}, {"#S1", "#L3", true}, {"NOSUCH", "#L3", true}, {"#L8", "#L8", false}};
    for (const DataNameCase& n : names) {
        RecordedMessages::Shown().clear();
        TypeInto(ToolbarFieldDataName, n.typed);
        String255 name;
        items.GetItemText(2, ToolbarItemColumnText2, name);
        EXPECT_EQ(std::string(name.CText()), n.kept) << n.typed;
        EXPECT_EQ(FieldText(ToolbarFieldDataName), n.kept) << n.typed;
        EXPECT_EQ(RecordedMessages::Shown(), n.refused ? std::vector<int32_t>{ErrorToolbarDataNameNoList}
                                             : std::vector<int32_t>{})
            << n.typed;
    }

    // An empty name is refused; another is stored at once.
    TypeInto(ToolbarFieldName, "");
    EXPECT_EQ(FieldText(ToolbarFieldName), "Tools");
    TypeInto(ToolbarFieldName, "Finder");
    {
        int16_t error = 0;
        ClassMethodTable table(m_library, m_class, error);
        ToolbarClassHeader header;
        ReadToolbarClassHeader(table, header);
        EXPECT_EQ(std::string(header.name.CText()), "Finder");
    }

    ClickField(DefaultButtonIdentifier);
    Run();
    EXPECT_EQ(StoredItems(), (Rows{"B11 Tip 11", "B12 Finds it", "B13 Tip 13"}));
    int16_t error = 0;
    ClassMethodTable table(m_library, m_class, error);
    std::vector<ToolbarItem> stored = ReadToolbarClassItems(table);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(std::string(stored[1].name.CText()), "Find");
    EXPECT_EQ(stored[1].type, ToolbarListField);
    EXPECT_EQ(stored[1].disabled, 1);
    SetCurrentLibrary(nullptr, previous, false);
}

TEST_F(ToolbarEditorWindowTest, AKindThatNoLongerFitsIsRefusedAndUndoTakesADeleteBack) {
    ASSERT_NO_FATAL_FAILURE(StoreFirstItems(19));
    ASSERT_NO_FATAL_FAILURE(Open());
    ToolbarItemList& items = editor->Panel()->Items();
    Rect rect;
    editor->GetRect(rect);
    // The buttons fit the window; with one a list field they would not.
    ASSERT_LE(items.GetToolbarLength(ToolbarSideTop), rect.Width());
    ASSERT_GT(items.GetToolbarLength(ToolbarSideTop) + ToolbarListFieldWidth - ToolbarButtonWidth, rect.Width());
    SelectRow(1);
    ClickField(ToolbarFieldFirstKind + 3);
    EXPECT_EQ(items.GetItemType(1), ToolbarPushButton);
    EXPECT_EQ(RecordedMessages::Shown(), std::vector<int32_t>{ErrorToolbarNoLongerFits});
    EXPECT_TRUE(editor->Button(ToolbarFieldFirstKind)->IsChecked());

    DragOff(3);
    EXPECT_EQ(editor->Panel()->Items().RowCount(), 18);
    ClickField(ToolbarFieldUndo);
    EXPECT_EQ(editor->Panel()->Items().RowCount(), 19);
    EXPECT_EQ(editor->Panel()->Items().GetItemNumber(3), 13);
}

TEST_F(ToolbarEditorWindowTest, TheNameRenamesTheShownToolbarAndThePreviewShowsItsTips) {
    CreateToolbarGlobals();
    ToolbarHost* host = ProgramToolbarHost();
    ASSERT_NE(host, nullptr);
    ToolbarClassHead head;
    head.name.AssignCText("Tools");
    auto list = std::make_unique<ToolbarItemList>(false);
    ToolbarItem item;
    item.InitAs(ToolbarPushButton, 11);
    list->WriteItem(0, item);
    ToolbarPanel* shown = host->ShowToolbarClass(head, std::move(list), m_library, DockTop);
    ASSERT_NE(shown, nullptr);
    shown->m_classItem = m_class;

    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_FALSE(editor->Panel()->ShowsTips());
    TypeInto(ToolbarFieldName, "Finder");
    ToolbarPart* part = nullptr;
    ToolbarPanel* panel = nullptr;
    EXPECT_TRUE(host->FindPanelByName(String255("Finder"), part, panel));
    EXPECT_EQ(panel, shown);

    ClickField(ToolbarFieldOptionB);
    EXPECT_TRUE(editor->Panel()->ShowsTips());
    EXPECT_TRUE(IsHoverTimerRunning());
    // The pointer rests on the preview's first button: its tip shows.
    POINT first = OnRow(1);
    InjectMouseMove(first.x, first.y);
    Run();
    for (int tick = 0; tick < 6; ++tick) {
        AdvanceDisplayClock(HoverTimerInterval);
        Run();
    }
    EXPECT_TRUE(host->ToolbarAt(ToolbarSideTip)->IsShown());
    String255 tip;
    tip.Copy(host->TipText());
    EXPECT_EQ(std::string(tip.CText()), "Tip 11");
    int16_t error = 0;
    {
        ClassMethodTable table(m_library, m_class, error);
        ToolbarClassHeader header;
        ReadToolbarClassHeader(table, header);
        EXPECT_EQ(header.tips, 1);
    }
    ClickField(ToolbarFieldOptionB);
    EXPECT_FALSE(editor->Panel()->ShowsTips());
    StopHoverTimer();
    CloseAllWindows();
    Run();
    DestroyToolbarGlobals();
}

TEST_F(ToolbarEditorWindowTest, ThePalettesLinesDroppedOnThePreviewInsertTheirItems) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ItemPalette* palette = editor->Palette();
    ASSERT_NE(palette, nullptr);
    ASSERT_EQ(palette->LineCount(), 3);
    String255 text;
    palette->GetLineText(2, text);
    EXPECT_EQ(std::string(text.CText()), "     List field");
    EXPECT_EQ(palette->GetLineValue(3), 0xFFFFFFFFu);
    // A press on a line of the palette, moved onto the preview's row and
    // let go past its middle: the line's item after it.
    auto onLine = [&](int32_t line) {
        Rect inner;
        palette->GetInnerRect(inner);
        POINT p{inner.left + 40, inner.top + (line - 1) * PaletteLineHeight + PaletteLineHeight / 2};
        ClientToScreen(window->m_window, &p);
        return p;
    };
    auto dragLine = [&](int32_t line, int32_t row) {
        POINT from = onLine(line), to = OnRow(row);
        to.x += 8;
        std::vector<std::function<void()>> steps;
        for (POINT at : {POINT{from.x + 5, from.y - 5}, POINT{to.x, to.y + 20}, to}) {
            steps.push_back([at] { MoveOnScreen(at); });
            steps.push_back([] {});
        }
        scripted_button::PressWithSteps(from, std::move(steps), [this] { Run(); });
        AdvanceDisplayClock(GetDoubleClickTime() + 100);
        Run();
    };
    dragLine(2, 1);
    ASSERT_EQ(editor->Panel()->Items().RowCount(), 4);
    EXPECT_EQ(editor->Panel()->Items().GetItemType(2), ToolbarListField);
    EXPECT_EQ(editor->Panel()->Items().GetItemWidth(2), ToolbarListFieldWidth);
    dragLine(1, 4);
    ASSERT_EQ(editor->Panel()->Items().RowCount(), 5);
    EXPECT_EQ(editor->Panel()->Items().GetItemType(5), ToolbarSeparator);
    // The divider inserts nothing.
    dragLine(3, 1);
    EXPECT_EQ(editor->Panel()->Items().RowCount(), 5);
}

} // namespace
