// Closing windows in two steps, the tool windows of an owner, minimising,
// and freeing the closed windows from the main loop.
#include "native_window_fixture.h"

#include "core/host/action_queue.h"
#include "method/method_queue.h"
#include "platform/draw/system_metrics.h"
#include "shell/app/platform_startup.h"
#include "shell/native_windows/window_services.h"

namespace native_test {
namespace {

class ClosingTest : public NativeWindowTest {};

// Closing has two stages here: Close takes the window out of walks and lookups at once, while the
// object itself lasts until DeleteClosedWindows runs, so a pointer to it stays usable in between.
TEST_F(ClosingTest, AClosedWindowIsSkippedAtOnceAndFreedAtTheNextTurnOfTheMainLoop) {
    NativeWindow* doc1 = Make(Rect::Make(10, 10, 310, 210));
    NativeWindow* tool = Make(Rect::Make(40, 40, 340, 240), DocumentKind, false);
    // The kind gives FindByKind something to match, so its null result below comes from the window
    // being closed and not from a missing kind.
    tool->m_windowKind = 601;
    tool->Close(false);
    EXPECT_TRUE(NativeWindow::Exists(tool));
    EXPECT_EQ(Walk(true), (std::vector<NativeWindow*>{doc1}));
    EXPECT_EQ(Walk(false), (std::vector<NativeWindow*>{doc1}));
    EXPECT_EQ(NativeWindow::FindByKind(601), nullptr);
    EXPECT_FALSE(NativeWindow::IsLive(tool));

    // The main loop's first step frees it.
    ActionQueue actions;
    MethodQueue methods;
    SetMainLoopQueues(&actions, &methods);
    // The defaults go in before the two hooks are replaced; installed afterwards they would
    // overwrite them.
    InstallMainLoopHookDefaults();
    MainLoopHookServices& hooks = MainLoopHooks();
    hooks.deleteClosedWindows = DeleteClosedWindows;
    // The queues hold no work, so the loop reaches its idle event, and the quit message posted
    // there is what lets RunMainLoop return.
    hooks.deliverSystemEvent = [](int16_t code) {
        if (code == SystemEventIdle)
            PostQuitMessage(0);
    };
    EXPECT_EQ(RunMainLoop(nullptr), MainLoopQuit);
    EXPECT_FALSE(NativeWindow::Exists(tool));
    EXPECT_TRUE(NativeWindow::Exists(doc1));
    // The hooks are shared by the whole program, so the defaults are put back for the tests that
    // follow.
    InstallMainLoopHookDefaults();
}

// DeleteClosedWindows returns whether it freed something: false while the guard lives, true once
// the guard's block has ended, and false again when no closed window is left.
TEST_F(ClosingTest, NothingIsFreedDuringAnExternalCall) {
    NativeWindow* doc = Make(Rect::Make(10, 10, 310, 210));
    doc->Close(false);
    {
        ExternalCallGuard call;
        EXPECT_FALSE(DeleteClosedWindows());
        EXPECT_TRUE(NativeWindow::Exists(doc));
    }
    EXPECT_TRUE(DeleteClosedWindows());
    EXPECT_FALSE(NativeWindow::Exists(doc));
    EXPECT_FALSE(DeleteClosedWindows());
}

TEST_F(ClosingTest, ClosingTheOwnersWindowClosesAllItsWindowsAndTellsTheOwnerOnce) {
    RecordingContent* owner = nullptr;
    NativeWindow* own = Make(Rect::Make(10, 10, 310, 210), DocumentKind, true, &owner);
    // This makes the window the owner's own one, so closing it takes along the two helpers given
    // the same owner below. The stranger has a different owner and stays open.
    owner->AttachNativeWindow(own, true);
    NativeWindow* helper1 = Make(Rect::Make(400, 10, 500, 110), DocumentKind, false);
    NativeWindow* helper2 = Make(Rect::Make(500, 10, 640, 200), PaletteKind, true);
    NativeWindow* stranger = Make(Rect::Make(40, 300, 300, 500));
    for (NativeWindow* w : {helper1, helper2})
        w->SetOwner(owner, false);
    SetCurrentWindow(owner);
    own->Close(false);
    // Three windows close, yet the owner is told once, for its own window only.
    EXPECT_EQ(owner->ownClosed, 1);
    for (NativeWindow* w : {own, helper1, helper2})
        EXPECT_TRUE(w->m_closed);
    EXPECT_FALSE(stranger->m_closed);
    // The closed owner was the current window, and the stranger still being open does not make it
    // current instead.
    EXPECT_EQ(CurrentWindow(), nullptr);
    // Closing again does nothing more.
    own->Close(false);
    // The window is closed but not yet freed, so the second Close still acts on a valid object and
    // the count stays at 1.
    EXPECT_EQ(owner->ownClosed, 1);
    EXPECT_TRUE(DeleteClosedWindows());
    EXPECT_EQ(Walk(true), (std::vector<NativeWindow*>{stranger}));
}

TEST_F(ClosingTest, TwoClosedFloatingWindowsAreFreedByOneCall) {
    NativeWindow* doc = Make(Rect::Make(10, 10, 310, 210));
    NativeWindow* float1 = Make(Rect::Make(500, 10, 640, 200), PaletteKind, true);
    NativeWindow* float2 = Make(Rect::Make(520, 30, 660, 220), PaletteKind, true);
    NativeWindow* float3 = Make(Rect::Make(540, 50, 680, 240), PaletteKind, true);
    // The closed windows were made before and after float2, so they lie on both sides of it in the
    // list. Freeing them must mend the links both ways and carry on after the first removal.
    float1->Close(false);
    float3->Close(false);
    EXPECT_TRUE(DeleteClosedWindows());
    EXPECT_FALSE(NativeWindow::Exists(float1));
    EXPECT_FALSE(NativeWindow::Exists(float3));
    EXPECT_EQ(NativeWindow::FirstFloatingWindow(), float2);
    // With float2 both first and last, no link to a freed window remains.
    EXPECT_EQ(float2->m_next, nullptr);
    EXPECT_TRUE(NativeWindow::Exists(doc));
}

TEST_F(ClosingTest, MinimisingTheFrontWindowBringsTheNextVisibleWindowToFront) {
    NativeWindow* doc1 = Make(Rect::Make(10, 10, 310, 210));
    NativeWindow* hidden = Make(Rect::Make(20, 20, 320, 220));
    NativeWindow* doc3 = Make(Rect::Make(40, 40, 340, 240));
    // A hidden window must be passed over when the next front window is chosen, but it keeps its
    // place in the list, directly behind doc1 at the end.
    hidden->Show(false);
    doc3->BringToFront(true);
    doc3->Minimize(false);
    EXPECT_TRUE(doc3->m_minimised);
    EXPECT_EQ(NativeWindow::FrontWindow(), doc1);
    EXPECT_EQ(NativeWindow::FirstNormalWindow(), doc1);
    EXPECT_EQ(NativeWindow::FirstNormalWindow()->m_next, hidden);
}

TEST_F(ClosingTest, AToolWindowShowsOnlyWhileAWindowOfItsOwnerIsInFront) {
    RecordingContent* ownerA = nullptr;
    RecordingContent* ownerB = nullptr;
    NativeWindow* docA = Make(Rect::Make(10, 10, 310, 210), DocumentKind, true, &ownerA);
    NativeWindow* docB = Make(Rect::Make(40, 40, 340, 240), DocumentKind, true, &ownerB);
    NativeWindow* tool = Make(Rect::Make(500, 10, 640, 200), PaletteKind, false, nullptr, false);
    // The tool belongs to ownerA, so its visibility follows which owner has the front window:
    // shown for docA, hidden for docB, shown again for docA. It is hidden rather than closed,
    // which is why it can come back.
    tool->SetOwner(ownerA, false);
    SetCurrentToolWindow(tool, docA);
    EXPECT_EQ(CurrentToolWindow(), tool);
    docA->BringToFront(true);
    EXPECT_TRUE(tool->IsVisible());
    EXPECT_EQ(CurrentWindow(), ownerA);
    docB->BringToFront(true);
    EXPECT_FALSE(tool->IsVisible());
    EXPECT_EQ(CurrentWindow(), ownerB);
    docA->BringToFront(true);
    EXPECT_TRUE(tool->IsVisible());
}

// A non-zero answer refuses the close, and CloseWindowsByCommand then returns 1.
int16_t Refuse(VisualObject*, bool) {
    return 1;
}

TEST_F(ClosingTest, ClosingByCommand) {
    RecordingContent* ownerA = nullptr;
    NativeWindow* docA = Make(Rect::Make(10, 10, 310, 210), DocumentKind, true, &ownerA);
    NativeWindow* helperA = Make(Rect::Make(400, 10, 500, 110), DocumentKind, false);
    helperA->SetOwner(ownerA, false);
    NativeWindow* docB = Make(Rect::Make(40, 300, 300, 500));
    docA->BringToFront(true);

    // A query window that refuses: nothing is closed.
    SetCloseQueryHandler(Refuse);
    EXPECT_EQ(CloseWindowsByCommand('*'), 1);
    EXPECT_EQ(Walk(true).size(), 3u);
    // Without the handler the commands below are no longer refused.
    SetCloseQueryHandler(nullptr);

    // An unknown command character closes nothing and still returns 0, so 0 means only that
    // nothing refused.
    EXPECT_EQ(CloseWindowsByCommand('x'), 0);
    EXPECT_EQ(Walk(true).size(), 3u);
    // "/": every other owner's windows.
    EXPECT_EQ(CloseWindowsByCommand('/'), 0);
    EXPECT_TRUE(docB->m_closed);
    EXPECT_FALSE(docA->m_closed);
    // "*": the front owner's windows.
    EXPECT_EQ(CloseWindowsByCommand('*'), 0);
    EXPECT_TRUE(docA->m_closed);
    EXPECT_TRUE(helperA->m_closed);
    EXPECT_TRUE(DeleteClosedWindows());
    EXPECT_EQ(NativeWindow::FirstNormalWindow(), nullptr);
}

TEST_F(ClosingTest, TransientWindowsCloseTogether) {
    NativeWindow* doc = Make(Rect::Make(10, 10, 310, 210));
    NativeWindow* pop1 = Make(Rect::Make(100, 100, 200, 200), DocumentKind, false);
    NativeWindow* pop2 = Make(Rect::Make(120, 120, 220, 220), DocumentKind, false);
    // Each window is owned by its own content and passes true, unlike the SetOwner calls in the
    // other tests; doc gets no such call and survives.
    pop1->SetOwner(pop1->m_content, true);
    pop2->SetOwner(pop2->m_content, true);
    CloseTransientWindows();
    // These windows are already freed when the call returns, with no DeleteClosedWindows in
    // between.
    EXPECT_FALSE(NativeWindow::Exists(pop1));
    EXPECT_FALSE(NativeWindow::Exists(pop2));
    EXPECT_EQ(Walk(true), (std::vector<NativeWindow*>{doc}));
}

// Two normal windows and one floating window fill both lists, and one call must empty them and
// leave no front window.
TEST_F(ClosingTest, CloseAllWindowsFreesBothLayers) {
    Make(Rect::Make(10, 10, 310, 210));
    Make(Rect::Make(500, 10, 640, 200), PaletteKind, true);
    Make(Rect::Make(40, 40, 340, 240));
    CloseAllWindows();
    EXPECT_EQ(NativeWindow::FirstNormalWindow(), nullptr);
    EXPECT_EQ(NativeWindow::FirstFloatingWindow(), nullptr);
    EXPECT_EQ(NativeWindow::FrontWindow(), nullptr);
}

} // namespace
} // namespace native_test

namespace native_test {
namespace {

class NativeWindowColoursTest : public NativeWindowTest {};

TEST_F(NativeWindowColoursTest, AColourChangeGivesToolWindowsTheButtonFace) {
    NativeWindow* doc = Make(Rect::Make(10, 10, 310, 210));
    NativeWindow* tool = Make(Rect::Make(400, 10, 600, 200), PaletteKind, false);
    NativeWindow* dialog = Make(Rect::Make(100, 100, 300, 300), DocumentKind, false);
    // The dialog and the template window are otherwise made like ordinary helper windows; these
    // single fields are what keep them from being recoloured.
    dialog->m_windowKind = DialogWindowKind;
    NativeWindow* template500 = Make(Rect::Make(120, 120, 320, 320), DocumentKind, false);
    template500->m_template = 500;
    // The same marker colour in all four windows shows afterwards which of them were changed.
    for (NativeWindow* w : {doc, tool, dialog, template500})
        w->m_content->m_port.m_backColour = 0x123456;
    GraphicsSettings().threeDLook = true;
    ApplyButtonFaceToWindows();
    EXPECT_EQ(tool->m_content->m_port.m_backColour, SystemButtonFaceColour);
    for (NativeWindow* w : {doc, dialog, template500})
        EXPECT_EQ(w->m_content->m_port.m_backColour, 0x123456u);
    // Without the 3D look the tool gets the actual system colour in place of the constant. It is
    // read at run time, so the check holds under any desktop colour scheme.
    GraphicsSettings().threeDLook = false;
    ApplyButtonFaceToWindows();
    EXPECT_EQ(tool->m_content->m_port.m_backColour, GetSysColor(COLOR_BTNFACE));
}

} // namespace
} // namespace native_test
