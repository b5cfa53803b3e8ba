// The platform layer's start and stop: where settings live, the window
// classes, the main window and its menu bar, the clipboard formats, the
// word and identifier character sets, and the main window shown.
#pragma once

#include <cstdint>
#include <string>

#include "core/host/screen_values.h"
#include "core/memory/memory_block.h"
#include "externals/host/external_manager.h"
#include "platform/draw/gdi_types.h"
#include "shell/shell_errors.h"

class PlatformLayer;
struct StartArguments;
class BitSet;

constexpr int32_t DefaultStartupFontCacheSize = 32;

// The class and first title of the main window.
constexpr const char* MainWindowClassName = "J4";

// The program's own clipboard formats, registered at start-up.
struct ProgramClipboardFormats {
    uint32_t richText = 0, sequence = 0, field = 0, link = 0;
};
const ProgramClipboardFormats& ClipboardFormats();

// The message number registered for "commdlg_FileNameOK".
uint32_t FileNameAcceptedMessage();

// Characters that end a word in text editing, and those of identifiers.
const BitSet& WordSeparators();
const BitSet& IdentifierCharacters();
// Builds both sets (the platform layer's start does it once).
void BuildCharacterSets();

// DialogCharacterSize: core/host/screen_values.h.
const DialogCharacterSize& MeasuredCharacterSize();

// NationalCharacters: core/host/screen_values.h.
const NationalCharacters& GetNationalCharacters();
// Reads them from the resource library; also sets the number separators.
void LoadNationalCharacters();

// The start-up values of the settings store, read once at start-up.
struct StartupValues {
    int32_t fontCacheSize = DefaultStartupFontCacheSize;
    bool ddeServing = false;
    bool editMenuOption = true; // set unless the value is on
    bool refuseSessionEnd = false;
    bool printJobPlain = false;
    bool runTimeOption = false;
    bool lineFeedsAfterReturns = true; // set unless the value is on
    int32_t printerPenWidth = 4;       // pens drawn on printer device contexts
};
const StartupValues& GetStartupValues();
void ReadStartupValues();

// The win.ini section naming the program that opens library files, and the
// text the key of the library extension gets when it is missing.
constexpr const char* ExtensionsSection = "Extensions";
constexpr int32_t TextExtensionProgram = 56;
constexpr int32_t TextReportSeparators = 660;
// Writes the library extension's key (extension without its dot) unless it
// is there; answers whether it was written.
bool RegisterLibraryExtension();

// ScreenMeasures: core/host/screen_values.h.
const ScreenMeasures& GetScreenMeasures();
// Start-up measures whether the screen is a palette device; drawing that
// must also work on other screens is tested by setting the flag.
void SetPaletteDeviceFlag(bool paletteDevice);
// Put measures taken earlier back (a test that ran the start-up leaves the
// screen and the dialog character size as the tests after it found them).
void SetScreenMeasures(const ScreenMeasures& measures);
void SetMeasuredCharacterSize(const DialogCharacterSize& size);
// The menu bar height kept for the windows' menu bars: -1 until measured.
int16_t StoredMenuBarHeight();

// The dialog template whose font the dialog units are measured with.
constexpr uint32_t MeasuringDialogTemplate = 29016;

// Measures the screen at start-up (message 0) and again when the system
// settings change: the dialog units through the measuring dialog, the
// metrics and system colours, the standard bitmap, the 3-D pens and the
// default font names.
void CreateStartupGraphics(PlatformLayer& layer, uint32_t message);
// After a change of the system colours: every open window but documents,
// dialogs (kind 400) and the windows of templates 500, 900 and 28998 takes
// the button face as its content's background (the 3-D look keeps it as
// system colour 15).
void ApplyButtonFaceToWindows();

// The standard bitmap's resource numbers in the two looks.
constexpr int StandardBitmap3D = 3000;
constexpr int StandardBitmapOldLook = 26567;
constexpr int StandardPaletteSize = 256;

// The drawing objects made at start-up: the 3-D pens (0 highlight, 1 light,
// 2 shadow, 3 dark shadow; the old look makes the first three), the window
// colour, the standard bitmap (null when the resource library has none) and
// the program's 256-colour palette.
platform::HPEN ThreeDPen(int index);
platform::COLORREF WindowColour();
platform::HBITMAP StandardBitmap();
platform::HPALETTE StandardPalette();
// The component host made at start-up; null before and after.
const ExternalManager* TheExternalManager();

// The control libraries and the palette: made by the platform start, freed
// by its stop.
void StartControlLibraries();
void StopControlLibraries();

// System events the platform layer acts on.
constexpr int16_t SystemEventHelpKey = 4;
constexpr int16_t SystemEventClearHelp = 24;
constexpr int16_t SystemEventIdlePlatform = 44;
// Idle in a menu loop, and a menu line selected by key or by the mouse.
constexpr int16_t SystemEventMenuIdle = 50;
constexpr int16_t SystemEventMenuSelectKey = 51, SystemEventMenuSelectMouse = 52;
// The help key is F1.
constexpr uint8_t HelpKeyNumber = 1;
constexpr int16_t FirstHelpModeEvent = 55, LastHelpModeEvent = 59;

// The platform layer's system-event step; acts only while handled is false.
void HandlePlatformEvent(PlatformLayer& layer, int16_t code, bool& handled);

// The message shown when "/X" asks to live inside a host window, which this
// display cannot do; the program then starts free-standing.
extern const char* const EmbeddingRefusedText;

// "/W": makes the folder the option names the current folder (keeping its
// case). Answers whether a folder was named and could be entered.
bool ChangeToStartFolder(const StartArguments& arguments);

// The platform layer's start step; 0, ErrorFailed or ErrorWindowSetup.
int16_t StartPlatform(PlatformLayer& layer, const StartArguments& arguments);

// The platform layer's stop step.
void ReleasePlatformObjects(PlatformLayer& layer);
