// Window parts: where the toolbar, the menu bar and the strip of a
// top-level container lie for each side, with and without rulers, large
// buttons and the 3-D look, and what room they leave the contents; a
// container with a parent gets no parts; the toolbar part is made when the
// container is realised (notice 39 following) and goes with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/host/action_result.h"
#include "core/lists/list_handle.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "shell/drawing/drawing_settings.h"
#include "tests/support/library_window_fixture.h"
#include "windows/button_strip_part.h"
#include "windows/container_object.h"
#include "windows/toolbar_part.h"
#include "windows/window_parts.h"

namespace {

std::string Show(const Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// A container that notes its notices.
class NotingContainer : public ContainerObject {
public:
    explicit NotingContainer(VisualObject* parent = nullptr)
        : ContainerObject(1, 7, parent, Rect::Make(10, 20, 410, 320)) {}
    void Notify(int16_t code, intptr_t value, int32_t value2) override {
        notices.push_back(code);
        ContainerObject::Notify(code, value, value2);
    }
    std::vector<int16_t> notices;
};

class WindowPartsTest : public LibraryWindowTest {
protected:
    void TearDown() override {
        GraphicsSettings().threeDLook = false;
        LibraryWindowTest::TearDown();
    }
};

TEST_F(WindowPartsTest, ThePartRectsFollowTheSideTheRulersAndTheLook) {
    const Rect r = Rect::Make(10, 20, 410, 320);
    for (bool threeD : {false, true}) {
        GraphicsSettings().threeDLook = threeD;
        const int m = WindowMenuBarHeight();
        // The thicknesses: 43 and 30 high, 60 and 34 wide; 2 higher in 3-D.
        const int t = threeD ? 32 : 30, tl = threeD ? 45 : 43;
        const struct {
            uint8_t toolbar, menuBar, strip;
            PartRulers rulers;
            int16_t part;
            Rect expected;
        } cases[] = {
            // The toolbar at the top, under a menu bar (one pixel over its
            // last line) and under the top ruler.
            {1, 0, 0, {}, PartToolbar, Rect::Make(10, 20, 410, 20 + t)},
            {1, 1, 0, {}, PartToolbar, Rect::Make(10, 20 + m - 1, 410, 20 + m - 1 + t)},
            {1 | 0x80, 1, 0, {}, PartToolbar, Rect::Make(10, 20 + m - 1, 410, 20 + m - 1 + tl)},
            {1, 1, 0, {true, true}, PartToolbar, Rect::Make(28, 20 + m + 17, 410, 20 + m + 17 + t)},
            // At the bottom, above the strip, overlapping its first line.
            {2, 0, 0, {}, PartToolbar, Rect::Make(10, 320 - t, 410, 320)},
            {2, 0, 25, {}, PartToolbar, Rect::Make(10, 295 - t, 410, 296)},
            {2 | 0x80, 0, 25, {false, true}, PartToolbar, Rect::Make(28, 295 - tl, 410, 296)},
            // At the left and right, between the menu bar and the strip.
            {3, 1, 25, {}, PartToolbar, Rect::Make(10, 20 + m, 44, 295)},
            {3 | 0x80, 0, 0, {true, true}, PartToolbar, Rect::Make(28, 38, 88, 320)},
            {4, 1, 25, {true, false}, PartToolbar, Rect::Make(376, 38 + m, 410, 295)},
            {4 | 0x80, 0, 0, {}, PartToolbar, Rect::Make(350, 20, 410, 320)},
            // No side: the container's Rect.
            {0, 1, 25, {}, PartToolbar, r},
            // The menu bar below the top ruler; the strip at the bottom.
            {0, 1, 0, {}, PartMenuBar, Rect::Make(10, 20, 410, 20 + m)},
            {0, 1, 0, {true, true}, PartMenuBar, Rect::Make(28, 38, 410, 38 + m)},
            {0, 0, 25, {}, PartButtonStrip, Rect::Make(10, 295, 410, 320)},
            {0, 0, 25, {true, true}, PartButtonStrip, Rect::Make(28, 295, 410, 320)},
            // The contents: the parts taken off, the rulers not.
            {1, 1, 25, {true, true}, PartFreeArea, Rect::Make(10, 20 + m + t - 1, 410, 295)},
            {1, 0, 0, {}, PartFreeArea, Rect::Make(10, 20 + t, 410, 320)},
            {2 | 0x80, 0, 25, {}, PartFreeArea, Rect::Make(10, 20, 410, 295 - tl)},
            {3, 0, 0, {}, PartFreeArea, Rect::Make(44, 20, 410, 320)},
            {4 | 0x80, 1, 0, {}, PartFreeArea, Rect::Make(10, 20 + m, 350, 320)},
            {0, 0, 0, {}, PartFreeArea, r},
            // Another part number leaves the Rect.
            {1, 1, 25, {}, 9, Rect::Make(1, 2, 3, 4)},
        };
        for (const auto& c : cases) {
            WindowPartSettings settings{c.toolbar, c.menuBar, c.strip};
            Rect out = c.part == PartFreeArea ? r : Rect::Make(1, 2, 3, 4);
            WindowPartRect(settings, c.rulers, r, c.part, out);
            EXPECT_EQ(Show(out), Show(c.expected))
                << (threeD ? "3-D" : "flat") << " toolbar " << int(c.toolbar) << " menu " << int(c.menuBar)
                << " strip " << int(c.strip) << " rulers " << c.rulers.top << c.rulers.left << " part "
                << c.part;
        }
    }
}

TEST_F(WindowPartsTest, ATopLevelContainerMakesItsToolbarPartAndAChildNever) {
    auto* window = new NotingContainer();
    window->m_toolbarSetting = 3 | ToolbarSettingLarge;
    auto* child = new NotingContainer(window);
    child->m_toolbarSetting = 1;
    child->m_menuBarWanted = 1;
    window->Realise();
    ASSERT_NE(window->m_toolbarPart, nullptr);
    auto* part = static_cast<ToolbarPart*>(window->m_toolbarPart);
    EXPECT_EQ(part->m_fieldId, ToolbarPartIdent);
    EXPECT_EQ(part->Side(), DockLeft);
    EXPECT_TRUE(part->LargeButtons());
    EXPECT_EQ(part->m_parent, window);
    Rect expected;
    window->GetPartRect(PartToolbar, expected);
    EXPECT_EQ(Show(part->m_rect), Show(expected));
    EXPECT_TRUE(window->HasPartAt(DockLeft));
    EXPECT_FALSE(window->HasPartAt(DockTop));
    EXPECT_FALSE(window->HasMenuBarPart());
    EXPECT_EQ(window->notices, std::vector<int16_t>{NotifyWindowPartsMade});
    EXPECT_EQ(child->m_toolbarPart, nullptr);
    EXPECT_EQ(child->m_menuBarPart, nullptr);
    EXPECT_EQ(std::count(child->notices.begin(), child->notices.end(), NotifyWindowPartsMade), 1)
        << "the parent's notice only";

    // Realised again, the part is made anew: one toolbar child.
    window->Realise();
    int toolbars = 0;
    for (VisualObject* each = window->FirstChild(); each != nullptr; each = window->NextChild(each))
        toolbars += each->m_kindCode == ToolbarWindowPartKind ? 1 : 0;
    EXPECT_EQ(toolbars, 1);

    window->DeleteWindowParts();
    EXPECT_EQ(window->m_toolbarPart, nullptr);
    EXPECT_EQ(window->m_toolbarSetting, 0);
    EXPECT_EQ(window->FirstChild(), child);
    EXPECT_EQ(window->NextChild(child), nullptr);
    delete window;
}

TEST_F(WindowPartsTest, TheContentsOfATopLevelContainerLeaveRoomForItsParts) {
    auto* window = new NotingContainer();
    window->m_toolbarSetting = 1;
    window->m_stripHeight = 20;
    Rect inner = window->m_rect;
    window->AdjustInnerRect(inner);
    Rect expected = window->m_rect;
    WindowPartRect(WindowPartSettings{1, 0, 20}, PartRulers{}, window->m_rect, PartFreeArea, expected);
    EXPECT_EQ(Show(inner), Show(expected));
    EXPECT_LT(inner.Height(), window->m_rect.Height() - 20);
    delete window;
}

// A press on the frame of a top-level container goes to the part under it:
// the strip's (on the design surface: it selects the pane), the toolbar's;
// a press on the contents to none.
TEST_F(WindowPartsTest, APressOnAPartGoesToThatPart) {
    auto* window = new NotingContainer();
    window->m_toolbarSetting = 1;
    window->m_stripHeight = 24;
    window->Realise();
    auto* strip = static_cast<ButtonStripPart*>(window->m_stripPart);
    ASSERT_NE(strip, nullptr);
    ASSERT_NE(window->m_toolbarPart, nullptr);
    ListHandle panes;
    ASSERT_EQ(panes.ResetList(1), 0);
    FieldType type{TypeInteger, 4, 0};
    for (int16_t column = 1; column <= 2; ++column)
        ASSERT_EQ(panes.DefineColumn(column, type), column);
    ASSERT_EQ(panes.SetLineCount(2), 0);
    for (int32_t n = 1; n <= 2; ++n) {
        FullValueCell flags, width;
        flags.SetInteger(NewPaneFlags);
        width.SetInteger(NewPaneWidth);
        panes.SetCellValue(n, 1, flags, false);
        panes.SetCellValue(n, 2, width, false);
    }
    strip->SetPaneList(panes.List(), true);
    strip->m_design = 1;
    Rect stripRect, toolbar;
    window->GetPartRect(PartButtonStrip, stripRect);
    window->GetPartRect(PartToolbar, toolbar);
    Rect second = strip->GetPaneRect(2, stripRect);
    ActionResult result;
    EXPECT_TRUE(window->OfferToWindowParts(
        window->m_rect,
        Point{static_cast<int16_t>(second.left + 3), static_cast<int16_t>((second.top + second.bottom) / 2)},
        0, false, result));
    EXPECT_EQ(strip->m_selectedPane, 2);
    EXPECT_TRUE(window->OfferToWindowParts(
        window->m_rect,
        Point{static_cast<int16_t>(stripRect.left + 3), static_cast<int16_t>(stripRect.top + 2)}, 0, true,
        result));
    EXPECT_EQ(strip->EditorRequests(), 1) << "a double click asks for the settings editor";
    EXPECT_FALSE(window->OfferToWindowParts(window->m_rect, Point{200, 150}, 0, false, result));
    delete window;
}

} // namespace
