// Native windows and their two layers: styles from kind words, linking,
// front window, walks over both layers, and the z-order they give.
#include "native_window_fixture.h"

#include "shell/native_windows/window_services.h"

#include <algorithm>

#include "platform/draw/images.h"

namespace native_test {
namespace {

struct StyleCase {
    uint16_t kindWord;
    bool threeD;
    uint32_t style;
    uint32_t exStyle;
};

TEST(NativeWindowStyles, TheStyleTableInBothLooks) {
    const StyleCase cases[] = {
        {0x0000, false, 0x44C00000, 0},    {0x0100, false, 0x44C80000, 0},
        {0x0500, false, 0x44C90000, 0},    {0x4500, false, 0x44CB0000, 0},
        {0x4700, false, 0x44CF0000, 0},    {0x0200, true, 0x44C40000, 0x700},
        {0x0801, false, 0x44C00000, 0},    {0x0901, false, 0x44C80000, 0},
        {0x0001, true, 0x44400000, 0x400}, {0x0002, false, 0x44800000, 0},
        {0x0003, true, 0x44000000, 0x400}, {0x0004, false, 0x44C00010, 0},
        {0x0104, true, 0x44C80010, 0x480}, {0x0304, true, 0x44CC0010, 0x780},
        {0x0005, false, 0x44800000, 0},    {0x0005, true, 0x44000000, 0x400},
        {0x0006, true, 0x44C00010, 0x480}, {0x0106, false, 0x44C00010, 0},
        {0x0009, false, 0x44C00000, 0},
    };
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << "kind 0x" << c.kindWord << (c.threeD ? " 3-D" : " old"));
        EXPECT_EQ(WindowStyleForKind(c.kindWord, c.threeD), c.style);
        EXPECT_EQ(WindowExStyleForKind(c.kindWord, c.threeD), c.exStyle);
    }
}

TEST(NativeWindowStyles, SetKindWordNormalisesTheFlags) {
    struct Case {
        uint16_t given;
        bool allow;
        uint16_t stored;
    };
    const Case cases[] = {
        {0x0D01, true, 0x0901}, // dialog frame with caption: no maximise box
        {0x0501, true, 0x0001}, // dialog frame without caption: no system menu, no maximise box
        {0x0502, true, 0x0002}, // thin border
        {0x0503, true, 0x0003}, // no border
        {0x0504, true, 0x0504}, // tool windows keep their flags
        {0x0506, true, 0x0506},  {0x0500, true, 0x4500}, // an ordinary frame gets the minimise box
        {0x0500, false, 0x0500},                         // unless the content forbids it
        {0x0100, true, 0x0100},                          // both flags are needed
    };
    for (const Case& c : cases) {
        NativeWindow window;
        window.SetKindWord(c.given, c.allow);
        EXPECT_EQ(window.GetKindWord(), c.stored) << std::hex << c.given;
    }
}

TEST(NativeWindowStyles, IconNumbersByKind) {
    RecordingContent object;
    EXPECT_EQ(IconIdForKind(&object, 700), 2014);
    EXPECT_EQ(IconIdForKind(&object, 400), 2008);
    EXPECT_EQ(IconIdForKind(&object, 7000), 2016);
    EXPECT_EQ(IconIdForKind(&object, 123), 2000);
    object.m_port.m_style = 5;
    EXPECT_EQ(IconIdForKind(&object, 200), 2002);
    object.m_port.m_style = 0;
    EXPECT_EQ(IconIdForKind(&object, 200), 2004);
}

TEST_F(NativeWindowTest, CreationGivesSerialsInOrderAndLinksAtTheBack) {
    NativeWindow* a = Make(Rect::Make(10, 10, 210, 160), DocumentKind, true, nullptr, false);
    NativeWindow* b = Make(Rect::Make(30, 30, 230, 180), DocumentKind, true, nullptr, false);
    EXPECT_EQ(b->m_serial, a->m_serial + 1);
    EXPECT_EQ(a->m_windowKind, DocumentWindowKind);
    EXPECT_EQ(a->m_state, 1);
    // The handle came with WM_CREATE: both are linked, in creation order.
    EXPECT_EQ(NativeWindowFromHandle(a->m_window, true), a);
    EXPECT_EQ(NativeWindow::FirstNormalWindow(), a);
    EXPECT_EQ(a->m_next, b);
    EXPECT_EQ(NativeWindow::FrontWindow(), nullptr);
    // A wrapper without a window is linked only when a handle is handed to it.
    NativeWindow bare;
    EXPECT_FALSE(bare.IsInLayer());
    HWND other =
        CreateWindowEx(0, "ScrollWindow", "", WS_CHILD, 0, 0, 10, 10, main, nullptr, nullptr, nullptr);
    bare.AttachHandle(other);
    EXPECT_TRUE(bare.IsInLayer());
    EXPECT_EQ(b->m_next, &bare);
    bare.Destroy();
    EXPECT_EQ(b->m_next, nullptr);
}

TEST_F(NativeWindowTest, WithoutFloatingWindowsTheLayersAreOneList) {
    NativeWindow* a = Make(Rect::Make(10, 10, 210, 160));
    NativeWindow* b = Make(Rect::Make(40, 40, 240, 190));
    NativeWindow* c = Make(Rect::Make(70, 70, 270, 220));
    EXPECT_EQ(NativeWindow::FrontWindow(), c);
    EXPECT_EQ(Walk(true), (std::vector<NativeWindow*>{c, b, a}));
    EXPECT_EQ(Walk(false), (std::vector<NativeWindow*>{a, b, c}));
    EXPECT_EQ(ZOrder(), (std::vector<NativeWindow*>{c, b, a}));
    a->BringToFront(true);
    EXPECT_EQ(Walk(true), (std::vector<NativeWindow*>{a, c, b}));
    EXPECT_EQ(ZOrder(), (std::vector<NativeWindow*>{a, c, b}));
}

TEST_F(NativeWindowTest, TheFloatingLayerIsChosenByTheKindWordAndTheDocumentFlag) {
    NativeWindow* palette = Make(Rect::Make(500, 10, 640, 200), PaletteKind, true);
    NativeWindow* tool = Make(Rect::Make(500, 210, 640, 300), PaletteKind, false);
    NativeWindow* strip = Make(Rect::Make(0, 0, 300, 30), FrameToolbar, true);
    NativeWindow* bare = Make(Rect::Make(0, 40, 300, 70), FrameToolNoMenu, true);
    EXPECT_TRUE(palette->IsInFloatingLayer());
    EXPECT_EQ(NativeWindow::FirstFloatingWindow(), palette);
    EXPECT_FALSE(tool->IsInFloatingLayer());
    EXPECT_EQ(NativeWindow::FirstNormalWindow(), tool);
    // Types 5 and 6 are in no layer, and the layer operations leave them alone.
    for (NativeWindow* w : {strip, bare}) {
        EXPECT_FALSE(w->IsInLayer());
        w->BringToFront(true);
        w->SendToBack();
        EXPECT_FALSE(w->IsInLayer());
        EXPECT_NE(NativeWindow::FrontWindow(), w);
    }
    EXPECT_EQ(Walk(true).size(), 2u);
    for (NativeWindow* w : {strip, bare})
        DestroyAndRelease(w);
}

TEST_F(NativeWindowTest, ADocumentBroughtToFrontStaysBelowTheFloatingWindows) {
    NativeWindow* doc1 = Make(Rect::Make(10, 10, 310, 210));
    NativeWindow* float1 = Make(Rect::Make(500, 10, 640, 200), PaletteKind, true);
    NativeWindow* float2 = Make(Rect::Make(520, 30, 660, 220), PaletteKind, true);
    NativeWindow* doc2 = Make(Rect::Make(40, 40, 340, 240));
    EXPECT_TRUE(doc2->IsNormalLayerDocument());
    EXPECT_EQ(ZOrder(), (std::vector<NativeWindow*>{float2, float1, doc2, doc1}));
    doc1->BringToFront(true);
    EXPECT_EQ(ZOrder(), (std::vector<NativeWindow*>{float2, float1, doc1, doc2}));
    EXPECT_EQ(NativeWindow::FrontWindow(), doc1);
    // A floating window to front: the layer is restacked in its new order.
    float1->BringToFront(true);
    EXPECT_EQ(ZOrder(), (std::vector<NativeWindow*>{float1, float2, doc1, doc2}));
}

TEST_F(NativeWindowTest, FloatingWindowsStayOnTopOnlyWhileADocumentLeads) {
    NativeWindow* doc = Make(Rect::Make(10, 10, 310, 210));
    NativeWindow* palette = Make(Rect::Make(500, 10, 640, 200), PaletteKind, true);
    NativeWindow* dialog = Make(Rect::Make(100, 100, 300, 300), DocumentKind, false); // not a document
    // The normal layer is led by a window that is not a document: the
    // floating layer is not raised above it.
    EXPECT_EQ(NativeWindow::FirstNormalWindow(), dialog);
    EXPECT_EQ(ZOrder().front(), dialog);
    RaiseFloatingLayer();
    EXPECT_EQ(ZOrder().front(), dialog);
    doc->BringToFront(true);
    EXPECT_EQ(ZOrder(), (std::vector<NativeWindow*>{palette, doc, dialog}));
}

TEST_F(NativeWindowTest, WalksStartInTheFrontWindowsLayer) {
    NativeWindow* doc1 = Make(Rect::Make(10, 10, 310, 210));
    NativeWindow* doc2 = Make(Rect::Make(40, 40, 340, 240));
    NativeWindow* float1 = Make(Rect::Make(500, 10, 640, 200), PaletteKind, true);
    NativeWindow* float2 = Make(Rect::Make(520, 30, 660, 220), PaletteKind, true);
    EXPECT_EQ(NativeWindow::FrontWindow(), float2);
    EXPECT_EQ(Walk(true), (std::vector<NativeWindow*>{float2, float1, doc2, doc1}));
    EXPECT_EQ(Walk(false), (std::vector<NativeWindow*>{float1, float2, doc1, doc2}));
    doc1->BringToFront(true);
    EXPECT_EQ(Walk(true), (std::vector<NativeWindow*>{doc1, doc2, float2, float1}));
    EXPECT_EQ(Walk(false), (std::vector<NativeWindow*>{doc2, doc1, float1, float2}));
    // A cursor of the other layer does not switch back.
    NativeWindow* cursor = float1;
    EXPECT_FALSE(NativeWindow::NextWindow(cursor));
    // With no front window only the floating layer is walked, both ways.
    Layers().front = nullptr;
    EXPECT_EQ(Walk(true), (std::vector<NativeWindow*>{float2, float1}));
    EXPECT_EQ(Walk(false), (std::vector<NativeWindow*>{float1, float2}));
}

TEST_F(NativeWindowTest, SendingToBack) {
    NativeWindow* doc1 = Make(Rect::Make(10, 10, 310, 210));
    NativeWindow* doc2 = Make(Rect::Make(40, 40, 340, 240));
    NativeWindow* palette = Make(Rect::Make(500, 10, 640, 200), PaletteKind, true);
    doc2->BringToFront(true);
    // The only floating window goes to the bottom of the z-order.
    palette->SendToBack();
    EXPECT_EQ(ZOrder().back(), palette);
    // The front document goes back; the next one comes to front.
    doc2->SendToBack();
    EXPECT_EQ(NativeWindow::FrontWindow(), doc1);
    EXPECT_EQ(NativeWindow::FirstNormalWindow(), doc1);
    EXPECT_EQ(doc1->m_next, doc2);
    // The last window of a layer of several stays where it is.
    doc2->SendToBack();
    EXPECT_EQ(doc1->m_next, doc2);
}

TEST_F(NativeWindowTest, DestroyingTheFrontWindowBringsTheNextToFront) {
    NativeWindow* doc1 = Make(Rect::Make(10, 10, 310, 210));
    NativeWindow* doc2 = Make(Rect::Make(40, 40, 340, 240));
    int32_t changes = InteractionModeChanges();
    DestroyAndRelease(doc2);
    EXPECT_EQ(NativeWindow::FrontWindow(), doc1);
    EXPECT_EQ(InteractionModeChanges(), changes); // one document remains
    DestroyAndRelease(doc1);
    EXPECT_EQ(NativeWindow::FrontWindow(), nullptr);
    EXPECT_EQ(InteractionModeChanges(), changes + 1);
    EXPECT_EQ(InteractionMode(), -2);
}

TEST_F(NativeWindowTest, FindByKindAndLiveness) {
    NativeWindow* tool = Make(Rect::Make(10, 10, 110, 110), DocumentKind, false);
    tool->m_windowKind = 601;
    NativeWindow* doc = Make(Rect::Make(40, 40, 340, 240));
    EXPECT_EQ(NativeWindow::FindByKind(601), tool);
    EXPECT_EQ(NativeWindow::FindByKind(DocumentWindowKind), doc);
    EXPECT_EQ(NativeWindow::FindByKind(5), nullptr);
    EXPECT_TRUE(NativeWindow::IsLive(doc));
    int local = 0;
    EXPECT_FALSE(NativeWindow::IsLive(&local));
}

TEST_F(NativeWindowTest, TitlesOfToolWindowsAreKeptPrivately) {
    NativeWindow* doc = Make(Rect::Make(10, 10, 310, 210));
    NativeWindow* palette = Make(Rect::Make(500, 10, 640, 200), PaletteKind, true);
    NativeWindow* untitled = Make(Rect::Make(500, 210, 640, 300), FrameToolWindow, true);
    CountedText<255> title;
    title.AssignCText("Tools");
    for (NativeWindow* w : {doc, palette, untitled})
        w->SetTitle(title);
    CountedText<255> read;
    doc->GetTitle(read);
    EXPECT_STREQ(read.CText(), "Tools");
    ASSERT_TRUE(palette->m_titleCopy);
    EXPECT_STREQ(palette->m_titleCopy->CText(), "Tools");
    untitled->GetTitle(read);
    EXPECT_EQ(read.Length(), 0);
    EXPECT_FALSE(untitled->m_titleCopy);
}

} // namespace
} // namespace native_test

namespace native_test {
namespace {

// Icons that exist for the test: the loader notes every number asked for.
std::vector<int>& AskedIcons() {
    static std::vector<int> asked;
    return asked;
}
std::vector<int>& PresentIcons() {
    static std::vector<int> present;
    return present;
}
bool FakeIcons(void*, ImageKind kind, int id, ImagePixels& out) {
    if (kind != ImageKind::Icon)
        return false;
    AskedIcons().push_back(id);
    if (std::find(PresentIcons().begin(), PresentIcons().end(), id) == PresentIcons().end())
        return false;
    out.width = out.height = 16;
    out.pixels.assign(256, 0xFF000000u | static_cast<uint32_t>(id));
    return true;
}

class NativeWindowIconTest : public NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        SetResourceImageLoader(FakeIcons);
        AskedIcons().clear();
    }
    void TearDown() override {
        NativeWindowTest::TearDown();
        SetResourceImageLoader(nullptr);
    }
};

TEST_F(NativeWindowIconTest, TheThreeDLookTakesIconsAThousandHigherAndFallsBack) {
    GraphicsSettings().threeDLook = true;
    PresentIcons() = {3014, 2014, 2000};
    NativeWindow* doc = Make(Rect::Make(10, 10, 210, 160));
    EXPECT_EQ(AskedIcons(), (std::vector<int>{3014}));
    EXPECT_NE(doc->m_icon, nullptr);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessage(doc->m_window, WM_QUERYDRAGICON, 0, 0)), doc->m_icon);
    // A missing 3-D icon: the plain number.
    PresentIcons() = {2014};
    AskedIcons().clear();
    NativeWindow* other = Make(Rect::Make(30, 30, 230, 180));
    EXPECT_EQ(AskedIcons(), (std::vector<int>{3014, 2014}));
    EXPECT_NE(other->m_icon, nullptr);
    // Only ordinary frames get an icon.
    AskedIcons().clear();
    Make(Rect::Make(30, 30, 230, 180), FrameDialog | KindCaption, true);
    EXPECT_TRUE(AskedIcons().empty());
}

TEST_F(NativeWindowIconTest, TheOldLookLoadsTheIconWhenTheWindowIsMinimised) {
    PresentIcons() = {2014};
    NativeWindow* doc = Make(Rect::Make(10, 10, 210, 160));
    EXPECT_TRUE(AskedIcons().empty());
    EXPECT_EQ(doc->m_icon, nullptr);
    doc->Minimize(false);
    EXPECT_EQ(AskedIcons(), (std::vector<int>{2014}));
    EXPECT_NE(doc->m_icon, nullptr);
}

TEST_F(NativeWindowTest, TheSecondToolWindowIsPassedOverAndDroppedWithoutOwner) {
    RecordingContent* ownerA = nullptr;
    NativeWindow* docA = Make(Rect::Make(10, 10, 310, 210), DocumentKind, true, &ownerA);
    NativeWindow* second = Make(Rect::Make(400, 10, 600, 200), DocumentKind, false, nullptr, false);
    SetSecondToolWindow(second, docA);
    ASSERT_EQ(SecondToolWindow(), second);
    // On top, the second tool window is passed over: the owner of the
    // window behind it becomes current.
    SetCurrentWindow(nullptr);
    SyncActiveWindow();
    EXPECT_EQ(CurrentWindow(), ownerA);
    second->SetOwner(nullptr, false);
    SyncActiveWindow();
    EXPECT_EQ(SecondToolWindow(), nullptr);
}

} // namespace
} // namespace native_test
