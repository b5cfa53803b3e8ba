// The desktop's clipboard, which the clipboard shares its CF_TEXT and its
// CF_DIB with: a set of functions, and the default one: the X11 selection
// where SDL runs on X11, else SDL's (text alone), when the program is built
// with it.
#pragma once

#include <string>

namespace platform {

struct DesktopClipboard {
    bool (*available)();
    bool (*setText)(const std::string& utf8);
    bool (*getText)(std::string& utf8); // false when it holds no text
    // Where the desktop carries pictures too (else null): text and a picture
    // as a BMP file (either empty) put there at once, and the picture there.
    bool (*setContent)(const std::string& utf8, const std::string& bmp) = nullptr;
    bool (*getPicture)(std::string& bmp) = nullptr; // false when it holds none
    // Where the desktop carries the program's field links too (else null):
    // text, a picture and the bytes of a link (any empty) put there at once,
    // and the link there. Another instance of the program reads the link
    // under a target of the program's own; no other program asks for it.
    bool (*setContentWithLink)(const std::string& utf8, const std::string& bmp,
                               const std::string& link) = nullptr;
    bool (*getLink)(std::string& link) = nullptr; // false when it holds none
};

// Null when the program has no display that shares a clipboard.
const DesktopClipboard* DefaultDesktopClipboard();

} // namespace platform
