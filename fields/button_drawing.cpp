/*
 * Draws push-button and popup faces, check marks, labels, icons and cell text, in a 3-D or a
 * classic look that ThreeDLook decides at each call. A button face takes its rectangle by
 * reference and hands back the part left for the content, which the centring helpers can narrow to
 * a text block. StripAccelerator takes the mnemonic mark out of a text and returns a position,
 * from which DrawLabelText puts the mark back for GDI. Colours travel either as plain values or as
 * marked system colour indexes. The shared state lies outside: the check-mark strip in the screen
 * values, and the debugger's text capture, which suppresses direct drawing.
 */
#include "fields/button_drawing.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/host/debugger_services.h"
#include "core/host/main_loop_values.h"
#include "core/host/screen_values.h"
#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "library/class_access.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/images.h"
#include "platform/draw/system_metrics.h"
#include "platform/draw/text.h"
#include "platform/gui/painting.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_tree.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/drawing_tools.h"
#include "shell/drawing/font_cache.h"
#include "shell/drawing/three_d.h"
#include "shell/native_windows/painting.h"
#include "shell/native_windows/toolbar_host.h"
#include "shell/native_windows/visual_object.h"

using namespace platform;

namespace {

// The top byte 0xFF marks the value as a system colour index instead of a colour, so COLOR_BTNFACE
// (15) becomes 0xFF00000F. Such a value must be resolved before it goes to a GDI call that expects
// a COLORREF.
constexpr ColourValue SystemColour(int index) {
    return 0xFF000000u | static_cast<ColourValue>(index);
}

// While this is true the faces, check marks, labels and icons are skipped; DrawCellText still
// sends its text segments to the port.
bool CaptureOn() {
    return DebuggerServices().textCaptureOn();
}

PenSpec OnePixelPen() {
    PenSpec pen{};
    pen.Set(1, 1, PenSolid);
    return pen;
}

void Line(DrawingPort& port, int x1, int y1, int x2, int y2, ColourValue colour) {
    port.DrawLine(static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
                  static_cast<int16_t>(y2), colour, OnePixelPen(), 0);
}

void Frame(DrawingPort& port, Rect rect, ColourValue colour) {
    port.FrameRect(rect, colour, OnePixelPen(), 0);
}

// Positive amounts shrink the rectangle on all four sides and negative ones grow it, which
// InflateForStyle relies on. Nothing stops a small rectangle from turning inside out.
void Inset(Rect& rect, int dx, int dy) {
    rect.left = static_cast<int16_t>(rect.left + dx);
    rect.right = static_cast<int16_t>(rect.right - dx);
    rect.top = static_cast<int16_t>(rect.top + dy);
    rect.bottom = static_cast<int16_t>(rect.bottom - dy);
}

void Offset(Rect& rect, int dx, int dy) {
    rect.left = static_cast<int16_t>(rect.left + dx);
    rect.right = static_cast<int16_t>(rect.right + dx);
    rect.top = static_cast<int16_t>(rect.top + dy);
    rect.bottom = static_cast<int16_t>(rect.bottom + dy);
}

// The raster operation that lays a pattern over an image: pattern or
// destination.
constexpr DWORD PatternOrDestination = 0x00FA0089;
constexpr int DimPatternBitmap = 34;
constexpr int IconSide = 32;
// DrawIcon does not scale to this side, so a cell shows only the top left 12 by 12 pixels of the
// icon.
constexpr int CellIconSide = 12;

// An icon at (x, y), clipped to the square of the side there, drawn in
// pixels whatever the context's mapping mode.
void DrawIconClipped(HDC dc, HICON icon, int x, int y, int side) {
    // The clip region and the mapping mode both belong to the saved state. Without the matching
    // RestoreDC the narrowed clip would cut off whatever is drawn next in this context.
    int level = SaveDC(dc);
    IntersectClipRect(dc, x, y, x + side, y + side);
    SetMapMode(dc, MM_TEXT);
    DrawIcon(dc, x, y, icon);
    RestoreDC(dc, level);
}

// The face of the 3-D look.
void DrawThreeDFace(DrawingPort& port, Rect& rect, int16_t style, bool pressed, ColourValue fore,
                    ColourValue back, int16_t pattern) {
    // From here r.right and r.bottom are the last pixel column and row, not one past them: a
    // button of 0, 0, 80, 24 has its right line at x 79 and its bottom line at y 23.
    Rect r = rect;
    r.right = static_cast<int16_t>(r.right - 1);
    r.bottom = static_cast<int16_t>(r.bottom - 1);
    port.FillRect(r, fore, back, pattern, 0);
    bool drop = style == FaceStyleDrop;
    // A pressed icon face is left out here and falls through to the bevel below, where its outer
    // pens are swapped.
    bool sunkenFace = pressed && style != FaceStyleIcon;
    // The default button gets this extra outer frame even when raised, so its bevel starts one
    // pixel further in.
    if (style == FaceStyleDefault || sunkenFace) {
        Frame(port, r, pressed && drop ? ShadowPenColour() : DarkShadowPenColour());
        Inset(r, 1, 1);
    }
    // A pressed face has a second frame instead of a bevel, and its content is shifted. For style
    // 0 on 0, 0, 80, 24 the rectangle handed back is 4, 3, 79, 22 when pressed and 2, 1, 77, 20
    // when raised, so the content moves 2 right and 2 down.
    if (sunkenFace) {
        Frame(port, r, drop ? LightPenColour() : ShadowPenColour());
        Inset(r, 1, 1);
        Offset(r, drop ? 1 : 2, 1);
        rect = r;
        return;
    }
    // Raised (and the icon face pressed: sunken, the outer pens swapped).
    bool sunken = pressed && style == FaceStyleIcon;
    ColourValue topLeft = sunken ? DarkShadowPenColour() : HighlightPenColour();
    ColourValue outer = sunken ? HighlightPenColour() : DarkShadowPenColour();
    Line(port, r.left, r.top, r.right, r.top, topLeft);
    Line(port, r.left, r.top, r.left, r.bottom, topLeft);
    Line(port, r.left, r.bottom, r.right + 1, r.bottom, outer);
    Line(port, r.right, r.top, r.right, r.bottom, outer);
    // The inner shadow lines lie one pixel inside the outer ones and keep their colour when the
    // icon face is sunken; only the outer pens change.
    Line(port, r.left + 1, r.bottom - 1, r.right, r.bottom - 1, ShadowPenColour());
    Line(port, r.right - 1, r.top + 1, r.right - 1, r.bottom - 1, ShadowPenColour());
    int inset = drop ? 1 : 2;
    Inset(r, inset, inset);
    if (style == 0 || style == FaceStyleDefault)
        Offset(r, 0, -1);
    // The caller's rectangle now holds the content area. A caller that still needs the button's
    // own bounds must keep a copy.
    rect = r;
}

// The face of the classic look.
void DrawClassicFace(DrawingPort& port, Rect& rect, int16_t style, bool pressed, ColourValue fore,
                     ColourValue back, int16_t pattern) {
    Rect r = rect;
    bool drop = style == FaceStyleDrop;
    // The black frame, its corner pixels left out but for the drop button.
    int corner = drop ? 0 : 1;
    Line(port, r.left + corner, r.top, r.right - corner, r.top, Black);
    Line(port, r.left + corner, r.bottom - 1, r.right - corner, r.bottom - 1, Black);
    Line(port, r.left, r.top + corner, r.left, r.bottom - corner, Black);
    Line(port, r.right - 1, r.top + corner, r.right - 1, r.bottom - corner, Black);
    Inset(r, 1, 1);
    // The fill comes after the inset, so it does not cover the black frame already drawn.
    port.FillRect(r, fore, back, pattern, 0);
    if (style == FaceStyleDefault) {
        Frame(port, r, Black);
        Inset(r, 1, 1);
    }
    int width = drop ? 1 : 2;
    // Pressed, the rectangle is shifted but not shrunk. For a style that is neither drop nor
    // default on 0, 0, 80, 24 it becomes 3, 2, 81, 24 against 3, 3, 77, 21 when raised, so centred
    // content moves 2 right and 1 down.
    if (pressed) {
        for (int i = 0; i < width; ++i) {
            Line(port, r.left, r.top + i, r.right, r.top + i, ShadowPenColour());
            Line(port, r.left + i, r.top, r.left + i, r.bottom, ShadowPenColour());
        }
        Offset(r, width, 1);
    } else {
        for (int i = 0; i < width; ++i) {
            // Each further pass shortens the highlight lines by a pixel, and the shadow lines
            // start i + 1 pixels in, so light and dark meet along a diagonal at the top right and
            // bottom left corners.
            Line(port, r.left, r.top + i, r.right - i, r.top + i, HighlightPenColour());
            Line(port, r.left + i, r.top, r.left + i, r.bottom - i, HighlightPenColour());
            Line(port, r.left + i + 1, r.bottom - 1 - i, r.right, r.bottom - 1 - i, ShadowPenColour());
            Line(port, r.right - 1 - i, r.top + i + 1, r.right - 1 - i, r.bottom, ShadowPenColour());
        }
        Inset(r, width, width);
    }
    rect = r;
}

// The standard bitmap is drawn in entries 0, 7, 8, 15, 11 and 10 of the
// 16-colour table (black, light grey, grey, white, yellow, green), which
// become the window text, shadow, face, highlight, window and window-frame
// colours.
void RecolourStrip(HBITMAP bitmap) {
    BITMAP info{};
    // The matching below compares whole 32-bit pixels, so a bitmap of another depth keeps its own
    // colours.
    if (GetObject(bitmap, sizeof info, &info) == 0 || info.bmBitsPixel != 32)
        return;
    static const uint32_t entries[6] = {0x000000, 0xC0C0C0, 0x808080, 0xFFFFFF, 0xFFFF00, 0x00FF00};
    static const int roles[6] = {COLOR_WINDOWTEXT,   COLOR_BTNSHADOW, COLOR_BTNFACE,
                                 COLOR_BTNHIGHLIGHT, COLOR_WINDOW,    COLOR_WINDOWFRAME};
    uint32_t replaced[6];
    for (int i = 0; i < 6; ++i) {
        COLORREF c = GetSysColor(roles[i]);
        // GetSysColor has red in the low byte, while the bitmap's pixels have blue there, so the
        // two are exchanged: 0x00F0C080 becomes 0x0080C0F0.
        replaced[i] = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
    }
    std::vector<uint32_t> pixels(static_cast<size_t>(info.bmWidthBytes / 4) * info.bmHeight);
    LONG size = static_cast<LONG>(pixels.size() * 4);
    // A short read leaves the bitmap untouched instead of writing back a partly filled buffer.
    if (GetBitmapBits(bitmap, size, pixels.data()) != size)
        return;
    for (uint32_t& pixel : pixels)
        for (int i = 0; i < 6; ++i)
            if ((pixel & 0xFFFFFF) == entries[i]) {
                pixel = replaced[i];
                // Each pixel is replaced once at most. Without the break, a light grey pixel whose
                // shadow colour is 0x808080 would match the next entry and end up in the face
                // colour.
                break;
            }
    SetBitmapBits(bitmap, static_cast<DWORD>(size), pixels.data());
}

} // namespace

// The system colours are written into the pixels here, once, so a later change of them shows only
// in a newly loaded strip. The result is null when the bitmap cannot be loaded.
HBITMAP LoadCheckMarkStrip(void* module, bool threeDLook) {
    HBITMAP strip = LoadBitmap(module, threeDLook ? CheckMarkStrip3D : CheckMarkStripClassic);
    if (strip != nullptr)
        RecolourStrip(strip);
    return strip;
}

// This and the next three functions give a marked system index in the 3-D look and a fixed colour
// in the classic one. They ask for the look at each call, so nothing needs refreshing when it
// changes.
ColourValue HighlightPenColour() {
    return ThreeDLook() ? SystemColour(COLOR_BTNHIGHLIGHT) : White;
}

ColourValue LightPenColour() {
    return ThreeDLook() ? SystemColour(COLOR_3DLIGHT) : 0xC0C0C0;
}

ColourValue ShadowPenColour() {
    return ThreeDLook() ? SystemColour(COLOR_BTNSHADOW) : 0x5F5F5F;
}

ColourValue DarkShadowPenColour() {
    return ThreeDLook() ? SystemColour(COLOR_3DDKSHADOW) : Black;
}

// Removes the first '&' only and returns the 1-based position of the character that followed it,
// or 0 if there is none: "Sa&ve" becomes "Save" with 3. After a trailing '&' the position is one
// past the end, and after "&&" it points at an '&'; DrawLabelText marks nothing in either case.
int16_t StripAccelerator(CountedString& text) {
    int16_t length = text.Length();
    const uint8_t* bytes = text.Text();
    for (int16_t i = 0; i < length; ++i) {
        if (bytes[i] != '&')
            continue;
        text.Delete(static_cast<int16_t>(i + 1), 1);
        return static_cast<int16_t>(i + 1);
    }
    return 0;
}

// The amounts match the border widths of the raised faces: a frame and a two-pixel bevel make 3
// for the default button, the drop button has 1, the others 2. So 10, 10, 50, 30 grows to 7, 7,
// 53, 33 for the default style.
void InflateForStyle(int16_t style, Rect& rect) {
    int by = style == FaceStyleDefault ? 3 : style == FaceStyleDrop ? 1 : 2;
    Inset(rect, -by, -by);
}

// The sides grow unequally: with an allowance of 4, the rectangle 10, 10, 50, 30 becomes 8, 8, 51,
// 32. An allowance below 2 moves the bottom edge up.
void InflateForFrame(Rect& rect, int16_t frameAllowance) {
    rect.left = static_cast<int16_t>(rect.left - 2);
    rect.top = static_cast<int16_t>(rect.top - 2);
    rect.right = static_cast<int16_t>(rect.right + 1);
    rect.bottom = static_cast<int16_t>(rect.bottom + frameAllowance - 2);
}

// Two lines of height 16 and width 60 in 0, 0, 100, 40 give 20, 4, 80, 36. A block that is too
// tall starts at the top edge and runs over the bottom, so its first line stays in view; one that
// is too wide runs over equally on both sides.
void CentreTextBlock(Rect& rect, int16_t width, int16_t textHeight, int16_t lineCount) {
    int height = lineCount * textHeight;
    int left = rect.left + (rect.right - rect.left - width) / 2;
    int top = std::max<int>(rect.top, rect.top + (rect.bottom - rect.top - height) / 2);
    if (top + height > rect.bottom - 1)
        top = std::max<int>(rect.top, rect.bottom - 1 - height);
    rect = Rect::Make(left, top, left + width, top + height);
}

// The line height is measured from the context, so the font must already be selected into it.
void CentreTextRect(Rect& rect, int16_t width, HDC dc, int16_t lineCount) {
    CentreTextBlock(rect, width, GetTextHeight(dc), lineCount);
}

void GetDesktopRect(Rect& out) {
    RECT box{};
    GetWindowRect(GetDesktopWindow(), &box);
    out = Rect::Make(box.left, box.top, box.right, box.bottom);
}

// Without a main window the result is an empty rectangle at 0, 0.
void GetMainClientRect(Rect& out) {
    RECT box{};
    if (HWND main = MainLoopValues().window())
        GetClientRect(main, &box);
    out = Rect::Make(box.left, box.top, box.right, box.bottom);
}

// Only the top and left edges move in: a client area of 800 by 600 with a top toolbar of 28 gives
// 0, 28, 800, 600. Without a toolbar host the whole client area is returned.
void GetMainClientRectInsideToolbars(Rect& out) {
    GetMainClientRect(out);
    if (ToolbarHostBase* host = TheToolbarHost()) {
        out.top = static_cast<int16_t>(out.top + host->TopToolbarHeight());
        out.left = static_cast<int16_t>(out.left + host->LeftToolbarWidth());
    }
}

void GetScreenDpi(int16_t& horizontal, int16_t& vertical) {
    HDC screen = GetDC(nullptr);
    horizontal = static_cast<int16_t>(GetDeviceCaps(screen, LOGPIXELSX));
    vertical = static_cast<int16_t>(GetDeviceCaps(screen, LOGPIXELSY));
    // A context from GetDC has to be given back, or it stays in use.
    ReleaseDC(nullptr, screen);
}

// Character 0 stands for no character and leaves the text empty.
void InitText80WithChar(CountedText<80>& text, uint8_t character) {
    text.SetLength(0);
    if (character != 0)
        text.AppendChar(character);
}

void CopyText80(CountedText<80>& text, const CountedString& source) {
    text.Copy(source);
}

int16_t GetMenuHeightPlus25() {
    return static_cast<int16_t>(ScreenValues().screenMeasures()->menuBarHeight + 25);
}

// Both results get the same value. They are false only for an object in a window instance whose
// library has the flat-look setting at 1; an object with no library found counts as off.
void IsFlatLookOff(const VisualObject& object, bool& first, bool& second) {
    first = second = true;
    if (!InWindowInstance(object))
        return;
    Library* library = object.OwningLibrary(nullptr);
    if (library != nullptr && CachedSettingByte(library, LibrarySettingFlatLook) == 1)
        first = second = false;
}

// The result is the line height less the internal leading: 16 with a leading of 3 gives 13.
int16_t TextDescent(DrawingPort& port, const FontSpec& font) {
    return static_cast<int16_t>(port.LineHeight(font) - port.InternalLeading(font));
}

// Check boxes use row 0 and radio buttons row 1, or rows 3 and 4 with lowerRows, which exist only
// in the five-row 3-D strip. Dimming counts only in the 3-D look, where it wins over pressed.
CheckMarkCell CheckMarkCellFor(bool threeDLook, bool checkBox, bool lowerRows, bool dimmed, bool checked,
                               bool pressed) {
    CheckMarkCell cell{0, static_cast<int16_t>(checkBox ? 0 : 1)};
    if (lowerRows)
        cell.row = static_cast<int16_t>(cell.row + 3);
    if (threeDLook && dimmed) {
        cell.column = checked ? 4 : 2;
        return cell;
    }
    cell.column = checked ? 1 : 0;
    // Pressed moves 2 columns on in the 3-D look (2 unchecked, 3 checked) and 3 in the classic one
    // (3 and 4). In 3-D, pressed and dimmed unchecked boxes therefore share column 2.
    if (pressed)
        cell.column = static_cast<int16_t>(cell.column + (threeDLook ? 2 : 3));
    return cell;
}

void DrawCheckMarkImage(DrawingPort& port, bool checkBox, bool lowerRows, bool dimmed, bool checked,
                        bool pressed, Point point) {
    HBITMAP strip = ScreenValues().standardBitmap();
    HDC dc = port.ContextDc();
    if (strip == nullptr || dc == nullptr || CaptureOn())
        return;
    BITMAP info{};
    if (GetObject(strip, sizeof info, &info) == 0)
        return;
    bool threeD = ThreeDLook();
    // The strip must be the one for the present look, as the look decides the number of rows. A
    // 3-D strip of 80 by 65 has cells of 16 by 13, and a checked, pressed radio button is copied
    // from x 48, y 13. The last pixel column of a cell is left out of the copy.
    int cellWidth = info.bmWidth / 5;
    int cellHeight = info.bmHeight / (threeD ? 5 : 3);
    CheckMarkCell cell = CheckMarkCellFor(threeD, checkBox, lowerRows, dimmed, checked, pressed);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, strip);
    BitBlt(dc, point.x, point.y, cellWidth - 1, cellHeight, memory, cell.column * cellWidth,
           cell.row * cellHeight, SRCCOPY);
    // The strip is shared, and a bitmap can be selected into only one memory context at a time, so
    // it is released here before the context is deleted.
    SelectObject(memory, old);
    DeleteDC(memory);
}

void DrawLabelText(HDC dc, Rect rect, const uint8_t* text, int16_t length, int16_t accelerator, int16_t mode,
                   bool dimmed, ColourValue background) {
    if (dc == nullptr || CaptureOn() || length <= 0)
        return;
    // The limit keeps the text within the buffer: 255 characters, one inserted '&' and the closing
    // zero make 257.
    length = std::min<int16_t>(length, 255);
    char buffer[256 + 1];
    int n = 0;
    // The position is 1-based and may be 0 or past the end, as StripAccelerator returns it; then
    // no mnemonic is underlined.
    bool marked = accelerator >= 1 && accelerator <= length && text[accelerator - 1] != '&';
    for (int i = 0; i < length; ++i) {
        if (marked && i + 1 == accelerator)
            buffer[n++] = '&';
        buffer[n++] = static_cast<char>(text[i]);
    }
    buffer[n] = 0;
    auto draw = [&](Rect at) {
        RECT box{at.left, at.top, at.right, at.bottom};
        // Unmarked text at the top left goes through TextOut, which shows an '&' as it is, whereas
        // DrawText would take it as a mnemonic prefix.
        if (mode == LabelAtTopLeft) {
            if (marked)
                platform::DrawText(dc, buffer, n, &box, 0);
            else
                TextOut(dc, at.left, at.top, buffer, n);
        } else {
            platform::DrawText(dc, buffer, n, &box, DT_VCENTER | DT_CENTER | DT_SINGLELINE);
        }
    };
    if (dimmed && ThreeDLook()) {
        COLORREF previous = SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        // The background may come as a marked system index or as a resolved colour, so both forms
        // of the button face are compared.
        bool onFace = background == SystemColour(COLOR_BTNFACE) || background == SystemColour(COLOR_MENU) ||
                      background == static_cast<ColourValue>(GetSysColor(COLOR_BTNFACE));
        if (onFace) {
            // The highlight copy, one pixel down and right, must come before the grey text, which
            // then lies over it and looks engraved. The context's background mode should be
            // transparent, as DrawPopupFace sets it, or the second pass would paint over the
            // first.
            SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
            Rect moved = rect;
            Offset(moved, 1, 1);
            draw(moved);
            SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        }
        draw(rect);
        SetTextColor(dc, previous);
        return;
    }
    draw(rect);
}

// While text capture is on, nothing is drawn and the rectangle comes back unchanged, without the
// insets of a face.
void DrawPushButtonFace(DrawingPort& port, Rect& rect, int16_t style, bool pressed, ColourValue fore,
                        ColourValue back, int16_t pattern) {
    if (CaptureOn())
        return;
    if (ThreeDLook())
        DrawThreeDFace(port, rect, style, pressed, fore, back, pattern);
    else
        DrawClassicFace(port, rect, style, pressed, fore, back, pattern);
}

void DrawPopupFace(DrawingPort& port, Rect rect, const FontSpec& font, uint8_t style, ColourValue fore,
                   ColourValue back, ColourValue text, const CountedString& label, bool menuForm, bool dimmed,
                   bool marked, bool raised, uint8_t arrowSize) {
    if (CaptureOn())
        return;
    bool threeD = ThreeDLook();
    port.FillRect(rect, fore, back, PatternSolidFore, 0);
    int16_t height = static_cast<int16_t>(rect.bottom - rect.top);
    int16_t indent = menuForm ? 8 : 12;
    if (threeD) {
        Draw3dFrame(port, rect, raised ? BevelRaised : BevelSunken, 0, false);
    } else {
        Frame(port, Rect::Make(rect.left, rect.top, rect.right - 1, rect.bottom - 1), Black);
        Line(port, rect.left + 1, rect.bottom - 1, rect.right, rect.bottom - 1, Black);
        Line(port, rect.right - 1, rect.top + 1, rect.right - 1, rect.bottom, Black);
        // The size is made even so that the arrow narrows by one pixel at each end per row. With
        // height 18 and arrow size 9, e is 8 and f is 6, giving four rows 8, 6, 4 and 2 wide. It
        // is left out when the popup is not wider than e + 2 * f + indent, here 32.
        int e = arrowSize & ~1;
        int f = std::max(2, height / 3);
        if (e > 0 && rect.right - rect.left > e + 2 * f + indent) {
            ColourValue arrow = dimmed ? 0xC0C0C0 : Black;
            for (int row = 0; row < e / 2; ++row)
                Line(port, rect.right - f - e + row, rect.top + f + row, rect.right - f - row,
                     rect.top + f + row, arrow);
        }
    }
    String255 text255;
    // The label is copied because StripAccelerator changes the text it is given.
    text255.Copy(label);
    int16_t accelerator = StripAccelerator(text255);
    int16_t left = static_cast<int16_t>(rect.left + indent);
    int16_t top = static_cast<int16_t>(rect.top + (threeD ? 1 : 2));
    int16_t length = text255.Length();
    // The classic look keeps space for the arrow and a margin on both sides of it: 21 pixels for
    // height 18 and arrow size 9, so a popup 120 wide with an indent of 12 leaves 87 for the text.
    int16_t room =
        static_cast<int16_t>(rect.right - left - (threeD ? 2 : std::max(2, height / 3) * 2 + arrowSize));
    if (length > 0 && room > 0) {
        port.FitTextLength(room, text255.Text(), length, font, style);
        if (dimmed && !threeD) {
            port.DrawGreyedText(left, top, text255.Text(), length, font, style, text);
        } else if (HDC dc = port.ContextDc()) {
            // DrawLabelText draws straight into the context, so font, background mode and text
            // colour are set on it here and put back afterwards.
            port.SetFont(font, style);
            HFONT handle = TheFontCache().GetFont(font, style, dc);
            HGDIOBJ old = handle != nullptr ? SelectObject(dc, handle) : nullptr;
            int mode = SetBkMode(dc, TRANSPARENT);
            ColourValue resolved = text;
            ResolveSystemColour(resolved);
            // The marked index is resolved first, then the top byte is masked off, since
            // SetTextColor takes a plain colour.
            COLORREF previous = SetTextColor(dc, ResolveDefaultColour(resolved) & 0xFFFFFF);
            Rect area = Rect::Make(left, top, rect.right, rect.bottom);
            DrawLabelText(dc, area, text255.Text(), length, accelerator, LabelAtTopLeft, dimmed, back);
            SetTextColor(dc, previous);
            SetBkMode(dc, mode);
            if (old != nullptr)
                SelectObject(dc, old);
        }
    }
    if (marked) {
        int16_t ascent = port.AscentWithoutLeading(font);
        static const uint8_t zero = '0';
        // The mark has to fit in the indent before the text: it starts 3 pixels in and is at most
        // indent - 6 wide, that is 6 for an indent of 12 and 2 for the menu form.
        int16_t width =
            std::min<int16_t>(port.TextWidth(&zero, 1, font, style), static_cast<int16_t>(indent - 6));
        PenSpec pen{};
        int16_t thickness = ascent >= 12 ? 2 : 1;
        pen.Set(thickness, thickness, PenSolid);
        Rect mark = Rect::Make(rect.left + 3, top, rect.left + 3 + width, top + ascent);
        port.FrameRect(mark, text, pen, 0);
    }
}

void DrawResourceIcon(DrawingPort& port, Point point, int32_t iconNumber, void* module, bool dimmed) {
    HDC dc = port.ContextDc();
    if (dc == nullptr || CaptureOn())
        return;
    HICON icon = LoadIcon(module, iconNumber);
    if (icon == nullptr)
        return;
    DrawIconClipped(dc, icon, point.x, point.y, IconSide);
    if (dimmed) {
        // If the pattern bitmap cannot be loaded, the icon simply stays undimmed.
        if (HBITMAP pattern = LoadBitmap(module, DimPatternBitmap)) {
            HBRUSH brush = CreatePatternBrush(pattern);
            HGDIOBJ old = SelectObject(dc, brush);
            PatBlt(dc, point.x, point.y, IconSide - 1, IconSide - 1, PatternOrDestination);
            // The brush must be out of the context before it is deleted, as GDI does not properly
            // delete a selected object.
            SelectObject(dc, old);
            DeleteObject(brush);
            DeleteObject(pattern);
        }
    }
    DestroyIcon(icon);
}

namespace cell_text_detail {

// Accepts the mark followed by exactly three digits, so icon numbers run from 0 to 999: the digits
// 042 give 42. Anything else gives -1, and DrawCellText treats only numbers from 0 up as icons.
int32_t IconOfSegment(const uint8_t* text, int16_t length) {
    if (length != 4 || text[0] != CellIconMark)
        return -1;
    int32_t number = 0;
    for (int i = 1; i < 4; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        number = number * 10 + (text[i] - '0');
    }
    return number;
}

} // namespace cell_text_detail

void DrawCellText(DrawingPort& port, bool iconsAllowed, bool narrowTabs, int16_t x, int16_t y,
                  const uint8_t* text, int16_t length, const FontSpec& font, uint8_t style,
                  ColourValue colour) {
    if (text == nullptr || length <= 0)
        return;
    // Segment positions count in units of 2 pixels with narrow tabs, otherwise in widths of the
    // digit 0.
    int16_t unit = 2;
    if (!narrowTabs) {
        static const uint8_t zero = '0';
        unit = port.TextWidth(&zero, 1, font, style);
    }
    ForEachCellSegment(text, length, iconsAllowed, [&](const CellSegment& segment) {
        // A negative position means the start of the cell. With x 10 and position 20, the segment
        // is placed at 150 for a digit width of 7, or at 50 with narrow tabs.
        int at = segment.position < 0 ? x : x + segment.position * unit;
        if (segment.icon >= 0) {
            if (CaptureOn())
                return;
            // The port's context, or its window's as the text takes it.
            DcAccess access;
            access.Acquire(port.ContextDc(), port.m_window);
            HICON icon = access.dc != nullptr ? LoadIcon(ResourceLibrary(), segment.icon) : nullptr;
            if (icon != nullptr) {
                DrawIconClipped(access.dc, icon, at + 1, y, CellIconSide);
                DestroyIcon(icon);
            }
            // Each Acquire is paired with a Release, also when no context or icon was obtained.
            access.Release();
            return;
        }
        if (segment.length == 0)
            return;
        if (segment.rightAligned)
            at -= port.TextWidth(text + segment.start, segment.length, font, style);
        port.DrawText(static_cast<int16_t>(at), y, text + segment.start, segment.length, font, style, colour);
    });
}
