// The desktop's clipboard text, which the clipboard shares its CF_TEXT
// with: a set of three functions, and the default one, SDL's, when the
// program is built with it.
#pragma once

#include <string>

namespace platform {

struct DesktopClipboard {
    bool (*available)();
    bool (*setText)(const std::string& utf8);
    bool (*getText)(std::string& utf8); // false when it holds no text
};

// Null when the program has no display that shares a clipboard.
const DesktopClipboard* DefaultDesktopClipboard();

} // namespace platform
