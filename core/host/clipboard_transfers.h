// What the lower layers reach of the clipboard's transfers.
//
// The clipboard queue and its formats belong to the output subsystem; the
// text fields put their selection there and read it back. The output
// subsystem installs these services (InstallClipboardTransferServices,
// output/clipboard_transfers.h) from the application's installation; the
// headless host's stand-ins keep nothing: a put answers 0 and discards the
// text or picture, a read finds none.
#pragma once

#include <cstdint>

#include "core/memory/service.h"

class MemoryBlock;

// The text kinds of the clipboard: plain text (CF_TEXT) and the program's
// styled text ("CF_J2RichText"); and pictures, a picture block
// (shell/drawing/stored_pictures.h) going as the platform's picture formats.
constexpr int32_t ClipboardKindText = 16;
constexpr int32_t ClipboardKindStyledText = 17;
constexpr int32_t ClipboardKindPicture = 18;

struct ClipboardTransferServices {
    // Empties the clipboard and puts the bytes on it as the kind (a styled
    // text also as plain text); 0 or the error.
    Service<int16_t(int32_t kind, const uint8_t* bytes, int32_t length)> putText{"ClipboardTransfers()",
                                                                                 "putText"};
    // The text of the kind (styled text falls back to plain text) into the
    // block; 0, or 1 when the clipboard holds none.
    Service<int16_t(int32_t kind, MemoryBlock& out)> getText{"ClipboardTransfers()", "getText"};
    // Whether there is text to paste (styled or plain; plain only when not
    // styled).
    Service<bool(bool styled)> canPasteText{"ClipboardTransfers()", "canPasteText"};
    // Empties the clipboard and puts the picture block on it; 0 or the
    // error.
    Service<int16_t(const uint8_t* block, int32_t length)> putPicture{"ClipboardTransfers()", "putPicture"};
    // The clipboard's picture as a picture block into the block; 0, or 1
    // when the clipboard holds none.
    Service<int16_t(MemoryBlock& out)> getPicture{"ClipboardTransfers()", "getPicture"};
    // The object of the first UI component whose clipboard format the
    // clipboard holds (restricted: skipping the components that ask to be
    // left out of such a search), made by its library into the block:
    // ClipboardComponentMade, ClipboardNoComponent, or
    // ClipboardComponentNotMade when its library did not make it. The
    // component host installs it.
    Service<int16_t(MemoryBlock& out, bool restricted)> pasteComponentObject{"ClipboardTransfers()",
                                                                             "pasteComponentObject"};
    // Puts the object of a UI component (a picture block whose header names
    // a library that is not one of the program's picture kinds) on the open
    // clipboard through its library; false when no library took it.
    Service<bool(const uint8_t* block, int32_t length)> putComponentObject{"ClipboardTransfers()",
                                                                           "putComponentObject"};
};

// The answers of pasteComponentObject.
constexpr int16_t ClipboardComponentMade = 0;
constexpr int16_t ClipboardNoComponent = 1;
constexpr int16_t ClipboardComponentNotMade = 2;

ClipboardTransferServices& ClipboardTransfers();
