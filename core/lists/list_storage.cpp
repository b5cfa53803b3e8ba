// The list half of ListObject: line storage, the loaded line, copying and
// clearing.
//
// A line is a packed row whose header byte 1 holds the line flags (bit 0
// selected, bit 1 saved selection). By storage kind:
//
//   kind  line                                     where line n lies
//   0     packed row with header length 1 at the   n x width
//         start of a slot of the line width
//   1     packed row whose header holds its length position table entry n
//   2     text line (below)                        position table entry n
//   3     as 0, the row in fixed layout            n x width
//
// Kind 1 header length H by the line's length L: 1 when L is at most 3 (the
// empty line 01 00 E0), 2 up to 255 (byte 2 holds L), 3 up to 65535 (bytes
// 2-3 hold L big-endian), else 5 (bytes 2-5 hold L big-endian).
//
// Kind 2 text line:
//   OFFSET  SIZE   DESCRIPTION
//   0       1      9, the header length
//   1       1      line flags
//   2       4      L, big-endian
//   6       4      tag, kept in the writer's byte order, never swapped
//   10      1      0xE0, the end byte (PackedEndByte)
//   11      L-11   the text, no length byte or terminator
//
// Kinds 1 and 2 keep 4 reserved bytes at the start of the line buffer, then
// the lines without gaps; while the list is not out of order they lie in
// number order. Line 0 is an empty line that is never shown.
#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "core/lists/list_attached.h"
#include "core/memory/byte_order.h"
#include "core/memory/fatal_error.h"
#include "core/rows/list_object.h"
#include "core/rows/row_services.h"

namespace {

constexpr int32_t ErrorLineStorageFull = 8132;
constexpr int32_t LineDataLimit = 0x7F000000;
constexpr int32_t ReservedBytes = 4;
constexpr int32_t PackedLineHeader = 1;
constexpr int32_t TextLineHeader = 9;
constexpr int32_t InitialLineBuffer = 100;
constexpr int32_t InitialPositionTable = 20;

// Grows a block to at least the size asked for, and to half as much again as
// it holds, so that lines added one by one cost linear time; the new bytes
// are zero.
bool GrowBlock(MemoryBlock& block, int64_t asked) {
    int64_t size = std::max<int64_t>(asked, int64_t{block.Capacity()} + block.Capacity() / 2);
    if (size > 0x7FFFFFF0)
        size = asked;
    if (size > 0x7FFFFFF0)
        return false;
    return block.ResizeZeroed(static_cast<int32_t>(size));
}

// The header code of a kind-1 line of the length.
int32_t HeaderCodeFor(int32_t length) {
    return length <= 3 ? 1 : (length <= 255 ? 2 : (length <= 65535 ? 3 : 5));
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and copying

void ListObject::InitList(int32_t storageKind, int16_t& error) {
    InitListWithDefinition(storageKind, nullptr, true, false, error);
}

void ListObject::InitListWithDefinition(int32_t storageKind, RecordDefinition* definition, bool share,
                                        bool copy, int16_t& error) {
    InitRowWithDefinition(definition, !share && !copy, copy, error);
    if (error != 0)
        return;
    FreeLineStorage();
    m_storageKind = storageKind;
    m_currentLine = 0;
    m_maximumLineCount = 1000000000;
    m_loadedLine = -1;
    m_loadedForChange = 0;
    m_listChanged = 0;
    m_outOfOrder = 0;
}

ListObject* ListObject::NewList(int16_t& error, const std::function<int16_t(ListObject&)>& fill) {
    auto* list = new ListObject();
    if (list == nullptr) {
        error = ErrorOutOfMemory;
        return nullptr;
    }
    list->InitList(1, error);
    if (error == 0 && fill)
        error = fill(*list);
    if (error != 0) {
        delete list;
        return nullptr;
    }
    return list;
}

ListObject* ListObject::ListObjectCopy(ListObject& source, int16_t& error) {
    return NewList(error, [&source](ListObject& list) { return list.AssignFrom(source); });
}

bool ListObject::IsValid(const void* pointer) {
    // Only a registered list is read: a pointer to memory that was freed,
    // or never held a list, is refused without touching it.
    return LiveObjectIdOf(pointer, LiveObjectKind::List) != 0 &&
           static_cast<const ListObject*>(pointer)->m_magic == ListObjectMagic;
}

void ListObject::FreeLineStorage() {
    m_positionTable.Resize(0);
    m_lineBuffer.Resize(0);
    m_lineDataLength = 0;
    m_lineCount = 0;
    m_lineWidth = 0;
}

void ListObject::ReleaseListHalf() {
    DestroyAttachedLists();
    FreeLineStorage();
    const VariableReferenceOperations& references = RowServices().references;
    for (int16_t c = 0; m_columnSources != nullptr && c <= m_columnSourceCount; ++c)
        if (m_columnSources[c] != nullptr && references.destroy.Installed())
            references.destroy(m_columnSources[c]);
    Release(m_columnSources);
    m_columnSources = nullptr;
    m_columnSourceCount = 0;
}

int16_t ListObject::AssignFrom(ListObject& source) {
    if (&source == this)
        return 0;
    LoadLine(-1, false);
    source.LoadLine(-1, false);
    ReleaseListHalf();
    m_listChanged = 0;
    int16_t error = CopyRowFrom(source, false);
    if (error != 0)
        return error;
    if (!m_positionTable.CopyFrom(source.m_positionTable) || !m_lineBuffer.CopyFrom(source.m_lineBuffer)) {
        FatalOutOfMemory();
        return ErrorOutOfMemory;
    }
    m_currentLine = source.m_currentLine;
    m_lineCount = source.m_lineCount;
    m_maximumLineCount = source.m_maximumLineCount;
    m_storageKind = source.m_storageKind;
    m_lineWidth = source.m_lineWidth;
    m_lineDataLength = source.m_lineDataLength;
    m_outOfOrder = source.m_outOfOrder;
    m_loadedLine = -1;
    m_loadedForChange = 0;
    if (m_storageKind == 3)
        SetFixedLayout(PackedLineHeader);
    // The row half gets data of its own at once: no line is loaded.
    SetRowPresent(false);
    const VariableReferenceOperations& references = RowServices().references;
    if (source.m_columnSources != nullptr && references.make.Installed() && references.assign.Installed()) {
        int32_t entries = source.m_columnSourceCount + 1;
        m_columnSources = static_cast<VariableReference**>(
            Allocate(entries * static_cast<int32_t>(sizeof(VariableReference*))));
        if (m_columnSources == nullptr) {
            FatalOutOfMemory();
            return ErrorOutOfMemory;
        }
        m_columnSourceCount = source.m_columnSourceCount;
        for (int32_t c = 1; c < entries; ++c) {
            if (source.m_columnSources[c] == nullptr)
                continue;
            m_columnSources[c] = references.make();
            references.assign(m_columnSources[c], source.m_columnSources[c]);
        }
    }
    m_listChanged = 1;
    return 0;
}

int16_t ListObject::ReplaceDefinition(RecordDefinition* definition, bool owns, bool copy, bool keepLines) {
    if (!keepLines)
        ClearLines();
    return SetDefinition(definition, owns, copy);
}

int16_t ListObject::ClearLines() {
    LoadLine(-1, false);
    DestroyAttachedLists();
    FreeLineStorage();
    m_currentLine = 0;
    m_outOfOrder = 0;
    m_listChanged = 1;
    return 0;
}

void ListObject::ResetStorageKind(int32_t storageKind) {
    ClearLines();
    SetDefinition(nullptr, false, false);
    m_fixedLayout = 0;
    m_storageKind = storageKind;
}

int16_t ListObject::SwapContents(ListObject& other) {
    if (&other == this)
        return 0;
    // Unloaded, no cell of either refers to its own row any more, so the two
    // objects can trade their bytes.
    LoadLine(-1, false);
    other.LoadLine(-1, false);
    void* temporary = Allocate(static_cast<int32_t>(sizeof(ListObject)));
    if (temporary == nullptr)
        return ErrorOutOfMemory;
    std::memcpy(temporary, static_cast<void*>(this), sizeof(ListObject));
    std::memcpy(static_cast<void*>(this), static_cast<void*>(&other), sizeof(ListObject));
    std::memcpy(static_cast<void*>(&other), temporary, sizeof(ListObject));
    Release(temporary);
    // Each list keeps its attached lists and its own entry in the registry
    // of live objects.
    std::swap(m_firstAttached, other.m_firstAttached);
    std::swap_ranges(reinterpret_cast<uint8_t*>(&m_liveEntry),
                     reinterpret_cast<uint8_t*>(&m_liveEntry) + sizeof(LiveObjectEntry),
                     reinterpret_cast<uint8_t*>(&other.m_liveEntry));
    m_listChanged = 1;
    other.m_listChanged = 1;
    for (ListObject* list : {this, &other})
        for (AttachedList* attached = list->FirstAttached(); attached != nullptr;
             attached = attached->m_nextAttached)
            attached->SetLineCount(list->m_lineCount);
    return 0;
}

int16_t ListObject::ColumnCount() const {
    const DefinitionOperations& definitions = RowServices().definitions;
    if (m_definition != nullptr)
        return definitions.fieldCount(m_definition);
    return m_columnCount;
}

// ---------------------------------------------------------------------------
// Line storage

int32_t ListObject::ReadLineLength(const uint8_t* line) {
    switch (line[0]) {
    case 1:
        return 3;
    case 2:
        return line[2];
    case 3:
        return ReadBigEndian16(line + 2);
    default:
        return static_cast<int32_t>(ReadBigEndian32(line + 2));
    }
}

void ListObject::WriteLineLength(uint8_t* line, int32_t length) {
    switch (line[0]) {
    case 1:
        return;
    case 2:
        line[2] = static_cast<uint8_t>(length);
        return;
    case 3:
        WriteBigEndian16(length, line + 2);
        return;
    default:
        WriteBigEndian32(length, line + 2);
        return;
    }
}

int16_t ListObject::SetUpLineStorage() {
    int16_t error = RebuildColumns();
    if (error != 0)
        return error == ErrorOutOfMemory ? ErrorLineStorageFull : error;
    m_lineCount = 0;
    m_loadedForChange = 0;
    m_loadedLine = -1;
    switch (m_storageKind) {
    case 1:
    case 2: {
        int32_t header = m_storageKind == 1 ? PackedLineHeader : TextLineHeader;
        m_lineWidth = EmptyRowLength(header);
        if (!m_lineBuffer.ResizeZeroed(InitialLineBuffer) ||
            !m_positionTable.ResizeZeroed(InitialPositionTable)) {
            m_lineWidth = 0;
            return ErrorLineStorageFull;
        }
        PositionTable()[0] = ReservedBytes;
        BlockPosition at{m_lineBuffer.Header(), ReservedBytes};
        InitEmptyRowData(header, &at);
        if (m_storageKind == 2)
            WriteLineLength(at.Address(), m_lineWidth);
        m_lineDataLength = ReservedBytes + m_lineWidth;
        return 0;
    }
    case 0:
    case 3: {
        if (m_storageKind == 3)
            SetFixedLayout(PackedLineHeader);
        m_lineWidth = FixedRowLength(PackedLineHeader);
        if (static_cast<int64_t>(m_lineWidth) * 5 > 0x7FFFFFF0 ||
            !m_lineBuffer.ResizeZeroed(5 * m_lineWidth)) {
            m_lineWidth = 0;
            return ErrorOutOfMemory;
        }
        BlockPosition at{m_lineBuffer.Header(), 0};
        InitEmptyRowData(PackedLineHeader, &at);
        m_lineDataLength = m_lineWidth;
        return 0;
    }
    default:
        return 0;
    }
}

void ListObject::LinePosition(int32_t line, BlockPosition& out) {
    out = {};
    if (line < 0 || line > m_lineCount || m_lineWidth == 0 || m_lineBuffer.Data() == nullptr)
        return;
    if (m_storageKind == 1 || m_storageKind == 2)
        out = {m_lineBuffer.Header(), PositionTable()[line]};
    else
        out = {m_lineBuffer.Header(), line * m_lineWidth};
}

void ListObject::LineBytes(int32_t line, BlockPosition& out, int32_t& length) {
    LinePosition(line, out);
    length = 0;
    if (out.block == nullptr)
        return;
    length = m_storageKind == 1 || m_storageKind == 2 ? ReadLineLength(out.Address()) : m_lineWidth;
}

int16_t ListObject::AddEmptyLines(int32_t lineCount, int32_t position) {
    if (m_lineWidth == 0) {
        int16_t error = SetUpLineStorage();
        if (error != 0)
            return error;
        if (m_lineWidth == 0)
            return 0;
    }
    if (lineCount <= m_lineCount)
        return 0;
    LoadLine(-1, false);
    m_listChanged = 1;
    int32_t added = lineCount - m_lineCount;
    int32_t width = m_lineWidth;
    int64_t newLength;
    int32_t first = position < 1 || position > m_lineCount ? m_lineCount + 1 : position;
    if (m_storageKind == 1 || m_storageKind == 2) {
        newLength = int64_t{width} * added + m_lineDataLength;
        if (newLength > LineDataLimit)
            return ErrorLineStorageFull;
        int64_t table = int64_t{lineCount} * 4 + 4;
        if ((m_positionTable.Capacity() < table && !GrowBlock(m_positionTable, table + 36)) ||
            (m_lineBuffer.Capacity() < newLength && !GrowBlock(m_lineBuffer, newLength + 100)))
            return ErrorLineStorageFull;
        int32_t* entries = PositionTable();
        if (first <= m_lineCount) {
            std::memmove(entries + first + added, entries + first,
                         static_cast<size_t>(m_lineCount - first + 1) * sizeof(int32_t));
            m_outOfOrder = 1;
        }
        uint8_t* buffer = m_lineBuffer.Data();
        int32_t at = m_lineDataLength;
        BlockPosition line{m_lineBuffer.Header(), at};
        InitEmptyRowData(m_storageKind == 1 ? PackedLineHeader : TextLineHeader, &line);
        if (m_storageKind == 2)
            WriteLineLength(buffer + at, width);
        for (int32_t j = 0; j < added; ++j) {
            entries[first + j] = at + j * width;
            if (j > 0)
                std::memcpy(buffer + at + j * width, buffer + at, static_cast<size_t>(width));
        }
    } else {
        if (LineDataLimit / width < lineCount)
            return ErrorLineStorageFull;
        newLength = m_lineDataLength + int64_t{width} * added;
        if (m_lineBuffer.Capacity() < 5 * int64_t{width} + newLength &&
            !GrowBlock(m_lineBuffer, 5 * int64_t{width} + newLength))
            return ErrorLineStorageFull;
        uint8_t* buffer = m_lineBuffer.Data();
        if (first <= m_lineCount)
            std::memmove(buffer + (first + added) * width, buffer + first * width,
                         static_cast<size_t>(m_lineDataLength - first * width));
        uint8_t* slot = buffer + first * width;
        std::memset(slot, 0, static_cast<size_t>(width));
        BlockPosition line{m_lineBuffer.Header(), first * width};
        InitEmptyRowData(PackedLineHeader, &line);
        for (int32_t j = 1; j < added; ++j)
            std::memcpy(slot + j * width, slot, static_cast<size_t>(width));
    }
    m_lineCount = lineCount;
    m_lineDataLength = static_cast<int32_t>(newLength);
    if (m_maximumLineCount < lineCount)
        m_maximumLineCount = lineCount;
    return 0;
}

void ListObject::ResizeLine(int32_t line, int32_t newLength, BlockPosition& out, const uint8_t* source) {
    out = {};
    if ((m_storageKind != 1 && m_storageKind != 2) || line < 0 || line > m_lineCount || newLength < 0)
        return;
    int32_t at = PositionTable()[line];
    int32_t length = ReadLineLength(m_lineBuffer.Data() + at);
    int32_t delta = newLength - length;
    int32_t tail = m_lineDataLength - (at + length);
    if (delta > 0) {
        int64_t needed = int64_t{m_lineDataLength} + delta;
        int64_t step = std::clamp<int64_t>(needed / 32, 100, 65536);
        if (m_lineBuffer.Capacity() < needed && !GrowBlock(m_lineBuffer, m_lineDataLength + step + delta)) {
            FatalOutOfMemory();
            return;
        }
    }
    uint8_t* buffer = m_lineBuffer.Data();
    // Only lines behind this one move; a line at the end of the buffer (the
    // line just added, as lines are filled one by one) has none.
    if (delta != 0 && tail > 0) {
        std::memmove(buffer + at + newLength, buffer + at + length, static_cast<size_t>(tail));
        int32_t* entries = PositionTable();
        for (int32_t i = 0; i <= m_lineCount; ++i)
            if (entries[i] > at)
                entries[i] += delta;
    }
    if (source != nullptr)
        std::memcpy(buffer + at, source, static_cast<size_t>(newLength));
    if (delta != 0 && newLength >= m_lineWidth)
        WriteLineLength(buffer + at, newLength);
    m_lineDataLength += delta;
    out = {m_lineBuffer.Header(), at};
}

void ListObject::PackBackLoadedLine() {
    if (!m_loadedForChange || !m_changed || m_loadedLine < 1 || m_loadedLine > m_lineCount)
        return;
    PackRow(false, true);
    if (IsColumnChanged(0))
        m_listChanged = 1;
    BlockPosition at;
    switch (m_storageKind) {
    case 0:
    case 3:
        LinePosition(m_loadedLine, at);
        std::memcpy(at.Address(), RowData(), static_cast<size_t>(std::min(m_dataLength, m_lineWidth)));
        return;
    case 1:
        // The header holds the length, and a longer header lengthens the row.
        for (int32_t code = HeaderCodeFor(m_dataLength); HeaderLength() != code;
             code = HeaderCodeFor(m_dataLength))
            SetRowHeaderLength(code);
        [[fallthrough]];
    case 2:
        // The row's header bytes that hold the length may be stale (a header
        // just lengthened, a row copied in); the line gets the true length
        // even when it keeps its size.
        WriteLineLength(RowData(), m_dataLength);
        ResizeLine(m_loadedLine, m_dataLength, at, RowData());
        return;
    default:
        return;
    }
}

void ListObject::LoadLine(int32_t line, bool forChange) {
    if (line == m_loadedLine) {
        if (!forChange || m_loadedForChange || line < 1)
            return;
    } else {
        PackBackLoadedLine();
    }
    m_loadedLine = line;
    if (line < 1 || line > m_lineCount) {
        m_loadedLine = -1;
        SetRowPresent(false);
        m_loadedForChange = 0;
        return;
    }
    BlockPosition at;
    int32_t length = 0;
    LineBytes(line, at, length);
    if (m_alternateMode)
        LeaveAlternateMode();
    if (forChange) {
        if (!m_ownsDataBlock) {
            // A block the row only shares is dropped, not freed.
            m_ownBlock = nullptr;
        }
        if (!ReserveRowData(length)) {
            FatalOutOfMemory();
            return;
        }
        std::memcpy(RowData(), at.Address(), static_cast<size_t>(length));
    } else {
        SetRowData(at, length, false);
    }
    SetRowPresent(true);
    m_loadedForChange = forChange ? 1 : 0;
}
