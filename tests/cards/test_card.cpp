// Draws the drawing test card and saves it as PNG.
//
//   draw_test_card --headless OUTPUT.png   on the headless display
//   draw_test_card --sdl OUTPUT.png        in a real SDL window, captured
//
// Everything goes through DrawingPort: every fill pattern, every pen style
// and mode, the raster operations, a rounded rectangle, an ellipse, a
// polygon region, and text in the default fonts with a mnemonic and greyed.
#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/display/display.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/images.h"
#include "platform/draw/system_metrics.h"
#include "shell/app/application_host.h"
#include "shell/app/default_fonts.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/drawing_tools.h"

using namespace platform;

namespace {

// The size serves as the background fill, the window's rectangle, the screenshot's extent and the
// size a capture must have to be compared, so these stay in step only while they use the two
// constants.
constexpr int CardWidth = 1024;
constexpr int CardHeight = 768;

// Pattern bitmaps 31 to 38 from the resource library when it has them, else
// small stand-ins keeping their numbers.
bool CardImages(void* module, ImageKind kind, int id, ImagePixels& out) {
    // The module's own image wins, so the patterns on the card depend on whether the module has
    // them.
    if (ModuleImageLoader(module, kind, id, out))
        return true;
    if (kind != ImageKind::Bitmap || id < 31 || id > 38)
        return false;
    out.width = out.height = 8;
    out.monochrome = true;
    // The tile starts out opaque white, one entry for each of its 8 x 8 pixels; the loop below
    // only sets black ones, at index y * 8 + x, so (3, 2) is entry 19.
    out.pixels.assign(64, 0xFFFFFFFF);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool black = false;
            switch (id) {
            case 31:
                black = (x + y) % 4 == 0;
                break; // sparse diagonal dots
            case 32:
                black = x % 4 == 0 && y % 4 == 0;
                break; // grid of dots
            case 33:
                // Black only where both x and y are even, 16 of the 64 pixels: half as dense as
                // pattern 34.
                black = (x + y) % 2 == 0 && y % 2 == 0;
                break;
            case 34:
                black = (x + y) % 2 == 0;
                break; // 50% grey
            case 35:
                black = y % 2 == 0;
                break; // stripes
            case 36:
                black = x < 4;
                break; // wide columns
            case 37:
                black = (x / 2 + y / 2) % 2 == 0;
                break; // coarse checks
            case 38:
                // The period 3 does not divide 8, so the diagonals break where tiles meet: row 0
                // is black at 0, 3 and 6, and the next tile begins at 8. The patterns with periods
                // 2, 4 or 8 join without a seam.
                black = (x + y) % 3 == 0;
                break;
            }
            if (black)
                out.pixels[y * 8 + x] = 0xFF000000;
        }
    return true;
}

// Only the pointer's type changes; nothing is copied, so the text must live as long as the result
// is used. The drawing calls get the length separately, from Len or as a literal count.
const uint8_t* Text(const char* text) {
    return reinterpret_cast<const uint8_t*>(text);
}
int16_t Len(const char* text) {
    return static_cast<int16_t>(std::strlen(text));
}

// The small caption under or beside a sample. Coordinates are computed as int and narrowed here,
// so they have to fit 16 bits; the card's do.
void Label(DrawingPort& port, int x, int y, const char* text) {
    port.DrawText(static_cast<int16_t>(x), static_cast<int16_t>(y), Text(text), Len(text), DefaultFont(8), 0,
                  Black);
}

void Heading(DrawingPort& port, int x, int y, const char* text) {
    port.DrawText(static_cast<int16_t>(x), static_cast<int16_t>(y), Text(text), Len(text), DefaultFont(1), 0,
                  0x800000);
}

// Twenty swatches, ten to a row, in cells 48 wide and 58 high. The swatch at index 12 falls in
// column 2 of row 1; with the card's origin (10, 8) its corner is (106, 88). A pattern's place
// comes from its index in the list, not from its number.
void DrawPatterns(DrawingPort& port, int x0, int y0) {
    Heading(port, x0, y0, "Fill patterns");
    const int16_t patterns[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 28, 39, 41};
    int i = 0;
    for (int16_t pattern : patterns) {
        int x = x0 + (i % 10) * 48;
        int y = y0 + 22 + (i / 10) * 58;
        // A striped background shows which patterns leave their gaps.
        port.FillRect(Rect::Make(x, y, x + 40, y + 40), 0xE0E0E0, 0, 0, 0);
        port.FillRect(Rect::Make(x, y + 18, x + 40, y + 22), 0x00C000, 0, 0, 0);
        // Two pixels smaller on each side than the grey square, so a rim of background and the
        // ends of the stripe stay in sight even around a pattern that covers everything.
        port.FillRect(Rect::Make(x + 2, y + 2, x + 38, y + 38), 0x0000C0, 0xFFFF80, pattern, 0);
        // Room for any int16_t: "-32768" takes six characters and the terminator.
        char number[8];
        std::snprintf(number, sizeof number, "%d", pattern);
        Label(port, x + 14, y + 41, number);
        ++i;
    }
}

// One row of 16 pixels for each pen, the line at the left and its name from x0 + 128. The name is
// drawn whatever the pen leaves, so a pen that draws nothing still has its row. The two frames
// follow wherever the last row ended, so a new pen moves them down.
void DrawPens(DrawingPort& port, int x0, int y0) {
    Heading(port, x0, y0, "Pens");
    struct PenCase {
        int16_t width, pattern, mode;
        const char* name;
    } pens[] = {{1, 20, 0, "solid 1"},          {3, 20, 0, "solid 3"},      {1, 21, 0, "dashed"},
                {1, 22, 0, "dotted"},           {1, 23, 0, "dash-dot"},     {1, 24, 0, "dash-dot-dot"},
                {1, 16, 0, "grey (16)"},        {1, 20, 7, "hairline (7)"}, {1, 20, 13, "pattern 28 (13)"},
                {1, 20, 14, "pattern 39 (14)"}, {1, 25, 0, "no line (25)"}, {0, 0, 0, "width 0"}};
    int y = y0 + 22;
    for (const PenCase& c : pens) {
        PenSpec pen;
        // The case's width is given for both of the pen's dimensions.
        pen.Set(c.width, c.width, c.pattern);
        pen.mode = c.mode;
        port.DrawLine(static_cast<int16_t>(x0), static_cast<int16_t>(y + 6), static_cast<int16_t>(x0 + 120),
                      static_cast<int16_t>(y + 6), 0x000080, pen, 0);
        Label(port, x0 + 128, y, c.name);
        y += 16;
    }
    PenSpec thick;
    thick.SetSolid(3);
    // Both frames are given rectangles of 60 by 36, so the inside frame with its 3-pixel pen can
    // be held against the plain one with a 1-pixel pen.
    port.FrameRectInside(Rect::Make(x0, y + 4, x0 + 60, y + 40), 0x008000, thick, 0);
    PenSpec one;
    one.SetSolid(1);
    port.FrameRect(Rect::Make(x0 + 70, y + 4, x0 + 130, y + 40), 0x800080, one, 0);
    Label(port, x0 + 138, y + 16, "frames (inside, plain)");
}

// Mixes direct calls on dc with calls through port, so both must draw on the same surface;
// DrawCard makes the port from this very dc.
void DrawRasterOperations(HDC dc, DrawingPort& port, int x0, int y0) {
    Heading(port, x0, y0, "Raster operations");
    struct Op {
        DWORD rop;
        const char* name;
    } ops[] = {{SRCCOPY, "SRCCOPY"},       {SRCPAINT, "SRCPAINT"},    {SRCAND, "SRCAND"},
               {NOTSRCCOPY, "NOTSRCCOPY"}, {DSTINVERT, "DSTINVERT"},  {WHITENESS, "WHITENESS"},
               {0x00FA0089, "0x00FA0089"}, {0x00B8074A, "0x00B8074A"}};
    // The source: a colour bitmap with two colour bands.
    HDC memory = CreateCompatibleDC(dc);
    // Made compatible with dc and not with memory: a new memory DC holds a monochrome bitmap, and
    // a bitmap made to match it would lose the red band.
    HBITMAP source = CreateCompatibleBitmap(dc, 40, 40);
    // The bitmap selected before is kept, since source has to be taken out of memory again before
    // it can be deleted.
    HGDIOBJ previous = SelectObject(memory, source);
    RECT top{0, 0, 40, 20}, bottom{0, 20, 40, 40};
    HBRUSH a = CreateSolidBrush(RGB(255, 0, 0));
    HBRUSH b = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(memory, &top, a);
    FillRect(memory, &bottom, b);
    HBRUSH pattern = CreateHatchBrush(HS_CROSS, RGB(0, 0, 255));
    HGDIOBJ oldBrush = SelectObject(dc, pattern);
    // The gaps between the lines of a hatched brush take the background colour, so the brush shows
    // blue on yellow where an operation uses it.
    SetBkColor(dc, RGB(255, 255, 0));
    // Horizontal source bands over vertical destination bands give each cell four quarters, one
    // for each combination. With SRCPAINT the lower half turns white, as the source is white
    // there; with SRCAND the lower half keeps the green and grey. DSTINVERT takes no source, so
    // only the vertical bands remain. The loop counts on the port's fills leaving the hatched
    // brush selected in dc.
    for (int i = 0; i < 8; ++i) {
        int x = x0 + i * 60;
        int y = y0 + 22;
        // The destination: two vertical bands.
        port.FillRect(Rect::Make(x, y, x + 20, y + 40), 0x008000, 0, 0, 0);
        port.FillRect(Rect::Make(x + 20, y, x + 40, y + 40), 0x404040, 0, 0, 0);
        BitBlt(dc, x, y, 40, 40, memory, 0, 0, ops[i].rop);
        // Odd cells have their label 12 pixels lower, so that neighbouring names stand on separate
        // rows.
        Label(port, x, y + 42 + (i % 2) * 12, ops[i].name);
    }
    // Objects are selected out before they are deleted: GDI does not delete a bitmap or brush
    // properly while a DC still holds it.
    SelectObject(dc, oldBrush);
    DeleteObject(pattern);
    DeleteObject(a);
    DeleteObject(b);
    SelectObject(memory, previous);
    DeleteObject(source);
    DeleteDC(memory);
    // An XOR rectangle drawn twice leaves nothing behind; once, it shows.
    PenSpec pen;
    pen.SetSolid(1);
    port.FrameRect(Rect::Make(x0 + 482, y0 + 20, x0 + 500, y0 + 64), 0x00A0FF, pen, 1);
}

void DrawShapes(DrawingPort& port, int x0, int y0) {
    Heading(port, x0, y0, "Shapes");
    PenSpec pen;
    pen.SetSolid(1);
    Point corner;
    corner.Set(16, 16);
    // The fill comes first and the outline second, on the same rectangle, so that the fill does
    // not cover the line; the ellipse below follows the same order.
    port.FillRoundRect(Rect::Make(x0, y0 + 22, x0 + 90, y0 + 82), corner, 0x80C0FF, 0, 0, 0);
    port.DrawRoundRect(Rect::Make(x0, y0 + 22, x0 + 90, y0 + 82), corner, 0x000080, pen, 0);
    port.FillOval(Rect::Make(x0 + 100, y0 + 22, x0 + 190, y0 + 82), 0x0000C0, 0xFFFFFF, 4, 0);
    port.DrawOval(Rect::Make(x0 + 100, y0 + 22, x0 + 190, y0 + 82), Black, pen, 0);
    // A polygon region: a five-pointed star, filled with alternate fill (its
    // centre stays empty) and framed.
    ::Polygon star;
    // The order makes the star: top, lower right, upper left, upper right, lower left. The edges
    // cross and go round the centre twice, which alternate fill leaves empty. The same points in
    // order round the rim would give a plain pentagon without a hole.
    const int points[5][2] = {{45, 0}, {72, 80}, {2, 30}, {88, 30}, {18, 80}};
    // SetPoint is given numbers from 1, so array entry 0 becomes point 1.
    for (int i = 0; i < 5; ++i)
        star.SetPoint(static_cast<int16_t>(i + 1), static_cast<int16_t>(x0 + 200 + points[i][0]),
                      static_cast<int16_t>(y0 + 22 + points[i][1]));
    Region region;
    region.SetPolygon(star);
    port.FillRegion(region, 0x00A000, 0, 0, 0);
    port.FrameRegion(region, Black, 0, 0);
    Label(port, x0, y0 + 106, "round rectangle, ellipse (pattern 4), polygon region");
}

// Works downwards with a running y. The font samples advance by their measured line height, so the
// lines below them shift when a default font changes. Literal texts carry their length as a
// number, which must be changed together with the text.
void DrawTexts(DrawingPort& port, int x0, int y0) {
    Heading(port, x0, y0, "Text");
    int y = y0 + 22;
    const int fonts[] = {1, 2, 3, 4, 11, 17, 20, 21};
    for (int number : fonts) {
        const FontSpec& font = DefaultFont(number);
        char line[80];
        // A long face name may cut the line at 79 characters; Len then measures what was kept.
        std::snprintf(line, sizeof line, "%d: %s %d pt - The quick brown fox", number, font.face, font.size);
        port.DrawText(static_cast<int16_t>(x0), static_cast<int16_t>(y), Text(line), Len(line), font, 0,
                      Black);
        y += port.LineHeight(font) + 2;
    }
    port.DrawText(static_cast<int16_t>(x0), static_cast<int16_t>(y), Text("Bold, italic, underlined"), 24,
                  DefaultFont(2), StyleBold | StyleItalic | StyleUnderline, 0x000080);
    y += 18;
    // The last argument is the mnemonic's position counted from 1: here 1 is the F of File, and 6
    // in the next call is the A of As.
    port.DrawTextWithMnemonic(static_cast<int16_t>(x0), static_cast<int16_t>(y), Text("File menu (F)"), 13,
                              DefaultFont(2), 0, Black, 1);
    port.DrawTextWithMnemonic(static_cast<int16_t>(x0 + 120), static_cast<int16_t>(y), Text("Save As (A)"),
                              11, DefaultFont(2), 0, Black, 6);
    y += 18;
    port.DrawGreyedText(static_cast<int16_t>(x0), static_cast<int16_t>(y), Text("Greyed, classic look"), 20,
                        DefaultFont(2), 0, Black);
    // This setting is shared, not part of the port, so it is on only for this sample. Left on, it
    // would also apply to the classic sample when main draws the card a second time.
    GraphicsSettings().threeDLook = true;
    port.FillRect(Rect::Make(x0 + 150, y - 2, x0 + 300, y + 16), SystemButtonFaceColour, 0, 0, 0);
    port.DrawGreyedText(static_cast<int16_t>(x0 + 154), static_cast<int16_t>(y), Text("Greyed, 3-D look"), 16,
                        DefaultFont(2), 0, DefaultColour);
    GraphicsSettings().threeDLook = false;
    y += 22;
    Rect focus = Rect::Make(x0, y, x0 + 140, y + 18);
    port.DrawText(static_cast<int16_t>(x0 + 4), static_cast<int16_t>(y + 2), Text("Focus rectangle"), 15,
                  DefaultFont(2), 0, Black);
    port.DrawFocusRect(focus, DefaultColour);
    Rect check = Rect::Make(x0 + 160, y, x0 + 173, y + 13);
    PenSpec pen;
    pen.SetSolid(1);
    port.FrameRect(check, Black, pen, 0);
    Point a, b;
    // The mark's corners lie 3 pixels inside the box's left and top edges, which keeps it clear of
    // the frame.
    a.Set(static_cast<int16_t>(x0 + 163), static_cast<int16_t>(y + 3));
    b.Set(static_cast<int16_t>(x0 + 170), static_cast<int16_t>(y + 9));
    port.DrawCheckMark(a, b);
    Label(port, x0 + 180, y, "check mark");
}

void DrawCard(HDC dc) {
    DrawingPort port(dc);
    // Clearing the whole card first makes DrawCard repeatable. Without it, a second drawing would
    // XOR the frame beside the raster operations with itself and wipe it out.
    port.FillRect(Rect::Make(0, 0, CardWidth, CardHeight), 0xFFFFFF, 0, 0, 0);
    DrawPatterns(port, 10, 8);
    DrawPens(port, 510, 8);
    DrawRasterOperations(dc, port, 10, 150);
    DrawShapes(port, 10, 240);
    DrawTexts(port, 340, 240);
    // The system bitmap of the size grip and a standard icon.
    HBITMAP grip = LoadBitmap(nullptr, OBM_SIZE_GRIP);
    // Without the bitmap the card is still drawn, only lacking the grip. The 12 x 12 copy placed
    // 14 pixels from the far edges leaves a margin of 2.
    if (grip) {
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ previous = SelectObject(memory, grip);
        BitBlt(dc, CardWidth - 14, CardHeight - 14, 12, 12, memory, 0, 0, SRCCOPY);
        SelectObject(memory, previous);
        DeleteDC(memory);
        DeleteObject(grip);
    }
    // Standard icons loaded with a null instance are shared by the system, so they are not
    // destroyed here.
    DrawIcon(dc, 10, 380, LoadIcon(nullptr, IDI_EXCLAMATION));
    DrawIcon(dc, 50, 380, LoadIcon(nullptr, IDI_HAND));
    DrawIcon(dc, 90, 380, LoadIcon(nullptr, IDI_QUESTION));
    DrawIcon(dc, 130, 380, LoadIcon(nullptr, IDI_ASTERISK));
}

// How many pixels of a PNG capture differ from the framebuffer's card; -1
// when the capture can not be read or has another size.
int DifferingPixels(const char* path) {
    // On failure cairo returns a surface in an error state, not null, so the status is asked first
    // and the surface is destroyed on either path.
    cairo_surface_t* capture = cairo_image_surface_create_from_png(path);
    int differing = -1;
    if (cairo_surface_status(capture) == CAIRO_STATUS_SUCCESS &&
        cairo_image_surface_get_width(capture) == CardWidth &&
        cairo_image_surface_get_height(capture) == CardHeight) {
        // Counting starts only once the size is known to match, which keeps -1 apart from a count
        // of 0.
        differing = 0;
        cairo_surface_flush(capture);
        const unsigned char* data = cairo_image_surface_get_data(capture);
        int stride = cairo_image_surface_get_stride(capture);
        for (int y = 0; y < CardHeight; ++y) {
            // Rows are found by the stride, which may be more than 4 * CardWidth bytes. The top
            // byte of a pixel is alpha or unused, so it is masked off before the comparison.
            const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
            for (int x = 0; x < CardWidth; ++x)
                differing += (row[x] & 0xFFFFFF) != ScreenPixel(x, y);
        }
    }
    cairo_surface_destroy(capture);
    return differing;
}

} // namespace

// Returns 2 for wrong arguments, 1 when the display, the file or the comparison fails, and 0 when
// the card was written.
int main(int argc, char** argv) {
    // The drawing port reaches the default fonts through the host.
    InstallApplicationHost();
    if (argc != 3 || (std::strcmp(argv[1], "--headless") != 0 && std::strcmp(argv[1], "--sdl") != 0)) {
        std::fprintf(stderr, "usage: %s --headless|--sdl OUTPUT.png\n", argv[0]);
        return 2;
    }
    bool sdl = std::strcmp(argv[1], "--sdl") == 0;
    // OpenDisplay takes no argument, so the choice is put into the environment before it runs; the
    // 1 replaces a value set by the caller.
    setenv("ZERVA_DISPLAY", sdl ? "sdl" : "headless", 1);
    std::filesystem::path output(argv[2]);
    // A bare file name has no parent path, and then there is no directory to create.
    if (output.has_parent_path())
        std::filesystem::create_directories(output.parent_path());
    SetResourceImageLoader(CardImages);
    DisplayKind kind = OpenDisplay();
    // A display server that has just started may refuse the first
    // connection on a busy machine.
    for (int attempt = 1; sdl && kind != DisplayKind::Sdl && attempt < 5; ++attempt) {
        // With the first try above this makes five at most, 200 ms apart. Whatever kind was opened
        // instead is closed before the next try.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        CloseDisplay();
        kind = OpenDisplay();
    }
    // OpenDisplay can come back with another kind than the one asked for, and a picture from that
    // would say nothing about a real window.
    if (sdl && kind != DisplayKind::Sdl) {
        std::fprintf(stderr, "no SDL display could be opened\n");
        return 1;
    }
    if (sdl) {
        SetMainWindowTitle("Zerva 7 drawing test card");
        SetMainWindowRect(0, 0, CardWidth, CardHeight);
        ShowMainWindow(true);
    }
    HDC dc = CreateScreenDC();
    DrawCard(dc);
    DeleteDC(dc);
    PresentScreen();
    if (sdl) {
        // Let the window appear and take its exposure events, then show the
        // card once more so that the capture sees it as the desktop does.
        DisplayEvent event;
        uint64_t until = DisplayTicks() + 700;
        // Each wait is at most 50 ms, so the loop ends soon after the 700 ms even when no events
        // come. The events are taken and dropped.
        while (DisplayTicks() < until)
            WaitDisplayEvent(event, 50);
        HDC again = CreateScreenDC();
        DrawCard(again);
        DeleteDC(again);
        PresentScreen();
        // Drains events until 100 ms pass without one, so the capture is taken from a window that
        // has settled.
        while (WaitDisplayEvent(event, 100)) {
        }
    }
    // With SDL the picture is read from the window itself, otherwise from the framebuffer, which
    // is why only the SDL picture is compared below.
    bool ok = sdl ? SaveMainWindowCapture(output.c_str())
                  : SaveScreenshot(output.c_str(), 0, 0, CardWidth, CardHeight);
    if (!ok) {
        CloseDisplay();
        std::fprintf(stderr, "could not write %s\n", output.c_str());
        return 1;
    }
    // The window shows the card as it was drawn: every captured pixel is the
    // framebuffer's.
    if (sdl) {
        // Must come before CloseDisplay, because it reads the framebuffer through ScreenPixel. The
        // -1 for an unreadable or wrongly sized capture is not 0 either, so it fails the run too.
        int differing = DifferingPixels(output.c_str());
        if (differing != 0) {
            CloseDisplay();
            std::fprintf(stderr, "the window shows %d pixels other than the card's\n", differing);
            return 1;
        }
    }
    CloseDisplay();
    std::printf("wrote %s\n", output.c_str());
    return 0;
}
