// The icon store: the images of button icons by icon number, and the
// bitmaps of the rulers.
//
// One store serves the whole program; it is made at start-up and deleted at
// shutdown. What the drawing of buttons and windows needs of it is an image
// for a number, kept until it is released again, and the rulers' scales in
// the present measuring units (shell/drawing/ruler_bitmaps.h). Until the
// store itself is built, the program runs without one (no icon has an image
// and the rulers show no scale) and tests install their own.
#pragma once

#include <cstdint>

#include "platform/gui/gui_types.h"
#include "shell/drawing/ruler_bitmaps.h"

class OffscreenBitmap;

class IconStore {
public:
    virtual ~IconStore() = default;
    // The image of an icon number for drawing in a window, or null when the
    // store has none; each image handed out is released once.
    virtual OffscreenBitmap* AcquireIcon(platform::HWND window, int32_t iconNumber) = 0;
    virtual void ReleaseIcon(int32_t iconNumber) = 0;
    // The four images of an icon number: normal, checked, pressed, and
    // checked and pressed, null where the icon has none; the images are
    // released together by one ReleaseIcon. A store without the other forms
    // gives the normal image alone.
    virtual void GetImages(platform::HWND window, int32_t iconNumber, OffscreenBitmap* images[4]) {
        images[0] = AcquireIcon(window, iconNumber);
        images[1] = images[2] = images[3] = nullptr;
    }

    // The rulers' scales, corner bitmap, units and origins.
    RulerBitmaps& Rulers() { return m_rulers; }

private:
    RulerBitmaps m_rulers;
};

// The program's icon store (null while there is none) and its installation
// (null removes it; the caller keeps ownership).
IconStore* TheIconStore();
void InstallIconStore(IconStore* store);
