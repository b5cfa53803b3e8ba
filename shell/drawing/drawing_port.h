// The drawing port: the drawing state that every native window and every
// visual object carries, and the drawing operations on it.
//
// A port has no device state between paints. A paint begins with
// SetClipRect (SetClipRectOnDc when printing), may narrow the clip with
// IntersectClip, draws, and ends with ReleaseContext. Ports of objects
// inside a window copy the window's device state and keep their own clip.
// Around every single drawing call the port builds a short-lived selection
// object (drawing_tools.h) that gets the context, realises the program
// palette, creates and selects the pen, brush or font and undoes all of it
// afterwards: nothing stays selected between operations. Every colour passes
// MatchPaletteColour right before it is handed to the context. While the
// debugger's text capture is on, lines, frames, fills, erasing and inverting
// draw nothing and the text operations report their text instead.
#pragma once

#include <cstdint>

#include "core/memory/allocation.h"
#include "platform/draw/gdi_types.h"
#include "platform/gui/gui_types.h"
#include "shell/drawing/drawing_values.h"
#include "shell/drawing/geometry.h"

class CountedString;
class DeviceState;
class NativeWindow;
class OffscreenBitmap;
class VisualObject;

// The values a background object draws with (BeginDrawingSetup).
struct DrawingRecord {
    ColourValue foreColour;
    ColourValue backColour;
    int16_t forePattern;
    int16_t fillPattern;
    ColourValue textColour;
    PenSpec pen;
    FontSpec font;
    uint8_t style;
    uint8_t final; // a default fore colour becomes black
};

class DrawingPort {
public:
    ZERVA_ALLOCATED_CLASS

    DrawingPort();
    // A port on a given context (a printer or memory context), with its
    // device state made at once.
    explicit DrawingPort(platform::HDC dc);
    virtual ~DrawingPort();
    DrawingPort(const DrawingPort&) = delete;
    DrawingPort& operator=(const DrawingPort&) = delete;

    // --- Port state (stored only) ---
    void SetForeColour(ColourValue colour, int16_t pattern);
    void SetBackground(ColourValue colour, int16_t fillPattern);
    void SetTextColour(ColourValue colour) { m_textColour = colour; }
    void SetFrameColour(ColourValue colour) { m_frameColour = colour; }
    void SetPen(const PenSpec& pen) { m_pen = pen; }
    void SetFont(const FontSpec& font, uint8_t style);
    void SetContextDc(platform::HDC dc);
    static void ResolveDefaultColours(ColourValue& fore, ColourValue& back, int16_t pattern);

    // --- Device state and clip ---
    void SetClipRect(Rect rect);
    void SetClipRectOnDc(platform::HDC dc, Rect rect);
    void ReleaseContext();
    void FreeContextState();
    void RestoreClip();
    void IntersectClip(Rect rect, bool fromFull);
    void IntersectClipRegion(const Region& region, bool fromFull);
    void GetClipRect(Rect& out) const;
    bool ExcludeOverlaps(Rect rect);
    platform::HDC ContextDc() const;

    // --- The window's update region ---
    void InvalidateRect(Rect rect);
    void InvalidateRegion(const Region& region);
    void ValidateRect(Rect rect);
    void ValidateRegion(const Region& region);
    bool IsRectInUpdateRegion(Rect rect);
    bool RegionNeedsUpdate(const Region& region);
    void ScrollRect(int16_t dx, int16_t dy, Rect scroll, Rect clip);

    // --- Coordinates between the main window's client area and the port's window ---
    void PointFromMainWindow(Point& point) const;
    void PointToMainWindow(Point& point) const;
    void RectFromMainWindow(Rect& rect) const;
    void RectToMainWindow(Rect& rect) const;

    // --- Highlight ---
    void BeginHighlight(ColourValue& fore, ColourValue& back, ColourValue& text, int16_t& fillPattern);
    void EndHighlight(ColourValue back, ColourValue fore, ColourValue text, int16_t fillPattern);

    // --- Off-screen drawing ---
    void BeginOffscreen(OffscreenBitmap* bitmap, bool mask);
    void EndOffscreen(OffscreenBitmap* bitmap);
    void DrawOffscreen(OffscreenBitmap* bitmap, Rect destination, bool keepSize, bool masked, bool greyed);
    void GreyOutImage(platform::HDC dc, Rect size);

    // --- Drawing setups of background objects ---
    void BeginDrawingSetup(const DrawingRecord& record);

    // --- Lines and outlines (colour -1 is black) ---
    void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, ColourValue colour, const PenSpec& pen,
                  int16_t rasterCode);
    void FrameRect(Rect rect, ColourValue colour, const PenSpec& pen, int16_t rasterCode);
    void FrameRectInside(Rect rect, ColourValue colour, const PenSpec& pen, int16_t rasterCode);
    void DrawRoundRect(Rect rect, Point cornerSize, ColourValue colour, const PenSpec& pen,
                       int16_t rasterCode);
    void DrawOval(Rect rect, ColourValue colour, const PenSpec& pen, int16_t rasterCode);
    void FrameRegion(const Region& region, ColourValue fore, int16_t pattern, int16_t rasterCode);
    void SetPixel(int16_t x, int16_t y);
    void DrawCheckMark(Point first, Point second);

    // --- Fills (pattern 15 draws nothing) ---
    void FillRect(Rect rect, ColourValue fore, ColourValue back, int16_t pattern, int16_t rasterCode);
    void FillRoundRect(Rect rect, Point cornerSize, ColourValue fore, ColourValue back, int16_t pattern,
                       int16_t rasterCode);
    void FillOval(Rect rect, ColourValue fore, ColourValue back, int16_t pattern, int16_t rasterCode);
    void FillRegion(const Region& region, ColourValue fore, ColourValue back, int16_t pattern,
                    int16_t rasterCode);
    void EraseRect(Rect rect);
    void EraseRoundRect(Rect rect, Point cornerSize);
    void EraseOval(Rect rect);
    void EraseRegion(const Region& region);

    // --- Inverting ---
    void InvertRect(Rect rect);
    void InvertRoundRect(Rect rect, Point cornerSize);
    void InvertOval(Rect rect);
    void InvertRegion(const Region& region);
    void InvertRectCall(Rect rect) { InvertRect(rect); }
    void InvertRegionCall(const Region& region) { InvertRegion(region); }

    // --- Text (x, y the top left; colour -1 is black) ---
    void DrawText(int16_t x, int16_t y, const uint8_t* text, int16_t length, const FontSpec& font,
                  uint8_t style, ColourValue colour);
    void DrawTextWithMnemonic(int16_t x, int16_t y, const uint8_t* text, int16_t length, const FontSpec& font,
                              uint8_t style, ColourValue colour, int16_t mnemonic);
    void DrawGreyedText(int16_t x, int16_t y, const uint8_t* text, int16_t length, const FontSpec& font,
                        uint8_t style, ColourValue colour);
    void DrawFocusRect(Rect rect, ColourValue backColour);

    // --- Measuring ---
    int16_t TextWidth(const uint8_t* text, int16_t length, const FontSpec& font, uint8_t style);
    int16_t CharAdvance(uint8_t character, const FontSpec& font, uint8_t style);
    int16_t LineHeight(const FontSpec& font);
    int16_t InternalLeading(const FontSpec& font);
    int16_t AscentWithoutLeading(const FontSpec& font);
    int16_t FitTextLength(int16_t maxWidth, const uint8_t* text, int16_t& length, const FontSpec& font,
                          uint8_t style);

    // --- Other ---
    void CenterSquareInRect(int16_t sizeKind, Rect& rect, int32_t windowKind);
    bool IsFontSizeUnavailable(const FontSpec&) const { return false; }
    bool IsFontUnavailable(const FontSpec&) const { return false; }

    // Fields, in the order the system keeps them.
    platform::HWND m_window = nullptr;
    DeviceState* m_deviceState = nullptr; // owned
    ColourValue m_foreColour = DefaultColour;
    ColourValue m_backColour = 0;
    int16_t m_forePattern = 0;
    int16_t m_fillPattern = 0;
    ColourValue m_textColour = 0;
    ColourValue m_frameColour = 0;
    FontSpec m_font{};
    uint8_t m_style = 0;
    PenSpec m_pen{};
    NativeWindow* m_owner = nullptr;         // not owned
    VisualObject* m_overlapObject = nullptr; // not owned; a native window's own port only
    uint8_t m_excludeOverlaps = 0;           // a native window's own port only
    uint8_t m_backFill = 0;
    // The window object that carries this port (for the caret), if any.
    VisualObject* m_carrier = nullptr;

private:
    NativeWindow* OwnerWindow() const;
    bool OwnerMinimized() const;
    void SelectClip(Rect rect);
    void EraseValues(ColourValue& fore, ColourValue& back, int16_t& pattern) const;
    void FillRegionHandle(platform::HRGN region, ColourValue fore, ColourValue back, int16_t pattern,
                          int16_t rasterCode);
    void FrameRegionWithBack(const Region& region, ColourValue fore, ColourValue back, int16_t pattern,
                             int16_t rasterCode);
    void DrawTextRun(platform::HDC dc, int16_t x, int16_t y, const uint8_t* text, int16_t length,
                     const FontSpec& font, uint8_t style, ColourValue colour);
};

// The current drawing setup ends: its selections are undone and the context
// goes back to its saved level.
void EndDrawingSetup();

// Drawing on a bare device context.
void DrawLineOnDc(platform::HDC dc, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void DrawCheckStrokes(platform::HDC dc, Point first, Point second);
int16_t GetTextHeight(platform::HDC dc);
int16_t GetInternalLeading(platform::HDC dc);
int16_t GetAscentWithoutLeading(platform::HDC dc);
// Cuts length until the text fits maxWidth; answers the last width measured.
int16_t FitTextLength(platform::HDC dc, int16_t maxWidth, const uint8_t* text, int16_t& length);
int16_t FitCountedTextLength(platform::HDC dc, const CountedString& text, int16_t& length, int16_t maxWidth,
                             int16_t minWidth);
// Every "//" becomes CR LF in place; answers the number of lines.
int16_t SplitMessageLines(CountedString& text);
// The system scroll-bar colour.
ColourValue ScrollBarColour();
