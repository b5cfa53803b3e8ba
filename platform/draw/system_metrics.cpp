/*
 * Answers system colours, brushes and metrics from fixed values, so apart from the screen size
 * nothing depends on the machine. Colours come from one table, which the brush function also reads
 * when it first makes a brush for an index. Metrics are a plain switch, where only the entries
 * built on the screen's size call the display layer.
 */
#include "platform/draw/system_metrics.h"

#include "platform/display/display.h"
#include "platform/draw/gdi_internal.h"
#include "platform/draw/gdi_objects.h"

namespace platform {

namespace {

// The classic Windows scheme.
const COLORREF ClassicColours[SystemColourCount] = {
    RGB(192, 192, 192), // scroll bar
    RGB(0, 128, 128),   // desktop
    RGB(0, 0, 128),     // active caption
    RGB(128, 128, 128), // inactive caption
    RGB(192, 192, 192), // menu
    RGB(255, 255, 255), // window
    RGB(0, 0, 0),       // window frame
    RGB(0, 0, 0),       // menu text
    RGB(0, 0, 0),       // window text
    RGB(255, 255, 255), // caption text
    RGB(192, 192, 192), // active border
    RGB(192, 192, 192), // inactive border
    RGB(128, 128, 128), // application workspace
    RGB(0, 0, 128),     // highlight
    RGB(255, 255, 255), // highlight text
    RGB(192, 192, 192), // button face
    RGB(128, 128, 128), // button shadow
    RGB(128, 128, 128), // grey text
    RGB(0, 0, 0),       // button text
    RGB(192, 192, 192), // inactive caption text
    RGB(255, 255, 255), // button highlight
    RGB(0, 0, 0),       // dark 3-D shadow
    RGB(223, 223, 223), // 3-D light
    RGB(0, 0, 0),       // tooltip text
    RGB(255, 255, 225), // tooltip background
};

} // namespace

// The index goes straight into the table, so the table's order must follow the COLOR_ constants:
// 24 (COLOR_INFOBK) reads the last entry, RGB(255, 255, 225).
COLORREF GetSysColor(int index) {
    if (index < 0 || index >= SystemColourCount)
        return 0;
    return ClassicColours[index];
}

HBRUSH GetSysColorBrush(int index) {
    // Shared by all callers for the life of the program; null means that index has not been asked
    // for yet.
    static HBRUSH brushes[SystemColourCount] = {};
    if (index < 0 || index >= SystemColourCount)
        return nullptr;
    if (!brushes[index]) {
        brushes[index] = CreateSolidBrush(ClassicColours[index]);
        // Marked before the handle reaches any caller; later calls for the index answer this same
        // brush.
        brushes[index]->stock = true;
    }
    return brushes[index];
}

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN:
        return ScreenWidth();
    case SM_CYSCREEN:
        return ScreenHeight();
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
        return 16;
    case SM_CYCAPTION:
    case SM_CYMENU:
        return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CXFULLSCREEN:
        return ScreenWidth();
    case SM_CYFULLSCREEN:
        // The screen less the 19 pixels given for SM_CYCAPTION: a height of 600 gives 581. Change
        // the two together.
        return ScreenHeight() - 19;
    case SM_CXMIN:
    case SM_CXMINTRACK:
        return 112;
    case SM_CYMIN:
    case SM_CYMINTRACK:
        return 27;
    case SM_CXSIZE:
    case SM_CYSIZE:
    case SM_CXMENUSIZE:
    case SM_CYMENUSIZE:
        return 18;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 4;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING:
        return 75;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CYSMCAPTION:
        return 15;
    case SM_CXSMSIZE:
    case SM_CYSMSIZE:
        return 13;
    case SM_CXMINIMIZED:
        return 160;
    case SM_CYMINIMIZED:
        return 24;
    case SM_CXMAXIMIZED:
        // The 8 is twice the 4 answered for SM_CXFRAME, so a screen 800 wide gives 808; the height
        // below adds the same.
        return ScreenWidth() + 8;
    case SM_CYMAXIMIZED:
        return ScreenHeight() + 8;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK:
        return 13;
    default:
        return 0;
    }
}

} // namespace platform
