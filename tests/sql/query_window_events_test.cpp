// The query window's parts as the program's events reach them: a text
// button hands its click to its parent, the pane; a dialog's window passes
// what its current field does not take to the window's owner object; a
// help click goes to the object the program made it for or to the object
// under it.
#include "tests/sql/query_window_fixture.h"

#include "core/host/action_result.h"
#include "fields/text_button_control.h"
#include "output/query_dialogs.h"
#include "output/query_panes.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/mouse_tracking.h"
#include "tests/support/query_templates_library.h"

namespace query_window_test {
namespace {

TEST_F(QueryWindowTest, TheQueryPanesButtonsReachTheWindowThroughThePane) {
    MakeItemsQuery();
    QueryWindow* window = OpenWindow();
    struct Case {
        int32_t button;
        int16_t pane;
    };
    // Layout (12), then Query (11) again.
    for (const Case& c : {Case{12, 2}, Case{11, 1}}) {
        SCOPED_TRACE(c.button);
        VisualObject* button = window->QueryPanel()->FindChild(c.button, true);
        ASSERT_NE(button, nullptr);
        ASSERT_EQ(button->m_parent, static_cast<VisualObject*>(window->QueryPanel()));
        EventObject click(EventField, 0, 0, button, window->m_nativeWindow);
        click.SetSubType(FieldEventClick);
        ActionResult result;
        button->m_parent->HandleNavigation(button, click, result);
        EXPECT_TRUE(result.IsSet());
        EXPECT_EQ(window->CurrentPane(), c.pane);
    }
}

TEST_F(QueryWindowTest, ThePageSettingsDialogOwnsItsWindow) {
    MakeItemsQuery();
    QueryWindow* window = OpenWindow();
    ASSERT_EQ(OpenQueryPageSettings(&window->Document(), window->LayoutPane()->Surface()->ReportItem(), window), 0);
    QueryPageSettingsDialog* dialog = QueryPageSettingsDialog::Find();
    ASSERT_NE(dialog, nullptr);
    // Its window's events go to the dialog, not to the query window.
    EXPECT_EQ(dialog->m_nativeWindow->m_ownerObject, static_cast<VisualObject*>(dialog));
    dialog->HandleDialogEvent(DialogEvent::Cancel, 0);
    Pump();
    EXPECT_EQ(QueryPageSettingsDialog::Find(), nullptr);
}

// The template dialog opened for a query window takes its own events, and
// a confirm after that window has gone applies nothing and closes it.
TEST_F(QueryWindowTest, TheTemplateDialogOwnsItsWindowAndOutlivesTheQueryWindowSafely) {
    MakeItemsQuery();
    QueryWindow* window = OpenWindow();
    auto templates = std::make_unique<LibraryFile>();
    String255 folder = Folder();
    ASSERT_EQ(templates->Open(nullptr, String255("QTEMPL.zv7"), &folder, 0, false, true, true, true, nullptr), 0);
    ASSERT_EQ(test_support::BuildQueryTemplates(templates.get()), 0);
    ASSERT_EQ(OpenQueryTemplateDialog(templates.release(), window), 0);
    QueryTemplateDialog* dialog = QueryTemplateDialog::Find();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->m_nativeWindow->m_ownerObject, static_cast<VisualObject*>(dialog));
    CloseWindow();
    ASSERT_EQ(QueryTemplateDialog::Find(), dialog);
    dialog->HandleDialogEvent(DialogEvent::Ok, 0);
    Pump();
    EXPECT_EQ(QueryTemplateDialog::Find(), nullptr);
}

// An object in a pane that notes the help clicks it answers.
class HelpNotingObject : public VisualObject {
public:
    HelpNotingObject(ContainerObject& parent, Rect rect, std::vector<VisualObject*>& noted)
        : VisualObject(1, 0, nullptr, rect), m_noted(noted) {
        parent.LinkChild(this, nullptr);
        SetRect(rect);
    }
    void ShowHelpAtPoint(VisualObject*, Point) override { m_noted.push_back(this); }

private:
    std::vector<VisualObject*>& m_noted;
};

// The program's click at the last mouse point reaches the object it was
// made for, even one that is not under the point; a click at another point,
// the pointer's own point, or one whose object has been deleted reaches the
// object under the point.
TEST_F(QueryWindowTest, AHelpClickReachesTheObjectTheProgramMadeItForElseTheObjectUnderIt) {
    MakeItemsQuery();
    QueryWindow* window = OpenWindow();
    QueryDefinitionPanel* pane = window->QueryPanel();
    ASSERT_TRUE(pane->IsVisible());
    std::vector<VisualObject*> noted;
    const Point at{14, 14}, elsewhere{200, 150};
    auto* under = new HelpNotingObject(*pane, Rect::Make(4, 4, 24, 24), noted);
    auto* aside = new HelpNotingObject(*pane, Rect::Make(4, 60, 24, 80), noted);
    ASSERT_EQ(window->FindTargetByUse(at, HitUse::UnderPointer), under);
    const MouseTrackingState saved = MouseTracking();
    enum class Made { ForAside, ForAsideAtAnotherPoint, ThenThePointerMoved, ForADeletedObject };
    struct Case {
        Made made;
        VisualObject* reached;
    };
    for (const Case& c : {Case{Made::ForAside, aside}, Case{Made::ForAsideAtAnotherPoint, under},
                          Case{Made::ThenThePointerMoved, under}, Case{Made::ForADeletedObject, under}}) {
        SCOPED_TRACE(static_cast<int>(c.made));
        noted.clear();
        RecordMousePoint(c.made == Made::ForAsideAtAnotherPoint ? elsewhere : at);
        if (c.made == Made::ForADeletedObject) {
            auto* doomed = new HelpNotingObject(*pane, Rect::Make(4, 100, 24, 120), noted);
            RememberPendingClick(doomed);
            delete doomed;
        } else {
            RememberPendingClick(aside);
        }
        if (c.made == Made::ThenThePointerMoved)
            RecordMousePoint(at);
        window->ShowHelpAtPoint(nullptr, at);
        EXPECT_EQ(noted, std::vector<VisualObject*>{c.reached});
    }
    MouseTracking() = saved;
}

} // namespace
} // namespace query_window_test
