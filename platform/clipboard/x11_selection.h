// The desktop's clipboard on an X11 display: the CLIPBOARD selection, which
// one client owns and every other client asks for its content by target
// name.
//
// X11Selection keeps two connections of its own to the display. On the first
// a thread owns the selection while the program's content is there and
// answers other clients' requests (TARGETS, UTF8_STRING, STRING, TEXT,
// text/plain;charset=utf-8 for text, image/png and image/bmp for a
// picture, application/x-zerva7-link for a field link of the program). The second asks the selection's owner for its content (a
// picture as image/png, else image/bmp), from the calling thread,
// waiting a second at most; while it waits a hook runs, so that a display
// library sharing the program's thread can answer when it owns the
// selection. Large content goes in parts (INCR) both ways, each part
// waited for a bounded time.
#pragma once

#include <string>

#include "platform/clipboard/desktop_clipboard.h"

namespace platform {

// The desktop clipboard on the display named by $DISPLAY, opened on first
// use: text in UTF-8, pictures as BMP files and field links as their bytes. Not available where no X11
// display can be opened (or the program is built without Xlib).
const DesktopClipboard* X11DesktopClipboard();

// Run while waiting for another client's answer (null: nothing).
void SetX11SelectionWaitHook(void (*hook)());

} // namespace platform
