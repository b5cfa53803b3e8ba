#include "output/clipboard_transfers.h"

#include <cstring>
#include <vector>

#include "core/core_errors.h"
#include "core/host/clipboard_transfers.h"
#include "core/host/program_state.h"
#include "core/memory/memory_block.h"
#include "fields/styled_text.h"
#include "platform/base/global_memory.h"
#include "platform/clipboard/clipboard.h"
#include "platform/draw/gdi_objects.h"
#include "shell/drawing/dib_pictures.h"
#include "shell/drawing/picture_block.h"
#include "shell/drawing/stored_pictures.h"
#include "shell/native_windows/installed_menus.h"

using namespace platform;

namespace {

struct QueuedItem {
    int32_t kind = 0;
    Library* owner = nullptr;
    std::unique_ptr<MemoryBlock> block;
};

// The queue between puts; emptied when it is written or an error occurs.
std::vector<QueuedItem>& Queue() {
    static std::vector<QueuedItem> queue;
    return queue;
}

uint32_t StyledTextFormat() {
    return RegisterClipboardFormat("CF_J2RichText");
}

bool LineFeedsAfterReturns() {
    return ProgramState().settings.lineFeedsAfterReturns();
}

// A global block holding the bytes, for the clipboard to own.
HGLOBAL GlobalCopy(const std::vector<uint8_t>& bytes) {
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (handle == nullptr)
        return nullptr;
    void* data = GlobalLock(handle);
    if (!bytes.empty())
        std::memcpy(data, bytes.data(), bytes.size());
    GlobalUnlock(handle);
    return handle;
}

int16_t PutData(uint32_t format, const std::vector<uint8_t>& bytes) {
    HGLOBAL handle = GlobalCopy(bytes);
    if (handle == nullptr)
        return static_cast<int16_t>(ErrorOutOfMemory);
    if (SetClipboardData(format, handle) == nullptr) {
        GlobalFree(handle);
        return ErrorClipboardRefused;
    }
    return 0;
}

int16_t PutPlainText(const uint8_t* text, int32_t length) {
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(length) + 2);
    bool feeds = LineFeedsAfterReturns();
    for (int32_t i = 0; i < length; ++i) {
        bytes.push_back(text[i]);
        if (feeds && text[i] == '\r' && (i + 1 >= length || text[i + 1] != '\n'))
            bytes.push_back('\n');
    }
    bytes.push_back(0);
    return PutData(CF_TEXT, bytes);
}

// Hands a handle to the clipboard, which owns it from then on; a refused
// one is freed here.
int16_t PutHandle(uint32_t format, ClipboardHandle handle) {
    if (handle == nullptr)
        return ErrorClipboardRefused;
    if (SetClipboardData(format, handle) == nullptr) {
        if (GlobalFlags(handle) != GMEM_INVALID_HANDLE)
            GlobalFree(handle);
        else
            DeleteObject(reinterpret_cast<HGDIOBJ>(handle));
        return ErrorClipboardRefused;
    }
    return 0;
}

// Kind 2 after the header: a 24-byte BITMAP record (type, width, height,
// bytes per row as 32-bit values, planes and bits per pixel as 16-bit
// ones), then the bits.
constexpr size_t BitmapRecordSize = 24;

HBITMAP BitmapOfRecord(const uint8_t* block, size_t length) {
    if (length < PictureHeaderSize + BitmapRecordSize)
        return nullptr;
    const uint8_t* record = block + PictureHeaderSize;
    int32_t width, height, rowBytes;
    uint16_t planes, bits;
    std::memcpy(&width, record + 4, 4);
    std::memcpy(&height, record + 8, 4);
    std::memcpy(&rowBytes, record + 12, 4);
    std::memcpy(&planes, record + 16, 2);
    std::memcpy(&bits, record + 18, 2);
    if (width <= 0 || height <= 0 || rowBytes <= 0 || planes != 1 ||
        int64_t{rowBytes} * height > static_cast<int64_t>(length - PictureHeaderSize - BitmapRecordSize))
        return nullptr;
    return CreateBitmap(width, height, planes, bits, record + BitmapRecordSize);
}

// A picture block as the platform's picture formats: a monochrome picture
// and a device-dependent bitmap as a bitmap, a device-independent one as a
// packed DIB with its palette, the portable colour bitmap as a packed DIB.
int16_t PutPicture(const uint8_t* block, size_t length, bool fileFormat) {
    if (block == nullptr || length < static_cast<size_t>(PictureHeaderSize))
        return ErrorClipboardRefused;
    switch (block[1]) {
    case PictureKindMonochrome: {
        MonochromeBounds bounds;
        return PutHandle(CF_BITMAP, CreateMonochromeBitmap(bounds, block, static_cast<uint32_t>(length)));
    }
    case PictureKindBitmap:
    case PictureKindDib: {
        bool file = block[1] == PictureKindDib && IsFileFormatPicture(block, length);
        if (HGLOBAL dib = PictureToPackedDib(block, length, file)) {
            if (HPALETTE palette = GetDibPalette(dib)) {
                if (int16_t error = PutHandle(CF_PALETTE, palette)) {
                    GlobalFree(dib);
                    return error;
                }
            }
            return PutHandle(CF_DIB, dib);
        }
        if (block[1] == PictureKindBitmap && !fileFormat)
            return PutHandle(CF_BITMAP, BitmapOfRecord(block, length));
        return ErrorClipboardRefused;
    }
    case PictureKindPixelMap: {
        HGLOBAL dib = nullptr;
        if (!PictureBlock::PortableToDib(block + PictureHeaderSize, length - PictureHeaderSize, dib))
            return ErrorClipboardRefused;
        return PutHandle(CF_DIB, dib);
    }
    default:
        // Metafiles and the pictures of components are not put here.
        return ErrorClipboardRefused;
    }
}

int16_t PutOnClipboard(const QueuedItem& item, bool fileFormat) {
    const uint8_t* data = item.block ? item.block->Data() : nullptr;
    int32_t length = item.block ? item.block->Length() : 0;
    if (item.kind == ClipboardKindText)
        return PutPlainText(data, length);
    if (item.kind == ClipboardKindStyledText) {
        std::vector<uint8_t> bytes(4 + static_cast<size_t>(length));
        for (int i = 0; i < 4; ++i)
            bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(length) >> (8 * i));
        if (length > 0)
            std::memcpy(bytes.data() + 4, data, static_cast<size_t>(length));
        if (int16_t error = PutData(StyledTextFormat(), bytes))
            return error;
        // The same text goes on as plain text.
        std::vector<uint8_t> plain(data, data + length);
        int32_t kept = StripStyleCodes(plain.data(), length);
        return PutPlainText(plain.data(), kept);
    }
    if (item.kind == ClipboardKindPicture)
        return PutPicture(data, static_cast<size_t>(length), fileFormat);
    // Other kinds are written by their own subsystems.
    return ErrorClipboardRefused;
}

int16_t WriteQueue(bool fileFormat) {
    std::vector<QueuedItem>& queue = Queue();
    if (queue.empty())
        return 0;
    HWND window = ProgramState().application.mainWindow();
    if (!OpenClipboard(window))
        return ErrorClipboardRefused;
    if (!EmptyClipboard()) {
        CloseClipboard();
        return ErrorClipboardRefused;
    }
    int16_t error = 0;
    for (const QueuedItem& item : queue) {
        error = PutOnClipboard(item, fileFormat);
        if (error != 0)
            break;
    }
    CloseClipboard();
    return error;
}

// The clipboard's bytes of the format; false when it has none.
bool ReadFormat(uint32_t format, std::vector<uint8_t>& out) {
    if (!IsClipboardFormatAvailable(format))
        return false;
    if (!OpenClipboard(ProgramState().application.mainWindow()))
        return false;
    bool found = false;
    if (HGLOBAL handle = GetClipboardData(format)) {
        const uint8_t* data = static_cast<const uint8_t*>(GlobalLock(handle));
        size_t size = GlobalSize(handle);
        if (data != nullptr) {
            out.assign(data, data + size);
            found = true;
        }
        GlobalUnlock(handle);
    }
    CloseClipboard();
    return found;
}

bool GetText(int32_t kind, std::vector<uint8_t>& text) {
    std::vector<uint8_t> raw;
    if (kind == ClipboardKindStyledText) {
        if (!ReadFormat(StyledTextFormat(), raw) || raw.size() < 4)
            return false;
        uint32_t count = 0;
        for (int i = 0; i < 4; ++i)
            count |= static_cast<uint32_t>(raw[static_cast<size_t>(i)]) << (8 * i);
        // A count beyond the data takes what is there.
        size_t n = std::min<size_t>(count, raw.size() - 4);
        text.assign(raw.begin() + 4, raw.begin() + 4 + static_cast<std::ptrdiff_t>(n));
        return true;
    }
    if (kind != ClipboardKindText || !ReadFormat(CF_TEXT, raw))
        return false;
    size_t end = 0;
    while (end < raw.size() && raw[end] != 0)
        ++end;
    bool feeds = LineFeedsAfterReturns();
    text.clear();
    for (size_t i = 0; i < end; ++i) {
        if (feeds && raw[i] == '\n' && i > 0 && raw[i - 1] == '\r')
            continue;
        text.push_back(raw[i]);
    }
    return true;
}

// The clipboard's picture as a picture block: a packed DIB, else a bitmap
// (with the palette when there is one) taken as one, as kind 4; else a
// metafile as kind 3 or an enhanced one as kind 8. False when it holds
// none of them or it cannot be read.
bool GetPicture(MemoryBlock& out) {
    if (!OpenClipboard(ProgramState().application.mainWindow()))
        return false;
    bool found = false;
    if (HGLOBAL dib = IsClipboardFormatAvailable(CF_DIB) ? GetClipboardData(CF_DIB) : nullptr) {
        found = DibToPicture(dib, out) == 0;
    } else if (auto bitmap = static_cast<HBITMAP>(
                   IsClipboardFormatAvailable(CF_BITMAP) ? GetClipboardData(CF_BITMAP) : nullptr)) {
        auto palette = static_cast<HPALETTE>(
            IsClipboardFormatAvailable(CF_PALETTE) ? GetClipboardData(CF_PALETTE) : nullptr);
        if (HGLOBAL made = CreateDibFromBitmap(bitmap, BI_RGB, 0, palette)) {
            found = DibToPicture(made, out) == 0;
            GlobalFree(made);
        }
    } else if (void* metafile = IsClipboardFormatAvailable(CF_METAFILEPICT)
                                    ? GetClipboardData(CF_METAFILEPICT)
                                    : nullptr) {
        found = MetafileToPicture(metafile, out, false) == 0;
    } else if (void* enhanced =
                   IsClipboardFormatAvailable(CF_ENHMETAFILE) ? GetClipboardData(CF_ENHMETAFILE) : nullptr) {
        found = MetafileToPicture(enhanced, out, true) == 0;
    }
    CloseClipboard();
    return found;
}

} // namespace

int16_t QueueClipboardPut(int32_t kind, Library* owner, std::unique_ptr<MemoryBlock>& holder, bool write,
                          bool fileFormat) {
    std::vector<QueuedItem>& queue = Queue();
    if (kind != 0) {
        if (static_cast<int32_t>(queue.size()) >= ClipboardQueueSize) {
            holder.reset();
            queue.clear();
            return ErrorClipboardQueueFull;
        }
        queue.push_back(QueuedItem{kind, owner, std::move(holder)});
    }
    holder.reset();
    if (!write)
        return 0;
    int16_t error = WriteQueue(fileFormat);
    queue.clear();
    return error;
}

int16_t QueueClipboardPutBytes(int32_t kind, Library* owner, const uint8_t* bytes, int32_t length, bool write,
                               bool fileFormat) {
    auto block = std::make_unique<MemoryBlock>();
    if (!block->Resize(length + 2)) {
        Queue().clear();
        return static_cast<int16_t>(ErrorOutOfMemory);
    }
    block->SetLength(length);
    if (length > 0)
        std::memcpy(block->Data(), bytes, static_cast<size_t>(length));
    return QueueClipboardPut(kind, owner, block, write, fileFormat);
}

int16_t ClipboardGetItems(int32_t kind, Library* /*owner*/, std::unique_ptr<MemoryBlock>& holder) {
    if (kind == ClipboardKindPicture) {
        auto block = std::make_unique<MemoryBlock>();
        if (!GetPicture(*block))
            return 1;
        holder = std::move(block);
        return 0;
    }
    std::vector<uint8_t> text;
    bool found = GetText(kind, text);
    if (!found && kind == ClipboardKindStyledText)
        found = GetText(ClipboardKindText, text);
    if (!found)
        return 1;
    auto block = std::make_unique<MemoryBlock>();
    if (!block->Resize(static_cast<int32_t>(text.size()) + 2))
        return static_cast<int16_t>(ErrorOutOfMemory);
    block->SetLength(static_cast<int32_t>(text.size()));
    if (!text.empty())
        std::memcpy(block->Data(), text.data(), text.size());
    holder = std::move(block);
    return 0;
}

int32_t ClipboardQueueLength() {
    return static_cast<int32_t>(Queue().size());
}

void InstallClipboardTransferServices() {
    ClipboardTransferServices& services = ClipboardTransfers();
    services.putText = [](int32_t kind, const uint8_t* bytes, int32_t length) {
        return QueueClipboardPutBytes(kind, nullptr, bytes, length, true, false);
    };
    services.getText = [](int32_t kind, MemoryBlock& out) -> int16_t {
        std::unique_ptr<MemoryBlock> holder;
        int16_t error = ClipboardGetItems(kind, nullptr, holder);
        if (error == 0 && !out.CopyFrom(*holder))
            return static_cast<int16_t>(ErrorOutOfMemory);
        return error;
    };
    services.putPicture = [](const uint8_t* block, int32_t length) {
        return QueueClipboardPutBytes(ClipboardKindPicture, nullptr, block, length, true, false);
    };
    services.getPicture = [](MemoryBlock& out) -> int16_t {
        std::unique_ptr<MemoryBlock> holder;
        int16_t error = ClipboardGetItems(ClipboardKindPicture, nullptr, holder);
        if (error == 0 && !out.CopyFrom(*holder))
            return static_cast<int16_t>(ErrorOutOfMemory);
        return error;
    };
    // A styled control pastes styled or plain text, a plain one plain text.
    services.canPasteText = [](bool styled) { return CanPasteText(false) || (styled && CanPasteText(true)); };
}
