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

#include "core/memory/byte_order.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/rows/list_object.h"
#include "core/rows/row_services.h"
#include "core/values/value_containers.h"

namespace {

constexpr uint8_t StoredForm = 0x81;
constexpr uint8_t StoredFormWithNames = 0x82;
constexpr int32_t StoredHeader = 32;
constexpr int16_t ErrorNotAStoredList = 1;
constexpr int32_t DefaultMaximum = 1000000000;

int32_t DefinitionStoredSize(RecordDefinition* definition) {
    const ContainerOperations& definitions = ValueContainers().definitions;
    if (definition == nullptr || definitions.storedSize == nullptr)
        return 0;
    return std::max(definitions.storedSize(definition), 0);
}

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
    if (m_lineCount == 0 && ColumnCount() == 0)
        return 0;
    LoadLine(-1, false);
    int32_t definition = withoutDefinition ? 0 : DefinitionStoredSize(m_definition);
    return StoredHeader + definition + m_lineDataLength;
}

void ListObject::WriteStored(uint8_t* destination, bool withoutDefinition) {
    if (m_lineCount == 0 && ColumnCount() == 0)
        return;
    LoadLine(-1, false);
    int32_t definitionLength = withoutDefinition ? 0 : DefinitionStoredSize(m_definition);
    int32_t start = StoredHeader + definitionLength;
    uint8_t* header = destination;
    std::memset(header, 0, StoredHeader);
    header[0] = StoredForm;
    header[1] = static_cast<uint8_t>(m_storageKind);
    WriteBigEndian16(StoredHeader, header + 2);
    WriteBigEndian32(start, header + 4);
    WriteBigEndian32(start + m_lineDataLength, header + 8);
    WriteBigEndian32(m_lineWidth, header + 12);
    WriteBigEndian32(m_lineCount, header + 16);
    WriteBigEndian32(m_maximumLineCount, header + 20);
    WriteBigEndian32(m_currentLine, header + 24);
    if (definitionLength > 0) {
        MemoryBlock stored;
        if (ValueContainers().definitions.writeStored(m_definition, stored))
            std::memcpy(destination + StoredHeader, stored.Data(),
                        static_cast<size_t>(std::min(stored.Length(), definitionLength)));
    }
    uint8_t* lines = destination + start;
    const uint8_t* buffer = m_lineBuffer.Data();
    if (m_lineDataLength <= 0 || buffer == nullptr)
        return;
    if ((m_storageKind == 1 || m_storageKind == 2) && m_outOfOrder) {
        // Lines out of order in memory are written in number order.
        std::memcpy(lines, buffer, 4);
        int32_t at = 4;
        for (int32_t line = 0; line <= m_lineCount; ++line) {
            BlockPosition position;
            int32_t length = 0;
            LineBytes(line, position, length);
            std::memcpy(lines + at, position.Address(), static_cast<size_t>(length));
            at += length;
        }
        return;
    }
    std::memcpy(lines, buffer, static_cast<size_t>(m_lineDataLength));
}

ListObject* ListObject::ReadStored(const uint8_t* bytes, int32_t count, int16_t& error) {
    return NewList(error, [bytes, count](ListObject& list) { return list.ReadCurrentStored(bytes, count); });
}

int16_t ListObject::ReadCurrentStored(const uint8_t* bytes, int32_t count) {
    auto fail = [this](int16_t error) {
        FreeLineStorage();
        m_currentLine = 0;
        m_maximumLineCount = DefaultMaximum;
        return error;
    };
    LoadLine(-1, false);
    FreeLineStorage();
    if (bytes == nullptr || count < 4 || (bytes[0] != StoredForm && bytes[0] != StoredFormWithNames) ||
        bytes[1] > 3)
        return fail(ErrorNotAStoredList);
    m_storageKind = bytes[1];
    int32_t headerLength = ReadBigEndian16(bytes + 2);
    uint8_t header[StoredHeader] = {};
    WriteBigEndian32(DefaultMaximum, header + 20);
    int32_t taken = std::min(headerLength, StoredHeader);
    if (taken > count)
        return fail(ErrorNotAStoredList);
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
    bool fixed = m_storageKind == 0 || m_storageKind == 3;
    if (lines < 0 || start < headerLength || end < start || formEnd < end || end > count || width < 0 ||
        (lines > 0 && width <= 0) || (fixed && width > 0 && int64_t{lines + 1} * width > dataLength) ||
        dataLength > 0x7F000000)
        return fail(ErrorNotAStoredList);
    if (start > headerLength) {
        const ContainerOperations& definitions = ValueContainers().definitions;
        int16_t error = 0;
        void* definition = definitions.readStored != nullptr
                               ? definitions.readStored(bytes + headerLength,
                                                        static_cast<int32_t>(start - headerLength), &error)
                               : nullptr;
        if (definition == nullptr)
            return fail(error != 0 ? error : ErrorNotAStoredList);
        SetDefinition(static_cast<RecordDefinition*>(definition), true, false);
    }
    const uint8_t* data = bytes + start;
    if (!fixed && lines > 0) {
        // Every line takes at least the bytes of an empty one: a count the
        // line data cannot hold is refused before the table is made.
        int32_t shortest = EmptyRowLength(m_storageKind == 1 ? 1 : 9);
        if (4 + (int64_t{lines} + 1) * shortest > dataLength)
            return fail(ErrorNotAStoredList);
        if (!m_positionTable.ResizeZeroed((lines + 1) * 4 + 4)) {
            FatalOutOfMemory();
            return fail(ErrorOutOfMemory);
        }
        int32_t* entries = PositionTable();
        int64_t at = 4;
        for (int32_t line = 0; line <= lines; ++line) {
            if (at >= dataLength || at + LengthFieldEnd(data[at]) > dataLength)
                return fail(ErrorNotAStoredList);
            int32_t length = ReadLineLength(data + at);
            if (length < width || length < shortest || at + length > dataLength)
                return fail(ErrorNotAStoredList);
            entries[line] = static_cast<int32_t>(at);
            at += length;
        }
    } else if (!fixed) {
        width = 0;
    }
    if (dataLength > 0) {
        if (!m_lineBuffer.ResizeZeroed(static_cast<int32_t>(dataLength) + 4)) {
            FatalOutOfMemory();
            return fail(ErrorOutOfMemory);
        }
        std::memcpy(m_lineBuffer.Data(), data, static_cast<size_t>(dataLength));
    }
    m_lineWidth = width;
    m_lineCount = lines;
    m_lineDataLength = width == 0 && !fixed ? 0 : static_cast<int32_t>(dataLength);
    if (m_lineWidth == 0)
        m_lineBuffer.Resize(0);
    m_maximumLineCount = maximum;
    m_currentLine = current;
    m_outOfOrder = 0;
    if (m_storageKind == 3)
        SetFixedLayout(1);
    m_listChanged = 0;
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
    lists.makeEmpty = MakeEmptyList;
    lists.lineCount = ListLineCount;
    ListOperations& rows = RowServices().lists;
    rows.unloadLine = [](ListObject* list) { list->LoadLine(-1, false); };
    rows.isChanged = [](const ListObject* list) { return list->IsListChanged(); };
    rows.clearChanged = [](ListObject* list) { list->SetListChanged(false); };
}
