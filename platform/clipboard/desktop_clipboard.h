// The default desktop clipboard: SDL's, when the program is built with it.
// Internal to the clipboard.
#pragma once

#include "platform/clipboard/clipboard.h"

namespace platform {

// Null when the program has no display that shares a clipboard.
const DesktopClipboard* DefaultDesktopClipboard();

} // namespace platform
