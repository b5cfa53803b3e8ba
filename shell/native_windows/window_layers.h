// The state that the native windows share: the two layer lists, the front
// window, the two tool-window slots and the serial counter.
//
// One object holds it for the process. The normal layer holds document
// windows and most others; the floating layer holds palettes and floating
// windows that stay above the documents while a document leads the normal
// layer. Each list runs front to back; the front window, when set, is the
// first window of its layer.
#pragma once

#include <cstdint>
#include <set>

class NativeWindow;

struct WindowLayers {
    NativeWindow* normalFirst = nullptr;
    NativeWindow* normalLast = nullptr;
    NativeWindow* floatingFirst = nullptr;
    NativeWindow* floatingLast = nullptr;
    NativeWindow* front = nullptr;
    NativeWindow* toolWindow1 = nullptr; // the current tool window
    NativeWindow* toolWindow2 = nullptr; // a second one
    int32_t serialCounter = 0;
    // Set while tool-window slot 1 changes.
    bool switchingToolWindow = false;
    // Every wrapper that exists, to tell a live pointer from a freed one.
    std::set<const NativeWindow*> wrappers;
};

WindowLayers& Layers();
