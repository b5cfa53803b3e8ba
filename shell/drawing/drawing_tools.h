// The selection objects that carry one drawing call, and the off-screen
// bitmaps a port can be redirected into.
//
// Each Select gets the device context (given, or the window's), realises
// the program palette, sets the background mode to transparent, creates and
// selects one pen, brush or font; the matching Restore undoes it all and
// releases the context when it was got here.
#pragma once

#include <cstdint>

#include "platform/draw/gdi_types.h"
#include "platform/gui/gui_types.h"
#include "shell/drawing/drawing_values.h"
#include "shell/drawing/geometry.h"

// How the context of a call was obtained.
enum class DcHow : uint8_t { Given = 0, WindowDc = 1, MemoryDc = 2 };

// Raster codes of the port's operations.
constexpr int16_t RasterNotXor = 1;
constexpr int16_t RasterMerge = 3;

struct DcAccess {
    platform::HDC dc = nullptr;
    platform::HWND window = nullptr;
    DcHow how = DcHow::Given;

    void Acquire(platform::HDC given, platform::HWND window);
    void AcquireWithRop(platform::HDC given, platform::HWND window, int16_t rasterCode);
    void Release();
};

// The old pen, brush and mapping mode go back when the selection ends: by
// Restore, or at the latest when it is destroyed (also when a fatal error
// unwinds through the drawing).
struct PenSelection {
    PenSelection() = default;
    ~PenSelection() { Restore(); }
    PenSelection(const PenSelection&) = delete;
    PenSelection& operator=(const PenSelection&) = delete;

    DcAccess access;
    platform::HPEN pen = nullptr;
    platform::HGDIOBJ previousPen = nullptr;
    platform::HGDIOBJ previousBrush = nullptr;
    int previousMapMode = 0;
    bool mapModeChanged = false;

    // points (optional, two of them) are converted when a hairline on a
    // printer switches the mapping mode.
    void Select(platform::HDC dc, ColourValue colour, const PenSpec& pen, platform::HWND window,
                int16_t rasterCode, platform::POINT* points = nullptr);
    // Puts back what Select changed and releases the context; a second call
    // does nothing.
    void Restore();
};

struct BrushSelection {
    DcAccess access;
    platform::HBRUSH brush = nullptr;
    platform::HGDIOBJ previousBrush = nullptr;
    bool ownsBrush = true;

    // False when pattern 15 (nothing to paint).
    void Select(platform::HDC dc, ColourValue fore, int16_t pattern, ColourValue back, platform::HWND window,
                int16_t rasterCode);
    void Restore();
};

// The brush of a fill pattern with its colours already matched; the context
// gets the background colour (and text colour for bitmaps) it needs.
platform::HBRUSH MakePatternBrush(platform::HDC dc, ColourValue fore, int16_t pattern, ColourValue back);

struct FontSelection {
    DcAccess access;
    platform::HFONT font = nullptr;
    platform::HGDIOBJ previousFont = nullptr;

    void Select(platform::HDC dc, const FontSpec& spec, uint8_t style, platform::HWND window);
    void Restore();
};

struct TextSelection : FontSelection {
    void Select(platform::HDC dc, const FontSpec& spec, uint8_t style, ColourValue colour,
                platform::HWND window);
};

class OffscreenBitmap {
public:
    OffscreenBitmap(int16_t width, int16_t height);
    ~OffscreenBitmap();
    OffscreenBitmap(const OffscreenBitmap&) = delete;
    OffscreenBitmap& operator=(const OffscreenBitmap&) = delete;

    void Resize(int16_t width, int16_t height, bool releaseFirst);
    void Release();
    bool IsReleased() const { return m_released; }
    platform::HDC SelectInto(bool mask);
    void DeselectFrom();

    Rect m_bounds{};
    bool m_released = true;
    platform::HGDIOBJ m_previousBitmap = nullptr;
    platform::HBITMAP m_colourBitmap = nullptr;
    platform::HBITMAP m_maskBitmap = nullptr;
    platform::HDC m_memoryDc = nullptr;
    platform::HDC m_savedPortDc = nullptr;
    bool m_createdState = false;

private:
    void Create(int16_t width, int16_t height);
};

// Greyed text: drawn in black into a monochrome buffer, stippled, then
// painted onto the target in the text colour.
class OffscreenTextBuffer {
public:
    void Begin(platform::HDC target, int16_t x, int16_t y, int16_t width, const FontSpec& font, uint8_t style,
               ColourValue colour, platform::HWND window, int16_t lineCount);
    void End();
    platform::HDC MemoryDc() const { return m_selection.access.dc; }

private:
    TextSelection m_selection;
    platform::HDC m_target = nullptr;
    int16_t m_x = 0;
    int16_t m_y = 0;
    int16_t m_width = 0;
    int16_t m_height = 0;
    platform::HBITMAP m_bitmap = nullptr;
    platform::HGDIOBJ m_previousBitmap = nullptr;
    ColourValue m_colour = 0;
};

// The saved context and the three selections of a background object's drawing.
struct DrawingSetup {
    int savedLevel = 0;
    platform::HDC dc = nullptr;
    PenSelection* pen = nullptr;
    BrushSelection* brush = nullptr;
    FontSelection* font = nullptr;
    ~DrawingSetup();
};
