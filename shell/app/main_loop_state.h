// The state that the main loop, its message pumps, the user's break, the
// type-ahead, the mouse tracking and the main window's timer share. Only the
// loop's own sources include this header; the rest of the program goes
// through main_loop.h.
#pragma once

#include <array>
#include <cstdint>

#include "platform/gui/gui_types.h"
#include "shell/app/main_loop.h"

namespace main_loop_state {

struct TypedCharacter {
    platform::HWND window;
    platform::WPARAM character;
    platform::LPARAM keyData;
};

struct LoopState {
    ActionQueue* actions = nullptr;
    MethodQueue* methods = nullptr;
    platform::HWND mainWindow = nullptr;
    bool quit = false;
    int exitCode = 0;
    bool breakPending = false;
    bool cancelRequested = false;
    bool applicationInactive = false;
    bool keyboardEcho = false;
    bool otherButtonReleased = false;
    bool buttonsSwapped = false;
    bool messageBoxShowing = false;
    // A termination signal has been turned into the main window's close.
    bool terminationTaken = false;
    // A close of the main window waits for the running operation to stop;
    // posted once by the outermost loop.
    bool closeDeferred = false;
    bool deferredClosePosted = false;
    uintptr_t mainTimer = 0;
    int16_t typeAheadCount = 0;
    std::array<TypedCharacter, TypeAheadCapacity> typeAhead{};
};

// The one state of the program's loop.
LoopState& State();

// Whether a key state word says the key is down.
inline bool KeyDown(int16_t state) {
    return (state & 0x8000) != 0;
}

} // namespace main_loop_state
