// The screen and drawing values of the running program.
//
// The platform layer's start (shell/app/platform_startup.h) measures the
// screen, the dialog font and the number separators, and makes the 3-D
// pens, the window colour and the standard bitmap; the shell keeps the
// default fonts, the caret and the window classes it registers. The shell's
// services, the windows, the notation and the method language read them
// through this table, which the application installs (InstallProgramState
// in shell/app/program_state_installer.h). Without the shell the stand-ins
// of InstallHeadlessHost answer the values of a screen not yet measured:
// zero measures, the standard separators, no pens, no bitmap, a white
// window, no default font, and a caret that does nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/memory/service.h"
#include "platform/draw/gdi_types.h"
#include "platform/gui/gui_types.h"

class NativeWindow;
class VisualObject;
struct FontSpec;
struct Point;
struct Rect;

// The size in pixels of 4 by 8 dialog units of the dialog font, and both
// times 16, as measured at start-up.
struct DialogCharacterSize {
    int16_t width = 0, height = 0, width16 = 0, height16 = 0;
};

// The separators of numbers and method lines (resource text 712: decimal,
// thousands and two more, then a text of its own) and the standard decimal
// point and field delimiter of reports and exported files (resource text 660).
struct NationalCharacters {
    uint8_t decimalSeparator = '.', thousandsSeparator = ',', separator3 = 0, separator4 = 0;
    std::string rest;
    uint8_t exportDecimalPoint = 0, exportFieldDelimiter = 0;
};

// Screen measures and system colours, taken at start-up and when the system
// settings or colours change.
struct ScreenMeasures {
    bool paletteDevice = false;
    int16_t resolutionX = 0, resolutionY = 0, halfResolutionX = 0, halfResolutionY = 0;
    int16_t captionHeight = 0, menuBarHeight = 0, frameWidth = 0, frameHeight = 0;
    int16_t smallCaptionHeight = 0, scrollBarSize = 0;
    // Highlight, face, shadow, button text, window, window text, grey text
    // and window frame.
    platform::COLORREF colours[8] = {};
};

// The window classes that the shell registers besides the main window's,
// and the word of a dialog of class "FileDlgWClass" that holds its dialog
// object: right after the standard dialog words, pointer-sized.
constexpr const char* ScrollWindowClassName = "ScrollWindow";
constexpr const char* DocumentWindowClassName = "JChild";
constexpr const char* DialogWindowClassName = "FileDlgWClass";
constexpr const char* ToolbarWindowClassName = "J4Toolbar";
constexpr int32_t DialogObjectOffset = 30;

// A face of the screen's fonts and its font type (the EnumFonts bits).
struct ScreenFontFace {
    std::string face;
    uint16_t fontType = 0;
};

struct ScreenValueServices {
    // The measures of the screen, the dialog font and the separators.
    Service<const ScreenMeasures*()> screenMeasures{"ScreenValues()", "screenMeasures"};
    Service<const DialogCharacterSize*()> characterSize{"ScreenValues()", "characterSize"};
    Service<const NationalCharacters*()> nationalCharacters{"ScreenValues()", "nationalCharacters"};
    // The 3-D pens (0 highlight, 1 light, 2 shadow, 3 dark shadow), the
    // window colour and the standard bitmap (null when there is none).
    Service<platform::HPEN(int index)> threeDPen{"ScreenValues()", "threeDPen"};
    Service<platform::COLORREF()> windowColour{"ScreenValues()", "windowColour"};
    Service<platform::HBITMAP()> standardBitmap{"ScreenValues()", "standardBitmap"};
    // The message number registered for "commdlg_FileNameOK".
    Service<uint32_t()> fileNameAcceptedMessage{"ScreenValues()", "fileNameAcceptedMessage"};
    // Copies the system's default font (default font 2) into out; the
    // stand-in leaves out as it is.
    Service<void(FontSpec& out)> defaultFontSpec{"ScreenValues()", "defaultFontSpec"};
    // The faces of the screen's fonts, each once, in the order EnumFonts
    // reports them; none from the stand-in.
    Service<void(std::vector<ScreenFontFace>& out)> screenFontFaces{"ScreenValues()", "screenFontFaces"};
    // The window procedure of document windows.
    Service<platform::WNDPROC()> documentWindowProcedure{"ScreenValues()", "documentWindowProcedure"};
    // The caret: shown or hidden for its owner while it draws, suspended
    // around a modal dialog, and resumed for a window that is activated.
    Service<void(VisualObject* owner)> hideCaretIfOwned{"ScreenValues()", "hideCaretIfOwned"};
    Service<void(VisualObject* owner)> showCaretIfOwned{"ScreenValues()", "showCaretIfOwned"};
    // Whether the owner owns the caret and it is shown (false from the
    // stand-in).
    Service<bool(VisualObject* owner)> caretShownFor{"ScreenValues()", "caretShownFor"};
    Service<void()> suspendCaret{"ScreenValues()", "suspendCaret"};
    Service<void()> resumeCaret{"ScreenValues()", "resumeCaret"};
    Service<void(NativeWindow* window)> resumeCaretOfWindow{"ScreenValues()", "resumeCaretOfWindow"};
    // A window object that goes gives up the caret when it owns it.
    Service<void(VisualObject* owner)> releaseCaret{"ScreenValues()", "releaseCaret"};
    // The caret made for an owner, width by height, in a view whose visible
    // rectangle and origin (where the owner's point 0, 0 lies) are in the
    // owner window's client coordinates; then moved in the owner's
    // coordinates. The stand-ins make and move nothing.
    Service<void(VisualObject* owner, const Rect& visible, const Point& origin, int16_t width,
                 int16_t height)>
        createCaretFor{"ScreenValues()", "createCaretFor"};
    Service<void(VisualObject* owner, int16_t x, int16_t y)> setCaretPosition{"ScreenValues()",
                                                                              "setCaretPosition"};
};

// The process-wide table; the application fills it at start-up.
ScreenValueServices& ScreenValues();
