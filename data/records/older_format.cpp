/*
 * Turns the stored bytes of older data files into plain structures and finds the fields inside
 * older records. ReadOlderHeader comes first, because it yields the address layout flag and the
 * packed slot addresses that ReadOlderDefinition works from. That function gathers blocks through
 * the caller's reader and passes the bytes to ParseOlderDefinition, which picks a parser by
 * variant. ReadOlderLayout and WriteOlderLayout convert the layout description between bytes and
 * memory, and LocateOlderFields walks a record with it. Nothing is kept between calls, so the
 * caller carries the layout flag from step to step.
 */
#include "data/records/older_format.h"

#include <algorithm>
#include <cstring>

#include "core/memory/byte_order.h"
#include "data/data_errors.h"

namespace {

// Stored bytes with the top bit set come out negative: FF FF FF FF gives -1. Code that uses such a
// value as a position has to test for that, as LocateOlderFields does.
int32_t Big32(const uint8_t* bytes) {
    return static_cast<int32_t>(ReadBigEndian32(bytes));
}

RecordAddress Unpacked(bool layoutB, const uint8_t* packed) {
    RecordAddress address;
    UnpackBlockAddress(layoutB, packed, address);
    return address;
}

std::string NameEntry(const uint8_t* entry) {
    // The length byte is cut to 15, so a larger stored value, say 200, cannot read into the next
    // entry.
    int length = std::min<int>(entry[0], OlderNameEntryBytes - 1);
    return std::string(reinterpret_cast<const char*>(entry + 1), static_cast<size_t>(length));
}

// A length of exactly 64000 is kept; 64001 becomes 10000000 for type 0 and 0x7FFFFFF0 for other
// types.
int32_t UnlimitedOr(int32_t length, uint8_t storedType) {
    if (length <= OlderUnlimitedLengthAbove)
        return length;
    return storedType == 0 ? OlderUnlimitedCharacterLength : OlderUnlimitedOtherLength;
}

int16_t ParseVariant1(const uint8_t* bytes, int32_t length, OlderDefinition& out) {
    if (length < OlderVariant1IndexTable)
        return SlotRecordDamaged;
    out.kind = bytes[2];
    int fieldCount = bytes[3];
    int indexCount = bytes[4];
    out.connectionCount = bytes[5];
    if (indexCount > OlderVariant1MaxIndexes)
        return SlotRecordDamaged;
    out.recordLength = Big32(bytes + 8);
    out.largestRecord = Big32(bytes + 12);
    out.variableStart = Big32(bytes + 16);
    out.recordCount = Big32(bytes + 20);
    out.blockCount = Big32(bytes + 24);
    out.highestRecord = Big32(bytes + 28);
    out.dataBytes = Big32(bytes + 32);
    // Below 25 indexes the field table follows the index table directly.
    int fieldTable = indexCount < OlderVariant1MaxIndexes ? OlderVariant1IndexTable + 8 * indexCount
                                                          : OlderVariant1FieldTable;
    // One test covers both tables, since the index entries end where the field table starts or
    // before it. With 3 indexes and 10 fields, the fields start at 48 + 24 = 72 and end at 152, so
    // 152 bytes are enough. It must stay ahead of the loops, which read without further checks.
    if (fieldTable + 8 * fieldCount > length)
        return SlotRecordDamaged;
    for (int k = 0; k < indexCount; ++k) {
        const uint8_t* entry = bytes + OlderVariant1IndexTable + 8 * k;
        OlderIndex index;
        // Index 1 (k = 0) is never a connection. With 4 indexes and a connection count of 2, k = 1
        // and 2 name slots, while k = 0 and 3 name fields.
        if (k >= 1 && k <= out.connectionCount)
            index.connectedSlot = entry[0];
        else
            index.field = entry[0];
        index.keyLength = entry[1] - 4;
        // The root stays packed because the parsers are not given the address layout.
        std::memcpy(index.root, entry + 4, 4);
        out.indexes.push_back(index);
    }
    for (int k = 0; k < fieldCount; ++k) {
        const uint8_t* entry = bytes + fieldTable + 8 * k;
        OlderField field;
        field.storedType = entry[0];
        field.parameter = entry[1];
        field.length = UnlimitedOr(ReadBigEndian16(entry + 2), field.storedType);
        uint16_t offset = ReadBigEndian16(entry + 4);
        // 0xFFFF is a mark and not a position, so the offset becomes 0 and the flag alone tells a
        // variable field from a fixed one at 0.
        field.variable = offset == OlderVariableOffset;
        field.offset = field.variable ? 0 : offset;
        out.fields.push_back(field);
    }
    return 0;
}

int16_t ParseVariant0(const uint8_t* bytes, int32_t length, OlderDefinition& out) {
    if (length < BlockSize)
        return SlotRecordDamaged;
    int fieldCount = ReadBigEndian16(bytes + 2);
    if (fieldCount > OlderVariant0MaxFields)
        return SlotRecordDamaged;
    out.kind = 0;
    out.recordLength = ReadBigEndian16(bytes + 4);
    out.recordCount = Big32(bytes + 6);
    out.blockCount = Big32(bytes + 10);
    out.highestRecord = Big32(bytes + 14);
    std::memcpy(out.firstRecordBlock, bytes + 18, 4);
    std::memcpy(out.endPosition, bytes + 22, 4);
    // Variant 0 stores a single record length, which also serves as the largest length and puts
    // the variable start at the record's end.
    out.largestRecord = out.recordLength;
    out.variableStart = out.recordLength;
    out.dataBytes = static_cast<int32_t>(static_cast<int64_t>(out.recordLength) * out.recordCount);
    for (int i = 1; i <= OlderVariant0MaxIndexes; ++i) {
        int keyLength = bytes[108 + i];
        if (keyLength == 0)
            break;
        OlderIndex index;
        index.keyLength = keyLength;
        std::memcpy(index.root, bytes + 26 + 4 * i, 4);
        int connected = ReadBigEndian16(bytes + 126 + 2 * i);
        // Variant 0 has no stored connection count, so it is built up here from the entries that
        // name a slot.
        if (connected >= 1) {
            index.connectedSlot = connected;
            ++out.connectionCount;
        } else {
            index.field = ReadBigEndian16(bytes + 82 + 2 * i);
        }
        out.indexes.push_back(index);
    }
    std::vector<int32_t> offsets;
    for (int i = 1; i <= fieldCount; ++i) {
        OlderField field;
        field.offset = ReadBigEndian16(bytes + 152 + 2 * i);
        uint8_t nibbles = bytes[OlderVariant0TypeNibbles + (i - 1) / 2];
        // Two fields share a byte. If byte 394 is 0x91, field 1 gets code 1, and field 2 gets code
        // 9, which becomes type 1 with parameter 1.
        uint8_t code = (i % 2 == 1) ? (nibbles & 0x0F) : (nibbles >> 4);
        field.storedType = code < 8 ? code : 1;
        field.parameter = code < 8 ? 0 : static_cast<uint8_t>(code - 8);
        // An offset equal to the record length passes and gives a field of length 0; a larger one
        // would give a negative length below.
        if (field.offset > out.recordLength)
            return SlotRecordDamaged;
        offsets.push_back(field.offset);
        out.fields.push_back(field);
    }
    // A field reaches to the next larger field offset, or to the record's
    // end.
    for (OlderField& field : out.fields) {
        int32_t next = out.recordLength;
        for (int32_t offset : offsets)
            if (offset > field.offset && offset < next)
                next = offset;
        field.length = next - field.offset;
    }
    return 0;
}

} // namespace

// Slots count from 1, and a number outside 1 to 60 is reported as unused. Four zero bytes mean
// that the slot has no definition.
bool OlderHeader::SlotUsed(int slot) const {
    if (slot < 1 || slot > OlderSlotCount)
        return false;
    const uint8_t* entry = slotTable[slot - 1];
    return entry[0] != 0 || entry[1] != 0 || entry[2] != 0 || entry[3] != 0;
}

// The result is reset first, so after a refusal no address or count from an earlier call remains,
// though the status byte may already be filled in.
int16_t ReadOlderHeader(const uint8_t* block, OlderHeader& out) {
    out = OlderHeader{};
    if (block[MarkerOffset] != MarkerHeader || block[MarkerOffset + 1] != MarkerHeader)
        return DataFileRefused;
    out.status = block[OlderHeaderStatus];
    if (out.status != OlderStatusFirst && out.status != OlderStatusSecond && out.status != OlderStatusThird)
        return DataFileRefused;
    // The layout flag has to be set before the addresses below are unpacked with it.
    out.layoutB = block[OlderHeaderLayout] != 0;
    out.nameTable = Unpacked(out.layoutB, block + OlderHeaderNameTable);
    out.freeChain = Unpacked(out.layoutB, block + OlderHeaderFreeChain);
    out.freeCount = Big32(block + OlderHeaderFreeCount);
    out.reserved = Unpacked(out.layoutB, block + OlderHeaderReserved);
    out.sharedBlocks = Big32(block + OlderHeaderSharedBlocks);
    out.fileInformation = Unpacked(out.layoutB, block + OlderHeaderFileInformation);
    for (int n = 0; n < OlderMaxSegments; ++n) {
        int32_t size = Big32(block + OlderHeaderSegmentSizes + 4 * n);
        // The first zero size ends the list: sizes 100, 50, 0, 70 give two segments, and the
        // fourth is not looked at.
        if (size == 0)
            break;
        out.segmentSize[n] = size;
        out.segmentUsed[n] = Big32(block + OlderHeaderSegmentUsed + 4 * n);
        out.segmentCount = n + 1;
    }
    for (int i = 1; i <= OlderSlotCount; ++i)
        std::memcpy(out.slotTable[i - 1], block + OlderHeaderSlotTable + 4 * i, 4);
    return 0;
}

void ReadOlderNames(const uint8_t* first, const uint8_t* second, std::string names[OlderSlotCount + 1]) {
    // Clearing comes first so that the early returns leave empty names instead of those from an
    // earlier call.
    for (int i = 0; i <= OlderSlotCount; ++i)
        names[i].clear();
    if (first == nullptr)
        return;
    for (int i = 0; i < OlderNamesPerBlock; ++i)
        names[i + 1] = NameEntry(first + OlderNameEntryBytes * i);
    if (second == nullptr)
        return;
    // A second block that begins with entry 30 again holds 30 to 59.
    bool repeats =
        std::memcmp(second, first + OlderNameEntryBytes * (OlderNamesPerBlock - 1), OlderNameEntryBytes) == 0;
    // The repeated entry is written to slot 30 again with the same name, and the rest shift down
    // by one: the second entry goes to slot 31 instead of 32.
    int firstSlot = repeats ? OlderNamesPerBlock : OlderNamesPerBlock + 1;
    for (int i = 0; i < OlderNamesPerBlock && firstSlot + i <= OlderSlotCount; ++i)
        names[firstSlot + i] = NameEntry(second + OlderNameEntryBytes * i);
    if (repeats)
        names[OlderSlotCount].clear();
}

// Parsing fills a local definition, so on failure this function leaves the caller's untouched. A
// variant other than 0 or 1 keeps the initial error code.
int16_t ParseOlderDefinition(const uint8_t* bytes, int32_t length, OlderDefinition& out) {
    OlderDefinition parsed;
    if (length < 2)
        return SlotRecordDamaged;
    parsed.variant = bytes[1];
    int16_t code = SlotRecordDamaged;
    if (parsed.variant == OlderDefinitionVariant)
        code = ParseVariant1(bytes, length, parsed);
    else if (parsed.variant == 0)
        code = ParseVariant0(bytes, length, parsed);
    if (code == 0) {
        // The block count is known to the caller and not to the parsers; without this copy the
        // move would reset it to 1.
        parsed.definitionBlocks = out.definitionBlocks;
        out = std::move(parsed);
    }
    return code;
}

int16_t ReadOlderDefinition(const OlderBlockReader& read, bool layoutB, const uint8_t packed[4],
                            OlderDefinition& out) {
    RecordAddress address = Unpacked(layoutB, packed);
    uint8_t block[BlockSize];
    // Segment 0 means no address, so the reader is not called for it.
    if (address.segment == 0 || !read(address, block))
        return SlotRecordDamaged;
    uint8_t slot = block[MarkerOffset];
    if (block[MarkerOffset + 1] != OlderDefinitionMarker || slot < 1 || slot > OlderHighestDefinitionSlot)
        return SlotRecordDamaged;
    // Any variant but 1 is parsed from this one block; ParseOlderDefinition then rejects those
    // that are not 0.
    if (block[1] != OlderDefinitionVariant) {
        out.definitionBlocks = 1;
        return ParseOlderDefinition(block, BlockSize, out);
    }
    // Variant 1: 496 bytes of each block of the chain, at most 5 blocks.
    std::vector<uint8_t> bytes;
    int blocks = 0;
    for (;;) {
        ++blocks;
        // Four blocks give 1984 bytes and the fifth 2480, which passes 2288 and ends the loop, so
        // a chain that loops back on itself still stops.
        bytes.insert(bytes.end(), block, block + OlderVariant1BytesPerBlock);
        if (static_cast<int32_t>(bytes.size()) >= OlderVariant1Bytes)
            break;
        // The next address is taken out before the read below overwrites the block that holds it.
        RecordAddress next = Unpacked(layoutB, block + NextBlockOffset);
        // A chain may end early; the parser then checks that the tables fit in the bytes gathered.
        if (next.segment == 0)
            break;
        if (blocks >= OlderVariant1MaxBlocks || !read(next, block))
            return SlotRecordDamaged;
    }
    // Five blocks are trimmed from 2480 to 2288 bytes, while a chain of two keeps its 992.
    bytes.resize(std::min<size_t>(bytes.size(), OlderVariant1Bytes));
    out.definitionBlocks = blocks;
    return ParseOlderDefinition(bytes.data(), static_cast<int32_t>(bytes.size()), out);
}

void ReadOlderLayout(const uint8_t* bytes, int32_t length, bool layoutB, OlderLayout& out) {
    out = OlderLayout{};
    if (bytes == nullptr || length < OlderLayoutHeaderBytes)
        return;
    out.kind = bytes[0];
    out.recordLength = Big32(bytes + 2);
    out.headerLength = Big32(bytes + 6);
    out.variableStart = Big32(bytes + 10);
    out.first = Unpacked(layoutB, bytes + 14);
    out.end = Unpacked(layoutB, bytes + 18);
    int count = ReadBigEndian16(bytes + 22);
    // The field table is taken whole or not at all: 3 fields need 54 bytes, so a 50-byte value
    // gives none, though the header values above stay filled in.
    if (length < OlderLayoutHeaderBytes + OlderLayoutFieldBytes * count)
        return;
    for (int k = 0; k < count; ++k) {
        const uint8_t* entry = bytes + OlderLayoutHeaderBytes + OlderLayoutFieldBytes * k;
        OlderLayoutField field;
        field.type = entry[0];
        field.variable = entry[1] != 0;
        field.length = Big32(entry + 2);
        field.offset = Big32(entry + 6);
        out.fields.push_back(field);
    }
}

// Uses the same offsets as ReadOlderLayout, which must be given the same layout flag to get the
// addresses back. Byte 1 is not written and stays 0 from the vector's fill.
std::vector<uint8_t> WriteOlderLayout(const OlderLayout& layout, bool layoutB) {
    std::vector<uint8_t> bytes(OlderLayoutHeaderBytes + OlderLayoutFieldBytes * layout.fields.size(), 0);
    bytes[0] = layout.kind;
    WriteBigEndian32(layout.recordLength, bytes.data() + 2);
    WriteBigEndian32(layout.headerLength, bytes.data() + 6);
    WriteBigEndian32(layout.variableStart, bytes.data() + 10);
    PackBlockAddress(layoutB, layout.first.segment, layout.first.offset, layout.first.block,
                     bytes.data() + 14);
    PackBlockAddress(layoutB, layout.end.segment, layout.end.offset, layout.end.block, bytes.data() + 18);
    WriteBigEndian16(static_cast<int32_t>(layout.fields.size()), bytes.data() + 22);
    for (size_t k = 0; k < layout.fields.size(); ++k) {
        uint8_t* entry = bytes.data() + OlderLayoutHeaderBytes + OlderLayoutFieldBytes * k;
        entry[0] = layout.fields[k].type;
        entry[1] = layout.fields[k].variable ? 1 : 0;
        WriteBigEndian32(layout.fields[k].length, entry + 2);
        WriteBigEndian32(layout.fields[k].offset, entry + 6);
    }
    return bytes;
}

// Gives one span per layout field, in the same order. The record must hold the given number of
// bytes; it is not tested for null here, as OlderFieldPosition does.
std::vector<OlderFieldSpan> LocateOlderFields(const OlderLayout& layout, const uint8_t* record,
                                              int32_t length) {
    std::vector<OlderFieldSpan> spans(layout.fields.size());
    // Held in 64 bits so that adding a large stored length cannot overflow before it is compared
    // with the record's length.
    int64_t position = layout.variableStart;
    bool ended = false;
    for (size_t k = 0; k < layout.fields.size(); ++k) {
        const OlderLayoutField& field = layout.fields[k];
        OlderFieldSpan& span = spans[k];
        if (!field.variable) {
            // A fixed field that would pass the record's end is empty.
            if (field.offset >= 0 && field.length >= 0 &&
                static_cast<int64_t>(field.offset) + field.length <= length) {
                span.offset = field.offset;
                span.length = field.length;
            }
            continue;
        }
        // A variable field is found only by stepping over those before it, so once one fails the
        // later ones cannot be placed. Fixed fields are still located.
        if (ended || position < 0 || position >= length) {
            ended = true;
            continue;
        }
        uint8_t prefix = record[position];
        int64_t header = 1;
        // A prefix below 254 is the length itself: 5 at position 20 puts the data at 21 and the
        // next prefix at 26. 254 is followed by a 2-byte length and 255 by a 4-byte one, so 254,
        // 1, 44 means 300 bytes of data.
        int64_t dataLength = prefix;
        if (prefix == 254) {
            header = 3;
            // The length bytes are read only if they lie inside the record; otherwise the value
            // put in their place fails the test below.
            dataLength = position + header <= length ? ReadBigEndian16(record + position + 1) : -1;
        } else if (prefix == 255) {
            header = 5;
            dataLength = position + header <= length ? ReadBigEndian32(record + position + 1) : -1;
        }
        if (dataLength < 0 || position + header + dataLength > length) {
            ended = true;
            continue;
        }
        span.offset = static_cast<int32_t>(position + header);
        span.length = static_cast<int32_t>(dataLength);
        // A field of length 0 still takes up its prefix, so the position moves on by at least one
        // byte.
        position += header + dataLength;
    }
    return spans;
}

// Locates all fields of the record on each call, so a caller that needs many of them does less
// work with one call to LocateOlderFields.
bool OlderFieldPosition(const OlderLayout& layout, const uint8_t* record, int32_t length, int field,
                        int32_t& position, int32_t& fieldLength) {
    position = 0;
    fieldLength = 0;
    if (record == nullptr || field < 1 || field > static_cast<int>(layout.fields.size()))
        return false;
    OlderFieldSpan span = LocateOlderFields(layout, record, length)[static_cast<size_t>(field - 1)];
    // The length test is needed too, because a variable field with prefix 0 has a real offset but
    // no data.
    if (span.offset <= 0 || span.length <= 0)
        return false;
    position = span.offset;
    fieldLength = span.length;
    return true;
}
