// The picture value types of the component protocol: bitmaps (9), metafiles
// (13, 14) and packed device-independent bitmaps (15).
//
// A picture value is a picture block (shell/drawing/stored_pictures.h). A
// metafile picture made here is a 32-byte header, kind 3 in byte 1 and the
// mapping mode, width and height at 16, 20 and 24 (zeros elsewhere), then
// the metafile bits; a metafile crosses as a global handle of its bits.
#include <cstring>

#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "externals/host/component_values.h"
#include "library/manage/open_libraries.h"
#include "platform/base/global_memory.h"
#include "platform/draw/gdi_objects.h"
#include "shell/drawing/dib_pictures.h"
#include "shell/drawing/picture_block.h"
#include "shell/drawing/stored_pictures.h"

namespace HostServices {

namespace {

constexpr int32_t MetafilePictureHeaderSize = PictureHeaderSize + StoredMetafilePictSize;

// Gives null and 0 for a value of any other type, and length 0 when the count is not positive, so
// callers can test the length alone before reading the block.
void PictureBytes(ValueCell& value, const uint8_t*& bytes, size_t& length) {
    bytes = nullptr;
    int32_t count = 0;
    if (value.Type() == TypeBinary27 || value.Type() == TypeBinary)
        value.GetBytes(bytes, count);
    length = bytes != nullptr && count > 0 ? static_cast<size_t>(count) : 0;
}

// Chooses the conversion by the kind in byte 1, which is why a block shorter than the picture
// header is turned away first. Null stands for every picture that cannot be made into a bitmap.
platform::HBITMAP BitmapOfPicture(const uint8_t* block, size_t length) {
    if (length < static_cast<size_t>(PictureHeaderSize))
        return nullptr;
    switch (block[1]) {
    case PictureKindMonochrome: {
        MonochromeBounds bounds;
        return CreateMonochromeBitmap(bounds, block, static_cast<uint32_t>(length));
    }
    case PictureKindBitmap:
    case PictureKindDib: {
        // The DIB is an intermediate copy made for this call: it is freed below whether or not a
        // bitmap came of it.
        platform::HGLOBAL dib = PictureToPackedDib(block, length, IsFileFormatPicture(block, length));
        if (dib == nullptr)
            return nullptr;
        platform::HBITMAP bitmap = nullptr;
        platform::BITMAPINFOHEADER header;
        // A DIB of 24 or more bits a pixel is passed over, and the result is then null.
        if (ReadDibHeader(dib, header) && header.biBitCount < 24) {
            const auto* bytes = static_cast<const uint8_t*>(platform::GlobalLock(dib));
            bitmap = CreateBitmapFromDib(bytes, platform::GlobalSize(dib));
            platform::GlobalUnlock(dib);
        }
        platform::GlobalFree(dib);
        return bitmap;
    }
    case PictureKindPixelMap: {
        // The conversion rewrites the block it is given, and the caller's block is const, so it
        // works on a copy. The converted copy then goes through this function again and is handled
        // by its new kind.
        MemoryBlock copy;
        if (!copy.Resize(static_cast<int32_t>(length)))
            FatalOutOfMemory();
        std::memcpy(copy.Data(), block, length);
        copy.SetLength(static_cast<int32_t>(length));
        if (!PictureBlock::FromDeviceIndependentBitmap(copy))
            return nullptr;
        return BitmapOfPicture(copy.Data(), static_cast<size_t>(copy.Length()));
    }
    default:
        return nullptr;
    }
}

// A kind 4 picture of the packed DIB, held as a bitmap picture when the
// current library's setting 3 asks for it.
void PictureOfDib(platform::HGLOBAL dib, ValueCell& out) {
    MemoryBlock picture;
    // A result other than 0 means no picture was made; out then keeps what it held before the
    // call.
    if (DibToPicture(dib, picture) != 0)
        return;
    const uint8_t* setting = OpenLibraries::CachedSetting3(LibraryState().Current());
    if (setting != nullptr && *setting != 0)
        PictureBlock::ConvertToBitmap(picture);
    out.SetData(TypeBinary27, picture.Data(), picture.Length(), 0);
}

// A component may pass any word as a handle. GlobalFlags answers GMEM_INVALID_HANDLE for one that
// names no global block, and that is treated like null, so callers have one case to test.
platform::HGLOBAL LiveGlobal(ComponentWord word) {
    auto handle = reinterpret_cast<platform::HGLOBAL>(word);
    if (handle == nullptr || platform::GlobalFlags(handle) == platform::GMEM_INVALID_HANDLE)
        return nullptr;
    return handle;
}

void MetafilePicture(ComponentWord metafile, int32_t mappingMode, int32_t width, int32_t height,
                     ValueCell& out) {
    platform::HGLOBAL handle = LiveGlobal(metafile);
    if (handle == nullptr)
        return;
    size_t size = platform::GlobalSize(handle);
    // The header and the bits together must fit a 32-bit signed length. With the 32-byte header,
    // the largest size let through is 0x7FFFFFDF.
    if (size > static_cast<size_t>(0x7FFFFFFF - MetafilePictureHeaderSize))
        return;
    MemoryBlock picture;
    if (!picture.ResizeZeroed(static_cast<int32_t>(MetafilePictureHeaderSize + size)))
        FatalOutOfMemory();
    std::memset(picture.Data(), 0, MetafilePictureHeaderSize);
    picture.Data()[1] = PictureKindMetafile;
    int32_t record[3] = {mappingMode, width, height};
    std::memcpy(picture.Data() + PictureHeaderSize, record, sizeof record);
    // The bits are copied into the picture and the handle is only locked and unlocked, so it still
    // belongs to whoever passed it.
    std::memcpy(picture.Data() + MetafilePictureHeaderSize, platform::GlobalLock(handle), size);
    platform::GlobalUnlock(handle);
    picture.SetLength(static_cast<int32_t>(MetafilePictureHeaderSize + size));
    out.SetData(TypeBinary27, picture.Data(), picture.Length(), 0);
}

} // namespace

// The buffer is written on every path, with a zero handle when the value holds no fitting picture,
// so the component never reads back its own old contents. A handle made here is handed over with
// the buffer and not freed by this code.
void PictureToComponentType(ValueCell& value, int16_t type, void* buffer) {
    const uint8_t* block = nullptr;
    size_t length = 0;
    PictureBytes(value, block, length);
    if (type == ComponentValueBitmap) {
        platform::HBITMAP bitmap = block != nullptr ? BitmapOfPicture(block, length) : nullptr;
        auto word = reinterpret_cast<ComponentWord>(bitmap);
        std::memcpy(buffer, &word, sizeof word);
        return;
    }
    // Starting from zeros makes a missing, short or different picture come out as handle 0 with
    // mapping mode, width and height 0.
    ComponentMetafilePicture record{};
    if (block != nullptr && length >= static_cast<size_t>(MetafilePictureHeaderSize) &&
        block[1] == PictureKindMetafile) {
        size_t size = length - MetafilePictureHeaderSize;
        // At least one byte is asked for, because a movable block of size 0 is created discarded
        // and cannot be locked.
        platform::HGLOBAL metafile = platform::GlobalAlloc(platform::GMEM_MOVEABLE, size > 0 ? size : 1);
        if (metafile == nullptr)
            FatalOutOfMemory();
        std::memcpy(platform::GlobalLock(metafile), block + MetafilePictureHeaderSize, size);
        platform::GlobalUnlock(metafile);
        std::memcpy(&record.mappingMode, block + PictureHeaderSize, 4);
        std::memcpy(&record.width, block + PictureHeaderSize + 4, 4);
        std::memcpy(&record.height, block + PictureHeaderSize + 8, 4);
        record.metafile = reinterpret_cast<ComponentWord>(metafile);
    }
    // The plain metafile type has room for the handle alone; the mapping mode and the size go out
    // only with the full record.
    if (type == ComponentValueMetafile)
        std::memcpy(buffer, &record.metafile, sizeof record.metafile);
    else
        std::memcpy(buffer, &record, sizeof record);
}

// Leaves out untouched whenever the component's value is null, dead or of the wrong sort, so the
// caller must set the wanted empty value first, as ValueFromComponentType does.
void PictureFromComponentType(ValueCell& out, int16_t type, ComponentWord value) {
    switch (type) {
    case ComponentValueBitmap: {
        auto bitmap = reinterpret_cast<platform::HBITMAP>(value);
        // The word is checked to be a GDI bitmap before use, since other GDI objects have handles
        // of the same form.
        if (bitmap == nullptr || platform::GetObjectType(bitmap) != platform::OBJ_BITMAP)
            return;
        // Only this intermediate DIB is freed below; the component's bitmap is not deleted.
        platform::HGLOBAL dib = CreateDibFromBitmap(bitmap, platform::BI_RGB, 0, nullptr);
        if (dib == nullptr)
            return;
        PictureOfDib(dib, out);
        platform::GlobalFree(dib);
        return;
    }
    case ComponentValuePackedDib: {
        platform::HGLOBAL given = LiveGlobal(value);
        if (given == nullptr)
            return;
        const auto* bytes = static_cast<const uint8_t*>(platform::GlobalLock(given));
        // The picture is built from a second DIB, with the size of the given handle passed along
        // as the extent of the memory. The given handle is unlocked at once and stays with the
        // component.
        platform::HGLOBAL dib = PackedDibFromMemory(bytes, platform::GlobalSize(given));
        platform::GlobalUnlock(given);
        if (dib == nullptr)
            return;
        PictureOfDib(dib, out);
        platform::GlobalFree(dib);
        return;
    }
    case ComponentValueMetafile:
        // A bare handle says nothing about mapping mode or size, so zeros are stored for them.
        MetafilePicture(value, 0, 0, 0, out);
        return;
    case ComponentValueMetafilePicture: {
        // Here the word is the address of a record, not a handle; the handle is a member of it and
        // is checked in MetafilePicture.
        const auto* record = reinterpret_cast<const ComponentMetafilePicture*>(value);
        if (record == nullptr)
            return;
        MetafilePicture(record->metafile, record->mappingMode, record->width, record->height, out);
        return;
    }
    default:
        return;
    }
}

} // namespace HostServices
