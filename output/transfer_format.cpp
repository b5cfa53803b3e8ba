/*
 * Writes and reads a binary stream of chunks, each a tag byte, a length and that many bytes, after
 * a four-byte file tag. An information chunk and the column names come first; each record is then
 * a record chunk followed by its values, whose tags are their field types. A record has no end
 * mark of its own: the reader learns of it from the next record chunk or the end chunk, and
 * m_recordEnded notes that the record chunk is already taken. WriteHeader keeps the place of the
 * information chunk so that EndExport can fill in the record count.
 */
#include "output/transfer_format.h"

#include <cstring>

#include "core/core_errors.h"
#include "core/rows/field_types.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "output/channels.h"
#include "output/import_export_errors.h"

namespace {

constexpr uint8_t TransferTag[4] = {'Z', 'D', 'T', ' '};
// A length byte of 254 or 255 announces a longer length field, so it cannot be a length itself.
// 252 bytes take the length byte 252; 300 bytes take 254, 1, 44; 65535 bytes take 255, 0, 0, 255,
// 255.
constexpr int32_t OneByteLimit = 252;
constexpr int32_t TwoByteLimit = 65534;
constexpr uint8_t TwoByteLength = 254;
constexpr uint8_t FourByteLength = 255;
// Values packed on the stack up to this size.
constexpr int32_t SmallValue = 256;

// High byte first, whatever the machine's order; bits above the low 16 are dropped.
void PutBig16(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value >> 8);
    out[1] = static_cast<uint8_t>(value);
}

void PutBig32(uint8_t* out, uint32_t value) {
    PutBig16(out, value >> 16);
    PutBig16(out + 2, value);
}

uint32_t Big16(const uint8_t* in) {
    return static_cast<uint32_t>(in[0]) << 8 | in[1];
}

uint32_t Big32(const uint8_t* in) {
    return Big16(in) << 16 | Big16(in + 2);
}

// The result becomes the chunk's tag, so it must stay below TransferInformation: ReadValue takes
// higher tags for control chunks.
int16_t TransferFieldType(const ValueCell& value) {
    if (value.Type() == TypeNumber)
        return FieldTypeNumber;
    if (value.Type() == TypeInteger)
        return FieldTypeInteger;
    return ValueTypeToFieldType(value.Type(), value.Subtype());
}

} // namespace

TransferFileFormat::TransferFileFormat() : ImportExportFormat(FormatTransfer) {}

int16_t TransferFileFormat::Open(int16_t kind, const DiskFile& file, bool closeFile) {
    if (kind != ChannelOutputFile && kind != ChannelPort && kind != ChannelInputFile)
        return ErrorFormatChannelKind;
    return ImportExportFormat::Open(kind, file, closeFile);
}

// An empty chunk is its two head bytes alone, so bytes may be null when count is 0.
int16_t TransferFileFormat::WriteChunk(uint8_t tag, const uint8_t* bytes, int32_t count) {
    uint8_t head[6] = {tag};
    int32_t headLength = 2;
    if (count <= OneByteLimit) {
        head[1] = static_cast<uint8_t>(count);
    } else if (count <= TwoByteLimit) {
        head[1] = TwoByteLength;
        PutBig16(head + 2, static_cast<uint32_t>(count));
        headLength = 4;
    } else {
        head[1] = FourByteLength;
        PutBig32(head + 2, static_cast<uint32_t>(count));
        headLength = 6;
    }
    if (int16_t code = WriteBytes(head, headLength, false); code != 0)
        return code;
    return count > 0 ? WriteBytes(bytes, count, false) : 0;
}

// Layout: version in bytes 0 and 1, column count in 2 and 3, record count in 4 to 7. EndExport
// relies on the count's place and on the two-byte head.
int16_t TransferFileFormat::WriteInformation() {
    uint8_t data[8];
    PutBig16(data, TransferVersion);
    PutBig16(data + 2, static_cast<uint32_t>(m_columns.columnCount));
    PutBig32(data + 4, static_cast<uint32_t>(m_recordCount));
    return WriteChunk(TransferInformation, data, sizeof data);
}

int16_t TransferFileFormat::WriteHeader() {
    if (m_kind == ChannelOutputFile)
        File().Empty();
    if (int16_t code = WriteBytes(TransferTag, sizeof TransferTag, false); code != 0)
        return code;
    // The count is unknown yet, so -1 goes out as four bytes of 255. It stays so on a channel that
    // EndExport does not go back to.
    m_recordCount = -1;
    // Flushed first, so that Tell counts the file tag and gives the start of the information
    // chunk.
    if (int16_t code = Flush(); code != 0)
        return code;
    m_informationPosition = File().Tell();
    if (int16_t code = WriteInformation(); code != 0)
        return code;
    m_recordCount = 0;
    for (int16_t column = 1; column <= m_columns.columnCount; ++column) {
        // A column not in use gets an empty name, so that the later names keep their column
        // numbers.
        String255 name;
        if (m_columns.InUse(column))
            GetVariableName(m_columns.columns[column], true, name, true);
        if (int16_t code = WriteChunk(TransferName, name.Text(), name.Length()); code != 0)
            return code;
    }
    m_recordOpen = false;
    return WriteChunk(TransferNamesEnd, nullptr, 0);
}

int16_t TransferFileFormat::WriteValue(int16_t /*column*/, ValueCell& value) {
    // The first value of a record opens it, so a record without values writes nothing and is not
    // counted.
    if (!m_recordOpen) {
        if (int16_t code = WriteChunk(TransferRecord, nullptr, 0); code != 0)
            return code;
        ++m_recordCount;
        m_recordOpen = true;
    }
    int16_t fieldType = TransferFieldType(value);
    int32_t size = 0;
    // Packed twice: the first call, without a buffer, finds the size, the second fills a buffer of
    // that size. Up to 256 bytes need no allocation.
    value.PackForField(fieldType, true, 0x7FFFFFFF, nullptr, size, true);
    uint8_t small[SmallValue];
    uint8_t* out = small;
    if (size > SmallValue) {
        if (!m_value.Resize(size))
            return static_cast<int16_t>(ErrorOutOfMemory);
        out = m_value.Data();
    }
    value.PackForField(fieldType, true, size, out, size, true);
    return WriteChunk(static_cast<uint8_t>(fieldType), out, size);
}

int16_t TransferFileFormat::EndRecord() {
    m_recordOpen = false;
    return 0;
}

int16_t TransferFileFormat::EndExport() {
    if (int16_t code = WriteChunk(TransferEnd, nullptr, 0); code != 0)
        return code;
    if (int16_t code = Flush(); code != 0)
        return code;
    if (m_kind != ChannelOutputFile)
        return 0;
    int32_t end = File().Tell();
    uint8_t count[4];
    PutBig32(count, static_cast<uint32_t>(m_recordCount));
    // The record count is the last four bytes of the information chunk.
    int16_t code = File().WriteAt(count, m_informationPosition + 2 + 4, sizeof count);
    // WriteAt must not leave the file in its middle, so the position goes back to the end even
    // when the write failed.
    File().Seek(end);
    return code;
}

// Reads one chunk and leaves its bytes in m_chunk until the next call. The end of the data is
// passed on as such only before a chunk's head; inside a chunk it is a read error.
int16_t TransferFileFormat::ReadChunk(uint8_t& tag, int32_t& length, bool takeName) {
    MemoryBlock& chunk = m_chunk;
    if (int16_t code = ReadPiece(2, false, chunk); code != 0)
        return code;
    if (chunk.Length() < 2)
        return ErrorTransferRead;
    // Both bytes are copied out now, because the same block takes the longer length and the
    // contents next.
    tag = chunk.Data()[0];
    uint8_t first = chunk.Data()[1];
    length = first;
    if (first == TwoByteLength || first == FourByteLength) {
        int32_t count = first == TwoByteLength ? 2 : 4;
        if (int16_t code = ReadPiece(count, false, chunk); code != 0)
            return code == ReadEndOfData ? ErrorTransferRead : code;
        if (chunk.Length() < count)
            return ErrorTransferRead;
        // Compared unsigned before the cast, so a length such as 0xFFFFFFFF is refused and cannot
        // turn negative.
        uint32_t value = count == 2 ? Big16(chunk.Data()) : Big32(chunk.Data());
        // A length is believed only as far as a chunk can reach.
        if (value > static_cast<uint32_t>(TransferMaximumChunk))
            return ErrorTransferRead;
        length = static_cast<int32_t>(value);
    }
    // Without this an empty chunk would still show its head bytes as contents.
    chunk.SetLength(0);
    if (length > 0) {
        if (int16_t code = ReadPiece(length, false, chunk); code != 0)
            return code == ReadEndOfData ? ErrorTransferRead : code;
        if (chunk.Length() < length)
            return ErrorTransferRead;
    }
    if (takeName && length < 255)
        m_lastName.SetBytes(chunk.Data(), length);
    return 0;
}

int16_t TransferFileFormat::ReadHeader(const ItemAddress& library) {
    MemoryBlock tag;
    if (ReadPiece(4, false, tag) != 0 || tag.Length() < 4 || std::memcmp(tag.Data(), TransferTag, 4) != 0)
        return ErrorTransferRead;
    uint8_t chunkTag = 0;
    int32_t length = 0;
    if (ReadChunk(chunkTag, length, false) != 0 || chunkTag != TransferInformation || length < 8 ||
        Big16(m_chunk.Data()) != static_cast<uint32_t>(TransferVersion))
        return ErrorTransferRead;
    int16_t names = 0;
    bool cleared = false;
    for (;;) {
        if (ReadChunk(chunkTag, length, true) != 0)
            return ErrorTransferRead;
        if (chunkTag == TransferNamesEnd)
            break;
        if (chunkTag != TransferName || names >= ColumnSetMaxColumns)
            continue;
        // Counted before the name is checked, so an empty or unknown name uses up its column and
        // the next one keeps its place.
        int16_t column = ++names;
        if (length == 0 || length >= 255)
            continue;
        HeldReference resolved;
        if (ResolveVariableName(library, m_lastName, resolved.reference, 0, true) == 0)
            continue;
        SetNamedColumn(column, resolved.reference, cleared);
    }
    // The first record chunk is taken here, so the first ReadValue meets a value.
    if (ReadChunk(chunkTag, length, false) != 0 || chunkTag != TransferRecord)
        return ErrorTransferRead;
    m_recordEnded = false;
    return 0;
}

// Values come in file order and the column argument is not used. The tag gives the field type for
// unpacking.
int16_t TransferFileFormat::ReadValue(int16_t /*column*/, ValueCell& cell) {
    uint8_t tag = 0;
    int32_t length = 0;
    if (ReadChunk(tag, length, false) != 0)
        return ErrorTransferRead;
    if (tag == TransferRecord) {
        // The next record's chunk is already taken, so FinishRecord must not look for it again.
        m_recordEnded = true;
        return ReadEndOfRecord;
    }
    if (tag == TransferEnd)
        return ReadEndOfData;
    if (tag >= TransferInformation)
        return ErrorTransferRead;
    m_recordEnded = false;
    cell.UnpackFromField(tag, SubtypeNotGiven, true, m_chunk.Data(), length);
    return 0;
}

// Reads the values left over into a scratch cell until the next record chunk, which gives 0, or
// until the end or an error, whose code is returned.
int16_t TransferFileFormat::FinishRecord() {
    if (m_recordEnded) {
        m_recordEnded = false;
        return 0;
    }
    FullValueCell scratch;
    for (;;) {
        int16_t code = ReadValue(0, scratch);
        if (code == 0)
            continue;
        // ReadValue may just have set the flag; left on, it would make the next FinishRecord skip
        // nothing.
        m_recordEnded = false;
        return code == ReadEndOfRecord ? 0 : code;
    }
}
