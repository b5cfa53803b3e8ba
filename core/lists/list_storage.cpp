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

#include "core/core_errors.h"
#include "core/lists/list_attached.h"
#include "core/memory/byte_order.h"
#include "core/memory/fatal_error.h"
#include "core/rows/list_object.h"
#include "core/rows/row_services.h"

namespace {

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
    return ListObject::LineHeaderCode(length);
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
    m_lines.storageKind = storageKind;
    m_lineState.current = 0;
    m_lines.maximumCount = 1000000000;
    m_lineState.loaded = -1;
    m_lineState.loadedForChange = 0;
    m_lineState.changed = 0;
    m_lines.outOfOrder = 0;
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
    // AssignFrom sets every part of both halves from the source, and frees
    // what the list held first: a new list goes to it as it is, without
    // the empty columns and row data that InitList would make for it to free.
    auto* list = new ListObject();
    if (list == nullptr) {
        error = ErrorOutOfMemory;
        return nullptr;
    }
    error = list->AssignFrom(source);
    if (error != 0) {
        delete list;
        return nullptr;
    }
    return list;
}

bool ListObject::IsValid(const void* pointer) {
    // Only a registered list is read: a pointer to memory that was freed,
    // or never held a list, is refused without touching it.
    return LiveObjectIdOf(pointer, LiveObjectKind::List) != 0 &&
           static_cast<const ListObject*>(pointer)->m_magic == ListObjectMagic;
}

void ListObject::FreeLineStorage() {
    m_lines.positionTable.Resize(0);
    m_lines.buffer.Resize(0);
    m_lines.dataLength = 0;
    m_lines.count = 0;
    m_lines.width = 0;
}

void ListObject::ReleaseListHalf() {
    DestroyAttachedLists();
    FreeLineStorage();
    const VariableReferenceOperations& references = RowServices().references;
    for (int16_t c = 0; m_sources.references != nullptr && c <= m_sources.count; ++c)
        if (m_sources.references[c] != nullptr)
            references.destroy(m_sources.references[c]);
    Release(m_sources.references);
    m_sources.references = nullptr;
    m_sources.count = 0;
}

int16_t ListObject::AssignFrom(ListObject& source) {
    if (&source == this)
        return 0;
    LoadLine(-1, false);
    source.LoadLine(-1, false);
    ReleaseListHalf();
    m_lineState.changed = 0;
    int16_t error = CopyRowFrom(source, false);
    if (error != 0)
        return error;
    if (!m_lines.positionTable.CopyFrom(source.m_lines.positionTable) ||
        !m_lines.buffer.CopyFrom(source.m_lines.buffer)) {
        FatalOutOfMemory();
        return ErrorOutOfMemory;
    }
    m_lineState.current = source.m_lineState.current;
    m_lines.count = source.m_lines.count;
    m_lines.maximumCount = source.m_lines.maximumCount;
    m_lines.storageKind = source.m_lines.storageKind;
    m_lines.width = source.m_lines.width;
    m_lines.dataLength = source.m_lines.dataLength;
    m_lines.outOfOrder = source.m_lines.outOfOrder;
    m_lineState.loaded = -1;
    m_lineState.loadedForChange = 0;
    if (m_lines.storageKind == 3)
        SetFixedLayout(PackedLineHeader);
    // The row half gets data of its own at once: no line is loaded.
    SetRowPresent(false);
    const VariableReferenceOperations& references = RowServices().references;
    if (source.m_sources.references != nullptr) {
        int32_t entries = source.m_sources.count + 1;
        m_sources.references = static_cast<VariableReference**>(
            Allocate(entries * static_cast<int32_t>(sizeof(VariableReference*))));
        if (m_sources.references == nullptr) {
            FatalOutOfMemory();
            return ErrorOutOfMemory;
        }
        m_sources.count = source.m_sources.count;
        for (int32_t c = 1; c < entries; ++c) {
            if (source.m_sources.references[c] == nullptr)
                continue;
            m_sources.references[c] = references.make();
            references.assign(m_sources.references[c], source.m_sources.references[c]);
        }
    }
    m_lineState.changed = 1;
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
    m_lineState.current = 0;
    m_lines.outOfOrder = 0;
    m_lineState.changed = 1;
    return 0;
}

void ListObject::ResetStorageKind(int32_t storageKind) {
    ClearLines();
    SetDefinition(nullptr, false, false);
    SetLineStorageKind(storageKind);
}

void ListObject::SetLineStorageKind(int32_t storageKind) {
    m_packed.fixedLayout = 0;
    m_lines.storageKind = storageKind;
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
    std::swap(m_attached.first, other.m_attached.first);
    std::swap_ranges(reinterpret_cast<uint8_t*>(&m_liveEntry),
                     reinterpret_cast<uint8_t*>(&m_liveEntry) + sizeof(LiveObjectEntry),
                     reinterpret_cast<uint8_t*>(&other.m_liveEntry));
    m_lineState.changed = 1;
    other.m_lineState.changed = 1;
    for (ListObject* list : {this, &other})
        for (AttachedList* attached = list->FirstAttached(); attached != nullptr;
             attached = attached->m_nextAttached)
            attached->SetLineCount(list->m_lines.count);
    return 0;
}

int16_t ListObject::ColumnCount() const {
    const DefinitionOperations& definitions = RowServices().definitions;
    if (m_columnState.definition != nullptr)
        return definitions.fieldCount(m_columnState.definition);
    return m_columnState.count;
}

// ---------------------------------------------------------------------------
// Line storage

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
        return error == ErrorOutOfMemory ? ErrorNoListMemory : error;
    m_lines.count = 0;
    m_lineState.loadedForChange = 0;
    m_lineState.loaded = -1;
    switch (m_lines.storageKind) {
    case 1:
    case 2: {
        int32_t header = m_lines.storageKind == 1 ? PackedLineHeader : TextLineHeader;
        m_lines.width = EmptyRowLength(header);
        if (!m_lines.buffer.ResizeZeroed(InitialLineBuffer) ||
            !m_lines.positionTable.ResizeZeroed(InitialPositionTable)) {
            m_lines.width = 0;
            return ErrorNoListMemory;
        }
        PositionTable()[0] = ReservedBytes;
        BlockPosition at{m_lines.buffer.Header(), ReservedBytes};
        InitEmptyRowData(header, &at);
        if (m_lines.storageKind == 2)
            WriteLineLength(at.Address(), m_lines.width);
        m_lines.dataLength = ReservedBytes + m_lines.width;
        return 0;
    }
    case 0:
    case 3: {
        if (m_lines.storageKind == 3)
            SetFixedLayout(PackedLineHeader);
        m_lines.width = FixedRowLength(PackedLineHeader);
        // Fixed lines of columns without a bound (a text of no length, as a
        // damaged stored list may give) are no shortage of memory: no line
        // storage holds them.
        if (static_cast<int64_t>(m_lines.width) * 5 > 0x7FFFFFF0) {
            m_lines.width = 0;
            return ErrorFailed;
        }
        if (!m_lines.buffer.ResizeZeroed(5 * m_lines.width)) {
            m_lines.width = 0;
            return ErrorOutOfMemory;
        }
        BlockPosition at{m_lines.buffer.Header(), 0};
        InitEmptyRowData(PackedLineHeader, &at);
        m_lines.dataLength = m_lines.width;
        return 0;
    }
    default:
        return 0;
    }
}

void ListObject::LinePosition(int32_t line, BlockPosition& out) {
    out = {};
    if (line < 0 || line > m_lines.count || m_lines.width == 0 || m_lines.buffer.Data() == nullptr)
        return;
    if (m_lines.storageKind == 1 || m_lines.storageKind == 2)
        out = {m_lines.buffer.Header(), PositionTable()[line]};
    else
        out = {m_lines.buffer.Header(), line * m_lines.width};
}

void ListObject::LineBytes(int32_t line, BlockPosition& out, int32_t& length) {
    LinePosition(line, out);
    length = 0;
    if (out.block == nullptr)
        return;
    length =
        m_lines.storageKind == 1 || m_lines.storageKind == 2 ? ReadLineLength(out.Address()) : m_lines.width;
}

int16_t ListObject::AddEmptyLines(int32_t lineCount, int32_t position) {
    if (m_lines.width == 0) {
        int16_t error = SetUpLineStorage();
        if (error != 0)
            return error;
        if (m_lines.width == 0)
            return 0;
    }
    if (lineCount <= m_lines.count)
        return 0;
    LoadLine(-1, false);
    m_lineState.changed = 1;
    int32_t added = lineCount - m_lines.count;
    int32_t width = m_lines.width;
    int64_t newLength;
    int32_t first = position < 1 || position > m_lines.count ? m_lines.count + 1 : position;
    if (m_lines.storageKind == 1 || m_lines.storageKind == 2) {
        newLength = int64_t{width} * added + m_lines.dataLength;
        if (newLength > LineDataLimit)
            return ErrorNoListMemory;
        int64_t table = int64_t{lineCount} * 4 + 4;
        if ((m_lines.positionTable.Capacity() < table && !GrowBlock(m_lines.positionTable, table + 36)) ||
            (m_lines.buffer.Capacity() < newLength && !GrowBlock(m_lines.buffer, newLength + 100)))
            return ErrorNoListMemory;
        int32_t* entries = PositionTable();
        if (first <= m_lines.count) {
            std::memmove(entries + first + added, entries + first,
                         static_cast<size_t>(m_lines.count - first + 1) * sizeof(int32_t));
            m_lines.outOfOrder = 1;
        }
        uint8_t* buffer = m_lines.buffer.Data();
        int32_t at = m_lines.dataLength;
        BlockPosition line{m_lines.buffer.Header(), at};
        InitEmptyRowData(m_lines.storageKind == 1 ? PackedLineHeader : TextLineHeader, &line);
        if (m_lines.storageKind == 2)
            WriteLineLength(buffer + at, width);
        for (int32_t j = 0; j < added; ++j) {
            entries[first + j] = at + j * width;
            if (j > 0)
                std::memcpy(buffer + at + j * width, buffer + at, static_cast<size_t>(width));
        }
    } else {
        // Columns defined on a list that already holds lines lengthen its
        // layout past the width its lines were laid out in: an empty line
        // no longer fits one.
        if ((m_packed.fixedLayout ? m_packed.fixedLength : EmptyRowLength(PackedLineHeader)) > width)
            return ErrorFailed;
        if (LineDataLimit / width < lineCount)
            return ErrorNoListMemory;
        newLength = m_lines.dataLength + int64_t{width} * added;
        if (m_lines.buffer.Capacity() < 5 * int64_t{width} + newLength &&
            !GrowBlock(m_lines.buffer, 5 * int64_t{width} + newLength))
            return ErrorNoListMemory;
        uint8_t* buffer = m_lines.buffer.Data();
        if (first <= m_lines.count)
            std::memmove(buffer + (first + added) * width, buffer + first * width,
                         static_cast<size_t>(m_lines.dataLength - first * width));
        uint8_t* slot = buffer + first * width;
        std::memset(slot, 0, static_cast<size_t>(width));
        BlockPosition line{m_lines.buffer.Header(), first * width};
        InitEmptyRowData(PackedLineHeader, &line);
        for (int32_t j = 1; j < added; ++j)
            std::memcpy(slot + j * width, slot, static_cast<size_t>(width));
    }
    m_lines.count = lineCount;
    m_lines.dataLength = static_cast<int32_t>(newLength);
    if (m_lines.maximumCount < lineCount)
        m_lines.maximumCount = lineCount;
    return 0;
}

void ListObject::ResizeLine(int32_t line, int32_t newLength, BlockPosition& out, const uint8_t* source) {
    out = {};
    if ((m_lines.storageKind != 1 && m_lines.storageKind != 2) || line < 0 || line > m_lines.count ||
        newLength < 0)
        return;
    int32_t at = PositionTable()[line];
    int32_t length = ReadLineLength(m_lines.buffer.Data() + at);
    int32_t delta = newLength - length;
    int32_t tail = m_lines.dataLength - (at + length);
    if (delta > 0) {
        int64_t needed = int64_t{m_lines.dataLength} + delta;
        int64_t step = std::clamp<int64_t>(needed / 32, 100, 65536);
        if (m_lines.buffer.Capacity() < needed &&
            !GrowBlock(m_lines.buffer, m_lines.dataLength + step + delta)) {
            FatalOutOfMemory();
            return;
        }
    }
    uint8_t* buffer = m_lines.buffer.Data();
    // Only lines behind this one move; a line at the end of the buffer (the
    // line just added, as lines are filled one by one) has none.
    if (delta != 0 && tail > 0) {
        std::memmove(buffer + at + newLength, buffer + at + length, static_cast<size_t>(tail));
        int32_t* entries = PositionTable();
        for (int32_t i = 0; i <= m_lines.count; ++i)
            if (entries[i] > at)
                entries[i] += delta;
    }
    if (source != nullptr)
        std::memcpy(buffer + at, source, static_cast<size_t>(newLength));
    if (delta != 0 && newLength >= m_lines.width)
        WriteLineLength(buffer + at, newLength);
    m_lines.dataLength += delta;
    out = {m_lines.buffer.Header(), at};
}

void ListObject::PackBackLoadedLine() {
    if (!m_lineState.loadedForChange || !m_status.changed || m_lineState.loaded < 1 ||
        m_lineState.loaded > m_lines.count)
        return;
    PackRow(false, true);
    if (IsColumnChanged(0))
        m_lineState.changed = 1;
    BlockPosition at;
    switch (m_lines.storageKind) {
    case 0:
    case 3:
        LinePosition(m_lineState.loaded, at);
        std::memcpy(at.Address(), RowData(), static_cast<size_t>(std::min(m_packed.length, m_lines.width)));
        return;
    case 1:
        // The header holds the length, and a longer header lengthens the row.
        for (int32_t code = HeaderCodeFor(m_packed.length); HeaderLength() != code;
             code = HeaderCodeFor(m_packed.length))
            SetRowHeaderLength(code);
        [[fallthrough]];
    case 2:
        // The row's header bytes that hold the length may be stale (a header
        // just lengthened, a row copied in); the line gets the true length
        // even when it keeps its size.
        WriteLineLength(RowData(), m_packed.length);
        ResizeLine(m_lineState.loaded, m_packed.length, at, RowData());
        return;
    default:
        return;
    }
}

void ListObject::LoadLine(int32_t line, bool forChange) {
    if (line == m_lineState.loaded) {
        if (!forChange || m_lineState.loadedForChange || line < 1)
            return;
    } else {
        PackBackLoadedLine();
    }
    m_lineState.loaded = line;
    if (line < 1 || line > m_lines.count) {
        m_lineState.loaded = -1;
        SetRowPresent(false);
        m_lineState.loadedForChange = 0;
        return;
    }
    BlockPosition at;
    int32_t length = 0;
    LineBytes(line, at, length);
    if (m_legacy.active)
        LeaveAlternateMode();
    if (forChange) {
        if (!m_packed.ownsBlock) {
            // A block the row only shares is dropped, not freed.
            m_packed.ownBlock = nullptr;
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
    m_lineState.loadedForChange = forChange ? 1 : 0;
}
