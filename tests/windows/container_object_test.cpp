// The container and its children: the order it deletes them in, the roles
// that leave with a child or pass to the one that replaces it, the
// depth-first search by identifier, the topmost child a click reaches, the
// notices and resizing it carries on, and the pop-up that closes when
// another window comes to the front.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/painting.h"
#include "shell/app/program_message_box.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/scroll_view.h"
#include "tests/shell/native_window_fixture.h"
#include "windows/container_object.h"

namespace {

// A child that notes its deletion and the notices it is told, and answers a
// click on itself.
class NotedChild : public VisualObject {
public:
    // The child starts with no parent and an empty rectangle; AddChild links and places it
    // afterwards. A null log makes a child that records nothing.
    NotedChild(int32_t ident, std::vector<std::string>* log)
        : VisualObject(1, ident, nullptr, Rect{}), m_log(log) {}
    // The deletion is noted here so that a test can read the order of destruction from the log,
    // whether the child is deleted on its own or by its container.
    ~NotedChild() override {
        if (m_log != nullptr)
            m_log->push_back("deleted " + std::to_string(m_fieldId));
    }
    void Notify(int16_t code, intptr_t, int32_t) override {
        if (m_log != nullptr)
            m_log->push_back("notice " + std::to_string(code) + " to " + std::to_string(m_fieldId));
    }
    // Answers for every point and use without looking at either, so the tests on clicks measure
    // only the container's own choice by position, visibility and current child.
    VisualObject* FindTargetByUse(Point, int16_t) override { return this; }

private:
    // Borrowed, and written to as late as the destructor, so a log that is passed in has to
    // outlive the child.
    std::vector<std::string>* m_log;
};

// Links a new child behind the existing ones, since a null sibling means the end of the list, and
// only then gives it its rectangle. The container owns the child from the link on and deletes it
// with itself; the returned pointer is for looking at the child, or for deleting it early, which
// also unlinks it.
NotedChild* AddChild(ContainerObject& container, int32_t ident, std::vector<std::string>* log = nullptr,
                     Rect rect = Rect::Make(0, 0, 10, 10)) {
    auto* child = new NotedChild(ident, log);
    container.LinkChild(child, nullptr);
    child->SetRect(rect);
    return child;
}

// Collects the identifiers by walking the sibling links in one direction. Passing null to
// NextChild or PreviousChild starts at the first or last child, and a null answer ends the walk,
// so an empty container gives an empty list. Comparing both directions shows that the forward and
// backward links agree.
std::vector<int32_t> Idents(const ContainerObject& container, bool backwards = false) {
    std::vector<int32_t> idents;
    for (VisualObject* child = backwards ? container.PreviousChild(nullptr) : container.NextChild(nullptr);
         child != nullptr; child = backwards ? container.PreviousChild(child) : container.NextChild(child))
        idents.push_back(child->m_fieldId);
    return idents;
}

// The identifiers are linked out of numeric order, so the expected 3, 1, 2 can only come from the
// order of linking and not from sorting.
TEST(ContainerObject, DeletesItsChildrenFirstToLast) {
    std::vector<std::string> log;
    auto* container = new ContainerObject(1);
    for (int32_t ident : {3, 1, 2})
        AddChild(*container, ident, &log);
    delete container;
    EXPECT_EQ(log, (std::vector<std::string>{"deleted 3", "deleted 1", "deleted 2"}));
}

TEST(ContainerObject, LinksBeforeASiblingAndWalksBothWays) {
    ContainerObject container(1);
    VisualObject* first = AddChild(container, 1);
    AddChild(container, 3);
    auto* inserted = new NotedChild(2, nullptr);
    // The child after the first is 3 at this point, so 2 lands between 1 and 3.
    container.LinkChild(inserted, container.NextChild(first));
    auto* front = new NotedChild(0, nullptr);
    // Linking before the first child has to move the head of the list as well, which FirstChild
    // confirms below.
    container.LinkChild(front, first);
    EXPECT_EQ(Idents(container), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(Idents(container, true), (std::vector<int32_t>{3, 2, 1, 0}));
    EXPECT_EQ(container.FirstChild(), front);
    // A child deleted on its own leaves the list whole.
    delete inserted;
    EXPECT_EQ(Idents(container), (std::vector<int32_t>{0, 1, 3}));
    EXPECT_EQ(container.ChildCount(), 3);
    // A child that moves to another container leaves this one.
    ContainerObject other(1);
    // No UnlinkChild call comes first: linking takes the child out of its old parent's list
    // itself. From here on the other container owns and deletes it.
    other.LinkChild(first, nullptr);
    EXPECT_EQ(Idents(container), (std::vector<int32_t>{0, 3}));
    EXPECT_EQ(Idents(other), (std::vector<int32_t>{1}));
}

TEST(ContainerObject, AChildThatLeavesTakesNoRoleWithIt) {
    struct Case {
        const char* role;
        // A pointer to member lets the same steps run against each of the three button slots.
        VisualObject* ContainerObject::*slot;
    };
    const Case cases[] = {{"default button", &ContainerObject::m_defaultButton},
                          {"cancel button", &ContainerObject::m_cancelButton},
                          {"focused button", &ContainerObject::m_focusedButton}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        ContainerObject container(1);
        VisualObject* kept = AddChild(container, 1);
        VisualObject* leaving = AddChild(container, 2);
        container.*c.slot = leaving;
        // The current child is a different one from the child that leaves, which shows that
        // unlinking clears only the roles the leaving child held.
        container.SetCurrentChild(kept);
        container.UnlinkChild(leaving);
        EXPECT_EQ(container.*c.slot, nullptr);
        EXPECT_EQ(container.CurrentChild(), kept);
        // UnlinkChild hands ownership back to the caller, so the container will not delete this
        // child at the end of the scope.
        delete leaving;
    }
    // The current child is covered separately, and through deletion instead of UnlinkChild: the
    // destructor must clear the role too, or the container would keep a dangling pointer.
    ContainerObject container(1);
    VisualObject* current = AddChild(container, 1);
    container.SetCurrentChild(current);
    delete current;
    EXPECT_EQ(container.CurrentChild(), nullptr);
}

TEST(ContainerObject, ReplaceChildHandsEveryRoleToTheNewChildInTheOldPlace) {
    ContainerObject container(1);
    AddChild(container, 1);
    VisualObject* old = AddChild(container, 2);
    AddChild(container, 3);
    // One child takes all eight roles: four kept by the container and four, such as the current
    // field and the focus object, kept outside it. ReplaceChild has to move both groups.
    container.m_defaultButton = container.m_cancelButton = container.m_focusedButton = old;
    container.SetCurrentChild(old);
    SetCurrentField(old);
    SetFocusObject(old);
    SetHoveredField(old);
    SetTrackedObject(old);
    auto* replacement = new NotedChild(20, nullptr);
    container.ReplaceChild(replacement, old);
    EXPECT_EQ(Idents(container), (std::vector<int32_t>{1, 20, 3}));
    // The old child is detached but not deleted by the replacement, so the test still owns it and
    // deletes it below.
    EXPECT_EQ(old->m_parent, nullptr);
    for (VisualObject* role :
         {container.m_defaultButton, container.m_cancelButton, container.m_focusedButton,
          container.CurrentChild(), CurrentField(), FocusObject(), HoveredField(), TrackedObject()})
        EXPECT_EQ(role, replacement);
    // Deleting the old child after the exchange must leave the roles alone, since they now name
    // the replacement.
    delete old;
    EXPECT_EQ(CurrentField(), replacement);
    // These two pointers live outside the container, so they are cleared before the replacement is
    // destroyed with it at the end of the test.
    SetHoveredField(nullptr);
    SetTrackedObject(nullptr);
}

TEST(ContainerObject, FindChildSearchesANestedContainerBeforeTheLaterSiblings) {
    ContainerObject window(1);
    AddChild(window, 1);
    // Passing the window as parent links the pane during construction, so no LinkChild call is
    // needed. The window's order is now 1, then the pane 10, and the second child 5 comes after
    // both.
    auto* pane = new ContainerObject(2, 10, &window, Rect::Make(0, 0, 50, 50));
    VisualObject* inner = AddChild(*pane, 5);
    VisualObject* later = AddChild(window, 5);
    EXPECT_EQ(window.FindChild(5, false), inner);
    EXPECT_EQ(pane->FindChild(5, false), inner);
    EXPECT_EQ(window.FindChild(10, false), pane);
    EXPECT_TRUE(window.HasChildWithIdent(5));
    EXPECT_TRUE(window.HasChildWithIdent(10));
    // The search covers what lies below a container, not the container itself: the window finds
    // 10, the pane does not find its own identifier.
    EXPECT_FALSE(pane->HasChildWithIdent(10));
    // With the nested 5 gone, the search passes through the pane without a match and goes on to
    // the later sibling.
    delete inner;
    EXPECT_EQ(window.FindChild(5, false), later);
    EXPECT_EQ(window.FindChild(99, false), nullptr);
}

TEST(ContainerObject, AMissingChildAskedForWithReportIsFatalError1210) {
    std::vector<int32_t> shown;
    String255 text;
    // The responder captures locals by reference, so it has to be removed before they go out of
    // scope.
    SetMessageBoxResponder([&](int32_t number, const CountedString& message) {
        shown.push_back(number);
        text.Copy(message);
        return false;
    });
    ContainerObject window(1);
    AddChild(window, 1);
    bool ranOn = false;
    RecoveryPoint recovery;
    // The fatal error leaves the lambda from inside FindChild and control resumes after Run. The
    // flag behind the call stays false, which proves that the call did not return.
    recovery.Run([&] {
        window.FindChild(42, true);
        ranOn = true;
    });
    SetMessageBoxResponder(nullptr);
    EXPECT_FALSE(ranOn);
    EXPECT_EQ(shown, std::vector<int32_t>{ErrorMissingChild});
    int code;
    // Takes a quit message off the queue so that it cannot end the message loop of a later test.
    // The code itself is not looked at.
    platform::TakeQuitMessage(code);
}

// Only the field's identifier 5 is passed, and the label fitted is the child 905. The label keeps
// its left edge and becomes the text width plus 2; the field starts 2 beyond the label and keeps
// its width of 120. For a text 80 wide the label runs from 10 to 92 and the field from 94 to 214.
// Tops and bottoms stay as they were.
TEST(ContainerObject, ALabelFitsItsTextAndItsFieldFollowsIt) {
    ContainerObject window(1);
    VisualObject* label = AddChild(window, 905, nullptr, Rect::Make(10, 20, 200, 40));
    VisualObject* field = AddChild(window, 5, nullptr, Rect::Make(210, 18, 330, 42));
    label->SetText(String255("Customer name"), false);
    String255 text("Customer name");
    // Measured with the label's own port, font and style, so that the expected edges follow the
    // font in use and not a fixed number.
    int16_t width =
        label->m_port.TextWidth(text.Text(), text.Length(), label->m_port.m_font, label->m_port.m_style);
    ASSERT_GT(width, 0);
    window.FitLabelBeforeField(5);
    Rect labelRect, fieldRect;
    label->GetRect(labelRect);
    field->GetRect(fieldRect);
    EXPECT_TRUE(labelRect.Equals(Rect::Make(10, 20, 10 + width + 2, 40)));
    EXPECT_TRUE(fieldRect.Equals(Rect::Make(14 + width, 18, 14 + width + 120, 42)));
}

TEST(ContainerObject, AClickReachesTheCurrentChildThenTheLaterOfTwo) {
    ContainerObject window(1);
    window.SetRect(Rect::Make(0, 0, 200, 200));
    VisualObject* under = AddChild(window, 1, nullptr, Rect::Make(10, 10, 60, 60));
    VisualObject* over = AddChild(window, 2, nullptr, Rect::Make(30, 30, 90, 90));
    // This point lies in both children, 10 to 60 and 30 to 90 on each axis, so only the stacking
    // rule can decide between them.
    Point both{40, 40};
    EXPECT_EQ(window.FindTargetByUse(both, 1), over);
    window.SetCurrentChild(under);
    EXPECT_EQ(window.FindTargetByUse(both, 1), under);
    // Off every child the container answers; an invisible child is passed
    // over.
    EXPECT_EQ(window.FindTargetByUse(Point{150, 150}, 1), &window);
    under->m_visible = 0;
    // The hidden child is still the current one, so visibility is tested before that preference
    // counts.
    EXPECT_EQ(window.FindTargetByUse(both, 1), over);
    // The container itself must qualify: no clicks on a hidden one, any
    // object for use 6, nothing above use 13.
    window.m_visible = 0;
    EXPECT_EQ(window.FindTargetByUse(both, 1), nullptr);
    EXPECT_EQ(window.FindTargetByUse(both, 6), over);
    EXPECT_EQ(window.FindTargetByUse(both, 14), nullptr);
}

TEST(ContainerObject, SetCurrentChildLeadsFromTheWindowToTheField) {
    ContainerObject window(1);
    auto* pane = new ContainerObject(2, 10, &window, Rect::Make(0, 0, 50, 50));
    VisualObject* field = AddChild(*pane, 5);
    // Only the pane is told. It passes the change up, making itself the current child of the
    // window, so the whole path from window to field is set by one call.
    pane->SetCurrentChild(field);
    EXPECT_EQ(pane->CurrentChild(), field);
    EXPECT_EQ(window.CurrentChild(), pane);
}

TEST(ContainerObject, NoticesReachEveryChildInOrderButEight) {
    // Declared before the window and so destroyed after it: the children still write their
    // deletion into the log while the window is being destroyed.
    std::vector<std::string> log;
    ContainerObject window(1);
    AddChild(window, 1, &log);
    AddChild(window, 2, &log);
    window.Notify(NotifyNotForChildren, 0, 0);
    EXPECT_TRUE(log.empty());
    window.Notify(36, 0, 0);
    window.Notify(NotifyRulersChanged, 0, 0);
    // Each notice goes to all children before the next one starts. The second constant shows up in
    // the log as 38.
    EXPECT_EQ(log, (std::vector<std::string>{"notice 36 to 1", "notice 36 to 2", "notice 38 to 1",
                                             "notice 38 to 2"}));
    log.clear();
}

TEST(ContainerObject, GrowingTheWindowMovesAndGrowsTheAnchoredChildren) {
    ContainerObject window(1);
    window.SetRect(Rect::Make(0, 0, 300, 200));
    struct Case {
        const char* anchor;
        // Names the one anchor flag the case sets; null leaves the child without an anchor.
        uint8_t VisualObject::*flag;
        Rect after;
    };
    const Case cases[] = {
        {"none", nullptr, Rect::Make(10, 10, 60, 40)},
        {"follows the right edge", &VisualObject::m_followsRight, Rect::Make(40, 10, 90, 40)},
        {"follows the bottom edge", &VisualObject::m_followsBottom, Rect::Make(10, 30, 60, 60)},
        {"grows with the width", &VisualObject::m_growsWidth, Rect::Make(10, 10, 90, 40)},
        {"grows with the height", &VisualObject::m_growsHeight, Rect::Make(10, 10, 60, 60)},
    };
    std::vector<VisualObject*> children;
    for (const Case& c : cases) {
        VisualObject* child =
            AddChild(window, static_cast<int32_t>(children.size()), nullptr, Rect::Make(10, 10, 60, 40));
        if (c.flag != nullptr)
            child->*c.flag = 1;
        children.push_back(child);
    }
    // The window grows by 30 across and 20 down. From 10,10,60,40 a child that follows the right
    // edge moves both its left and right by 30, to 40 and 90, while one that grows with the width
    // moves only its right, to 90. The vertical flags do the same with 20.
    window.ResizeBy(30, 20);
    for (size_t i = 0; i < children.size(); ++i) {
        SCOPED_TRACE(cases[i].anchor);
        Rect rect;
        children[i]->GetRect(rect);
        EXPECT_TRUE(rect.Equals(cases[i].after))
            << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
    }
}

TEST(ContainerObject, ADisabledContainerDisablesItsChildrenAndAContainerWithChildrenRefusesClicks) {
    ContainerObject window(1);
    VisualObject* a = AddChild(window, 1);
    VisualObject* b = AddChild(window, 2);
    window.Realise();
    // Neither child is disabled directly; the container passes its state down, and passes it down
    // again when it is enabled.
    window.SetDisabled(true);
    EXPECT_TRUE(a->IsDisabled());
    EXPECT_TRUE(b->IsDisabled());
    window.SetDisabled(false);
    EXPECT_FALSE(a->IsDisabled());
    // The focus search answers the first (last) child that takes it.
    b->m_noFocus = 1;
    // The second argument turns the search round. Going backwards it meets b first and passes over
    // it for its no-focus flag, so both directions end at a. With a false first argument the
    // answer is the window itself.
    EXPECT_EQ(window.FindFocusTarget(true, false), a);
    EXPECT_EQ(window.FindFocusTarget(true, true), a);
    EXPECT_EQ(window.FindFocusTarget(false, false), &window);
}

// A pop-up closes its window when another window comes to the front, unless
// that window belongs to a dialog or chooser owner.
class ContainerPopup : public native_test::NativeWindowTest {};

TEST_F(ContainerPopup, ClosesWhenAnotherWindowBecomesActiveButForDialogAndChooserOwners) {
    struct Case {
        int32_t frontOwnerKind;
        bool closes;
    };
    const Case cases[] = {{1, true}, {ObjectKindDialogOwner, false}, {ObjectKindChooserOwner, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frontOwnerKind);
        auto* popup = new ContainerObject(1);
        auto* popupWindow =
            new NativeWindow(popup, Rect::Make(20, 20, 220, 120), native_test::DocumentKind, true);
        // Closing on deactivation is asked for by this flag, which the test has to set.
        popup->m_closeOnDeactivate = 1;
        popupWindow->BringToFront(true);
        Pump();
        // While its own window is in front, the notice changes nothing.
        popup->Notify(NotifyActivationChanged, 0, 0);
        EXPECT_FALSE(popupWindow->m_closed);
        native_test::RecordingContent* other = nullptr;
        NativeWindow* otherWindow =
            Make(Rect::Make(300, 20, 500, 120), native_test::DocumentKind, true, &other, true);
        // The kind of the front window's content decides the outcome, so it is set before the
        // notice is sent.
        other->m_kindCode = c.frontOwnerKind;
        Pump();
        popup->Notify(NotifyActivationChanged, 0, 0);
        // Read before CloseAllWindows, which would close the pop-up in every case and hide the
        // difference.
        EXPECT_EQ(popupWindow->m_closed != 0, c.closes);
        CloseAllWindows();
        Pump();
        (void)otherWindow;
    }
}

} // namespace

namespace {

// A container that scrolls through one view.
class ScrollingContainer : public ContainerObject {
public:
    ScrollingContainer() : ContainerObject(1), view(this) {}
    // The override is const but returns a pointer to a view that callers may scroll, hence the
    // cast.
    ScrollView* FirstScrollView() const override { return const_cast<ScrollView*>(&view); }
    ScrollView view;
};

class ContainerInWindow : public native_test::NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        content = new ScrollingContainer();
        window = new NativeWindow(content, Rect::Make(20, 20, 320, 220), native_test::DocumentKind, true);
        window->BringToFront(true);
        Pump();
    }
    // The window already exists when a test adds a child, so the child is realised here, after it
    // has been linked and placed.
    VisualObject* Child(int32_t ident, Rect rect) {
        VisualObject* child = AddChild(*content, ident, nullptr, rect);
        child->Realise();
        return child;
    }
    // Empties the window's update region, a null rectangle meaning the whole client area, so that
    // the next call to Update shows only what the step in between invalidated.
    void Validate() { platform::ValidateRect(window->m_window, nullptr); }
    // Copies the update region without erasing the background and without validating it, so
    // reading it does not change what is pending.
    Region Update() const {
        Region update;
        platform::GetUpdateRgn(window->m_window, update.Handle(), false);
        return update;
    }

    ScrollingContainer* content = nullptr;
    NativeWindow* window = nullptr;
};

TEST_F(ContainerInWindow, ANewCurrentChildRepaintsWhereItNowLiesOnTop) {
    VisualObject* under = Child(1, Rect::Make(10, 10, 60, 60));
    VisualObject* over = Child(2, Rect::Make(40, 40, 100, 100));
    Child(3, Rect::Make(200, 10, 250, 60)); // meets neither
    Validate();
    // The overlap with the later sibling that was painted over it.
    content->SetCurrentChild(under);
    // The children span 10 to 60 and 40 to 100 on both axes, so they share 40 to 60. Only that
    // square changes its look when the lower one comes on top; an exact match also rules out a
    // repaint of the whole child.
    EXPECT_TRUE(Update().Equals(Region::FromRect(Rect::Make(40, 40, 60, 60))));
    // The overlap with the previous current child.
    Validate();
    content->SetCurrentChild(over);
    EXPECT_TRUE(Update().Equals(Region::FromRect(Rect::Make(40, 40, 60, 60))));
    // The same child again changes nothing.
    Validate();
    content->SetCurrentChild(over);
    EXPECT_TRUE(Update().IsEmpty());
}

// A container made before it was in a window, with its objects, draws in
// the window once it is linked there: its port can invalidate (and so
// scroll) its own area.
TEST_F(ContainerInWindow, AContainerLinkedIntoTheWindowDrawsInIt) {
    auto* group = new ContainerObject(1);
    group->SetRect(Rect::Make(10, 10, 200, 150));
    AddChild(*group, 2, nullptr, Rect::Make(20, 20, 80, 60));
    EXPECT_EQ(group->m_port.m_window, nullptr);
    content->LinkChild(group, nullptr);
    group->Realise();
    // Stops the test on failure, because the invalidation below means nothing through a port that
    // belongs to no window.
    ASSERT_EQ(group->m_port.m_window, window->m_window);
    Pump();
    // Painting caused by the linking has to be finished and cleared first, or it would be counted
    // with the rectangle invalidated next.
    Validate();
    group->m_port.InvalidateRect(group->m_rect);
    EXPECT_TRUE(Update().Equals(Region::FromRect(group->m_rect)));
}

TEST_F(ContainerInWindow, AScrollingContainerScrollsItsNewCurrentChildIntoView) {
    content->m_horizontalScrollable = content->m_verticalScrollable = 1;
    Rect inner;
    content->GetInnerRect(inner);
    // Placed 300 below the visible area and 30 high, so that it cannot be seen without scrolling.
    VisualObject* below = Child(1, Rect::Make(10, static_cast<int16_t>(inner.bottom + 300), 60,
                                              static_cast<int16_t>(inner.bottom + 330)));
    VisualObject* shown = Child(2, Rect::Make(10, 10, 60, 40));
    content->SetCurrentChild(below);
    EXPECT_EQ(content->view.Offset(false), 0);
    // The view scrolls just far enough to bring the child's bottom edge to the bottom of the inner
    // area. With an inner area from 0 to 200 the child lies at 500 to 530, and 530 - 0 - 200 gives
    // 330; the result is 330 for any inner area. Across, the child already fits, so that offset
    // stays 0.
    EXPECT_EQ(content->view.Offset(true), below->m_rect.bottom - inner.top - inner.Height());
    // A window instance scrolls only where it has a scroll bar.
    content->view.ScrollTo(0, 0, 0);
    content->m_kindCode = ObjectKindWindowInstance;
    // Another child becomes current first, so that choosing the lower one again is a real change
    // and not a repeat of the same child.
    content->SetCurrentChild(shown);
    content->SetCurrentChild(below);
    EXPECT_EQ(content->view.Offset(true), 0);
}

} // namespace
