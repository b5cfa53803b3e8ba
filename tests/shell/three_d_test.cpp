// Three-dimensional control drawing on the headless screen: the frame
// styles, the bevels and thin frames, button faces pressed and not, the
// layout of a button's text and icon, and a card of it all against its
// reference picture in both looks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>

#include "core/memory/counted_string.h"
#include "platform/display/display.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/system_metrics.h"
#include "reference_picture.h"
#include "shell/app/default_fonts.h"
#include "shell/app/platform_startup.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/drawing_tools.h"
#include "shell/drawing/icon_store.h"
#include "shell/drawing/three_d.h"
#include "shell/native_windows/toolbar_drag.h"

using namespace platform;

namespace {

// Draws three-dimensional controls on a headless screen and checks single pixels, layout
// rectangles and finally a whole picture. The fixture opens the display, puts the drawing settings
// at their defaults, installs a store of drawn icons and gives the tests one screen context with a
// port over it. The look and the palette flag are global, so a test switches them before drawing
// and the fixture resets them. Pixels are read back through the same context that the port draws
// on.
constexpr ColourValue Blue = 0xFF0000; // as Windows keeps colours: red in the low byte
constexpr ColourValue Red = 0x0000FF;
constexpr ColourValue Green = 0x00FF00;

// An icon store over a few drawn images: a red square with a black border
// on white, its white drawn transparent through the mask.
class DrawnIconStore : public IconStore {
public:
    // Draws an icon at its first request and keeps it by number, so later requests get the same
    // bitmap. The store owns the bitmap and the caller must not delete it; the pointer stays good
    // as the map grows, because the map holds pointers to the images.
    OffscreenBitmap* AcquireIcon(HWND, int32_t iconNumber) override {
        auto found = m_images.find(iconNumber);
        if (found == m_images.end()) {
            int16_t size = iconNumber == 201 ? 13 : 16;
            auto image = std::make_unique<OffscreenBitmap>(size, size);
            HDC dc = image->SelectInto(false);
            RECT all{0, 0, size, size};
            FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            HBRUSH red = CreateSolidBrush(Red);
            // Leaves a white margin of 3 pixels: a 16 pixel icon gets a red square of 10 by 10,
            // icon 201 one of 7 by 7.
            RECT inside{3, 3, size - 3, size - 3};
            FillRect(dc, &inside, red);
            DeleteObject(red);
            // GDI lets a bitmap be selected into one context at a time, so it is released here
            // before the mask is built from it.
            image->DeselectFrom();
            DrawingPort scratch;
            BuildImageMask(scratch, image->m_bounds, image.get(), nullptr, false);
            found = m_images.emplace(iconNumber, std::move(image)).first;
        }
        ++acquired;
        return found->second.get();
    }
    // Only counts; the image stays in the map for the next request. The layout test compares this
    // count with the acquired one.
    void ReleaseIcon(int32_t) override { ++released; }

    int acquired = 0;
    int released = 0;

private:
    std::map<int32_t, std::unique_ptr<OffscreenBitmap>> m_images;
};

class ThreeDTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the display is opened, and any display left open is closed first, so that the
        // new one starts under this setting.
        setenv("ZERVA_DISPLAY", "headless", 1);
        CloseDisplay();
        OpenDisplay();
        // The defaults give the old look, on which the tests that draw before calling SetLook
        // rely.
        GraphicsSettings() = DrawingSettings();
        ResetDefaultFonts();
        // The headless screen reports no colour count, so start-up takes it
        // for a palette device.
        SetPaletteDeviceFlag(true);
        InstallIconStore(&icons);
        dc = CreateScreenDC();
        Clear(0, 0, 1024, 768, White);
        port = new DrawingPort(dc);
        pen.Set(1, 1, PenSolid);
    }
    void TearDown() override {
        // The port draws on dc, so it goes before the context does.
        delete port;
        DeleteDC(dc);
        // The store is a member of this fixture, so the global pointer to it has to be taken away
        // before the fixture is destroyed.
        InstallIconStore(nullptr);
        SetPaletteDeviceFlag(false);
        GraphicsSettings() = DrawingSettings();
    }
    void Clear(int left, int top, int right, int bottom, COLORREF colour) {
        // FillRect leaves out the right column and the bottom row, so clearing 10 to 40 paints
        // pixels 10 to 39.
        RECT area{left, top, right, bottom};
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc, &area, brush);
        DeleteObject(brush);
    }
    COLORREF At(int x, int y) { return GetPixel(dc, x, y); }
    void SetLook(bool threeD) { GraphicsSettings().threeDLook = threeD; }

    DrawnIconStore icons;
    HDC dc = nullptr;
    DrawingPort* port = nullptr;
    PenSpec pen{};
};

TEST_F(ThreeDTest, FrameStylesAreThreeDimensionalByNumberAndLook) {
    struct Case {
        int32_t style;
        bool oldLook, threeDLook;
    };
    // The numbers sit at the edges of two ranges: 200 and 203 are three-dimensional in both looks,
    // 206 and 209 only in the new one. Their neighbours 199, 204, 205 and 210 are flat in both.
    for (Case c : {Case{199, false, false}, Case{200, true, true}, Case{203, true, true},
                   Case{204, false, false}, Case{205, false, false}, Case{206, false, true},
                   Case{207, false, true}, Case{209, false, true}, Case{210, false, false}}) {
        SetLook(false);
        EXPECT_EQ(IsThreeDimensionalStyle(c.style), c.oldLook) << c.style;
        SetLook(true);
        EXPECT_EQ(IsThreeDimensionalStyle(c.style), c.threeDLook) << c.style;
    }
}

TEST_F(ThreeDTest, BevelsTakeTheirColoursByKindAndLook) {
    Clear(0, 0, 200, 100, Blue);
    // Outer top-left, outer bottom-right, inner top-left, inner bottom-right.
    struct Case {
        bool look;
        int16_t kind;
        ColourValue colour;
        bool useColour;
        COLORREF parts[4];
    };
    // These are the Windows system colour numbers for the shadow, highlight, dark shadow and light
    // of three-dimensional elements. They are read at run time, so the test does not depend on the
    // colour scheme.
    COLORREF shadow = GetSysColor(16), highlight = GetSysColor(20), dark = GetSysColor(21),
             light = GetSysColor(22);
    // The system colours count only in the new look; in the old look the same request gives the
    // fixed greys. With a colour of its own, the bevel takes it for the inner bottom-right and
    // half of it for the outer top-left: 0x00C000 halves to 0x006000. An unknown kind such as 5 is
    // all black.
    Case cases[] = {
        {false, BevelSunken, 0, false, {DarkGrey, White, Black, LightGrey}},
        {false, BevelRaised, 0, false, {White, Black, LightGrey, DarkGrey}},
        {false, 5, 0, false, {Black, Black, Black, Black}},
        {true, BevelSunken, SystemDarkShadowColour, false, {shadow, highlight, dark, light}},
        {true, BevelRaised, SystemDarkShadowColour, false, {highlight, dark, light, shadow}},
        {false, BevelSunken, SystemDarkShadowColour, false, {DarkGrey, White, Black, LightGrey}},
        {true, BevelSunken, 0x00C000, true, {0x006000, White, Black, 0x00C000}},
    };
    for (const Case& c : cases) {
        SetLook(c.look);
        // Painted blue again for each case, so that no edge left by the case before can satisfy a
        // check.
        Clear(10, 10, 40, 40, Blue);
        // The right and bottom lie outside the rectangle: for 10 to 40 the outer ring is on pixels
        // 10 and 39 and the inner ring on 11 and 38, while 40 stays blue.
        Draw3dFrame(*port, Rect::Make(10, 10, 40, 40), c.kind, c.colour, c.useColour);
        EXPECT_EQ(At(20, 10), c.parts[0]) << "kind " << c.kind << " look " << c.look;
        EXPECT_EQ(At(10, 20), c.parts[0]);
        EXPECT_EQ(At(20, 39), c.parts[1]);
        EXPECT_EQ(At(39, 20), c.parts[1]);
        // The corner where the two lower edges meet has the bottom-right colour.
        EXPECT_EQ(At(39, 39), c.parts[1]);
        EXPECT_EQ(At(20, 11), c.parts[2]);
        EXPECT_EQ(At(11, 20), c.parts[2]);
        EXPECT_EQ(At(20, 38), c.parts[3]);
        EXPECT_EQ(At(38, 20), c.parts[3]);
        EXPECT_EQ(At(20, 20), Blue) << "the inside is left alone";
        EXPECT_EQ(At(40, 20), Blue);
    }
}

TEST_F(ThreeDTest, ThinFramesLeaveTheCornersOutInTheOldLookAndAreRaisedInTheNew) {
    Clear(0, 0, 100, 100, Blue);
    // Unlike the bevel, the thin frame draws on the right and bottom coordinates themselves, so
    // its lines are at 10 and 30.
    DrawThinFrame(*port, Rect::Make(10, 10, 30, 30), Red);
    for (POINT corner : {POINT{10, 10}, POINT{30, 10}, POINT{10, 30}, POINT{30, 30}})
        EXPECT_EQ(At(corner.x, corner.y), Blue) << corner.x << "," << corner.y;
    for (POINT side : {POINT{11, 10}, POINT{29, 30}, POINT{10, 11}, POINT{30, 29}})
        EXPECT_EQ(At(side.x, side.y), Red) << side.x << "," << side.y;

    SetLook(true);
    Clear(0, 0, 100, 100, Blue);
    // In the new look the given colour is used for the right and bottom alone; the top and left
    // are white, including their shared corner.
    DrawThinFrame(*port, Rect::Make(10, 10, 30, 30), Red);
    EXPECT_EQ(At(10, 10), White);
    EXPECT_EQ(At(20, 10), White);
    EXPECT_EQ(At(10, 20), White);
    EXPECT_EQ(At(30, 20), Red);
    EXPECT_EQ(At(20, 30), Red);
    // Asking for the system dark shadow gives a highlight at the top and the plain shadow, number
    // 16, at the right.
    DrawThinFrame(*port, Rect::Make(50, 10, 70, 30), SystemDarkShadowColour);
    EXPECT_EQ(At(60, 10), GetSysColor(20));
    EXPECT_EQ(At(70, 20), GetSysColor(16));
}

TEST_F(ThreeDTest, PressedFacesInTheOldLookDrawOnlyTheFaceWithItsTopAndLeftEdges) {
    Clear(0, 0, 100, 100, Blue);
    Rect face = Rect::Make(10, 10, 30, 30);
    // The four colours are, in order, the outer top-left edge, the inner bottom-right edge, the
    // face and the outer bottom-right edge. The face reaches its right and bottom coordinates, so
    // 30 is part of it; in this state those edges are not drawn and stay blue.
    DrawButtonFace(*port, face, true, Red, Green, LightGrey, Black, false);
    EXPECT_EQ(At(20, 20), LightGrey);
    EXPECT_EQ(At(20, 10), Red);
    EXPECT_EQ(At(10, 20), Red);
    EXPECT_EQ(At(10, 30), Red); // the left edge runs from the bottom
    EXPECT_EQ(At(30, 20), Blue);
    EXPECT_EQ(At(20, 30), Blue);
    EXPECT_EQ(At(11, 20), LightGrey);

    // Not pressed: both outer edges and the inner bottom-right ones.
    Clear(0, 0, 100, 100, Blue);
    DrawButtonFace(*port, face, false, Red, Green, LightGrey, Black, false);
    EXPECT_EQ(At(20, 10), Red);
    EXPECT_EQ(At(20, 30), Black);
    EXPECT_EQ(At(30, 20), Black);
    EXPECT_EQ(At(20, 29), Green);
    EXPECT_EQ(At(29, 20), Green);
    EXPECT_EQ(At(11, 20), LightGrey);

    // Pressed in the 3-D look: the outer colours swap and the inner edges
    // go to the top and left.
    SetLook(true);
    Clear(0, 0, 100, 100, Blue);
    DrawButtonFace(*port, face, true, Red, Green, LightGrey, Black, false);
    EXPECT_EQ(At(20, 10), Black);
    EXPECT_EQ(At(20, 30), Red);
    EXPECT_EQ(At(20, 11), Green);
    EXPECT_EQ(At(11, 20), Green);
    EXPECT_EQ(At(20, 29), LightGrey);
}

TEST_F(ThreeDTest, WithoutAPaletteDeviceAPressedFaceIsOnlyInverted) {
    // Undoes what the fixture set, since the pressed faces of the other tests are drawn only on a
    // palette device.
    SetPaletteDeviceFlag(false);
    Clear(0, 0, 100, 100, White);
    Clear(15, 15, 25, 25, Blue);
    // None of the four colours may appear. White turns black and blue 0xFF0000 turns into
    // 0x00FFFF, which shows that the pixels were inverted rather than painted. The inverted area
    // ends at 29, so column 30 stays white.
    DrawButtonFace(*port, Rect::Make(10, 10, 30, 30), true, Red, Green, LightGrey, Black, false);
    EXPECT_EQ(At(12, 12), Black);
    EXPECT_EQ(At(10, 20), Black);
    EXPECT_EQ(At(20, 20), 0x00FFFFu); // the blue inverted
    EXPECT_EQ(At(30, 20), White);
}

TEST_F(ThreeDTest, ButtonLayoutPlacesTextAndIconByAlignmentAndKind) {
    FontSpec font = DefaultFontSpec();
    CountedText<255> text("&Go");
    CountedText<1> empty;
    // Measured without the ampersand, which marks the mnemonic and takes no room.
    int16_t tw = port->TextWidth(reinterpret_cast<const uint8_t*>("Go"), 2, font, 0);
    int16_t th = port->LineHeight(font);
    Rect button = Rect::Make(0, 0, 100, 40);
    struct Case {
        const char* name;
        int32_t icon;
        bool framed;
        int16_t kind, alignment;
        bool withText;
        int tx, ty, ix, iy;
    };
    // The width left over is shared among three gaps: before, between and after the two parts.
    // With a text 18 wide the gap is 22, so the text starts at 22 and the icon at 18 + 44 = 62,
    // ending at 78 with 22 left over.
    int g = (100 - 16 - tw) / 3; // the gap of an unframed button
    int gf = (95 - 16 - tw) / 3; // of a framed one (2 to 97 wide)
    // The boxed check puts a 16 wide icon 6 from the inner right edge, 97 - 16 - 6 = 75, and ends
    // the text 6 before it at 69. The check layout has the 13 wide icon at the left and the text 6
    // after it, at 19. Without a text the gap formula runs with a width of 0: 84 / 3 = 28, so the
    // icon is at 56.
    Case cases[] = {
        {"text left of icon", 5, false, ButtonPush, AlignTextLeftOfIcon, true, g, (40 - th) / 2, tw + 2 * g,
         11},
        {"text right of icon", 5, false, ButtonPush, AlignTextRightOfIcon, true, 2 * g + 16, (40 - th) / 2, g,
         11},
        {"text below icon", 5, false, ButtonPush, AlignTextBelowIcon, true, 50 - tw / 2, 40 - th - 2, 42, 12},
        {"framed", 5, true, ButtonPush, AlignTextLeftOfIcon, true, 2 + gf + 2, (40 - th) / 2, tw + 2 * gf,
         12},
        {"boxed", 5, true, ButtonCheck, AlignTextLeftOfIcon, true, 97 - 16 - tw - 14 + 2, (40 - th) / 2, 75,
         13},
        {"check layout", 201, false, ButtonRadio, AlignTextLeftOfIcon, true, 13 + 6, (40 - th) / 2, 0, 14},
        {"icon only", 5, false, ButtonPush, AlignTextLeftOfIcon, false, 0, 0, 2 * ((100 - 16) / 3), 11},
        {"text only", NoIcon, false, ButtonPush, AlignTextLeftOfIcon, true, 2, (40 - th) / 2, 96, 19},
    };
    for (const Case& c : cases) {
        Rect textRect, iconRect;
        // The cast brings both arms to the same base type, so the reference binds to the text or
        // the empty string itself and not to a copy.
        const CountedString& shown = c.withText ? static_cast<const CountedString&>(text) : empty;
        ButtonLayout(*port, nullptr, c.icon, c.framed, shown, button, textRect, iconRect, font, 0,
                     c.alignment, c.kind, true);
        EXPECT_EQ(textRect.left, c.tx) << c.name;
        EXPECT_EQ(textRect.top, c.ty) << c.name;
        // A missing text must give an empty rectangle, not one left over from measuring.
        EXPECT_EQ(textRect.Width(), c.withText ? tw : 0) << c.name;
        EXPECT_EQ(textRect.Height(), c.withText ? th : 0) << c.name;
        EXPECT_EQ(iconRect.left, c.ix) << c.name;
        EXPECT_EQ(iconRect.top, c.iy) << c.name;
    }
    // Checked after all the cases, so an icon taken for measuring in one layout and not given back
    // shows up here.
    EXPECT_EQ(icons.acquired, icons.released);
}

TEST_F(ThreeDTest, ACardOfBevelsFacesAndButtonsInBothLooksMatchesItsReference) {
    constexpr int CardWidth = 400, CardHeight = 300;
    Clear(0, 0, CardWidth, CardHeight, 0xE0E0E0);
    // A paint on a given context begins with its clip.
    port->SetClipRectOnDc(dc, Rect::Make(0, 0, CardWidth, CardHeight));
    port->IntersectClip(Rect::Make(0, 0, CardWidth, CardHeight), true);
    FontSpec font = DefaultFontSpec();
    CountedText<255> ok("OK");
    CountedText<255> mnemonic("&Save");
    CountedText<255> twoLines("First//second");
    CountedText<1> none;
    for (int lookIndex = 0; lookIndex < 2; ++lookIndex) {
        SetLook(lookIndex == 1);
        // The old look fills the upper half from 10 and the new look the lower half from 155. A
        // half is 120 high in all, so the two do not overlap and the second ends at 275, inside
        // the card.
        int top = 10 + lookIndex * 145;
        ColourValue frame = lookIndex == 1 ? SystemDarkShadowColour : 0;
        Draw3dFrame(*port, Rect::Make(10, top, 50, top + 30), BevelSunken, frame, false);
        Draw3dFrame(*port, Rect::Make(60, top, 100, top + 30), BevelRaised, frame, false);
        Draw3dFrame(*port, Rect::Make(110, top, 150, top + 30), 0, frame, false);
        DrawThinFrame(*port, Rect::Make(160, top, 200, top + 30),
                      lookIndex == 1 ? SystemDarkShadowColour : Black);
        // A face includes its bottom row, so top + 29 ends on the same line as the bevels, whose
        // top + 30 is left out.
        DrawButtonFace(*port, Rect::Make(210, top, 250, top + 29), false, White, DarkGrey, LightGrey, Black,
                       false);
        DrawButtonFace(*port, Rect::Make(260, top, 300, top + 29), true, White, DarkGrey, LightGrey, Black,
                       false);
        DrawButtonFace(*port, Rect::Make(310, top, 350, top + 29), true, White, DarkGrey, LightGrey, Black,
                       true);
        int row = top + 40;
        DrawButtonObject(*port, ButtonPush, true, Rect::Make(10, row, 90, row + 40), font, 0, 0, ok, Black,
                         frame, 5, AlignTextLeftOfIcon);
        // Buttons without an icon, without a text and without a frame follow, so that the card
        // covers the mixed layouts as well as the plain one.
        DrawButtonObject(*port, ButtonPush, true, Rect::Make(100, row, 180, row + 40), font, 0, 0, mnemonic,
                         Black, frame, NoIcon, AlignTextLeftOfIcon);
        DrawButtonObject(*port, ButtonPush, true, Rect::Make(190, row, 270, row + 40), font, 0, 0, twoLines,
                         Black, frame, NoIcon, AlignTextLeftOfIcon);
        DrawButtonObject(*port, ButtonPush, true, Rect::Make(280, row, 330, row + 40), font, 0, 0, none,
                         Black, frame, 5, AlignTextLeftOfIcon);
        DrawButtonObject(*port, ButtonPush, false, Rect::Make(340, row, 390, row + 40), font, 0, 0, ok, Black,
                         frame, 5, AlignTextBelowIcon);
        int checks = row + 50;
        // The background given here is the grey the card was cleared to, so the check button
        // blends into it.
        DrawButtonObject(*port, ButtonCheck, false, Rect::Make(10, checks, 110, checks + 30), font, 0,
                         0xE0E0E0, mnemonic, Black, frame, 201, AlignTextLeftOfIcon);
        DrawButtonObject(*port, ButtonRadio, true, Rect::Make(120, checks, 220, checks + 30), font, 0, 0, ok,
                         Black, frame, 5, AlignTextRightOfIcon);
    }
    // Compared once, after both halves are drawn, because one reference holds the two looks.
    reference_picture::ExpectScreenMatches("three_d_card", 0, 0, CardWidth, CardHeight);
}

} // namespace
