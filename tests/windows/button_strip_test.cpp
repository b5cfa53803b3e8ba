// The button strip: panes laid out from the pane list (fixed and stretch
// panes from the left and from the right, panes that do not fit, design
// mode keeping the widths), the per-pane settings and the help pane, the
// progress meter's percent and text, the strip height of a tall font, and
// a strip made and painted with its window.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "core/lists/list_handle.h"
#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/text/key_code.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "platform/display/display.h"
#include "platform/gui/virtual_keys.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/native_window.h"
#include "tests/support/library_window_fixture.h"
#include "tests/support/resource_library_fixture.h"
#include "windows/button_strip_part.h"
#include "windows/container_object.h"
#include "windows/window_parts.h"

namespace {

struct Pane {
    int32_t flags;
    int32_t width;
};

constexpr int32_t Fixed = PaneFramed | 1;
constexpr int32_t Stretch = PaneFramed | 1 | (PaneSizingStretch << PaneSizingShift);
constexpr int32_t Right = PaneSideRight << PaneSideShift;

ListObject* PaneList(const std::vector<Pane>& panes) {
    ListHandle list;
    EXPECT_EQ(list.ResetList(1), 0);
    FieldType type{TypeInteger, 4, 0};
    for (int16_t column = 1; column <= 2; ++column)
        EXPECT_EQ(list.DefineColumn(column, type), column);
    EXPECT_EQ(list.SetLineCount(static_cast<int32_t>(panes.size())), 0);
    for (size_t n = 0; n < panes.size(); ++n) {
        FullValueCell flags, width;
        flags.SetInteger(panes[n].flags);
        width.SetInteger(panes[n].width);
        list.SetCellValue(static_cast<int32_t>(n + 1), 1, flags, false);
        list.SetCellValue(static_cast<int32_t>(n + 1), 2, width, false);
    }
    return list.List();
}

std::string Show(const Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

class ButtonStripTest : public LibraryWindowTest {
protected:
    void SetUp() override {
        LibraryWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        strip = std::make_unique<ButtonStripPart>(ButtonStripPartIdent, nullptr, Rect::Make(0, 0, 162, 24));
    }
    void TearDown() override {
        strip.reset();
        GraphicsSettings().threeDLook = false;
        LibraryWindowTest::TearDown();
    }
    std::unique_ptr<ButtonStripPart> strip;
};

// The strip is 162 wide: 150 of room between x 6 and 156, from y 4 to 21.
TEST_F(ButtonStripTest, PanesAreLaidOutFromTheLeftAndTheRightAndShareWhatIsLeft) {
    const Rect s = Rect::Make(0, 0, 162, 24);
    const struct {
        const char* what;
        std::vector<Pane> panes;
        bool design;
        std::vector<std::string> rects;
    } cases[] = {
        {"three fixed left panes: the third runs 40 past the room",
         {{Fixed, 60}, {Fixed, 60}, {Fixed, 60}},
         false,
         {"6,4,66,21", "71,4,131,21", "136,4,196,21"}},
        {"a right pane, then a left pane too wide: none for it",
         {{Fixed | Right, 60}, {Fixed, 100}},
         false,
         {"96,4,156,21", "-1,-1,-1,-1"}},
        {"two stretch panes share the 65 left: 32 each",
         {{Stretch, 40}, {Stretch, 40}},
         false,
         {"6,4,78,21", "83,4,155,21"}},
        {"in design mode the stretch panes keep their widths",
         {{Stretch, 40}, {Stretch, 40}},
         true,
         {"6,4,46,21", "51,4,91,21"}},
        {"a stretch pane from the right and a fixed one from the left",
         {{Stretch | Right, 30}, {Fixed, 50}},
         false,
         {"61,4,156,21", "6,4,56,21"}},
        {"widths of any 32 bits stay inside 16-bit edges",
         {{Fixed, 2147483647}, {Fixed | Right, -2147483647 - 1}, {Stretch, 5}},
         false,
         {"6,4,32767,21", "-1,-1,-1,-1", "-1,-1,-1,-1"}},
        {"a pane after the room ran out gets none",
         {{Fixed, 150}, {Fixed, 10}},
         false,
         {"6,4,156,21", "-1,-1,-1,-1"}},
    };
    for (const auto& c : cases) {
        strip->SetPaneList(PaneList(c.panes), true);
        strip->m_design = c.design ? 1 : 0;
        for (size_t n = 0; n < c.rects.size(); ++n)
            EXPECT_EQ(Show(strip->GetPaneRect(static_cast<int32_t>(n + 1), s)), c.rects[n])
                << c.what << ", pane " << n + 1;
        EXPECT_EQ(Show(strip->GetPaneRect(0, s)), "-1,-1,-1,-1");
        EXPECT_EQ(Show(strip->GetPaneRect(static_cast<int32_t>(c.rects.size() + 1), s)), "-1,-1,-1,-1");
    }
    // The draw Rect is inside the frame: 2 for style 1, 1 for style 0,
    // none unframed; a size grip takes 13 in the 3-D look.
    strip->m_design = 0;
    strip->SetPaneList(PaneList({{Fixed, 60}, {PaneFramed, 30}, {0, 20}}), true);
    EXPECT_EQ(Show(strip->GetPaneDrawRect(1, s)), "8,6,64,19");
    EXPECT_EQ(Show(strip->GetPaneDrawRect(2, s)), "72,5,100,20");
    EXPECT_EQ(Show(strip->GetPaneDrawRect(3, s)), "106,4,126,21");
    GraphicsSettings().threeDLook = true;
    strip->m_sizeGrip = true;
    strip->SetPaneList(PaneList({{Fixed | Right, 60}}), true);
    EXPECT_EQ(Show(strip->GetPaneRect(1, s)), "83,4,143,21");
}

TEST_F(ButtonStripTest, PaneSettingsTakeOnlyPanesOfTheListAndTheHelpPaneNoText) {
    strip->SetPaneList(PaneList({{Fixed, 60}, {Fixed, 60}, {Fixed, 60}}), true);
    EXPECT_EQ(strip->PaneCount(), 3);
    EXPECT_EQ(strip->GetPaneColour(1), PaneNoColour);
    EXPECT_EQ(strip->GetPaneIcon(1), -1);
    EXPECT_EQ(strip->GetPaneColour(4), -1);
    EXPECT_EQ(strip->PaneFlags(4), -1);
    EXPECT_FALSE(strip->SetPaneText(4, String255("x")));
    EXPECT_FALSE(strip->SetPaneColour(0, 3, false));
    ASSERT_TRUE(strip->SetPaneText(2, String255("Ready")));
    String255 text;
    ASSERT_TRUE(strip->GetPaneText(2, text));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.Text()), text.Length()), "Ready");

    strip->SetProgressMode(3, true, false);
    EXPECT_TRUE(strip->IsProgressPane(3));
    EXPECT_EQ(strip->GetProgressMax(3), 100);
    strip->SetProgressValue(3, 40);
    // The help pane takes no text and stops being a progress meter.
    strip->SetHelpPane(3, false);
    EXPECT_FALSE(strip->IsProgressPane(3));
    EXPECT_EQ(strip->GetProgressValue(3), 0);
    EXPECT_FALSE(strip->SetPaneText(3, String255("x")));
    EXPECT_FALSE(strip->GetPaneText(3, text));
    strip->ResetPane(2);
    ASSERT_TRUE(strip->GetPaneText(2, text));
    EXPECT_EQ(text.Length(), 0);
}

TEST_F(ButtonStripTest, AProgressPaneShowsItsPercentRoundedAndClamped) {
    const struct {
        int32_t minimum, maximum, value, percent;
        const char* text;
        const char* shown;
    } cases[] = {
        {0, 0, 5, 0, "%", "0%"},       {10, 20, 15, 50, "%", "50%"},    {0, 200, 1, 1, "$", "1"},
        {0, 8, 1, 13, "done", "done"}, {0, 100, 150, 100, "%", "100%"}, {0, 100, -5, 0, "%", "0%"},
        {0, 3, 2, 67, "%%", "%%"},     {100, 0, 25, 75, "%", "75%"},
    };
    for (const auto& c : cases) {
        int32_t percent = ProgressPercent(c.minimum, c.maximum, c.value);
        EXPECT_EQ(percent, c.percent) << c.minimum << ".." << c.maximum << " at " << c.value;
        String255 shown;
        ProgressText(String255(c.text), percent, c.value, shown);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(shown.Text()), shown.Length()), c.shown);
    }
}

TEST_F(ButtonStripTest, AStripFontTallerThan244PixelsMakesTheHighestStrip) {
    EXPECT_EQ(ButtonStripHeight(13), 24);
    EXPECT_EQ(ButtonStripHeight(244), 255);
    EXPECT_EQ(ButtonStripHeight(245), 255);
    EXPECT_EQ(ButtonStripHeight(300), 255);
}

TEST_F(ButtonStripTest, InDesignModeAnEdgeDragStoresTheWidthsAndThePaneMenuSetsTheFlags) {
    const Rect s = Rect::Make(0, 0, 300, 24);
    strip->SetPaneList(PaneList({{Fixed, 60}, {Fixed, 60}, {Fixed, 60}}), true);
    strip->m_design = 1;
    strip->m_selectedPane = 2;
    // Pane 2 runs from 71 to 131; its handles sit on both edges.
    bool leftEdge = false;
    ASSERT_TRUE(strip->EdgeHandleAt(Point{131, 12}, s, leftEdge));
    EXPECT_FALSE(leftEdge);
    ASSERT_TRUE(strip->EdgeHandleAt(Point{71, 12}, s, leftEdge));
    EXPECT_TRUE(leftEdge);
    EXPECT_FALSE(strip->EdgeHandleAt(Point{100, 12}, s, leftEdge));
    EXPECT_EQ(strip->HitTestPane(Point{100, 12}, s, true), 2);
    EXPECT_EQ(strip->HitTestPane(Point{10, 12}, s, false), 1);
    strip->m_selectedPane = 1;
    EXPECT_FALSE(strip->EdgeHandleAt(Point{6, 12}, s, leftEdge)) << "pane 1 has no left handle";
    strip->m_selectedPane = 2;

    const struct {
        bool left;
        int16_t x;
        int32_t first, second;
    } drags[] = {
        {false, 150, 60, 79},  // the right edge to 150
        {false, 75, 60, 10},   // at least 10 wide
        {false, 400, 60, 223}, // at most 6 inside the strip
        {true, 60, 49, 234},   // the left edge: the pane before shrinks
        {true, 10, 10, 284},   // ... to 10 at least
    };
    for (const auto& d : drags) {
        strip->DragPaneEdgeTo(2, d.left, d.x, s);
        EXPECT_EQ(strip->PaneWidth(1), d.first) << d.left << " to " << d.x;
        EXPECT_EQ(strip->PaneWidth(2), d.second) << d.left << " to " << d.x;
    }

    const struct {
        int32_t command;
        bool changed;
        int32_t flags;
    } choices[] = {
        {4004, true, 1},                                // the frame off
        {4004, true, PaneFramed | 1},                   // and on
        {4013, true, PaneFramed | 2},                   // style 2
        {4011, true, PaneFramed},                       // style 0
        {4022, true, PaneFramed | (1 << 4)},            // stretch
        {4032, true, PaneFramed | (1 << 4) | (1 << 7)}, // from the right
        {4032, false, PaneFramed | (1 << 4) | (1 << 7)},
        {4002, false, PaneFramed | (1 << 4) | (1 << 7)}, // the editor: no flags
        {4021, true, PaneFramed | (1 << 7)},
        {4031, true, PaneFramed},
    };
    for (const auto& c : choices) {
        EXPECT_EQ(strip->ApplyPaneMenuChoice(3, c.command), c.changed) << c.command;
        EXPECT_EQ(strip->PaneFlags(3), c.flags) << c.command;
    }
    EXPECT_FALSE(strip->ApplyPaneMenuChoice(4, 4004));

    // A damaged width before the pane: laid out as none, and a drag far to
    // the left leaves it 10 wide, not wrapped round to a huge one.
    strip->SetPaneList(PaneList({{Fixed, INT32_MIN}, {Fixed, 60}}), true);
    strip->m_selectedPane = 2;
    EXPECT_EQ(Show(strip->GetPaneRect(2, s)), "11,4,71,21");
    strip->DragPaneEdgeTo(2, true, -20000, s);
    EXPECT_EQ(strip->PaneWidth(1), 10);

    // Outside design mode none of it answers.
    strip->m_design = 0;
    EXPECT_FALSE(strip->EdgeHandleAt(Point{131, 12}, s, leftEdge));
    EXPECT_EQ(strip->HitTestPane(Point{100, 12}, s, true), 0);
}

// On the design surface a press with Control on a pane selects it and pops
// its menu up; the lines chosen by the keys set the pane's flags, and the
// settings line asks for the editor.
TEST_F(ButtonStripTest, AControlPressOnAPaneShowsItsMenuWhoseLinesSetItsFlags) {
    test_support::ResourceLibraryScope texts;
    ASSERT_NE(texts.Module(), nullptr);
    auto* content = new ContainerObject(1);
    auto* window = new NativeWindow(content, Rect::Make(20, 20, 340, 160), 0, true);
    strip->m_nativeWindow = window;
    strip->SetPaneList(PaneList({{Fixed, 60}, {Fixed, 60}}), true);
    strip->m_design = 1;
    const Point onSecond{100, 12};
    const struct {
        std::vector<uint32_t> keys;
        int32_t flags;
        int32_t editorRequests;
    } cases[] = {
        // Pane 2, its settings, then Framed (past the separator).
        {{platform::VK_DOWN, platform::VK_DOWN, platform::VK_DOWN, platform::VK_RETURN}, 1, 0},
        {{platform::VK_DOWN, platform::VK_DOWN, platform::VK_DOWN, platform::VK_RETURN}, PaneFramed | 1, 0},
        // The frame style submenu: its third line.
        {{platform::VK_DOWN, platform::VK_DOWN, platform::VK_DOWN, platform::VK_DOWN, platform::VK_RIGHT,
          platform::VK_DOWN, platform::VK_DOWN, platform::VK_RETURN},
         PaneFramed | 2,
         0},
        // The side submenu: from the right.
        {{platform::VK_UP, platform::VK_RIGHT, platform::VK_DOWN, platform::VK_RETURN},
         PaneFramed | 2 | (PaneSideRight << PaneSideShift),
         0},
        {{platform::VK_DOWN, platform::VK_DOWN, platform::VK_RETURN},
         PaneFramed | 2 | (PaneSideRight << PaneSideShift),
         1},
        {{platform::VK_ESCAPE}, PaneFramed | 2 | (PaneSideRight << PaneSideShift), 1},
    };
    KeyCode control{};
    MakeSpecialKeyCode(control, 0, false, false, true);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case with " << c.keys.size() << " keys");
        for (uint32_t key : c.keys) {
            platform::InjectKey(static_cast<int>(key), 0, true);
            platform::InjectKey(static_cast<int>(key), 0, false);
        }
        ActionResult result;
        strip->TrackMouse(3, onSecond, 0, 0, control.code, false, result);
        EXPECT_EQ(strip->m_selectedPane, 2);
        EXPECT_EQ(strip->PaneFlags(2), c.flags);
        EXPECT_EQ(strip->PaneFlags(1), Fixed);
        EXPECT_EQ(strip->EditorRequests(), c.editorRequests);
    }
    // A plain press only selects.
    strip->m_selectedPane = 0;
    ActionResult plain;
    strip->TrackMouse(3, onSecond, 0, 0, 0, false, plain);
    EXPECT_EQ(strip->m_selectedPane, 2);
    strip->m_nativeWindow = nullptr;
    CloseAllWindows();
}

} // namespace
