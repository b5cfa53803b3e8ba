/*
 * Turns a field's stored text into a RowLayout by moving one offset through the title part, the
 * header and the two rule arrays. Each part is checked against the text length before it is read.
 * The layout is built in a local variable and reaches the caller only when all parts fitted. The
 * version that takes an iterator fetches the current object's text and passes it to the byte
 * version.
 */
#include "fields/row_layout_text.h"

#include <utility>

#include "core/memory/byte_order.h"
#include "shell/native_windows/class_objects.h"

namespace {

// Reads one rule array at the offset, moving the offset past it; false when
// the count or a rule runs past the text.
bool ReadRuleArray(const uint8_t* bytes, int64_t length, int64_t& offset, std::vector<StoredRuleLine>& out) {
    if (offset + 2 > length)
        return false;
    int64_t count = ReadBigEndian16(bytes + offset);
    offset += 2;
    // The sum is made in 64 bits so that it cannot wrap. With the offset at 50 after the count, 3
    // rules need a text of at least 98 bytes. The loop below relies on this one test.
    if (offset + count * StoredRuleLineSize > length)
        return false;
    out.resize(static_cast<size_t>(count));
    for (StoredRuleLine& rule : out) {
        const uint8_t* stored = bytes + offset;
        rule.penWord = ReadBigEndian32(stored + StoredRulePen);
        rule.colourWord = ReadBigEndian32(stored + StoredRuleColour);
        rule.position = static_cast<int16_t>(ReadBigEndian16(stored + StoredRulePosition));
        rule.style = stored[StoredRuleStyle];
        rule.fallbackStyle = stored[StoredRuleFallbackStyle];
        offset += StoredRuleLineSize;
    }
    return true;
}

} // namespace

bool ParseObjectText(const uint8_t* bytes, int32_t length, RowLayout& out) {
    out = RowLayout();
    if (bytes == nullptr || length < RowLayoutHeaderSize)
        return false;
    // The result includes the 4 length bytes: a title part of 10 bytes gives 14, which is where
    // the header starts.
    int64_t offset = ClassObjectIterator::TitlePartLength(bytes, length);
    if (offset == 0)
        return false;
    if (offset + RowLayoutHeaderSize > length)
        return false;
    RowLayout layout;
    layout.titleLength = static_cast<int32_t>(offset - 4);
    const uint8_t* header = bytes + offset;
    layout.header.titlePen = ReadBigEndian32(header + RowLayoutTitlePen);
    layout.header.headingPen = ReadBigEndian32(header + RowLayoutHeadingPen);
    layout.header.rowPen = ReadBigEndian32(header + RowLayoutRowPen);
    layout.header.titleEnd = static_cast<int16_t>(ReadBigEndian16(header + RowLayoutTitleEnd));
    layout.header.headingEnd = static_cast<int16_t>(ReadBigEndian16(header + RowLayoutHeadingEnd));
    layout.header.rowEnd = static_cast<int16_t>(ReadBigEndian16(header + RowLayoutRowEnd));
    offset += RowLayoutHeaderSize;
    if (!ReadRuleArray(bytes, length, offset, layout.columnRules) ||
        !ReadRuleArray(bytes, length, offset, layout.rowRules))
        return false;
    out = std::move(layout);
    return true;
}

bool ParseObjectText(const ClassObjectIterator& iterator, RowLayout& out) {
    uint8_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    // If bytes is still null after this call, the parse below returns false with out cleared.
    iterator.GetObjectText(kind, bytes, length);
    return ParseObjectText(bytes, length, out);
}
