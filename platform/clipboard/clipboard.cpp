#include "platform/clipboard/clipboard.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include "platform/base/code_pages.h"
#include "platform/base/global_memory.h"
#include "platform/clipboard/desktop_clipboard.h"
#include "platform/draw/enhanced_metafiles.h"
#include "platform/draw/gdi_objects.h"
#include "platform/gui/message_queue.h"

namespace platform {

namespace {

void ReleaseAll();

struct Clipboard {
    // The global memory table is made first, so that it outlives the
    // clipboard and the data left on it can be released with it.
    Clipboard() { GlobalFlags(nullptr); }
    ~Clipboard();
    Clipboard(const Clipboard&) = delete;
    Clipboard& operator=(const Clipboard&) = delete;

    bool open = false;
    HWND openWindow = nullptr;
    HWND owner = nullptr;
    bool changed = false;                     // set or emptied since it was opened
    std::map<uint32_t, ClipboardHandle> data; // by format, in format order
    std::map<uint32_t, std::string> names;    // registered formats
    std::string desktopText;                  // the desktop's text as last seen or given
    std::string desktopPicture;               // its picture (a BMP file), the same way
    std::string desktopLink;                  // its field link, the same way
    const DesktopClipboard* desktop = nullptr;
};

Clipboard& State() {
    static Clipboard clipboard;
    return clipboard;
}

// An enhanced metafile is the clipboard's to delete, as a bitmap is; it is
// no drawing object, so it is told by its format.
void Release(uint32_t format, ClipboardHandle handle) {
    if (!handle)
        return;
    if (format == CF_ENHMETAFILE) {
        DeleteEnhMetaFile(static_cast<HENHMETAFILE>(handle));
        return;
    }
    if (GlobalFlags(handle) != GMEM_INVALID_HANDLE)
        GlobalFree(handle);
    else if (GetObjectType(reinterpret_cast<HGDIOBJ>(handle)) != 0)
        DeleteObject(reinterpret_cast<HGDIOBJ>(handle));
}

void ReleaseAll() {
    for (auto& [format, handle] : State().data)
        Release(format, handle);
    State().data.clear();
}

Clipboard::~Clipboard() {
    for (auto& [format, handle] : data)
        Release(format, handle);
}

const DesktopClipboard* Desktop() {
    const DesktopClipboard* desktop = State().desktop ? State().desktop : DefaultDesktopClipboard();
    return desktop && desktop->available && desktop->available() ? desktop : nullptr;
}

// Desktop text (UTF-8, LF) from clipboard text (Windows-1252, CR LF, up to
// its zero byte), and back; characters Windows-1252 lacks become "?".
std::string ToDesktop(const char* text, size_t size) {
    std::string lines;
    for (size_t i = 0; i < size && text[i]; ++i)
        if (!(text[i] == '\r' && i + 1 < size && text[i + 1] == '\n'))
            lines += text[i];
    return Windows1252ToUtf8(lines.data(), lines.size());
}

std::string FromDesktop(const std::string& desktopText) {
    std::string utf8;
    for (size_t i = 0; i < desktopText.size(); ++i)
        if (!(desktopText[i] == '\r' && i + 1 < desktopText.size() && desktopText[i + 1] == '\n'))
            utf8 += desktopText[i];
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        auto byte = static_cast<uint8_t>(utf8[i]);
        int extra = byte < 0x80 ? 0 : byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : -1;
        uint32_t code = extra == 0 ? byte : extra == 1 ? byte & 0x1F : extra == 2 ? byte & 0x0F : byte & 0x07;
        size_t length = extra < 0 ? 1 : static_cast<size_t>(extra) + 1;
        bool good = extra >= 0 && i + length <= utf8.size();
        for (size_t k = 1; good && k < length; ++k) {
            auto next = static_cast<uint8_t>(utf8[i + k]);
            good = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        i += good ? length : 1;
        int mapped = good ? UnicodeToWindows1252(code) : -1;
        if (code == '\n' && good)
            out += '\r';
        out += mapped < 0 || mapped == 0 ? '?' : static_cast<char>(mapped);
    }
    return out;
}

ClipboardHandle TextBlock(const std::string& text) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (!block)
        return nullptr;
    auto* bytes = static_cast<char*>(GlobalLock(block));
    std::memcpy(bytes, text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    return block;
}

uint32_t Read32(const unsigned char* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void Put32(std::string& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

// A BMP file from a packed DIB: the file header says where the pixels
// start, after the info header, the colour table and the masks of a
// bit-fields DIB with a plain info header. Empty for a DIB too short for
// its header.
std::string BmpFromDib(const unsigned char* dib, size_t size) {
    if (size < 40 || Read32(dib) < 40 || Read32(dib) > size)
        return {};
    uint32_t headerSize = Read32(dib);
    uint16_t bitCount = static_cast<uint16_t>(dib[14] | dib[15] << 8);
    uint32_t compression = Read32(dib + 16);
    uint32_t colours = Read32(dib + 32);
    if (colours == 0 && bitCount <= 8)
        colours = 1u << bitCount;
    uint64_t offset =
        14 + uint64_t{headerSize} + uint64_t{colours} * 4 + (compression == 3 && headerSize == 40 ? 12 : 0);
    if (offset > 14 + size)
        return {};
    std::string bmp = "BM";
    Put32(bmp, static_cast<uint32_t>(14 + size));
    Put32(bmp, 0);
    Put32(bmp, static_cast<uint32_t>(offset));
    bmp.append(reinterpret_cast<const char*>(dib), size);
    return bmp;
}

// A CF_DIB block from a BMP file; null unless it is one.
ClipboardHandle DibBlock(const std::string& bmp) {
    if (bmp.size() < 14 + 40 || bmp[0] != 'B' || bmp[1] != 'M')
        return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bmp.size() - 14);
    if (!block)
        return nullptr;
    std::memcpy(GlobalLock(block), bmp.data() + 14, bmp.size() - 14);
    GlobalUnlock(block);
    return block;
}

// The registered format of a field's DDE link, which the desktop carries
// between instances of the program.
uint32_t LinkFormat() {
    return RegisterClipboardFormat("Link");
}

// A movable block holding the bytes; null when they are empty.
ClipboardHandle BytesBlock(const std::string& bytes) {
    if (bytes.empty())
        return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!block)
        return nullptr;
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

// The bytes of a memory block of the clipboard (empty when the format is
// absent or holds no memory block).
std::string BlockBytes(uint32_t format) {
    auto found = State().data.find(format);
    if (found == State().data.end() || GlobalFlags(found->second) == GMEM_INVALID_HANDLE)
        return {};
    auto* bytes = static_cast<const char*>(GlobalLock(found->second));
    std::string out(bytes, GlobalSize(found->second));
    GlobalUnlock(found->second);
    return out;
}

// Content another program put on the desktop's clipboard replaces what
// ours held: the desktop's clipboard has one owner.
void TakeDesktopText() {
    Clipboard& c = State();
    const DesktopClipboard* desktop = Desktop();
    if (!desktop || (c.open && c.changed))
        return;
    std::string text;
    bool has = desktop->getText && desktop->getText(text);
    if (!has)
        text.clear();
    std::string picture;
    if (!desktop->getPicture || !desktop->getPicture(picture))
        picture.clear();
    std::string link;
    if (!desktop->getLink || !desktop->getLink(link))
        link.clear();
    if (text == c.desktopText && picture == c.desktopPicture && link == c.desktopLink)
        return;
    c.desktopText = text;
    c.desktopPicture = picture;
    c.desktopLink = link;
    ReleaseAll();
    c.owner = nullptr;
    if (has && !text.empty())
        if (ClipboardHandle block = TextBlock(FromDesktop(text)))
            c.data[CF_TEXT] = block;
    if (ClipboardHandle block = DibBlock(picture))
        c.data[CF_DIB] = block;
    if (ClipboardHandle block = BytesBlock(link))
        c.data[LinkFormat()] = block;
}

void GiveDesktopText() {
    Clipboard& c = State();
    const DesktopClipboard* desktop = Desktop();
    if (!desktop || !desktop->setText)
        return;
    std::string text;
    auto found = c.data.find(CF_TEXT);
    if (found != c.data.end() && GlobalFlags(found->second) != GMEM_INVALID_HANDLE) {
        auto* bytes = static_cast<const char*>(GlobalLock(found->second));
        text = ToDesktop(bytes, GlobalSize(found->second));
        GlobalUnlock(found->second);
    }
    if (!desktop->setContent) {
        if (desktop->setText(text))
            c.desktopText = text;
        return;
    }
    std::string picture;
    found = c.data.find(CF_DIB);
    if (found != c.data.end() && GlobalFlags(found->second) != GMEM_INVALID_HANDLE) {
        auto* bytes = static_cast<const unsigned char*>(GlobalLock(found->second));
        picture = BmpFromDib(bytes, GlobalSize(found->second));
        GlobalUnlock(found->second);
    }
    std::string link = desktop->setContentWithLink ? BlockBytes(LinkFormat()) : std::string();
    bool given = desktop->setContentWithLink ? desktop->setContentWithLink(text, picture, link)
                                             : desktop->setContent(text, picture);
    if (given) {
        c.desktopText = text;
        c.desktopPicture = picture;
        c.desktopLink = link;
    }
}

} // namespace

uint32_t RegisterClipboardFormat(const char* name) {
    if (!name || !*name)
        return 0;
    // Formats and registered messages share their numbers, as they always
    // did: both are named by the same table.
    uint32_t format = RegisterWindowMessage(name);
    State().names.emplace(format, name);
    return format;
}

int32_t GetClipboardFormatName(uint32_t format, char* buffer, int32_t size) {
    auto found = State().names.find(format);
    if (found == State().names.end() || !buffer || size <= 0)
        return 0;
    size_t length = std::min(found->second.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, found->second.data(), length);
    buffer[length] = 0;
    return static_cast<int32_t>(length);
}

bool OpenClipboard(HWND window) {
    Clipboard& c = State();
    if (c.open)
        return c.openWindow == window;
    TakeDesktopText();
    c.open = true;
    c.openWindow = window;
    c.changed = false;
    return true;
}

bool CloseClipboard() {
    Clipboard& c = State();
    if (!c.open)
        return false;
    if (c.changed)
        GiveDesktopText();
    c.open = false;
    c.openWindow = nullptr;
    c.changed = false;
    return true;
}

bool EmptyClipboard() {
    Clipboard& c = State();
    if (!c.open)
        return false;
    ReleaseAll();
    c.owner = c.openWindow;
    c.changed = true;
    return true;
}

ClipboardHandle SetClipboardData(uint32_t format, ClipboardHandle data) {
    Clipboard& c = State();
    if (!c.open || format == 0)
        return nullptr;
    auto found = c.data.find(format);
    if (found != c.data.end() && found->second != data)
        Release(format, found->second);
    c.data[format] = data;
    c.changed = true;
    return data;
}

ClipboardHandle GetClipboardData(uint32_t format) {
    Clipboard& c = State();
    if (!c.open)
        return nullptr;
    auto found = c.data.find(format);
    return found == c.data.end() ? nullptr : found->second;
}

bool IsClipboardFormatAvailable(uint32_t format) {
    TakeDesktopText();
    return State().data.count(format) != 0;
}

int32_t CountClipboardFormats() {
    TakeDesktopText();
    return static_cast<int32_t>(State().data.size());
}

uint32_t EnumClipboardFormats(uint32_t format) {
    Clipboard& c = State();
    if (!c.open)
        return 0;
    auto next = c.data.upper_bound(format);
    return next == c.data.end() ? 0 : next->first;
}

HWND GetClipboardOwner() {
    return State().owner;
}

HWND GetOpenClipboardWindow() {
    return State().open ? State().openWindow : nullptr;
}

void SetDesktopClipboard(const DesktopClipboard* desktop) {
    State().desktop = desktop;
    State().desktopText.clear();
    State().desktopPicture.clear();
    State().desktopLink.clear();
}

} // namespace platform
