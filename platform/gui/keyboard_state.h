// The key-state tables behind GetKeyState and GetAsyncKeyState, shared by
// the keyboard calls and the input queue. Internal.
#pragma once

#include <cstdint>

#include "platform/gui/gui_types.h"

namespace platform::gui {

struct KeyboardState {
    uint8_t synchronous[256] = {};  // as of the last message taken
    uint8_t asynchronous[256] = {}; // as of the last display event seen
    bool swapped = false;
    bool clipped = false;
    RECT clip{0, 0, 0, 0};
    uint32_t doubleClickTime = 500;

    // Marks the key down or up in keys (toggling it on a press).
    static void Press(uint8_t* keys, int virtualKey, bool down);
};

KeyboardState& Keys();
// The virtual key of a display mouse button, with swapped buttons honoured.
int MouseButtonKey(int displayButton);
// The MK_ bits of mouse messages from a key-state table.
uint32_t MouseKeyFlags(const uint8_t* keys);
// The character the fixed layout makes for the key with the keys held;
// system is set when Alt makes it a WM_SYSCHAR. 0 when it makes none.
uint8_t CharacterForKey(int virtualKey, const uint8_t* keys, bool& system);
// Whether the layout can make the character from a key.
bool LayoutMakes(uint8_t character);

// Takes the display's events into the queue so that the live state is
// current.
void PumpDisplayEventsForState();
// The cursor position on the screen, clipped as ClipCursor asks.
POINT CursorPosition();
void MoveCursorTo(POINT screen);

} // namespace platform::gui
