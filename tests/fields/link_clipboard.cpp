/*
 * Moves raw bytes between a string and a global memory block held under the registered "Link"
 * format, opening and closing the clipboard within each transfer.
 */
#include "tests/fields/link_clipboard.h"

#include <cstring>

#include "platform/base/global_memory.h"
#include "platform/clipboard/clipboard.h"

std::string LinkOnClipboard() {
    std::string bytes;
    if (!platform::OpenClipboard(nullptr))
        return bytes;
    if (platform::HGLOBAL data = platform::GetClipboardData(platform::RegisterClipboardFormat("Link"))) {
        // The length comes from the block's size, so embedded zero bytes are kept.
        bytes.assign(static_cast<const char*>(platform::GlobalLock(data)), platform::GlobalSize(data));
        platform::GlobalUnlock(data);
    }
    platform::CloseClipboard();
    return bytes;
}

void PutLinkData(const std::string& bytes) {
    platform::HGLOBAL block = platform::GlobalAlloc(platform::GHND, bytes.size());
    if (!bytes.empty())
        std::memcpy(platform::GlobalLock(block), bytes.data(), bytes.size());
    platform::GlobalUnlock(block);
    platform::OpenClipboard(nullptr);
    platform::EmptyClipboard();
    // Once set, the block belongs to the clipboard and is not freed here.
    platform::SetClipboardData(platform::RegisterClipboardFormat("Link"), block);
    platform::CloseClipboard();
}

bool ClipboardHoldsText() {
    return platform::IsClipboardFormatAvailable(platform::CF_TEXT);
}
