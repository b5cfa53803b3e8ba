// The toolbar editor over a window class's toolbar on the headless display:
// the class's items shown in its design panel, a button dragged off the
// toolbar by an injected drag, and what the class holds after each way of
// leaving the editor: another window brought to the front, the panel's
// default request and its cancel.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/host/action_queue.h"
#include "core/host/action_result.h"
#include "design/toolbar_editor_window.h"
#include "fields/text_edit_control.h"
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
#include "tests/support/library_window_fixture.h"
#include "tests/support/scripted_button.h"
#include "windows/container_object.h"
#include "windows/toolbar_item_list.h"
#include "windows/toolbar_panel.h"

namespace {

using namespace platform;
using scripted_button::MoveOnScreen;

class ToolbarEditorWindowTest : public LibraryWindowTest {
protected:
    void SetUp() override {
        LibraryWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        MethodCache::Destroy();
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
        MethodCache::Destroy();
        LibraryWindowTest::TearDown();
    }
    // The class's toolbar: buttons 11, 12 and 13, each with a tip.
    void StoreFirstItems() {
        int16_t error = 0;
        ClassMethodTable table(m_library, m_class, error);
        ASSERT_EQ(error, 0);
        std::vector<ToolbarItem> items;
        for (int16_t icon : {11, 12, 13}) {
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
        editor = new ToolbarEditorWindow(table, m_library, Rect::Make(0, 0, 400, 200), error);
        ASSERT_EQ(error, 0);
        other = new ContainerObject(1);
        new TextEditControl(1, other, Rect::Make(10, 10, 200, 32));
        otherWindow = new NativeWindow(other, Rect::Make(20, 280, 420, 360), 0, true);
        otherWindow->SetOwner(other, false);
        other->Realise();
        window = new NativeWindow(editor, Rect::Make(20, 20, 420, 260), 0, true);
        window->SetOwner(editor, false);
        editor->Realise();
        window->BringToFront(true);
        SetCurrentWindow(editor);
        Run();
        ASSERT_EQ(CurrentWindow(), editor);
    }
    POINT OnRow(int32_t row, int dy = 0) const {
        Rect rect = editor->Panel()->Items().GetItemRect(ToolbarSideTop, row);
        Point at{static_cast<int16_t>((rect.left + rect.right) / 2),
                 static_cast<int16_t>((rect.top + rect.bottom) / 2 + dy)};
        editor->Panel()->m_port.PointToMainWindow(at);
        POINT p{at.x, at.y};
        ClientToScreen(ProgramMainWindow(), &p);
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
    bool EditorClosed() const { return !NativeWindow::Exists(window) || window->m_closed; }

    scripted_button::Guard m_button;
    ActionQueue m_queue;
    ActionQueue* m_savedMain = nullptr;
    int32_t m_class = 0;
    ToolbarEditorWindow* editor = nullptr;
    ContainerObject* other = nullptr;
    NativeWindow* window = nullptr;
    NativeWindow* otherWindow = nullptr;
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

TEST_F(ToolbarEditorWindowTest, DefaultWritesOnceAndCancelWritesNothing) {
    // The event sub types that reach the panel as the default (code 6) and
    // the cancel (code 7).
    struct Case {
        int32_t subType;
        Rows stored;
    } cases[] = {
        {28, {"B12 Tip 12", "B13 Tip 13"}},
        {29, {"B11 Tip 11", "B12 Tip 12", "B13 Tip 13"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subType);
        ASSERT_NO_FATAL_FAILURE(Open());
        DragOff(1);
        EventObject event(EventOwnTranslation);
        event.SetSubType(c.subType);
        ActionResult result;
        editor->Panel()->HandleNavigation(editor->Panel(), event, result);
        EXPECT_FALSE(editor->SavesOnClose()) << "nothing more is written when it goes";
        EXPECT_EQ(StoredItems(), c.stored);
        // Losing the front on the way out writes nothing more.
        editor->OnActivate(false);
        EXPECT_EQ(StoredItems(), c.stored);
        Run();
        EXPECT_TRUE(EditorClosed());
        // The next case starts from the class's first items.
        StoreFirstItems();
    }
}

} // namespace
