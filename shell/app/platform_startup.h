// The platform layer's start and stop: where settings live, the window
// classes, the main window and its menu bar, the clipboard formats, the
// word and identifier character sets, and the main window shown.
#pragma once

#include <cstdint>
#include <string>

class PlatformLayer;
struct StartArguments;
class BitSet;

// Start-up statuses of the platform layer.
constexpr int16_t ErrorNoInstance = 1;
constexpr int16_t ErrorWindowSetup = 1100;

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

// The size in pixels of 4 by 8 dialog units of the dialog font, and both
// times 16, as measured at start-up.
struct DialogCharacterSize {
    int16_t width = 0, height = 0, width16 = 0, height16 = 0;
};
const DialogCharacterSize& MeasuredCharacterSize();

// The dialog template whose font the dialog units are measured with.
constexpr uint32_t MeasuringDialogTemplate = 29016;

// Measures the screen at start-up (message 0) and again when the system
// settings change: the dialog units through the measuring dialog.
void CreateStartupGraphics(PlatformLayer& layer, uint32_t message);

// The message shown when "/X" asks to live inside a host window, which this
// display cannot do; the program then starts free-standing.
extern const char* const EmbeddingRefusedText;

// "/W": makes the folder the option names the current folder (keeping its
// case). Answers whether a folder was named and could be entered.
bool ChangeToStartFolder(const StartArguments& arguments);

// The platform layer's start step; 0, ErrorNoInstance or ErrorWindowSetup.
int16_t StartPlatform(PlatformLayer& layer, const StartArguments& arguments);

// The platform layer's stop step.
void ReleasePlatformObjects(PlatformLayer& layer);
