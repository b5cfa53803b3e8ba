/*
 * Moves text, pictures and packed class items between the program's memory blocks and the platform
 * clipboard. Puts collect in one process-wide queue until a call asks for the write; the write
 * then renders a missing text or picture from the queued objects, empties the clipboard and puts
 * one entry for each part. Gets bypass the queue: they open the clipboard, copy or convert what it
 * holds into a new block and close it again. The installer at the end offers text and picture
 * transfers to the rest of the program, each put written at once.
 */
#include "output/clipboard_transfers.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/core_errors.h"
#include "core/host/clipboard_transfers.h"
#include "core/host/program_state.h"
#include "core/memory/memory_block.h"
#include "fields/styled_text.h"
#include "library/store/item_handle.h"
#include "library/store/library_variables.h"
#include "platform/base/global_memory.h"
#include "platform/clipboard/clipboard.h"
#include "platform/draw/enhanced_metafiles.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/metafiles.h"
#include "shell/drawing/dib_pictures.h"
#include "shell/drawing/picture_block.h"
#include "shell/drawing/stored_pictures.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/installed_menus.h"

using namespace platform;

namespace {

// One pending put. The entry owns its block, while owner is a plain pointer, so the library must
// outlive the entry's stay in the queue. The block may be null, because a put moves in whatever
// its holder had.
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

// The platform gives the same number for the same name, so registering on each call costs no new
// format and needs no stored number.
uint32_t StyledTextFormat() {
    return RegisterClipboardFormat(ZERVA_CLIPBOARD_STYLED_TEXT_FORMAT);
}

bool IsClassItemKind(int32_t kind) {
    return (kind >= ClipboardKindVariables && kind <= ClipboardKindMethodLines) ||
           kind == ClipboardKindPictureItems || kind == ClipboardKindMethodSequence;
}

// The named format of a class item kind.
uint32_t ClassItemFormat(int32_t kind) {
    // Variables, method lines and the other class kinds share one format; only the sequence has
    // its own. The format therefore does not tell which kind was put, and GetText has to look into
    // the content through IsContentOfKind.
    return RegisterClipboardFormat(kind == ClipboardKindMethodSequence ? ZERVA_CLIPBOARD_SEQUENCE_FORMAT
                                                                       : ZERVA_CLIPBOARD_FIELD_FORMAT);
}

// The placeable-metafile header in front of a metafile's bits: its key,
// and its size.
constexpr uint32_t PlaceableKey = 0x9AC6CDD7;
// The offsets read from this header are the key at 0, the four sides as words at 6, 8, 10 and 12,
// the units per inch at 14 and the checksum at 20.
constexpr size_t PlaceableHeaderSize = 22;
// The record after the picture header of a metafile in clipboard form.
constexpr size_t StoredPictRecordSize = 16;
constexpr int32_t MappingModeText = 1;
constexpr int32_t MappingModeAnisotropic = 8;
// The largest signed 16-bit value; a picture with a longer side is reported without extents.
constexpr int32_t LargestExtent = 32767;
constexpr double HundredthsOfMillimetrePerInch = 2540.0;

// Joins two bytes, low byte first, so the data needs no alignment: D7 CD gives 0xCDD7. The caller
// must have checked that at + 1 lies inside the data.
uint16_t Word16(const uint8_t* bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

bool StartsWithPlaceableKey(const uint8_t* bytes, size_t length) {
    if (length < 4)
        return false;
    // The low word comes first: 0xCDD7 followed by 0x9AC6 gives 0x9AC6CDD7.
    uint32_t key = static_cast<uint32_t>(Word16(bytes, 0)) | static_cast<uint32_t>(Word16(bytes, 2)) << 16;
    return key == PlaceableKey;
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

// Ownership turns on the result: once SetClipboardData accepts the block the clipboard frees it,
// and only a refused block is still ours to free. The clipboard must be open here, which
// WriteQueue sees to.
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

// Writes the text with its closing zero, which CF_TEXT needs and GetText stops at. With the
// setting on, a CR not already followed by LF gets one: "a", CR, "b" becomes "a", CR, LF, "b",
// while an existing CR LF stays as it is. A CR at the very end gets its LF too.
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
        // The handle may be global memory (a DIB) or a GDI object (a bitmap or palette), and each
        // has its own way of being freed. GlobalFlags answers GMEM_INVALID_HANDLE for what is not
        // global memory, which tells them apart.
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

// Answers null for a record that is cut short or whose numbers do not fit the block; PutHandle
// turns that null into a refusal. The fields are copied out with memcpy because the record may lie
// at an unaligned address.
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
    // The product is taken in 64 bits, since rowBytes * height could overflow 32 bits and then
    // pass the comparison. A row of 100 bytes and a height of 50 need 5000 bytes after the record.
    if (width <= 0 || height <= 0 || rowBytes <= 0 || planes != 1 ||
        int64_t{rowBytes} * height > static_cast<int64_t>(length - PictureHeaderSize - BitmapRecordSize))
        return nullptr;
    return CreateBitmap(width, height, planes, bits, record + BitmapRecordSize);
}

// A metafile picture (kind 3) as a metafile and its METAFILEPICT record,
// an enhanced one (kind 8) as the enhanced metafile. In clipboard form the
// picture header is followed by a 16-byte record (mapping mode and
// extents) and the bits; in file form the bits follow the header, behind a
// placeable header when they begin with its key.
int16_t PutMetafile(const uint8_t* block, size_t length, bool fileFormat) {
    const uint8_t* bits = block + PictureHeaderSize;
    size_t size = length - PictureHeaderSize;
    // These values stand for file-form bits without a placeable header: text mapping mode and no
    // extents.
    int32_t mode = MappingModeText, width = 0, height = 0;
    if (!fileFormat) {
        if (size < StoredPictRecordSize)
            return ErrorClipboardRefused;
        int32_t record[3];
        std::memcpy(record, bits, sizeof record);
        // A stored mapping mode of 0 is replaced by the text mode. Only three of the record's four
        // 32-bit values are used; the whole 16 bytes are skipped below.
        mode = record[0] != 0 ? record[0] : MappingModeText;
        width = record[1];
        height = record[2];
        bits += StoredPictRecordSize;
        size -= StoredPictRecordSize;
    } else if (StartsWithPlaceableKey(bits, size)) {
        // The answer can be ignored: the function sets mode and extents even when it rejects the
        // header, and the size is checked before the header is skipped.
        PlaceableMetafileExtents(bits, size, mode, width, height);
        if (size < PlaceableHeaderSize)
            return ErrorClipboardRefused;
        bits += PlaceableHeaderSize;
        size -= PlaceableHeaderSize;
    }
    if (block[1] == PictureKindEnhancedMetafile) {
        HENHMETAFILE enhanced = SetEnhMetaFileBits(static_cast<UINT>(size), bits);
        if (enhanced == nullptr)
            return ErrorClipboardRefused;
        // The clipboard takes the enhanced metafile's handle itself, with no METAFILEPICT around
        // it, so the mapping mode and extents read above play no part for this kind.
        if (SetClipboardData(CF_ENHMETAFILE, enhanced) == nullptr) {
            DeleteEnhMetaFile(enhanced);
            return ErrorClipboardRefused;
        }
        return 0;
    }
    HMETAFILE metafile = SetMetaFileBitsEx(static_cast<UINT>(size), bits);
    if (metafile == nullptr)
        return ErrorClipboardRefused;
    HGLOBAL record = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
    if (record == nullptr) {
        DeleteMetaFile(metafile);
        return static_cast<int16_t>(ErrorOutOfMemory);
    }
    METAFILEPICT pict{mode, width, height, metafile};
    std::memcpy(GlobalLock(record), &pict, sizeof pict);
    GlobalUnlock(record);
    // On success the clipboard owns both the record and the metafile named in it. On refusal both
    // must be released here, since freeing the record does not delete the metafile.
    if (SetClipboardData(CF_METAFILEPICT, record) == nullptr) {
        GlobalFree(record);
        DeleteMetaFile(metafile);
        return ErrorClipboardRefused;
    }
    return 0;
}

// A picture block as the platform's picture formats: a monochrome picture
// and a device-dependent bitmap as a bitmap, a device-independent one as a
// packed DIB with its palette, the portable colour bitmap as a packed DIB.
int16_t PutPicture(const uint8_t* block, size_t length, bool fileFormat) {
    if (block == nullptr || length < static_cast<size_t>(PictureHeaderSize))
        return ErrorClipboardRefused;
    // The second byte of a picture block holds its picture kind, and the header length was checked
    // before it is read.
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
                // The palette goes first and belongs to the clipboard once accepted. If it is
                // refused, PutHandle has released the palette, but the DIB has not been handed
                // over yet and must be freed here.
                if (int16_t error = PutHandle(CF_PALETTE, palette)) {
                    GlobalFree(dib);
                    return error;
                }
            }
            return PutHandle(CF_DIB, dib);
        }
        // Reached when no packed DIB could be made. A device-dependent bitmap in clipboard form
        // can still go on as CF_BITMAP from its own record; the other cases are refused.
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
    case PictureKindMetafile:
    case PictureKindEnhancedMetafile:
        return PutMetafile(block, length, fileFormat);
    default:
        // The objects of UI components are put by their libraries.
        return ClipboardTransfers().putComponentObject(block, static_cast<int32_t>(length))
                   ? 0
                   : ErrorClipboardRefused;
    }
}

// Sends one entry to the routine for its kind. An entry without a block counts as null data of
// length 0, so empty text still puts a lone zero byte.
int16_t PutOnClipboard(const QueuedItem& item, bool fileFormat) {
    const uint8_t* data = item.block ? item.block->Data() : nullptr;
    int32_t length = item.block ? item.block->Length() : 0;
    if (item.kind == ClipboardKindText)
        return PutPlainText(data, length);
    if (item.kind == ClipboardKindStyledText) {
        // The text is preceded by its length in four bytes, low byte first: 300 is stored as 2C 01
        // 00 00. The reader needs it because a global block may be larger than the size asked for.
        std::vector<uint8_t> bytes(4 + static_cast<size_t>(length));
        for (int i = 0; i < 4; ++i)
            bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(length) >> (8 * i));
        if (length > 0)
            std::memcpy(bytes.data() + 4, data, static_cast<size_t>(length));
        if (int16_t error = PutData(StyledTextFormat(), bytes))
            return error;
        // The same text goes on as plain text.
        std::vector<uint8_t> plain(data, data + length);
        // StripStyleCodes shortens the text in place and answers the new length, hence the copy:
        // the queued block keeps its style codes.
        int32_t kept = StripStyleCodes(plain.data(), length);
        return PutPlainText(plain.data(), kept);
    }
    if (item.kind == ClipboardKindPicture)
        return PutPicture(data, static_cast<size_t>(length), fileFormat);
    if (IsClassItemKind(item.kind))
        return PutData(ClassItemFormat(item.kind),
                       std::vector<uint8_t>(data, data + (data != nullptr ? length : 0)));
    return ErrorClipboardRefused;
}

// The first queued entry the conversion to the target kind succeeds for,
// queued as a new entry; false when none converts.
bool QueueRendering(std::vector<QueuedItem>& queue, int32_t target) {
    for (size_t n = 0; n < queue.size(); ++n) {
        // Each attempt starts from its own copy of the target, because the conversion takes the
        // kind by reference and may change it. The new entry is queued under the kind the
        // conversion left, and with the owner of its source.
        int32_t kind = target;
        std::unique_ptr<MemoryBlock> rendered;
        if (queue[n].block == nullptr ||
            ClipboardFormatForKind(queue[n].kind, queue[n].owner, *queue[n].block, kind, rendered) != 0)
            continue;
        queue.push_back(QueuedItem{kind, queue[n].owner, std::move(rendered)});
        return true;
    }
    return false;
}

// Chooses the entries first and opens the clipboard only afterwards, so that rendering is done
// before the old content is lost. With no text, picture or other entry it answers 0 and leaves the
// clipboard untouched. The caller empties the queue.
int16_t WriteQueue(bool fileFormat) {
    std::vector<QueuedItem>& queue = Queue();
    // The first entry of each part the clipboard gets.
    auto first = [&queue](auto matches) -> const QueuedItem* {
        for (const QueuedItem& item : queue)
            if (matches(item.kind))
                return &item;
        return nullptr;
    };
    auto isText = [](int32_t kind) { return kind == ClipboardKindText || kind == ClipboardKindStyledText; };
    auto isPicture = [](int32_t kind) { return kind == ClipboardKindPicture || kind == ClipboardKindPictureItems; };
    auto isSequence = [](int32_t kind) { return kind == ClipboardKindMethodSequence; };
    auto isOther = [&](int32_t kind) { return !isText(kind) && !isPicture(kind) && !isSequence(kind); };
    // Window and report objects alone bring their text and picture.
    if (first(isText) == nullptr)
        QueueRendering(queue, ClipboardKindText);
    if (first(isPicture) == nullptr)
        QueueRendering(queue, ClipboardKindPicture);
    // These pointers are taken only after both renderings, because adding an entry can move the
    // queue's storage and leave earlier pointers dangling. Nothing is added to the queue from here
    // on.
    const QueuedItem* text = first(isText);
    const QueuedItem* picture = first(isPicture);
    const QueuedItem* sequence = first(isSequence);
    const QueuedItem* other = first(isOther);
    if (text == nullptr && picture == nullptr && other == nullptr)
        return 0;
    HWND window = ProgramState().application.mainWindow();
    if (!OpenClipboard(window))
        return ErrorClipboardRefused;
    // Emptying also makes our window the clipboard's owner, which the platform requires before
    // data is set; hence it comes after opening and before the first put.
    if (!EmptyClipboard()) {
        CloseClipboard();
        return ErrorClipboardRefused;
    }
    int16_t error = 0;
    for (const QueuedItem& item : queue) {
        // Entries are compared by address, so a second text or picture in the queue is passed
        // over. Those chosen go on in queue order, and the first error ends the loop; formats
        // already put stay on the clipboard.
        const QueuedItem* found = &item;
        if (found != text && found != picture && found != sequence && found != other)
            continue;
        error = PutOnClipboard(item, fileFormat);
        if (error != 0)
            break;
    }
    CloseClipboard();
    return error;
}

// Whether the class content is of the class type (kind 5 takes any).
bool IsContentOfKind(int32_t kind, std::vector<uint8_t>& bytes) {
    if (kind == ClipboardKindMethodLines || kind == ClipboardKindMethodSequence ||
        kind == ClipboardKindPictureItems)
        return true;
    // The remaining kinds are checked by opening the bytes as a class and comparing its type,
    // because they share a clipboard format. The accessor works on a local copy, so the caller's
    // bytes stay as they were, and it is closed before that copy goes away.
    MemoryBlock block;
    if (!block.Resize(static_cast<int32_t>(bytes.size()) + 2))
        return false;
    block.SetLength(static_cast<int32_t>(bytes.size()));
    if (!bytes.empty())
        std::memcpy(block.Data(), bytes.data(), bytes.size());
    MemoryBlock* holder = &block;
    std::unique_ptr<ItemHandle> accessor(OpenClassAccessorOnBlock(kind, holder, nullptr));
    if (accessor == nullptr)
        return false;
    bool same = holder == &block && accessor->GetType() == kind;
    accessor->Close();
    return same;
}

// The clipboard's bytes of the format; false when it has none.
bool ReadFormat(uint32_t format, std::vector<uint8_t>& out) {
    if (!IsClipboardFormatAvailable(format))
        return false;
    if (!OpenClipboard(ProgramState().application.mainWindow()))
        return false;
    bool found = false;
    // The handle remains the clipboard's: its bytes are copied while the clipboard is open, and
    // the handle is never freed here. The size is that of the global block, which can exceed what
    // was put.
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

// Reads the bytes of any kind but pictures, undoing what the put added: the length in front of
// styled text, the closing zero of plain text and, by the setting, the LF after a CR.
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
    if (IsClassItemKind(kind))
        return ReadFormat(ClassItemFormat(kind), text) && IsContentOfKind(kind, text);
    if (kind != ClipboardKindText || !ReadFormat(CF_TEXT, raw))
        return false;
    size_t end = 0;
    while (end < raw.size() && raw[end] != 0)
        ++end;
    bool feeds = LineFeedsAfterReturns();
    text.clear();
    for (size_t i = 0; i < end; ++i) {
        // Only an LF directly after a CR is dropped: "a", CR, LF, "b" becomes "a", CR, "b". An LF
        // standing alone, or as the first character, is kept.
        if (feeds && raw[i] == '\n' && i > 0 && raw[i - 1] == '\r')
            continue;
        text.push_back(raw[i]);
    }
    return true;
}

// The clipboard's picture as a picture block: the object of a UI
// component whose format is there, else a packed DIB, else a bitmap
// (with the palette when there is one) taken as one, as kind 4; else a
// metafile as kind 3 or an enhanced one as kind 8. False when it holds
// none of them or it cannot be read.
bool GetPicture(MemoryBlock& out) {
    // The object of a UI component comes first, whatever else is there.
    switch (ClipboardTransfers().pasteComponentObject(out, false)) {
    case ClipboardComponentMade:
        return true;
    case ClipboardComponentNotMade:
        return false;
    default:
        break;
    }
    // Opened only after the component query has had its turn. The formats below form one chain:
    // once a format's handle has been obtained, a failed conversion ends the search instead of
    // trying the next.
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
            // This DIB was made here and is freed here, unlike the handles from GetClipboardData,
            // which stay the clipboard's.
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

bool RenderClassObjects(ClassObjectIterator& objects, int32_t& kind, MemoryBlock& out) {
    return objects.FindClipboardContent(kind, out);
}

// Converts an entry's content to another kind, answering 0 with a new block or 1 when there is no
// conversion. Styled text becomes plain text by losing its style codes; window and report objects
// are searched for content of the wanted kind. Other pairs, and empty object data, answer 1.
int16_t ClipboardFormatForKind(int32_t kind, Library* owner, const MemoryBlock& data, int32_t& targetKind,
                               std::unique_ptr<MemoryBlock>& out) {
    if (kind == ClipboardKindStyledText && targetKind == ClipboardKindText) {
        out = std::make_unique<MemoryBlock>();
        if (!out->CopyFrom(data))
            return 1;
        StripStyleCodes(*out);
        return 0;
    }
    if ((kind != ClipboardKindWindowObjects && kind != ClipboardKindReportObjects) || data.Length() == 0)
        return 1;
    // The iterator reads a copy of the content, which outlives it.
    auto* content = new MemoryBlock();
    auto rendered = std::make_unique<MemoryBlock>();
    bool found = false;
    if (content->CopyFrom(data)) {
        int16_t error = 0;
        // The iterator reports a failed start through error, so it is asked for content only when
        // that is still 0. It ends with this scope, before content is deleted.
        ClassObjectIterator objects(content, owner, kind == ClipboardKindReportObjects, &error);
        found = error == 0 && RenderClassObjects(objects, targetKind, *rendered);
    }
    delete content;
    if (!found)
        return 1;
    out = std::move(rendered);
    return 0;
}

// Takes the block out of holder, which is null afterwards whatever the result. Kind 0 adds
// nothing, so with write set it just writes what is waiting. A put to a full queue drops every
// waiting entry as well, and after a write the queue is empty even if the write failed.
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

// Copies the bytes into a block of its own, so the caller keeps its buffer. Running out of memory
// abandons the waiting entries too, as a full queue does.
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

// Answers 0 with a new block in holder, or an error with holder left alone. Pictures take their
// own path; the other kinds are read as bytes.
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
    // Styled text falls back to plain text, and the caller gets 0 either way.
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

// Works out a metafile's size in hundredths of a millimetre from its placeable header. The outputs
// are set in every case: a missing or rejected header leaves text mode and zero extents with the
// answer false.
bool PlaceableMetafileExtents(const uint8_t* bytes, size_t length, int32_t& mappingMode, int32_t& width,
                              int32_t& height) {
    mappingMode = MappingModeText;
    width = height = 0;
    if (bytes == nullptr || length < PlaceableHeaderSize || !StartsWithPlaceableKey(bytes, length))
        return false;
    // The checksum is the exclusive-or of the ten words before it, bytes 0 to 19, and must equal
    // the word at 20.
    uint16_t sum = 0;
    for (size_t i = 0; i < 10; ++i)
        sum ^= Word16(bytes, i * 2);
    uint16_t unitsPerInch = Word16(bytes, 14);
    // A header that gives no units per inch measures nothing.
    if (sum != Word16(bytes, 20) || unitsPerInch == 0)
        return false;
    // The sides are signed words, and their difference is taken as a double so it cannot overflow
    // 16 bits. From 0 to 2880 at 1440 units per inch is 2 inches, or 5080. The absolute value
    // allows for sides given in reverse order.
    auto side = [unitsPerInch](uint16_t from, uint16_t to) {
        double units = static_cast<double>(static_cast<int16_t>(to)) - static_cast<int16_t>(from);
        return std::lround(std::fabs(units / unitsPerInch * HundredthsOfMillimetrePerInch));
    };
    long across = side(Word16(bytes, 6), Word16(bytes, 10));
    long down = side(Word16(bytes, 8), Word16(bytes, 12));
    mappingMode = MappingModeAnisotropic;
    // Too long a side still answers true with the anisotropic mode, but both extents stay 0. The
    // limit of 32767 is a little under 12.9 inches.
    if (across > LargestExtent || down > LargestExtent)
        return true;
    width = static_cast<int32_t>(across);
    height = static_cast<int32_t>(down);
    return true;
}

namespace {

// The OLE client library is never there: the first query finds it
// missing, and every later one answers at once.
bool& OleMissing() {
    static bool missing = false;
    return missing;
}

} // namespace

// The arguments make no difference to the answer. What lasts is the flag: OleClipboardMissing
// answers false until the first query and true from then on.
bool QueryOleClipboard(const char* /*protocol*/, int32_t /*renderOption*/, uint32_t /*format*/,
                       int32_t /*queryKind*/) {
    OleMissing() = true;
    return false;
}

bool OleClipboardMissing() {
    return OleMissing();
}

// Must run before the rest of the program uses these services. Both puts pass write as true, so
// they also send whatever is already waiting in the queue and leave it empty.
void InstallClipboardTransferServices() {
    ClipboardTransferServices& services = ClipboardTransfers();
    services.putText = [](int32_t kind, const uint8_t* bytes, int32_t length) {
        return QueueClipboardPutBytes(kind, nullptr, bytes, length, true, false);
    };
    services.getText = [](int32_t kind, MemoryBlock& out) -> int16_t {
        std::unique_ptr<MemoryBlock> holder;
        int16_t error = ClipboardGetItems(kind, nullptr, holder);
        // The block is copied into the caller's only on success, since holder is still null after
        // an error.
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
