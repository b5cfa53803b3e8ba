// The icon store: the images of button icons by icon number.
//
// One store serves the whole program; it is made at start-up and deleted at
// shutdown. What the drawing of buttons and windows needs of it is an image
// for a number, kept until it is released again. Until the store itself is built, the program
// runs without one (no icon has an image) and tests install their own.
#pragma once

#include <cstdint>

#include "platform/gui/gui_types.h"

class OffscreenBitmap;

class IconStore {
public:
    virtual ~IconStore() = default;
    // The image of an icon number for drawing in a window, or null when the
    // store has none; each image handed out is released once.
    virtual OffscreenBitmap* AcquireIcon(platform::HWND window, int32_t iconNumber) = 0;
    virtual void ReleaseIcon(int32_t iconNumber) = 0;
};

// The program's icon store (null while there is none) and its installation
// (null removes it; the caller keeps ownership).
IconStore* TheIconStore();
void InstallIconStore(IconStore* store);
