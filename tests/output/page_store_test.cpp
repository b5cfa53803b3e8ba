// The stored form of pages: header and item bytes against fixtures written
// from the offset table, and a page that screen output stored read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "output/output_job.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The links and the object index stay at their defaults, which the fixtures below expect as zeros.
// The data length of 3 has to match the "abc" that the tests put behind this header.
PrintItemHeader AbcItem() {
    PrintItemHeader item;
    item.kind = 16;
    item.section = 2;
    item.top = 5;
    item.left = 7;
    item.width = 30;
    item.height = 12;
    FontSpec::Set(item.font, "Courier", 10, 0, 0, 0);
    item.style = 1;
    item.colour = 0xFF;
    item.dataLength = 3;
    return item;
}

} // namespace

TEST(PageStore, HeaderBytesFollowTheTable) {
    PageHeaderFields header;
    header.capacity = 567;
    // 68 is the used length of a block holding one such item: a lead byte at offset 0, the 64-byte
    // header from offset 1 and 3 bytes of data.
    header.used = 68;
    header.first = header.last = 1;
    header.continuation = 0;
    header.piecesAcross = 1;
    header.headerHeight = 20;
    header.bodyHeight = 900;
    // Numbers are stored low byte first: 567 is 0x0237 and becomes 37 02 00 00, and the 16-bit
    // body height 900 is 0x0384 and becomes 84 03 at offset 32.
    const Bytes expected = {0x00, 0x00, 0x00, 0x00, 0x37, 0x02, 0x00, 0x00, 0x44, 0x00, 0x00, 0x00,
                            0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0x01, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x84, 0x03};
    // The 0xEE fill shows a byte the encoder leaves unwritten, even where the table wants a zero.
    // Comparing whole vectors also pins PageHeaderSize to the 34 bytes of the fixture.
    Bytes bytes(PageHeaderSize, 0xEE);
    EncodePageHeader(header, bytes.data());
    EXPECT_EQ(bytes, expected);
    // A block offset far into the item file and a negative height.
    header.continuation = 0x01020304;
    // As a 16-bit number -2 is 0xFFFE, so FE FF is expected at offset 30; decoding has to extend
    // the sign again to give -2 and not 65534.
    header.footerHeight = -2;
    EncodePageHeader(header, bytes.data());
    EXPECT_EQ((Bytes{bytes.begin() + 20, bytes.begin() + 24}), (Bytes{0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ((Bytes{bytes.begin() + 30, bytes.begin() + 32}), (Bytes{0xFE, 0xFF}));
    PageHeaderFields back = DecodePageHeader(bytes.data());
    EXPECT_EQ(back.continuation, 0x01020304);
    EXPECT_EQ(back.footerHeight, -2);
    EXPECT_EQ(back.bodyHeight, 900);
    EXPECT_EQ(back.used, 68);
}

TEST(PageStore, ItemBytesFollowTheTable) {
    const Bytes head = {0x10, 0x00, 0x02, 0x00, 0x05, 0x00, 0x07, 0x00, 0x1E, 0x00, 0x0C, 0x00};
    const Bytes tail = {0x0A, 0x00, 0x00, 0x00, 0x01, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00};
    // The 64 bytes are 12 of head, 28 of face and 24 of tail. The tail starts at 40, which puts
    // the object index at 50, the links at 52 and 56 and the data length at 60.
    Bytes expected(64, 0);
    std::copy(head.begin(), head.end(), expected.begin());
    std::memcpy(expected.data() + 12, "Courier", 7); // the face, zero-filled to 28
    std::copy(tail.begin(), tail.end(), expected.begin() + 40);
    ASSERT_EQ(expected.size(), 64u);
    Bytes bytes(PrintItemHeaderSize, 0xEE);
    EncodePrintItem(AbcItem(), bytes.data());
    EXPECT_EQ(bytes, expected);

    // Links, a negative kind and section, and the object index.
    PrintItemHeader item = AbcItem();
    // -23 is 0xFFE9 and -4 is 0xFFFC in 16 bits, hence E9 FF FC FF at the start of the item.
    item.kind = -23;
    item.section = -4;
    item.objectIndex = 0x0102;
    item.previous = 0x41;
    item.next = 0x10203;
    EncodePrintItem(item, bytes.data());
    EXPECT_EQ((Bytes{bytes.begin(), bytes.begin() + 4}), (Bytes{0xE9, 0xFF, 0xFC, 0xFF}));
    EXPECT_EQ((Bytes{bytes.begin() + 50, bytes.begin() + 60}),
              (Bytes{0x02, 0x01, 0x41, 0x00, 0x00, 0x00, 0x03, 0x02, 0x01, 0x00}));
    PrintItemHeader back = DecodePrintItem(bytes.data());
    EXPECT_EQ(back.kind, -23);
    EXPECT_EQ(back.section, -4);
    EXPECT_EQ(back.next, 0x10203);
    // Comparing the whole FontSpec also covers the bytes after the end of the face name, which a
    // comparison of names would miss.
    EXPECT_EQ(std::memcmp(&back.font, &item.font, sizeof(FontSpec)), 0);
}

TEST(PageStore, ItemsAreReadOnlyInsideTheUsedLength) {
    Bytes block(1 + 64 + 3);
    EncodePrintItem(AbcItem(), block.data() + 1);
    std::memcpy(block.data() + 65, "abc", 3);
    PrintItemHeader item;
    // The item ends exactly at the used length, 1 + 64 + 3 = 68, and is accepted; one byte less
    // cuts its data. Offset 0 is refused although 64 bytes would fit there, and from offset 5 the
    // header alone would end at 69.
    EXPECT_TRUE(ReadPrintItem(block.data(), 68, 1, item));
    EXPECT_FALSE(ReadPrintItem(block.data(), 67, 1, item)); // data past the end
    EXPECT_FALSE(ReadPrintItem(block.data(), 68, 0, item));
    EXPECT_FALSE(ReadPrintItem(block.data(), 68, 5, item));
    // A chain that points at itself ends.
    PrintItemHeader looped = AbcItem();
    // The item lies at offset 1, so this link leads back to itself. The walk has to give the item
    // once and stop, or the loop below would not end.
    looped.next = 1;
    EncodePrintItem(looped, block.data() + 1);
    PrintItemWalk walk(block.data(), 68, 1);
    int32_t offset = 0, steps = 0;
    while (walk.Next(item, offset))
        ++steps;
    EXPECT_EQ(steps, 1);
}

TEST(PageStore, AStoredPageReadsBackEqual) {
    OutputJob job;
    int16_t error = 0;
    job.Init(OutputJobReport, OutputToScreen, error);
    ASSERT_EQ(job.OpenDestination(false), 0);
    ASSERT_TRUE(job.pageFilesInUse);
    for (int32_t page = 0; page < 3; ++page) {
        job.position = MakePosition(page, 0);
        job.OpenPageFrame(page, 10, 5);
        // Page 0 gets one text item, page 1 gets 21 and page 2 gets 41, so the stored pages differ
        // in length.
        for (int i = 0; i <= page * 20; ++i) {
            PrintItemHeader item = AbcItem();
            // Each item lies above the one added before it, down to a top of 60 on page 2, so the
            // order of adding is not the order from top to bottom.
            item.top = static_cast<int16_t>(100 - i);
            job.AddPrintItem(item, reinterpret_cast<const uint8_t*>("abc"));
        }
        PrintItemHeader picture;
        picture.kind = PrintItemPicture;
        picture.dataLength = 700;
        // The picture's bytes carry the page number, so a page read back in place of another fails
        // the comparison of blocks.
        Bytes data(700, static_cast<uint8_t>(page));
        job.AddPrintItem(picture, data.data());
    }
    // The three pages are stored before the first is read, so a page written over an earlier one
    // would show.
    for (int32_t page = 0; page < 3; ++page)
        ASSERT_EQ(job.StorePage(page), 0);
    EXPECT_EQ(job.storedPages, 3);
    for (int32_t page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        PageHeader back;
        ASSERT_EQ(job.ReadStoredPage(page, back), 0);
        const PageHeaderFields& want = job.Page(page).fields;
        EXPECT_EQ(back.fields.used, want.used);
        EXPECT_EQ(back.fields.first, want.first);
        EXPECT_EQ(back.fields.last, want.last);
        EXPECT_EQ(back.fields.headerHeight, 10);
        EXPECT_EQ(back.fields.footerHeight, 5);
        EXPECT_EQ(back.fields.bodyHeight, want.bodyHeight);
        // Just the used part of the block is compared; what lies between it and the capacity has
        // no stored meaning here.
        EXPECT_EQ(std::memcmp(back.block.Data(), job.Page(page).block.Data(), static_cast<size_t>(want.used)),
                  0);
    }
    PageHeader none;
    // Page 3 was not stored. The read has to fail and leave the caller's page empty rather than
    // half filled.
    EXPECT_NE(job.ReadStoredPage(3, none), 0);
    EXPECT_TRUE(none.IsEmpty());
}
