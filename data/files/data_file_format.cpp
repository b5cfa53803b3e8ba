/*
 * Works out what a new data file needs: its size in blocks, its header bytes and the names of its
 * further segments. Both name functions strip the folder, upper-case the rest and look for a digit
 * text, so they agree on whether a variant matters. SegmentFileName then puts the character from
 * SegmentDigit in the place of the digit.
 */
#include "data/files/data_file_format.h"

#include <algorithm>
#include <cstring>

#include "core/memory/counted_string.h"
#include "platform/base/paths.h"

int64_t BlocksForNewDataFile(int64_t length) {
    // Adding BlockSize - 1 rounds up: 5120 bytes give 10 blocks, 5121 give 11.
    return (std::max(length, MinimumCreateBytes) + BlockSize - 1) / BlockSize;
}

void BuildNewHeader(uint8_t* block, bool library, int64_t blocks) {
    // For 100 blocks, 20 are recorded and 19 counted as free, since the header occupies one.
    int32_t written = static_cast<int32_t>(std::min<int64_t>(blocks, MaximumWrittenAtCreate));
    block[HeaderStatus] = library ? StatusLibrary : StatusDataFile;
    block[HeaderLayout] = 1;
    WriteBigEndian32(written - 1, block + HeaderFreeCount);
    WriteBigEndian32(written, block + SegmentEntryOffset(1) + SegmentEntryBlocks);
    WriteBigEndian32(1, block + SegmentEntryOffset(1) + SegmentEntryUsed);
    WriteBigEndian16(BlockSize, block + SegmentEntryOffset(1) + SegmentEntryCreated);
    block[MarkerOffset] = MarkerHeader;
    block[MarkerOffset + 1] = MarkerHeader;
}

char SegmentDigit(int segment) {
    if (segment >= 2 && segment <= 9)
        return static_cast<char>('0' + segment);
    if (segment == 10)
        return '0';
    if (segment >= 11 && segment <= 15)
        return static_cast<char>('B' + segment - 11);
    return '1';
}

namespace {

const char* const DigitTexts[SegmentNameVariantCount] = {".DF1", ".ZD1", ".DD1"};

// The name after the folder, upper-cased.
void BareUpperName(const CountedString& path, CountedString& out) {
    int start = 0;
    for (int position = 1; position <= path.Length(); ++position) {
        char character = static_cast<char>(path.At(position));
        if (platform::IsFolderSeparator(character) || character == ':')
            start = position;
    }
    // start is the 1-based position of the last separator, or 0: in C:\DATA\SALES.DF1 it is 8, so
    // 9 characters are taken from position 9.
    out.AssignSubstring(path, start + 1, path.Length() - start);
    out.UpperCase();
}

// The 1-based position of the "1" of the first digit text the name holds,
// or 0.
int DigitPosition(const CountedString& upperName) {
    for (const char* text : DigitTexts) {
        CountedText<4> pattern(text);
        int32_t found = FindSubstring(pattern, upperName);
        if (found != 0)
            return found + 3;
    }
    return 0;
}

} // namespace

int SegmentNameVariants(const CountedString& segment1Name) {
    String255 name;
    BareUpperName(segment1Name, name);
    return DigitPosition(name) != 0 ? 1 : SegmentNameVariantCount;
}

void SegmentFileName(const CountedString& segment1Name, int segment, int variant, bool creating,
                     CountedString& out) {
    String255 name;
    BareUpperName(segment1Name, name);
    int position = DigitPosition(name);
    if (position == 0) {
        CountedText<4> appended(creating ? ".DF0"
                                         : DigitTexts[std::clamp(variant, 0, SegmentNameVariantCount - 1)]);
        name.Append(appended);
        position = name.Length();
    }
    // The position is 1-based, the bytes 0-based. SALES with variant 1 and segment 3 becomes
    // SALES.ZD1, then SALES.ZD3.
    name.Text()[position - 1] = static_cast<uint8_t>(SegmentDigit(segment));
    out.Copy(name);
}
