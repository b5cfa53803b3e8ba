// The stored form of a list: one byte string wherever a list value is kept
// (a list column of a packed row, a list inside a stored definition, list
// values in data files and libraries). All numbers are big-endian.
//
//   OFFSET  SIZE  DESCRIPTION
//   0       1     form byte 0x81 (0x82 is read too)
//   1       1     storage kind, 0 to 3
//   2       2     header length h, written as 32
//   4       4     start of the line data: h + the stored definition's length
//   8       4     end of the line data: start + line data length
//   12      4     line width
//   16      4     line count
//   20      4     maximum line count
//   24      4     current line
//   28      4     end of the stored form; written as 0 (the end of the line data)
//   h       ...   the stored record definition, absent when start equals h
//   start   ...   the line data: kinds 0 and 3 the line buffer as it is
//                 (lines 0 to count, each the width long); kinds 1 and 2 the 4
//                 reserved bytes, then lines 0 to count in number order
//
// A header shorter than 32 bytes is read over defaults (all 0, the maximum
// line count 1000000000). A list with no lines and no columns stores as
// nothing. Example: a kind-1 list with one empty line and no definition is
// 42 bytes, the header 81 01 00 20 00 00 00 20 00 00 00 2A 00 00 00 03
// 00 00 00 01 3B 9A CA 00 00 00 00 00 00 00 00 00, then 00 00 00 00 01 00 E0
// 01 00 E0.
//
// The reader never reads past the bytes it is given: the definition and the
// line data must lie within them, and every line of kinds 1 and 2 within the
// line data, its length field included.
#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/core_errors.h"
#include "core/lists/own_reference.h"
#include "core/memory/byte_order.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/rows/legacy_record.h"
#include "core/rows/list_object.h"
#include "core/rows/row_services.h"
#include "core/rows/row_stand_ins.h"
#include "core/text/character_table.h"
#include "core/values/container_stand_ins.h"
#include "core/values/stored_types.h"
#include "core/values/value_containers.h"

namespace {

constexpr uint8_t StoredForm = 0x81;
constexpr uint8_t StoredFormWithNames = 0x82;
constexpr int32_t StoredHeader = 32;
constexpr int32_t DefaultMaximum = 1000000000;

int32_t DefinitionStoredSize(RecordDefinition* definition) {
    const ContainerOperations& definitions = ValueContainers().definitions;
    if (definition == nullptr)
        return 0;
    return std::max(definitions.storedSize(definition), 0);
}

// Bytes of line data copied at once while the lines are read: a stretch
// and its source stay in the processor's first-level cache.
constexpr int64_t CopyStretch = 16384;

// Line data of at least this many bytes is copied past the cache: more than
// the cache keeps for long, and a store that goes through the cache first
// reads the line it writes. Shorter line data is copied into the cache,
// where it is found when its lines are used.
constexpr int64_t StreamedLength = int64_t{4} << 20;

// Copies with stores that bypass the cache where the processor has them
// when streamed is set. The stores are made visible by a fence when the
// copying ends (see StreamedCopies).
void StretchCopy(uint8_t* destination, const uint8_t* source, size_t count, bool streamed) {
#if defined(__SSE2__)
    if (!streamed) {
        std::memcpy(destination, source, count);
        return;
    }
    size_t at = std::min(count, (16 - (reinterpret_cast<uintptr_t>(destination) & 15)) & 15);
    std::memcpy(destination, source, at);
    for (; at + 64 <= count; at += 64) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + at));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + at + 16));
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + at + 32));
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + at + 48));
        _mm_stream_si128(reinterpret_cast<__m128i*>(destination + at), a);
        _mm_stream_si128(reinterpret_cast<__m128i*>(destination + at + 16), b);
        _mm_stream_si128(reinterpret_cast<__m128i*>(destination + at + 32), c);
        _mm_stream_si128(reinterpret_cast<__m128i*>(destination + at + 48), d);
    }
    std::memcpy(destination + at, source + at, count - at);
#else
    (void)streamed;
    std::memcpy(destination, source, count);
#endif
}

// Orders the stores of StretchCopy before every later store, however the
// reading ends.
struct StreamedCopies {
    StreamedCopies() = default;
    StreamedCopies(const StreamedCopies&) = delete;
    StreamedCopies& operator=(const StreamedCopies&) = delete;
    ~StreamedCopies() {
#if defined(__SSE2__)
        _mm_sfence();
#endif
    }
};

// The bytes a packed line needs before its length can be read.
int32_t LengthFieldEnd(uint8_t headerCode) {
    switch (headerCode) {
    case 1:
        return 1;
    case 2:
        return 3;
    case 3:
        return 4;
    default:
        return 6;
    }
}

} // namespace

int32_t ListObject::StoredSize(bool withoutDefinition) {
    if (m_lines.count == 0 && ColumnCount() == 0)
        return 0;
    LoadLine(-1, false);
    int32_t definition = withoutDefinition ? 0 : DefinitionStoredSize(m_columnState.definition);
    return StoredHeader + definition + m_lines.dataLength;
}

void ListObject::WriteStored(uint8_t* destination, bool withoutDefinition) {
    if (m_lines.count == 0 && ColumnCount() == 0)
        return;
    LoadLine(-1, false);
    int32_t definitionLength = withoutDefinition ? 0 : DefinitionStoredSize(m_columnState.definition);
    int32_t start = StoredHeader + definitionLength;
    uint8_t* header = destination;
    std::memset(header, 0, StoredHeader);
    header[0] = StoredForm;
    header[1] = static_cast<uint8_t>(m_lines.storageKind);
    WriteBigEndian16(StoredHeader, header + 2);
    WriteBigEndian32(start, header + 4);
    WriteBigEndian32(start + m_lines.dataLength, header + 8);
    WriteBigEndian32(m_lines.width, header + 12);
    WriteBigEndian32(m_lines.count, header + 16);
    WriteBigEndian32(m_lines.maximumCount, header + 20);
    WriteBigEndian32(m_lineState.current, header + 24);
    if (definitionLength > 0) {
        MemoryBlock stored;
        if (ValueContainers().definitions.writeStored(m_columnState.definition, stored))
            std::memcpy(destination + StoredHeader, stored.Data(),
                        static_cast<size_t>(std::min(stored.Length(), definitionLength)));
    }
    uint8_t* lines = destination + start;
    const uint8_t* buffer = m_lines.buffer.Data();
    if (m_lines.dataLength <= 0 || buffer == nullptr)
        return;
    if ((m_lines.storageKind == 1 || m_lines.storageKind == 2) && m_lines.outOfOrder) {
        // Lines out of order in memory are written in number order.
        std::memcpy(lines, buffer, 4);
        int32_t at = 4;
        for (int32_t line = 0; line <= m_lines.count; ++line) {
            BlockPosition position;
            int32_t length = 0;
            LineBytes(line, position, length);
            std::memcpy(lines + at, position.Address(), static_cast<size_t>(length));
            at += length;
        }
        return;
    }
    std::memcpy(lines, buffer, static_cast<size_t>(m_lines.dataLength));
}

ListObject* ListObject::ReadStored(const uint8_t* bytes, int32_t count, int16_t& error, bool olderForm) {
    return NewList(error, [bytes, count, olderForm](ListObject& list) {
        return olderForm ? list.ReadLegacyStored(bytes, count) : list.ReadCurrentStored(bytes, count);
    });
}

// While a method runs (a resolver other than the stand-in is in place),
// every column of a definition just read gets a source: the field's name
// resolved (an empty source when it does not resolve), or with field
// references the name the field refers to (no source when it does not
// resolve). While none runs, the stand-in's answer is that names mean
// nothing yet rather than that this one names nothing: the columns keep
// no source at all.
void ListObject::SourcesFromDefinition(bool fieldReferences) {
    const VariableReferenceOperations& references = RowServices().references;
    const DefinitionOperations& definitions = RowServices().definitions;
    bool methodRuns =
        references.resolveName.Installation() != RowStandIns().references.resolveName.Installation();
    if (!methodRuns || m_columnState.definition == nullptr)
        return;
    VariableReference* reference = references.make();
    if (reference == nullptr)
        return;
    int16_t count = ColumnCount();
    for (int16_t c = 1; c <= count; ++c) {
        if (fieldReferences) {
            if (definitions.fieldReference(m_columnState.definition, c, reference))
                SetColumnSource(c, reference);
            continue;
        }
        String255 name;
        definitions.fieldName(m_columnState.definition, c, name);
        bool resolved = !name.IsEmpty() && references.resolveName(name, reference);
        SetColumnSource(c, resolved ? reference : nullptr);
    }
    references.destroy(reference);
}

int16_t ListObject::ReadCurrentStored(const uint8_t* bytes, int32_t count) {
    auto fail = [this](int16_t error) {
        FreeLineStorage();
        m_lineState.current = 0;
        m_lines.maximumCount = DefaultMaximum;
        return error;
    };
    LoadLine(-1, false);
    FreeLineStorage();
    if (bytes == nullptr || count < 4 || (bytes[0] != StoredForm && bytes[0] != StoredFormWithNames) ||
        bytes[1] > 3)
        return fail(ErrorFailed);
    m_lines.storageKind = bytes[1];
    int32_t headerLength = ReadBigEndian16(bytes + 2);
    uint8_t header[StoredHeader] = {};
    WriteBigEndian32(DefaultMaximum, header + 20);
    int32_t taken = std::min(headerLength, StoredHeader);
    if (taken > count)
        return fail(ErrorFailed);
    std::memcpy(header, bytes, static_cast<size_t>(taken));
    int64_t start = ReadBigEndian32(header + 4);
    int64_t end = ReadBigEndian32(header + 8);
    int32_t width = static_cast<int32_t>(ReadBigEndian32(header + 12));
    int32_t lines = static_cast<int32_t>(ReadBigEndian32(header + 16));
    int32_t maximum = static_cast<int32_t>(ReadBigEndian32(header + 20));
    int32_t current = static_cast<int32_t>(ReadBigEndian32(header + 24));
    int64_t formEnd = ReadBigEndian32(header + 28);
    if (formEnd == 0)
        formEnd = end;
    int64_t dataLength = end - start;
    bool fixed = m_lines.storageKind == 0 || m_lines.storageKind == 3;
    if (lines < 0 || start < headerLength || end < start || formEnd < end || end > count || width < 0 ||
        (lines > 0 && width <= 0) || (fixed && width > 0 && (int64_t{lines} + 1) * width > dataLength) ||
        dataLength > 0x7F000000)
        return fail(ErrorFailed);
    if (start > headerLength) {
        const ContainerOperations& definitions = ValueContainers().definitions;
        int16_t error = 0;
        void* definition =
            definitions.readStored(bytes + headerLength, static_cast<int32_t>(start - headerLength), &error);
        if (definition == nullptr)
            return fail(error != 0 && !PartAbsent(definition, error) ? error : ErrorFailed);
        SetDefinition(static_cast<RecordDefinition*>(definition), true, false);
        SourcesFromDefinition(bytes[0] == StoredFormWithNames);
    }
    const uint8_t* data = bytes + start;
    uint8_t* copy = nullptr;
    if (dataLength > 0) {
        // Every byte of the line data is copied below; only the slack after
        // it is cleared here.
        if (!m_lines.buffer.Resize(static_cast<int32_t>(dataLength) + 4)) {
            FatalOutOfMemory();
            return fail(ErrorOutOfMemory);
        }
        copy = m_lines.buffer.Data();
        std::memset(copy + dataLength, 0, 4);
    }
    // The line data is copied a stretch at a time ahead of the walk over its
    // lines, which reads their lengths from the source of the stretch while
    // the copying has it in the cache, and asks for the source of the next
    // stretch meanwhile.
    StreamedCopies streamed;
    int64_t copied = 0;
    if (!fixed && lines > 0) {
        // Every line takes at least the bytes of an empty one: a count the
        // line data cannot hold is refused before the table is made.
        int32_t shortest = EmptyRowLength(m_lines.storageKind == 1 ? 1 : 9);
        if (4 + (int64_t{lines} + 1) * shortest > dataLength)
            return fail(ErrorFailed);
        // Every entry is written below; only the slack after them is
        // cleared here.
        if (!m_lines.positionTable.Resize((lines + 1) * 4 + 4)) {
            FatalOutOfMemory();
            return fail(ErrorOutOfMemory);
        }
        int32_t* entries = PositionTable();
        entries[lines + 1] = 0;
        // A line's header code and length field lie within the bytes
        // copied so far: at most this many bytes from its start.
        constexpr int64_t LongestLengthField = 6;
        // Two cache lines asked for per line walked: lines of up to 128
        // bytes bring in the next stretch before it is copied.
        constexpr int64_t AskedAhead = CopyStretch + 128;
        bool streamed = dataLength >= StreamedLength;
        // No line is shorter than the width or an empty line.
        const int32_t least = std::max(width, shortest);
        int64_t at = 4;
        for (int32_t line = 0; line <= lines; ++line) {
            if (at + LongestLengthField > copied && copied < dataLength) {
                int64_t stretch =
                    std::min(std::max(CopyStretch, at + LongestLengthField - copied), dataLength - copied);
                StretchCopy(copy + copied, data + copied, static_cast<size_t>(stretch), streamed);
                copied += stretch;
            }
            // Only near the end can the length field run past the data.
            if (at + LongestLengthField > dataLength &&
                (at >= dataLength || at + LengthFieldEnd(data[at]) > dataLength))
                return fail(ErrorFailed);
            int32_t length = ReadLineLength(data + at);
            if (length < least || at + length > dataLength)
                return fail(ErrorFailed);
            if (at + AskedAhead <= dataLength) {
                __builtin_prefetch(data + at + CopyStretch);
                __builtin_prefetch(data + at + CopyStretch + 64);
            }
            entries[line] = static_cast<int32_t>(at);
            at += length;
        }
    } else if (!fixed) {
        width = 0;
    }
    if (dataLength > copied)
        std::memcpy(copy + copied, data + copied, static_cast<size_t>(dataLength - copied));
    m_lines.width = width;
    m_lines.count = lines;
    m_lines.dataLength = width == 0 && !fixed ? 0 : static_cast<int32_t>(dataLength);
    if (m_lines.width == 0)
        m_lines.buffer.Resize(0);
    m_lines.maximumCount = maximum;
    m_lineState.current = current;
    m_lines.outOfOrder = 0;
    if (m_lines.storageKind == 3)
        SetFixedLayout(1);
    m_lineState.changed = 0;
    return 0;
}

// ---------------------------------------------------------------------------
// Lists held in value cells and in row columns

namespace {

void DestroyList(void* list) {
    delete static_cast<ListObject*>(list);
}

void* CopyList(const void* list, int16_t* error) {
    return ListObject::ListObjectCopy(*static_cast<ListObject*>(const_cast<void*>(list)), *error);
}

bool ListIsEmpty(const void* list) {
    return static_cast<const ListObject*>(list)->LineCount() == 0;
}

int32_t ListStoredSize(void* list) {
    return static_cast<ListObject*>(list)->StoredSize(false);
}

bool WriteListStored(void* list, MemoryBlock& block) {
    auto* object = static_cast<ListObject*>(list);
    int32_t size = object->StoredSize(false);
    if (!block.Resize(size + 4))
        return false;
    object->WriteStored(block.Data(), false);
    block.SetLength(size);
    return true;
}

void* ReadListStored(const uint8_t* bytes, int32_t length, int16_t* error) {
    return ListObject::ReadStored(bytes, length, *error);
}

void* ReadOlderListStored(const uint8_t* bytes, int32_t length, int16_t* error) {
    return ListObject::ReadStored(bytes, length, *error, true);
}

void* MakeEmptyList(int16_t* error) {
    return ListObject::NewList(*error, nullptr);
}

int32_t ListLineCount(const void* list) {
    return static_cast<const ListObject*>(list)->LineCount();
}

} // namespace

void InstallListOperations() {
    ContainerOperations& lists = ValueContainers().lists;
    lists.destroy = DestroyList;
    lists.copy = CopyList;
    lists.isEmpty = ListIsEmpty;
    lists.storedSize = ListStoredSize;
    lists.writeStored = WriteListStored;
    lists.readStored = ReadListStored;
    lists.readOlderStored = ReadOlderListStored;
    // Lines of the older form are read through a row in alternate mode.
    InstallLegacyRecordOperations();
    lists.makeEmpty = MakeEmptyList;
    lists.lineCount = ListLineCount;
    ListOperations& rows = RowServices().lists;
    rows.unloadLine = [](ListObject* list) { list->LoadLine(-1, false); };
    rows.isChanged = [](const ListObject* list) { return list->IsListChanged(); };
    rows.clearChanged = [](ListObject* list) { list->SetListChanged(false); };
}

// ---------------------------------------------------------------------------
// The older form
//
// Read only. Its numbers are in the byte order of the machine that wrote
// it; the order word at offset 2 reads below 256 in that order.
//
//   OFFSET SIZE DESCRIPTION
//   0      1    1
//   1      1    storage kind, 0 or 1
//   2      2    order word
//   4      2    not read
//   6      2    header length
//   8      4    column section size (column count * 10)
//   12     4    name section size
//   16     4    line offset table size
//   20     4    line data section size
//   24     2    column count
//   26     4    not read
//   30     2    line width (kind 0)
//   32     4    current line
//   36     4    line count
//   40     4    maximum line count
//   44     4    not read
//
// Sections follow at the header length: columns (10 bytes each: type code,
// type parameter, length (2), not read (2), name offset (4)), the line
// offset table (kind 1: one 32-bit offset per line from line 0), the line
// data, the names. A line record starts with its flags byte; a kind-1
// record's length follows in bytes 1-4 as stored, its slots from byte 5; a
// kind-0 record is the width long, its slots from byte 1.

namespace {

constexpr int32_t LegacyHeader = 48;
constexpr int32_t LegacyColumnEntry = 10;
constexpr int32_t LegacyColumnLimit = 400;

class LegacyReader {
public:
    LegacyReader(const uint8_t* bytes, bool swap) : m_bytes(bytes), m_swap(swap) {}
    int32_t Word(int64_t at) const {
        uint16_t value = 0;
        std::memcpy(&value, m_bytes + at, 2);
        if (m_swap)
            value = static_cast<uint16_t>((value >> 8) | (value << 8));
        return value;
    }
    int32_t Long(int64_t at) const {
        uint32_t value = 0;
        std::memcpy(&value, m_bytes + at, 4);
        if (m_swap)
            value = __builtin_bswap32(value);
        return static_cast<int32_t>(value);
    }

private:
    const uint8_t* m_bytes;
    bool m_swap;
};

bool HeldOutsideInLines(int16_t fieldType) {
    return fieldType == FieldTypeBinary || fieldType == FieldTypeBinary27 || fieldType == 34 ||
           fieldType == 35 || fieldType == FieldTypeOlderList;
}

// The column's name (a length byte and the characters at the offset in the
// name section, 0 for none) resolved while a method runs, and once more
// through the input character table when that does not resolve it. The
// reference is left naming nothing when the name does not resolve.
void ResolveLegacyName(const uint8_t* data, int64_t namesAt, int64_t nameSize, uint32_t offset,
                       OwnReference& out) {
    const VariableReferenceOperations& references = RowServices().references;
    if (out.reference == nullptr)
        return;
    references.clear(out.reference);
    if (offset == 0 || offset >= nameSize || offset + 1 + int64_t{data[namesAt + offset]} > nameSize)
        return;
    String255 name;
    name.SetBytes(data + namesAt + offset + 1, data[namesAt + offset]);
    if (name.IsEmpty() || references.resolveName(name, out.reference))
        return;
    const CharacterTable& input = WindowsToStoredTable();
    if (!input.IsActive())
        return;
    input.TranslateBytes(name.Text(), name.Length());
    if (!references.resolveName(name, out.reference))
        references.clear(out.reference);
}

} // namespace

int16_t ListObject::ReadLegacyStored(const uint8_t* bytes, int32_t count) {
    auto fail = [this]() {
        FreeLineStorage();
        m_lineState.current = 0;
        m_lines.maximumCount = DefaultMaximum;
        return ErrorFailed;
    };
    LoadLine(-1, false);
    FreeLineStorage();
    if (bytes == nullptr || count < LegacyHeader || bytes[0] != 1 || bytes[1] > 1)
        return fail();
    MemoryBlock work;
    if (!work.Resize(count)) {
        FatalOutOfMemory();
        return fail();
    }
    std::memcpy(work.Data(), bytes, static_cast<size_t>(count));
    work.SetLength(count);
    const uint8_t* data = work.Data();
    uint16_t order = 0;
    std::memcpy(&order, data + 2, 2);
    LegacyReader read(data, order >= 256);
    int32_t kind = data[1];
    int64_t headerLength = read.Word(6);
    int64_t columnSize = read.Long(8);
    int64_t nameSize = read.Long(12);
    int64_t tableSize = read.Long(16);
    int64_t dataSize = read.Long(20);
    int32_t columns = read.Word(24);
    int32_t width = read.Word(30);
    int32_t current = read.Long(32);
    int32_t lines = read.Long(36);
    int32_t maximum = read.Long(40);
    // Every section lies inside the bytes, and the lines inside their
    // sections.
    if (columnSize < 0 || nameSize < 0 || tableSize < 0 || dataSize < 0 ||
        headerLength + columnSize + nameSize + tableSize + dataSize > count ||
        columnSize != int64_t{columns} * LegacyColumnEntry || columns > LegacyColumnLimit || lines < 0)
        return fail();
    int64_t tableAt = headerLength + columnSize;
    int64_t dataAt = tableAt + tableSize;
    if (kind == 1 && lines > 0 && (int64_t{lines} + 1) * 4 > tableSize)
        return fail();
    if (kind == 0 && lines > 0 && (width < 1 || (int64_t{lines} + 1) * width > dataSize))
        return fail();

    ResetStorageKind(kind);
    m_lines.maximumCount = maximum;
    int64_t namesAt = dataAt + dataSize;
    ::LegacyLayout layout;
    layout.columnCount = static_cast<int16_t>(columns);
    layout.firstSlot = kind == 1 ? 5 : 1;
    int32_t next = layout.firstSlot;
    int32_t heldOutside = 0;
    for (int32_t column = 1; column <= columns; ++column) {
        int64_t entry = headerLength + int64_t{column - 1} * LegacyColumnEntry;
        ::LegacyLayout::Column slot;
        slot.fieldType = ValueTypeToFieldType(data[entry], data[entry + 1]);
        int32_t length = read.Word(entry + 2);
        slot.slotSize = FieldTypeStorageSize(slot.fieldType);
        if (slot.slotSize == 0)
            slot.slotSize = length;
        slot.heldOutside = kind == 1 && HeldOutsideInLines(slot.fieldType);
        if (slot.heldOutside) {
            ++heldOutside;
        } else {
            slot.slotOffset = next;
            next += slot.slotSize;
        }
        layout.columns.push_back(slot);
        FieldType type;
        FromStoredTypeCode(data[entry], data[entry + 1], type.valueType, type.subtype);
        type.length = length;
        OwnReference source;
        ResolveLegacyName(data, namesAt, nameSize, static_cast<uint32_t>(read.Long(entry + 6)), source);
        int16_t defined = 0;
        int16_t error = DefineColumn(defined, source.reference, type);
        if (error != 0)
            return fail();
    }
    layout.slotEnd = next;
    layout.endWithHeldOutside = next + heldOutside;
    if (kind == 0 && lines > 0 && next > width)
        return fail();

    for (int32_t line = 1; line <= lines; ++line) {
        if (AddEmptyLines(line, line) != 0)
            break;
        int64_t record = 0;
        int64_t length = 0;
        if (kind == 1) {
            int64_t offset = static_cast<uint32_t>(read.Long(tableAt + int64_t{line} * 4));
            // An entry of 0 or beyond the line data names no record.
            if (offset == 0 || offset + 5 > dataSize)
                continue;
            int32_t stored = 0;
            std::memcpy(&stored, data + dataAt + offset + 1, 4);
            length = stored;
            if (length < 5 || offset + length > dataSize)
                continue;
            record = dataAt + offset;
        } else {
            record = dataAt + int64_t{line} * width;
            length = width;
        }
        EnterAlternateModeAt(&layout, BlockPosition{work.Header(), static_cast<int32_t>(record)},
                             static_cast<int32_t>(length), 0);
        m_lineState.loaded = line;
        SetRowPresent(true);
        m_lineState.loadedForChange = 1;
        m_status.changed = 1;
        LoadLine(-1, false);
        LeaveAlternateMode();
        uint8_t flags = data[record];
        SetLineFlag(line, (flags & 1) != 0, 0);
        SetLineFlag(line, (flags & 2) != 0, 1);
    }
    SetCurrentLine(current);
    return 0;
}
