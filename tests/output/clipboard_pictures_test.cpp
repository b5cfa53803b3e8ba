// Pictures on the platform clipboard (kind 18): each picture kind goes on
// as its platform formats, and the clipboard's formats come back as picture
// blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/host/clipboard_transfers.h"
#include "core/memory/memory_block.h"
#include "output/clipboard_transfers.h"
#include "platform/base/global_memory.h"
#include "platform/clipboard/clipboard.h"
#include "platform/draw/gdi_objects.h"
#include "shell/drawing/picture_block.h"
#include "shell/drawing/stored_pictures.h"
#include "tests/shell/picture_blocks.h"

namespace {

using namespace platform;

// Sends picture blocks through the clipboard and back, checking both the formats that land there
// and the block that returns. The fixture empties the clipboard before a test; Put queues one
// block and writes it at once, Formats probes five formats in a fixed order that the expected
// lists must follow, and Get turns what is there into a block again. Picture blocks carry 16 bytes
// ahead of their data, so the conversions in the tests start at offset 16.
class ClipboardPictures : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        CloseClipboard();
    }
    static int16_t Put(const std::vector<uint8_t>& block) {
        return QueueClipboardPutBytes(ClipboardKindPicture, nullptr, block.data(),
                                      static_cast<int32_t>(block.size()), true, false);
    }
    // An empty result means either an error or no block at all, so callers look at error as well.
    static std::vector<uint8_t> Get(int16_t& error) {
        std::unique_ptr<MemoryBlock> holder;
        error = ClipboardGetItems(ClipboardKindPicture, nullptr, holder);
        if (error != 0 || holder == nullptr)
            return {};
        return std::vector<uint8_t>(holder->Data(), holder->Data() + holder->Length());
    }
    static std::vector<uint32_t> Formats() {
        std::vector<uint32_t> formats;
        for (uint32_t f : {CF_BITMAP, CF_METAFILEPICT, CF_DIB, CF_PALETTE, CF_ENHMETAFILE})
            if (IsClipboardFormatAvailable(f))
                formats.push_back(f);
        return formats;
    }
};

// Each bitmap kind as its formats, read back as a device-independent bitmap
// picture of the same size; a picture that does not go on is refused. (The
// metafiles go on as metafiles: clipboard_transfers_test.cpp.)
TEST_F(ClipboardPictures, EachKindGoesOnAsItsFormatsAndComesBackAsADib) {
    // Kept as a vector because the cases need both the whole block and its first 70 bytes, and
    // made is gone after the inner scope.
    std::vector<uint8_t> portable;
    {
        std::vector<uint8_t> dib = picture_blocks::Dib(12, 6, 8);
        MemoryBlock made;
        ASSERT_TRUE(PictureBlock::ToPortableBitmap(dib.data() + 16, dib.size() - 16, made));
        portable.assign(made.Data(), made.Data() + made.Length());
    }
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        int16_t error;
        std::vector<uint32_t> formats;
        int width, height;
    };
    const Case cases[] = {
        {"monochrome", picture_blocks::Monochrome(16, 6), 0, {CF_BITMAP}, 16, 6},
        {"device bitmap", picture_blocks::DeviceBitmap(12, 6), 0, {CF_BITMAP}, 12, 6},
        {"8-bit dib", picture_blocks::Dib(12, 6, 8), 0, {CF_DIB, CF_PALETTE}, 12, 6},
        {"24-bit dib, the default palette", picture_blocks::Dib(12, 6, 24), 0, {CF_DIB, CF_PALETTE}, 12, 6},
        {"portable", portable, 0, {CF_DIB}, 12, 6},
        {"portable cut short",
         std::vector<uint8_t>(portable.begin(), portable.begin() + 70),
         ErrorClipboardRefused,
         {},
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Run again for each case, so that formats left by the one before, such as the CF_PALETTE
        // of the dibs, cannot turn up in the next list.
        SetUp();
        EXPECT_EQ(Put(c.block), c.error);
        EXPECT_EQ(Formats(), c.formats);
        int16_t error = 0;
        std::vector<uint8_t> back = Get(error);
        // After a refused put the clipboard is still empty: the read answers 1 and there is no
        // block to measure.
        EXPECT_EQ(error, c.formats.empty() ? 1 : 0);
        if (c.formats.empty())
            continue;
        // Ends the test before byte 1, the picture kind, is read from a block without room for the
        // 16 leading bytes and a 40-byte bitmap header.
        ASSERT_GT(back.size(), 16u + 40u);
        EXPECT_EQ(back[1], PictureKindDib);
        Rect size{};
        PictureBlock::GetSize(back.data(), back.size(), size, false);
        EXPECT_EQ(size.right, c.width);
        EXPECT_EQ(size.bottom, c.height);
    }
}

// The portable bitmap goes on as exactly the DIB it converts to; a
// metafile put there by another window comes back as a metafile picture.
TEST_F(ClipboardPictures, APortableBitmapGoesOnAsItsDibAndAMetafileComesBack) {
    std::vector<uint8_t> dib = picture_blocks::Dib(12, 6, 1);
    MemoryBlock portable;
    ASSERT_TRUE(PictureBlock::ToPortableBitmap(dib.data() + 16, dib.size() - 16, portable));
    ASSERT_EQ(QueueClipboardPutBytes(ClipboardKindPicture, nullptr, portable.Data(), portable.Length(), true,
                                     false),
              0);
    HGLOBAL expected = nullptr;
    // The test converts the same block itself for the comparison. This handle is its own to free;
    // the one from GetClipboardData stays the clipboard's.
    ASSERT_TRUE(PictureBlock::PortableToDib(portable.Data() + 16, static_cast<size_t>(portable.Length() - 16),
                                            expected));
    // Held open until the metafile has been put: the handle read here is good only while the
    // clipboard is neither emptied nor closed.
    ASSERT_TRUE(OpenClipboard(nullptr));
    HGLOBAL on = GetClipboardData(CF_DIB);
    ASSERT_NE(on, nullptr);
    // Equal sizes come first, or memcmp could read past the shorter block.
    ASSERT_EQ(GlobalSize(on), GlobalSize(expected));
    EXPECT_EQ(std::memcmp(GlobalLock(on), GlobalLock(expected), GlobalSize(on)), 0);
    GlobalUnlock(on);
    GlobalUnlock(expected);
    GlobalFree(expected);

    // A metafile picture put by someone else.
    std::vector<uint8_t> metafile = picture_blocks::Metafile(8, 100, 50);
    // The bits start at 32, behind the 16 leading bytes and a 16-byte record of mode and extents,
    // which the METAFILEPICT below supplies instead.
    std::vector<uint8_t> bits(metafile.begin() + 32, metafile.end());
    HGLOBAL record = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
    METAFILEPICT pict{8, 100, 50, SetMetaFileBitsEx(static_cast<UINT>(bits.size()), bits.data())};
    std::memcpy(GlobalLock(record), &pict, sizeof pict);
    GlobalUnlock(record);
    EmptyClipboard();
    SetClipboardData(CF_METAFILEPICT, record);
    CloseClipboard();
    int16_t error = 0;
    std::vector<uint8_t> back = Get(error);
    EXPECT_EQ(error, 0);
    // The whole block must match, so mode 8 and the extents 100 by 50 have to come back from the
    // record as well as the bits.
    EXPECT_EQ(back, metafile);
    DeleteMetaFile(pict.hMF);
}

} // namespace
