// Small drawing pieces that scroll bars and menus share: the classic raised
// and sunken edges, arrow glyphs and the check mark.
#pragma once

#include "platform/draw/gdi_types.h"

namespace platform::gui {

void FillSystemColour(HDC dc, const RECT& rect, int colour);
// Two-pixel edges around rect, inside it.
void DrawRaisedEdge(HDC dc, const RECT& rect);
void DrawSunkenEdge(HDC dc, const RECT& rect);
// The face of a push button: filled and edged, pushed in when pressed.
void DrawButtonFace(HDC dc, const RECT& rect, bool pressed);

enum class ArrowDirection { Up, Down, Left, Right };
// A filled triangle centred in rect, size pixels from base to tip.
void DrawArrowGlyph(HDC dc, const RECT& rect, ArrowDirection direction, int size, COLORREF colour);
// Text in a system colour; embossed, it first shows in the highlight colour
// one pixel down and right, as greyed items on a face look.
void DrawItemText(HDC dc, const char* text, RECT rect, UINT format, int colour, bool embossed);
// A check mark centred in rect.
void DrawCheckGlyph(HDC dc, const RECT& rect, COLORREF colour);

} // namespace platform::gui
