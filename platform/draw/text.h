// Fonts and text.
//
// Fonts are found through a private fontconfig configuration that knows
// only the fonts shipped with the system (Liberation and DejaVu), so text
// measures the same on every machine. The face names of Windows fonts the
// program uses ("System", "MS Sans Serif", "Helv", "Courier", "Tms Rmn",
// "Small Fonts", "Arial", "Times" and the like) map onto them. Metrics come
// from the face itself: ascent and descent from its Windows metrics,
// advances hinted to whole pixels so that the widths of the pieces of a text
// add up to the width of the whole. Glyphs are drawn without antialiasing.
// Fonts are made, like the other drawing objects, by gdi_objects.h.
#pragma once

#include "platform/draw/gdi_types.h"

namespace platform {

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* metrics);
int GetTextFace(HDC dc, int size, char* face);
// Width and height of count characters in the selected font.
BOOL GetTextExtentPoint32(HDC dc, const char* text, int count, SIZE* size);
BOOL GetCharWidth32(HDC dc, UINT first, UINT last, int* widths);

// Text alignment (SetTextAlign).
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_UPDATECP = 1;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);

// Draws count characters (Windows-1252) with x, y as given by the text
// alignment (top left by default), in the text colour; with OPAQUE
// background mode the character cells are first filled with the background
// colour.
BOOL TextOut(HDC dc, int x, int y, const char* text, int count);
constexpr UINT ETO_OPAQUE = 2;
constexpr UINT ETO_CLIPPED = 4;
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, UINT count,
                const int* advances);

// Formats text in a rectangle: lines broken at CR LF (and at words with
// DT_WORDBREAK), aligned by the DT_ flags; "&" marks the next character as
// the mnemonic (underlined) unless DT_NOPREFIX, "&&" is one "&". count -1
// means zero-terminated. Answers the height of the text drawn; with
// DT_CALCRECT draws nothing and sets the rectangle's right and bottom.
int DrawText(HDC dc, const char* text, int count, RECT* rect, UINT format);

// Font enumeration: one call per face (face null), or per style of the
// named face. The callback answers 0 to stop.
using FONTENUMPROC = int (*)(const LOGFONT* font, const TEXTMETRIC* metrics, DWORD fontType, intptr_t data);
int EnumFonts(HDC dc, const char* face, FONTENUMPROC callback, intptr_t data);
int EnumFontFamilies(HDC dc, const char* family, FONTENUMPROC callback, intptr_t data);

// The file of the face a logical font maps onto (for diagnostics and tests).
bool GetFontFile(HFONT font, char* path, int size);

} // namespace platform
