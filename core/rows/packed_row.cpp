// The packed row of a ListObject: its bytes (packed_row_codec.h documents
// the format and holds the reader and writer every other place uses), the
// column offsets into them, and the packing and unpacking of cells.
//
// Reading never runs past the row: an entry that would reach the end byte is
// damaged, and is replaced by the end byte (the row is cut there). Bytes the
// row does not own (a line it only looks at, the source of a copy) are never
// written: only the row's length is cut. In fixed layout an entry is checked
// against its slot and a damaged slot reads as the column's default.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/memory/byte_order.h"
#include "core/memory/fatal_error.h"
#include "core/rows/list_object.h"
#include "core/rows/packed_row_codec.h"
#include "core/rows/row_services.h"
#include "core/text/number_text.h"
#include "core/values/container_stand_ins.h"
#include "core/values/value_cell.h"
#include "core/values/value_containers.h"
#include "core/values/value_types.h"

namespace {

// Rows grow their block this much beyond the length needed.
constexpr int32_t GrowthSlack = 100;
// A row with a variable column of no declared length has no fixed length.
constexpr int32_t UnboundedRowLength = 0x7FFFFFF0;
// Blocks read for long values start at this size.
constexpr int32_t LongValueBlockSize = 300;

// LocateColumnData hands out a pointer to this byte for an entry whose value 1 is carried by its
// lead alone. It has static storage, so the pointer stays valid after the call returns, whatever
// happens to the row.
constexpr uint8_t ConstantOne = 1;

// The bits are put together from the lowest byte up, so the result does not depend on the byte
// order of the machine. The copy through memcpy turns them into a double without reading one type
// through a pointer to another.
double ReadLittleEndianDouble(const uint8_t* in) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<uint64_t>(in[i]) << (8 * i);
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

// The row's own session goes first. A row without one works on the current file session, so the
// long value calls below have a session to name in both cases.
FileSession* SessionOf(ListObject& row) {
    return row.Session() != nullptr ? row.Session() : RowServices().dataFiles.currentFileSession();
}

bool AddressLayout(const ListObject& row) {
    const DataFileOperations& files = RowServices().dataFiles;
    return files.addressLayout(row.Slot());
}

// A value built from stored bytes of the row by one of the installed
// readers; a failure above 99 is fatal with its code, a reader that found
// the bytes damaged (ErrorFailed) is told as the damage of the row's owner,
// and any other failure means memory ran out.
void* BuiltOrFatal(const ListObject& row, void* built, int16_t error) {
    // A built value wins over the error code: when the reader gave one, the code is not looked at.
    if (built != nullptr)
        return built;
    if (error > 99) {
        FatalError(error, nullptr);
    } else if (error == ErrorFailed) {
        // The owner's report gives both the code and the text of the message. A report of 0 means
        // the owner had nothing to say, and the general code for a damaged stored part is used
        // without a text.
        String255 message;
        int32_t told = RowServices().owners.damageReport(&row, message);
        if (told != 0)
            FatalError(told, &message);
        else
            FatalError(ErrorStoredPartDamaged, nullptr);
    } else {
        FatalOutOfMemory();
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Whole rows

int32_t ListObject::HeaderLength() const {
    // The first byte of a row holds the length of its header, so the header ends at that offset
    // and the first column's entry starts one byte later. A row without data or without bytes
    // counts as having no header.
    const uint8_t* row = RowData();
    return row == nullptr || m_packed.length < 1 ? 0 : row[0];
}

// Works in two ways. With a position, the empty row is written into the caller's memory, the
// return value is the offset just behind it, and this object's own row is left as it was. Without
// one, the row is built in the own block and becomes this object's row. The caller's memory must
// hold the whole length, which is not checked here.
int32_t ListObject::InitEmptyRowData(int32_t headerLength, BlockPosition* position) {
    // The header length is stored in one byte, so a value outside 0 to 255 cannot be kept and is
    // taken as no header.
    if (headerLength < 0 || headerLength > 255)
        headerLength = 0;
    int32_t length = m_packed.fixedLayout ? m_packed.fixedLength : EmptyRowLength(headerLength);
    if (position != nullptr) {
        uint8_t* at = position->Address();
        if (at == nullptr)
            return 0;
        std::memset(at, 0, static_cast<size_t>(length));
        at[0] = static_cast<uint8_t>(headerLength);
        at[length - 1] = PackedEndByte;
        return length + position->offset;
    }
    // Two spare bytes for each column are asked for beyond the row itself, so the first entries
    // written can often be fitted in without a new block. The spare bytes are not part of the
    // row's length.
    uint8_t* at = EnsureOwnBlock(length + 2 * (m_columnState.count > 0 ? m_columnState.count : 0));
    if (at == nullptr) {
        FatalOutOfMemory();
        return 0;
    }
    std::memset(at, 0, static_cast<size_t>(length));
    at[0] = static_cast<uint8_t>(headerLength);
    at[length - 1] = PackedEndByte;
    m_packed.position = {m_packed.ownBlock->Header(), 0};
    m_packed.length = length;
    m_packed.ownBlock->SetLength(length);
    // In fixed layout the offsets follow from the slots and stay valid for the new row. Otherwise
    // they described the old entries and have to be found again by ComputeUnknownOffsets.
    m_columnState.offsetsKnown = m_packed.fixedLayout ? m_columnState.count : 0;
    return length;
}

// The smallest row that can be walked: a header length of 0 and the end byte right after it.
// Header words and column entries of the old row are dropped, so callers use this when there is no
// usable row to keep. The known offsets are forgotten with the entries.
void ListObject::MakeMinimalRow() {
    uint8_t* at = EnsureOwnBlock(2);
    if (at == nullptr) {
        FatalOutOfMemory();
        return;
    }
    at[0] = 0;
    at[1] = PackedEndByte;
    m_packed.position = {m_packed.ownBlock->Header(), 0};
    m_packed.length = 2;
    m_columnState.offsetsKnown = 0;
}

// Makes the given offset the place of the end byte. When the bytes belong to someone else only the
// length changes, so the byte at the end may still hold something different. Code that walks the
// row therefore has to compare with length - 1 and not rely on the byte alone.
void ListObject::CutRowAt(int32_t offset) {
    if (DataInOwnBlock())
        RowData()[offset] = PackedEndByte;
    m_packed.length = offset + 1;
}

// The size of a slot includes the lead byte. The flag is only ever raised here, so a caller can
// add up several columns with one flag, and has to clear it before the first.
int32_t ListObject::SlotWidth(int16_t column, bool& unbounded) const {
    const ColumnDefinition& column0 = m_columnState.columns[column];
    int16_t fieldType = RowFieldTypeFor(column0.valueType, column0.valueType, column0.subtype);
    int16_t width = FieldTypeStorageSize(fieldType);
    if (width > 0)
        return width + 1;
    int32_t maximum = 0;
    const DefinitionOperations& definitions = RowServices().definitions;
    // A declared length can only come from a definition. Without one, or for a type that has no
    // length, the maximum stays 0 and the column counts as unbounded, with room for its lead only.
    if (m_columnState.definition != nullptr && TypeHasLength(column0.valueType)) {
        FieldType type;
        definitions.fieldType(m_columnState.definition, column, type);
        maximum = type.length;
    }
    if (maximum <= 0) {
        unbounded = true;
        return 1;
    }
    // The lead and the length prefix are added to the longest data: a maximum of 100 gives 102
    // bytes, 300 gives 304 and 70000 gives 70006.
    return maximum + (maximum < 254 ? 2 : (maximum < 65536 ? 4 : 6));
}

// In fixed layout the length is already settled and the header length passed in is not used.
// Otherwise the slot widths are added to an empty row, in 64 bits so that many wide columns cannot
// overflow before the comparison with the limit.
int32_t ListObject::FixedRowLength(int32_t headerLength) {
    if (m_packed.fixedLayout)
        return m_packed.fixedLength;
    int64_t length = EmptyRowLength(headerLength);
    bool unbounded = false;
    for (int16_t c = 1; c <= m_columnState.count; ++c)
        length += SlotWidth(c, unbounded);
    return unbounded || length > UnboundedRowLength ? UnboundedRowLength : static_cast<int32_t>(length);
}

// Lays the slots one after the other behind the header and marks all offsets as known. With a
// header of 4 bytes and slots of 5 and 102 bytes, the columns start at 5 and 10, the end byte lies
// at 112 and the fixed length is 113. No row bytes are written here, so existing entries are not
// moved into their slots.
void ListObject::SetFixedLayout(int32_t headerLength) {
    int32_t offset = headerLength + 1;
    bool unbounded = false;
    for (int16_t c = 1; c <= m_columnState.count; ++c) {
        m_columnState.columns[c].offset = offset;
        offset += SlotWidth(c, unbounded);
    }
    m_packed.fixedLayout = 1;
    m_packed.fixedLength = offset + 1;
    m_columnState.offsetsKnown = m_columnState.count;
}

// The end is exclusive: it is where the next column's slot starts, or the place of the end byte
// for the last column. It has a meaning only after SetFixedLayout has given the offsets.
int32_t ListObject::SlotEnd(int16_t column) const {
    return column < m_columnState.count ? m_columnState.columns[column + 1].offset : m_packed.fixedLength - 1;
}

// The first offset an entry of this column may not reach. In fixed layout that is the slot's end,
// unless the row itself is shorter than its layout, in which case the row's end byte is the closer
// bound.
int32_t ListObject::EntryLimit(int16_t column) const {
    int32_t limit = m_packed.length - 1;
    if (m_packed.fixedLayout) {
        int32_t end = SlotEnd(column);
        if (end < limit)
            limit = end;
    }
    return limit;
}

// ---------------------------------------------------------------------------
// Header words

int32_t ListObject::GetRowHeaderWord(int16_t column) {
    // Header words are addressed by negative columns: -1 is the word in bytes 1 to 4, -2 the one
    // in bytes 5 to 8. Hence word n starts at 4 * n - 3 and ends at 4 * n.
    if (column >= 0)
        return 0;
    int32_t word = -static_cast<int32_t>(column);
    const DataFileOperations& files = RowServices().dataFiles;
    // A row bound to a record is loaded before its words are read. The first word is the
    // exception: when the row is marked present it is taken as it stands, without loading.
    if (m_record.Head().slot != nullptr && !m_status.current && !(word == 1 && m_status.present))
        files.ensureRecordLoaded(m_record.Head().session, this);
    const uint8_t* row = RowData();
    // The word's last byte must lie both inside the header and inside the row, since a damaged
    // header byte can claim more than the row holds. A word that is not there reads as 0.
    if (row == nullptr || 4 * word > HeaderLength() || 4 * word >= m_packed.length)
        return 0;
    return static_cast<int32_t>(ReadBigEndian32(row + 4 * word - 3));
}

void ListObject::SetRowHeaderWord(int16_t column, int32_t value) {
    if (column >= 0)
        return;
    int32_t word = -static_cast<int32_t>(column);
    // Column -63 is the last one accepted, as its word ends at byte 252. The next would need a
    // header of 256 bytes, which the header byte cannot express.
    if (4 * word > 255)
        return;
    EnsureOwnData();
    // A header that leaves no place for the end byte cannot be extended, so the row is started
    // anew before the word is written.
    if (HeaderLength() + 1 >= m_packed.length)
        MakeMinimalRow();
    // Growing the header also creates the words in between, as zeros. Setting word 3 on a header
    // of 4 bytes makes it 12 bytes long, leaves word 2 as 0 and puts the value at byte 9.
    if (HeaderLength() < 4 * word)
        SetRowHeaderLength(4 * word);
    // The row's address is read only now, because the steps above may have moved the row to
    // another block.
    WriteBigEndian32(value, RowData() + 4 * word - 3);
    m_status.changed = 1;
}

// Words are added or taken away at the end of the header, so those that remain keep their place.
// The column entries move as a whole, and the known offsets of all columns move with them because
// column 0 is passed to MoveRowBytes.
void ListObject::SetRowHeaderLength(int32_t headerLength) {
    if (headerLength < 0 || headerLength > 255)
        return;
    EnsureOwnData();
    if (RowData() == nullptr || HeaderLength() + 1 >= m_packed.length)
        MakeMinimalRow();
    int32_t old = HeaderLength();
    int32_t delta = headerLength - old;
    // New words are opened as zeros behind the old header. When shortening, the bytes from the new
    // header's end up to the old one's are removed: from 12 to 4, bytes 5 to 12 go and the first
    // entry moves from 13 to 5.
    if (delta > 0)
        MoveRowBytes(0, old + 1, delta);
    else if (delta < 0)
        MoveRowBytes(0, headerLength + 1, delta);
    RowData()[0] = static_cast<uint8_t>(headerLength);
    if (m_packed.fixedLayout)
        m_packed.fixedLength += delta;
}

// ---------------------------------------------------------------------------
// Offsets

int16_t ListObject::FirstColumnAtOffset(int16_t column) const {
    // Columns with the same offset share one entry, either a run or the end byte. Walking back
    // finds the column at which that entry begins. The offsets up to the given column must be
    // known, otherwise old values would be compared.
    while (column > 1 && m_columnState.columns[column - 1].offset == m_columnState.columns[column].offset)
        --column;
    return column;
}

// Tells without changing anything whether the last known column already lies at a proper end byte.
// If so, the later columns have no entry either and their offsets need not be worked out. A row
// whose end is marked only by its length gives false here and takes the full walk.
inline bool ListObject::KnownOffsetsAtEndByte() const {
    const int16_t known = m_columnState.offsetsKnown;
    if (known < 1 || m_packed.fixedLayout)
        return false;
    const int32_t offset = m_columnState.columns[known].offset;
    const uint8_t* row = RowData();
    return row != nullptr && offset == m_packed.length - 1 && row[offset] == PackedEndByte;
}

// Gives 0 when no known column lies at the end, which includes fixed layout, where each column has
// a slot. A column beyond the known ones can still be at the end, so the answer covers only what
// has been walked so far.
int16_t ListObject::FirstColumnAtEnd() const {
    const int16_t known = m_columnState.offsetsKnown;
    if (m_packed.fixedLayout || known < 1 || m_columnState.columns[known].offset < m_packed.length - 1)
        return 0;
    return FirstColumnAtOffset(known);
}

// Finds the offsets lazily: the walk resumes at the last known column and goes on until the asked
// one is passed, reading one entry after another. It may shorten the row when it meets the end or
// damage. Anything that rearranges entries must keep the known offsets right or lower
// offsetsKnown, because known offsets are not checked again.
void ListObject::ComputeUnknownOffsets(int16_t column) {
    if (column > m_columnState.count)
        column = m_columnState.count;
    if (column <= m_columnState.offsetsKnown)
        return;
    if (m_packed.fixedLayout) {
        m_columnState.offsetsKnown = m_columnState.count;
        return;
    }
    // A row needs at least its header byte and its end byte, so anything shorter is replaced
    // before the walk starts.
    if (RowData() == nullptr || m_packed.length < 2)
        MakeMinimalRow();
    int16_t c;
    int32_t offset;
    // The row and its end are read again only where a change makes them new.
    const uint8_t* row = RowData();
    ColumnDefinition* columns = m_columnState.columns;
    if (m_columnState.offsetsKnown <= 0) {
        // After the header (HeaderLength).
        offset = (row == nullptr || m_packed.length < 1 ? 0 : row[0]) + 1;
        // The header claims to reach the end byte or beyond it, so no entry can be found behind
        // it. The row is replaced by the minimal one, whose end byte lies at offset 1.
        if (offset > m_packed.length - 1) {
            MakeMinimalRow();
            row = RowData();
            offset = 1;
        }
        c = 1;
    } else if (columns[m_columnState.offsetsKnown].offset >= m_packed.length - 1) {
        // The last known column lies at the row's end, and so does every
        // later one: the walk below would go back to the first column at the
        // end and find the end there again.
        offset = columns[m_columnState.offsetsKnown].offset;
        // The end is fixed by the length here. In a row held elsewhere the byte itself may differ,
        // and CutRowAt then leaves it as it is.
        if (row[offset] != PackedEndByte)
            CutRowAt(offset);
        for (int16_t j = static_cast<int16_t>(m_columnState.offsetsKnown + 1); j <= column; ++j)
            columns[j].offset = offset;
        m_packed.length = offset + 1;
        m_columnState.offsetsKnown = column;
        return;
    } else {
        // The first column of the entry the last known column shares
        // (FirstColumnAtOffset).
        c = m_columnState.offsetsKnown;
        // The count of a run is counted from its first column, so the walk has to start again
        // there. Starting in the middle would give the run's columns to the wrong numbers and
        // shift all that follow.
        while (c > 1 && columns[c - 1].offset == columns[c].offset)
            --c;
        offset = columns[c].offset;
    }
    int32_t limit = m_packed.length - 1;
    while (c <= column) {
        PackedEntry entry;
        // Damage is handled by cutting and reading again at the same offset. With the new limit
        // that offset is the row's end, so the next pass finishes in the branch for the end.
        if (!ReadPackedEntry(row, limit, offset, entry)) {
            CutRowAt(offset);
            row = RowData();
            limit = m_packed.length - 1;
            continue;
        }
        if (IsPackedEndLead(entry.lead)) {
            // The row ends here; its own bytes end with the end byte proper.
            if (row[offset] != PackedEndByte)
                CutRowAt(offset);
            // Every later column shares the end; those beyond the asked one
            // are given it when they are asked for.
            for (int16_t j = c; j <= column; ++j)
                columns[j].offset = offset;
            // Whatever lies behind the end byte no longer belongs to the row, and the length is
            // brought in line with where the walk stopped.
            m_packed.length = offset + 1;
            m_columnState.offsetsKnown = column;
            return;
        }
        if (IsPackedRunLead(entry.lead)) {
            // The byte after the lead tells how many columns the run covers. With c at 3 and a
            // count of 4, columns 3 to 6 get this offset and the walk goes on with 7. The whole
            // run becomes known even if the asked column lies inside it. A count of 0 covers no
            // column and is stepped over.
            int32_t count = row[offset + 1];
            if (count > 0) {
                int32_t last = c + count - 1;
                // A row may hold more columns than this object has, so the run is cut to the
                // columns that exist before their offsets are stored.
                if (last > m_columnState.count)
                    last = m_columnState.count;
                for (int32_t j = c; j <= last; ++j)
                    columns[j].offset = offset;
                m_columnState.offsetsKnown = static_cast<int16_t>(last);
                if (last >= m_columnState.count)
                    return;
                c = static_cast<int16_t>(last + 1);
            }
            offset += 2;
            continue;
        }
        columns[c].offset = offset;
        m_columnState.offsetsKnown = c;
        ++c;
        offset += entry.size;
    }
}

// ---------------------------------------------------------------------------
// Making room

void ListObject::MoveRowBytes(int16_t column, int32_t offset, int32_t delta) {
    // Opens a gap of delta zero bytes at the offset, or removes -delta bytes from there. The block
    // can be replaced while growing, so a caller has to read RowData() again afterwards. The row
    // must already be in the own block when bytes are removed, since they are moved in place.
    if (delta == 0)
        return;
    int32_t length = m_packed.length;
    int32_t newLength = length + delta;
    if (delta > 0) {
        // The slack is asked for only when the block is too small, so a series of small insertions
        // does not need a new block each time.
        if (m_packed.ownBlock == nullptr || m_packed.ownBlock->Capacity() < newLength) {
            if (EnsureOwnBlock(newLength + GrowthSlack) == nullptr) {
                FatalOutOfMemory();
                return;
            }
        }
        uint8_t* row = RowData();
        std::memmove(row + offset + delta, row + offset, static_cast<size_t>(length - offset));
        std::memset(row + offset, 0, static_cast<size_t>(delta));
    } else {
        uint8_t* row = RowData();
        // Only the bytes behind the removed ones are moved, with the end byte among them. Removing
        // 3 bytes at offset 10 from a row of 20 moves the 7 bytes from 13 on.
        std::memmove(row + offset, row + offset - delta, static_cast<size_t>(length - offset + delta));
    }
    m_packed.length = newLength;
    m_packed.ownBlock->SetLength(newLength);
    // Columns up to the given one keep their offsets. Later ones move only if they lie at or
    // behind the change: those sharing a run that begins before it stay, and MakeRoomForColumn
    // sets them itself when it splits a run.
    for (int16_t c = column + 1; c <= m_columnState.offsetsKnown; ++c)
        if (m_columnState.columns[c].offset >= offset)
            m_columnState.columns[c].offset += delta;
}

// Returns the offset where the caller is to write the lead, followed by room for size bytes. An
// offset of 0 means failure, which cannot be confused with a real place because byte 0 holds the
// header length. Until the lead is written the row is not consistent, so nothing may walk it in
// between.
int32_t ListObject::MakeRoomForColumn(int16_t column, int32_t size) {
    if (column < 1 || column > m_columnState.count || size < 0)
        return 0;
    EnsureOwnData();
    ComputeColumnOffsets(column);
    int32_t offset = m_columnState.columns[column].offset;
    if (m_packed.fixedLayout) {
        int32_t end = SlotEnd(column);
        // Slots do not grow, so a value too long for its slot is refused and the row stays
        // unchanged. The second test refuses a row that is shorter than its layout. The sum is
        // made in 64 bits so that a large size cannot wrap around.
        if (static_cast<int64_t>(offset) + 1 + size > end || end > m_packed.length - 1)
            return 0;
        return offset;
    }
    int32_t limit = m_packed.length - 1;
    uint8_t* row = RowData();
    uint8_t lead = offset >= limit ? PackedEndByte : row[offset];
    if (offset >= limit || IsPackedEndLead(lead)) {
        // Runs of defaults fill the gap between the last entry and the column.
        int16_t first = FirstColumnAtOffset(column);
        // The columns between the first one without an entry and the asked one need entries before
        // it. If columns 3, 4 and 5 lie at the end and 5 is written, the gap is 2 and one run for
        // 3 and 4 goes first. Longer gaps take several runs, rounded up, as a run covers at most
        // PackedLongestRun columns.
        int32_t gap = column - first;
        int32_t runs = (gap + PackedLongestRun - 1) / PackedLongestRun;
        // All the room is made in one move: two bytes for each run, the lead and the data. The end
        // byte, together with the known columns after this one that lie at it, moves behind all of
        // that.
        MoveRowBytes(column, offset, 2 * runs + 1 + size);
        row = RowData();
        int32_t at = offset;
        int32_t c = first;
        while (gap > 0) {
            int32_t n = gap < PackedLongestRun ? gap : PackedLongestRun;
            row[at] = PackedLeadDefault;
            row[at + 1] = static_cast<uint8_t>(n);
            for (int32_t j = 0; j < n; ++j)
                m_columnState.columns[c++].offset = at;
            gap -= n;
            at += 2;
        }
        m_columnState.columns[column].offset = at;
        return at;
    }
    if (IsPackedRunLead(lead)) {
        int16_t first = FirstColumnAtOffset(column);
        // The last column of the run as the row counts it, which may lie beyond this object's
        // column count. The split below uses this uncut number so that the row keeps those columns
        // too.
        int32_t last = first + row[offset + 1] - 1;
        // The column lies inside the run, which is split around it. For a run over columns 2 to 6
        // and column 4 with 4 bytes, the front run keeps a count of 2, the new entry follows two
        // bytes after its lead, and a second run with a count of 2 lies 7 bytes after it.
        if (column > first) {
            row[offset + 1] = static_cast<uint8_t>(column - first);
            int32_t at = offset + 2;
            if (column < last) {
                MoveRowBytes(column, at, 1 + size + 2);
                row = RowData();
                int32_t rest = at + 1 + size;
                // The second part takes over the lead of the original run, so its columns keep
                // reading as the same kind of value.
                row[rest] = lead;
                row[rest + 1] = static_cast<uint8_t>(last - column);
                int32_t end = last < m_columnState.count ? last : m_columnState.count;
                for (int32_t j = column + 1; j <= end; ++j)
                    m_columnState.columns[j].offset = rest;
            } else {
                MoveRowBytes(column, at, 1 + size);
            }
            m_columnState.columns[column].offset = at;
            return at;
        }
        // The column is the first of a longer run. The run gives up one column and moves behind
        // the new entry, and its later columns follow it. The column itself gets the old offset
        // back, as the move shifted it too.
        if (column < last) {
            row[offset + 1] = static_cast<uint8_t>(last - column);
            MoveRowBytes(column - 1, offset, 1 + size);
            m_columnState.columns[column].offset = offset;
            return offset;
        }
        // A run of a single column is turned into the entry itself. Its two bytes already serve as
        // the lead and one byte of data, so a size of 1 needs no move, a larger one adds size - 1
        // bytes, and a size of 0 removes the count byte.
        if (size > 1)
            MoveRowBytes(column, offset + 2, size - 1);
        else if (size == 0)
            MoveRowBytes(column, offset + 1, -1);
        return offset;
    }
    if (PackedEntryFieldType(lead) != 0) {
        PackedEntry entry;
        ReadPackedEntry(row, limit, offset, entry);
        int32_t present = entry.size - 1;
        // The value in the data file has to be deleted while its address is still in the row. Once
        // the four bytes are overwritten nothing here could find it again.
        if (PackedEntryKind(lead) == PackedKindLongValue)
            DeleteLongValueAt(offset);
        // Only the difference is moved, at the end of the part both sizes have in common. Going
        // from 4 to 10 data bytes inserts 6 at offset + 5; going from 10 to 4 removes 6 from the
        // same place. The old data is left for the caller to overwrite.
        int32_t delta = size - present;
        if (delta != 0)
            MoveRowBytes(column, offset + 1 + (present < size ? present : size), delta);
        return offset;
    }
    MoveRowBytes(column, offset, 1 + size);
    return offset;
}

// The offset is that of the lead, with the address in the four bytes behind it. The lead stays, so
// the entry remains a long value with a zero address, which WriteLongValueEntry treats as one to
// be written anew. Without a data file slot only the address is cleared.
void ListObject::DeleteLongValueAt(int32_t offset) {
    uint8_t* address = RowData() + offset + 1;
    const DataFileOperations& files = RowServices().dataFiles;
    if (m_record.Head().slot != nullptr)
        files.longValue(LongValueDelete, SessionOf(*this), this, address, nullptr);
    std::memset(address, 0, 4);
}

// ---------------------------------------------------------------------------
// Writing entries

bool ListObject::WriteEntry(int16_t column, uint8_t lead, const uint8_t* bytes, int32_t length) {
    // Making room may move or replace the row, and the given bytes are read only afterwards. They
    // must therefore not lie in this row; WriteVariableEntry makes a copy for that case. Null
    // bytes give zeros, and a refusal by MakeRoomForColumn is passed on as false.
    int32_t offset = MakeRoomForColumn(column, length);
    if (offset == 0)
        return false;
    uint8_t* row = RowData();
    row[offset] = lead;
    if (length > 0) {
        if (bytes != nullptr)
            std::memcpy(row + offset + 1, bytes, static_cast<size_t>(length));
        else
            std::memset(row + offset + 1, 0, static_cast<size_t>(length));
    }
    return true;
}

// Writes the lead, the length prefix and the data, and returns where the data lies in the row, or
// null if there was no room. With null bytes and a positive length the data is left for the caller
// to fill in. The returned address is good only until the row is next moved.
uint8_t* ListObject::WriteVariableEntry(int16_t column, int16_t fieldType, const uint8_t* bytes,
                                        int32_t length) {
    if (length < 0)
        length = 0;
    // The bytes may lie in this row's own block, which the move below shifts.
    std::vector<uint8_t> copy;
    if (bytes != nullptr && length > 0 && m_packed.ownBlock != nullptr &&
        m_packed.ownBlock->Data() != nullptr && bytes >= m_packed.ownBlock->Data() &&
        bytes < m_packed.ownBlock->Data() + m_packed.ownBlock->Capacity()) {
        copy.assign(bytes, bytes + length);
        bytes = copy.data();
    }
    int32_t prefix = PackedPrefixLength(length);
    int32_t offset = MakeRoomForColumn(column, prefix + length);
    if (offset == 0)
        return nullptr;
    uint8_t* row = RowData();
    row[offset] = static_cast<uint8_t>(PackedLeadVariable + fieldType);
    WritePackedPrefix(row + offset + 1, length);
    uint8_t* data = row + offset + 1 + prefix;
    if (bytes != nullptr && length > 0)
        std::memcpy(data, bytes, static_cast<size_t>(length));
    return data;
}

// Stores an address that already exists and writes nothing to the data file. Outside fixed layout,
// a long value the column held before is deleted from the file while room is made, so the given
// address must not be the one already in the entry.
bool ListObject::WriteLongValueAddress(int16_t column, int16_t fieldType, const uint8_t address[4]) {
    EnsureOwnData();
    return WriteEntry(column, static_cast<uint8_t>(PackedLeadLongValue + fieldType), address,
                      PackedLongValueAddressSize);
}

// Changes the type of a long value while its address stays in place. The entry is not checked, so
// the caller must know that the column exists and already holds a long value. The offset counts
// from the row's start and remains right when the row is first copied into the own block.
void ListObject::SetLongValueEntryType(int16_t column, int16_t fieldType) {
    ComputeColumnOffsets(column);
    EnsureOwnData();
    RowData()[m_columnState.columns[column].offset] = PackedLead(PackedLeadLongValue, fieldType);
}

// The data file is written first and the row is touched only if that worked. On failure the old
// entry is still whole and the caller can store the value in the row instead.
bool ListObject::WriteLongValueEntry(int16_t column, int16_t fieldType, MemoryBlock& block) {
    const DataFileOperations& files = RowServices().dataFiles;
    if (m_record.Head().slot == nullptr || column < 1 || column > m_columnState.count)
        return false;
    EnsureOwnData();
    ComputeColumnOffsets(column);
    int32_t offset = m_columnState.columns[column].offset;
    PackedEntry entry;
    bool isLong = ReadPackedEntry(RowData(), EntryLimit(column), offset, entry) &&
                  PackedEntryFieldType(entry.lead) != 0 && PackedEntryKind(entry.lead) == PackedKindLongValue;
    uint8_t address[4] = {0, 0, 0, 0};
    if (isLong)
        std::memcpy(address, RowData() + offset + 1, 4);
    // A long value with a zero address has nothing in the file to rewrite, for instance after
    // DeleteLongValueAt, so it is written as a new one although its entry is kept.
    bool zero = address[0] == 0 && address[1] == 0 && address[2] == 0 && address[3] == 0;
    int16_t operation = isLong && !zero ? LongValueRewrite : LongValueWriteNew;
    if (files.longValue(operation, SessionOf(*this), this, address, &block) != 0)
        return false;
    // An entry that already is a long value has its four bytes. Calling MakeRoomForColumn for it
    // would delete from the data file the very value that was just rewritten.
    if (!isLong) {
        offset = MakeRoomForColumn(column, 4);
        if (offset == 0)
            return false;
    }
    uint8_t* row = RowData();
    row[offset] = static_cast<uint8_t>(PackedLeadLongValue + fieldType);
    std::memcpy(row + offset + 1, address, 4);
    return true;
}

// Gives the lead and the data bytes of a value of fixed width and returns how many bytes there
// are, or -1 if the type has no fixed width. The field type may come back changed, so a caller
// must go on with the changed one or with the lead.
int32_t ListObject::InlineEntryBytes(int16_t& fieldType, ValueCell& cell, uint8_t& lead, uint8_t bytes[16]) {
    if (fieldType == FieldTypeInteger)
        return NarrowPackedInteger(cell.GetInteger(), lead, bytes);
    DateTime date;
    if (fieldType == FieldTypeDateTime || fieldType == FieldTypeDate || fieldType == FieldTypeTime) {
        bool ok = true;
        cell.GetDateTime(date, cell.Subtype(), ok);
        // A date and time value with only one of its halves is stored in the shorter form for that
        // half. Seconds or hundredths prevent this, because the short forms have no bytes for
        // them.
        if (fieldType == FieldTypeDateTime && !date.hasSeconds && !date.hasHundredths &&
            !(date.hasDate && date.hasTime)) {
            if (date.hasDate)
                fieldType = FieldTypeDate;
            else if (date.hasTime)
                fieldType = FieldTypeTime;
        }
    }
    int32_t width = FieldTypeStorageSize(fieldType);
    if (width == 0)
        return -1;
    std::memset(bytes, 0, 16);
    switch (fieldType) {
    case FieldTypeNumber: {
        double value = 0;
        int16_t decimals = 0;
        bool ok = true;
        cell.GetNumber(value, decimals, ok);
        WriteLittleEndianDouble(value, bytes);
        break;
    }
    case FieldTypeInteger2:
        WriteBigEndian32(cell.GetInteger(), bytes);
        break;
    case FieldTypeHundredths: {
        double value = 0;
        int16_t decimals = 0;
        bool ok = true;
        cell.GetNumber(value, decimals, ok);
        // Stored as whole hundredths, so 12.34 becomes 1234; DecodeEntry divides by 100 again.
        WriteBigEndian32(NumberToInteger(value * 100), bytes);
        break;
    }
    case FieldTypeByte: {
        int32_t value = cell.GetInteger();
        // Values outside a byte are held at its ends: -5 is stored as 0 and 300 as 255.
        bytes[0] = static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
        break;
    }
    case FieldTypeDate:
        // The year is stored as it is in this form. A month of 0 is what tells DecodeEntry that
        // there is no date.
        WriteBigEndian16(date.year, bytes);
        bytes[2] = date.month;
        bytes[3] = date.day;
        break;
    case FieldTypeTime:
        // The hour is stored one higher so that 0 can mean no time. Midnight gives 1 and is told
        // apart from a value without a time, whose bytes stay 0.
        if (date.hasTime) {
            bytes[0] = static_cast<uint8_t>(date.hour + 1);
            bytes[1] = date.minute;
        }
        break;
    case FieldTypeDateTime:
        // In the long form the year, hour, second and hundredths are all stored one higher, each
        // with 0 for a part that is not given. The year 2024 is stored as 2025.
        if (date.hasDate) {
            WriteBigEndian16(date.year + 1, bytes);
            bytes[2] = date.month;
            bytes[3] = date.day;
        }
        // A finer part is also written when a coarser one is present, even if its own flag is off.
        // A date with a time but no seconds thus gets a nonzero byte for the second and reads back
        // with its seconds flag set.
        if (date.hasDate || date.hasTime) {
            bytes[4] = static_cast<uint8_t>(date.hour + 1);
            bytes[5] = date.minute;
        }
        if (date.hasDate || date.hasTime || date.hasSeconds)
            bytes[6] = static_cast<uint8_t>(date.second + 1);
        if (date.hasDate || date.hasTime || date.hasSeconds || date.hasHundredths)
            bytes[7] = static_cast<uint8_t>(date.hundredths + 1);
        break;
    case FieldTypeBoolean:
        bytes[0] = static_cast<uint8_t>(cell.Type() == TypeBoolean ? cell.InlineBoolean() : 0);
        break;
    case FieldTypeShort:
        WriteBigEndian16(cell.GetInteger(), bytes);
        break;
    case FieldTypeConstant:
        WriteBigEndian16(cell.InlineInteger(), bytes);
        break;
    case FieldTypeReference: {
        // The group byte and the field byte, the first two bytes of the payload.
        uint32_t payload = static_cast<uint32_t>(cell.InlineInteger());
        bytes[0] = static_cast<uint8_t>(payload);
        bytes[1] = static_cast<uint8_t>(payload >> 8);
        break;
    }
    default:
        break;
    }
    lead = static_cast<uint8_t>(PackedLeadFixed + fieldType);
    return width;
}

void ListObject::WriteInlineEntry(int16_t column, int16_t fieldType, ValueCell& cell) {
    uint8_t lead = 0;
    uint8_t bytes[16];
    int32_t count = InlineEntryBytes(fieldType, cell, lead, bytes);
    // Types without a fixed width are stored with a length prefix. Otherwise a count of 0 is
    // possible, where the lead alone carries the value and no data bytes follow.
    if (count < 0) {
        const uint8_t* data = nullptr;
        int32_t length = 0;
        cell.GetBytes(data, length);
        WriteVariableEntry(column, fieldType, data, length);
        return;
    }
    WriteEntry(column, lead, count > 0 ? bytes : nullptr, count);
}

// Values above 255 bytes go to the data file if the caller allows it and the row has a slot there.
// If the file does not take the value it is stored in the row after all. The length is reported
// back only for a value that really went to the file.
void ListObject::WriteBytesEntry(int16_t column, int16_t fieldType, const uint8_t* bytes, int32_t length,
                                 bool allowLongValues, int32_t& longValueLength) {
    if (allowLongValues && m_record.Head().slot != nullptr && length > 255) {
        MemoryBlock block;
        if (!block.Resize(length)) {
            FatalOutOfMemory();
            return;
        }
        std::memcpy(block.Data(), bytes, static_cast<size_t>(length));
        block.SetLength(length);
        if (WriteLongValueEntry(column, fieldType, block)) {
            longValueLength = length;
            return;
        }
    }
    WriteVariableEntry(column, fieldType, bytes, length);
}

// Writes the value of a cell into the row, choosing the form of the entry by how the cell holds
// it. longValueLength is nonzero afterwards only if the value went to the data file. Offsets and
// addresses taken from the row before the call may no longer hold.
void ListObject::PackColumn(int16_t column, ColumnDefinition& definition, ValueCell& cell,
                            bool allowLongValues, bool leaveNestedRows, int32_t& longValueLength) {
    longValueLength = 0;
    ValueContainerOperations& containers = ValueContainers();
    int16_t fieldType = RowFieldTypeFor(cell.Type(), definition.valueType, definition.subtype);
    if (fieldType < 1 || fieldType > LastRowFieldType)
        fieldType = FieldTypeBinary;
    switch (cell.Kind()) {
    case KindEmpty:
    case KindReference:
        WriteEntry(column, static_cast<uint8_t>(PackedLeadEmpty + fieldType), nullptr, 0);
        return;
    case KindNull:
        WriteEntry(column, static_cast<uint8_t>(PackedLeadNull + fieldType), nullptr, 0);
        return;
    case KindInline:
        WriteInlineEntry(column, fieldType, cell);
        return;
    case KindInlineText:
    case KindHeapText: {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        cell.GetBytes(bytes, length);
        WriteVariableEntry(column, fieldType, bytes, length);
        return;
    }
    case KindRowColumn:
        // The cell refers to this very entry, so the row already has the value and rewriting it
        // would only copy it onto itself. A reference to another column or row goes on and is
        // copied.
        if (cell.Pointer() == this && cell.Column() == column)
            return;
        [[fallthrough]];
    case KindRowColumnAlternate:
    case KindBlock: {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        cell.GetBytes(bytes, length);
        // The cell may hold only the first part of the value, cut at the column's maximum when it
        // was read. Writing that back would replace the whole value by the part, so the stored
        // entry is left alone.
        if (allowLongValues && m_record.Head().slot != nullptr && length > 255 &&
            (definition.state & ColumnHeldOutside))
            return;
        // A copy is needed because the bytes may lie in this same row, under another column, and
        // writing the entry shifts them.
        std::vector<uint8_t> copy(bytes, bytes + (bytes != nullptr ? length : 0));
        WriteBytesEntry(column, fieldType, copy.data(), static_cast<int32_t>(copy.size()), allowLongValues,
                        longValueLength);
        return;
    }
    case KindList:
    case KindDefinition: {
        bool isList = cell.Kind() == KindList;
        ContainerOperations& container = isList ? containers.lists : containers.definitions;
        void* held = cell.Pointer();
        MemoryBlock block;
        int32_t length = 0;
        if (held != nullptr && container.writeStored(held, block))
            length = block.Length();
        WriteBytesEntry(column, isList ? FieldTypeList : FieldTypeDefinition, block.Data(), length,
                        allowLongValues, longValueLength);
        // The stored bytes now match the list or definition, so it no longer counts as changed.
        if (held != nullptr) {
            if (isList)
                RowServices().lists.clearChanged(static_cast<ListObject*>(held));
            else
                RowServices().definitions.clearChanged(static_cast<RecordDefinition*>(held));
        }
        return;
    }
    case KindRow: {
        auto* nested = static_cast<ListObject*>(cell.Pointer());
        // A row cannot hold its own bytes, as packing it would change what is being packed. It is
        // written as a row of length 0, like a missing one.
        if (nested == nullptr || nested == this) {
            WriteVariableEntry(column, FieldTypeRow, nullptr, 0);
            return;
        }
        // The nested row's cells are packed into its bytes first, or else the copy below would
        // miss changes that exist only in the cells. With leaveNestedRows the caller accepts the
        // bytes as they stand.
        if (!leaveNestedRows)
            nested->PackRow(false, false);
        const uint8_t* bytes = nested->RowData();
        std::vector<uint8_t> copy(bytes, bytes + (bytes != nullptr ? nested->RowDataLength() : 0));
        WriteBytesEntry(column, FieldTypeRow, copy.data(), static_cast<int32_t>(copy.size()), allowLongValues,
                        longValueLength);
        nested->m_status.changed = 0;
        return;
    }
    case KindObject: {
        const ObjectOperations& objects = containers.objects;
        std::vector<uint8_t> tokens(80);
        int32_t size = 0;
        if (cell.Pointer() != nullptr) {
            // The first try uses 80 bytes, and the returned size says how many are needed. A
            // larger object is written a second time into a buffer of that size. If the size is
            // negative or still does not fit, an object without bytes is stored.
            size = objects.writeTokens(cell.Pointer(), tokens.data(), 80, ObjectTokenLimit);
            if (size > 80) {
                tokens.resize(static_cast<size_t>(size));
                size = objects.writeTokens(cell.Pointer(), tokens.data(), size, ObjectTokenLimit);
            }
        }
        if (size < 0 || size > static_cast<int32_t>(tokens.size()))
            size = 0;
        WriteVariableEntry(column, FieldTypeObject, tokens.data(), size);
        return;
    }
    default:
        return;
    }
}

// ---------------------------------------------------------------------------
// Reading entries

void ListObject::UnpackColumn(int16_t column, ColumnDefinition& definition, ValueCell& cell) {
    // The reverse of PackColumn: reads the entry and sets the cell from it. A column that does not
    // exist, or an entry that cannot be read, gives the column's default and not an error.
    if (column < 1 || column > m_columnState.count) {
        cell.SetEmptyOrNull(definition.valueType, definition.subtype, definition.options);
        return;
    }
    ComputeColumnOffsets(column);
    // The offset is taken from the definition passed in, so that has to be the entry for this
    // column in the row's own column state, where ComputeColumnOffsets puts it.
    int32_t offset = definition.offset;
    PackedEntry entry;
    if (RowData() == nullptr || !ReadPackedEntry(RowData(), EntryLimit(column), offset, entry)) {
        cell.SetEmptyOrNull(definition.valueType, definition.subtype, definition.options);
        return;
    }
    uint8_t lead = entry.lead;
    // Leads without a field type say nothing about the value's type, so the column's definition
    // supplies it. Runs and the end byte come here as well and, unless the lead is one of the two
    // plain ones, give the default.
    if (PackedEntryFieldType(lead) == 0) {
        if (lead == PackedLeadEmpty)
            cell.SetEmptyOfType(definition.valueType, definition.subtype);
        else if (lead == PackedLeadNull)
            cell.SetNullOfType(definition.valueType, definition.subtype);
        else
            cell.SetEmptyOrNull(definition.valueType, definition.subtype, definition.options);
        return;
    }
    switch (PackedEntryKind(lead)) {
    case PackedKindDefault:
        cell.SetEmptyOrNull(definition.valueType, definition.subtype, definition.options);
        return;
    case PackedKindNull:
        cell.SetNullOfType(definition.valueType, definition.subtype);
        return;
    case PackedKindOne: {
        // The value is implied by the lead and there are no data bytes to read. The subtype is set
        // after the value, and only if one is given.
        cell.SetInteger(1);
        uint8_t subtype = ReadBackSubtype(TypeInteger, definition.valueType, definition.subtype);
        if (subtype != SubtypeNotGiven)
            cell.SetSubtype(subtype);
        return;
    }
    case PackedKindLongValue:
        ReadLongValueIntoCell(column, definition, cell, PackedEntryFieldType(lead), RowData() + entry.data);
        return;
    case PackedKindFixed:
    case PackedKindVariable:
        DecodeEntry(column, definition, cell, lead, RowData() + entry.data, entry.dataLength);
        return;
    default:
        cell.SetEmptyOfType(definition.valueType, definition.subtype);
        return;
    }
}

void ListObject::DecodeEntry(int16_t column, ColumnDefinition& definition, ValueCell& cell, uint8_t lead,
                             const uint8_t* bytes, int32_t length) {
    // Small values are copied into the cell, containers and objects are built from the bytes, and
    // the remaining variable values are only referred to. For that last group the given bytes must
    // be those of this row's column, because the cell will look there again.
    int16_t fieldType = PackedEntryFieldType(lead);
    int32_t valueType = FieldTypeToValueType(fieldType);
    uint8_t subtype = ReadBackSubtype(valueType, definition.valueType, definition.subtype);
    auto keepSubtype = [&cell, subtype] {
        if (subtype != SubtypeNotGiven)
            cell.SetSubtype(subtype);
    };
    int32_t width = FieldTypeStorageSize(fieldType);
    // A fixed-width value given fewer bytes than its width reads the missing
    // ones as 0.
    uint8_t fixed[16];
    if (width > 0 && length < width) {
        std::memset(fixed, 0, sizeof fixed);
        std::memcpy(fixed, bytes, static_cast<size_t>(std::max(0, length)));
        bytes = fixed;
    }
    switch (fieldType) {
    case FieldTypeNumber:
        cell.SetNumber(ReadLittleEndianDouble(bytes), subtype);
        keepSubtype();
        return;
    case FieldTypeInteger:
    case FieldTypeInteger2:
        cell.SetInteger(static_cast<int32_t>(ReadBigEndian32(bytes)));
        keepSubtype();
        return;
    case FieldTypeHundredths:
        cell.SetNumber(static_cast<int32_t>(ReadBigEndian32(bytes)) / 100.0, 2);
        keepSubtype();
        return;
    case FieldTypeByte:
        cell.SetInteger(bytes[0]);
        keepSubtype();
        return;
    case FieldTypeShort:
        // The cast to 16 bits restores the sign: the stored bytes FF FF give -1 and not 65535.
        cell.SetInteger(static_cast<int16_t>(ReadBigEndian16(bytes)));
        keepSubtype();
        return;
    case FieldTypeDate:
    case FieldTypeTime:
    case FieldTypeDateTime: {
        DateTime date;
        if (fieldType == FieldTypeDate) {
            if (bytes[2] != 0) {
                date.year = static_cast<int16_t>(ReadBigEndian16(bytes));
                date.month = bytes[2];
                date.day = bytes[3];
                date.hasDate = 1;
            }
        } else if (fieldType == FieldTypeTime) {
            if (bytes[0] != 0) {
                date.hour = static_cast<uint8_t>(bytes[0] - 1);
                date.minute = bytes[1];
                date.hasTime = 1;
            }
        } else {
            int32_t year = ReadBigEndian16(bytes);
            if (year != 0) {
                date.year = static_cast<int16_t>(year - 1);
                date.month = bytes[2];
                date.day = bytes[3];
                date.hasDate = 1;
            }
            if (bytes[4] != 0) {
                date.hour = static_cast<uint8_t>(bytes[4] - 1);
                date.minute = bytes[5];
                date.hasTime = 1;
            }
            if (bytes[6] != 0) {
                date.second = static_cast<uint8_t>(bytes[6] - 1);
                date.hasSeconds = 1;
            }
            if (bytes[7] != 0) {
                date.hundredths = static_cast<uint8_t>(bytes[7] - 1);
                date.hasHundredths = 1;
            }
        }
        cell.SetDateTime(date, subtype);
        return;
    }
    case FieldTypeBoolean:
        cell.SetBoolean(bytes[0], subtype);
        return;
    case FieldTypeConstant:
        cell.SetConstant(static_cast<int16_t>(ReadBigEndian16(bytes)));
        return;
    case FieldTypeReference:
        // Only a fixed entry holds the group and field bytes. A reference type in a variable entry
        // is treated like other variable data.
        if (PackedEntryKind(lead) == PackedKindFixed) {
            cell.SetReferenceToken(bytes[0], bytes[1]);
            return;
        }
        break;
    case FieldTypeList:
    case FieldTypeDefinition: {
        ValueContainerOperations& containers = ValueContainers();
        ContainerOperations& container =
            fieldType == FieldTypeList ? containers.lists : containers.definitions;
        int16_t error = 0;
        void* built = container.readStored(bytes, length, &error);
        // A part the reader reports as absent is no failure: the cell then refers to the stored
        // bytes in the row instead of holding a built container.
        if (PartAbsent(built, error))
            break;
        built = BuiltOrFatal(*this, built, error);
        if (fieldType == FieldTypeList)
            cell.SetList(built, true);
        else
            cell.SetDefinition(built, true);
        return;
    }
    case FieldTypeObject: {
        int16_t error = 0;
        void* built = ValueContainers().objects.buildFromTokens(bytes, length, &error);
        if (PartAbsent(built, error))
            break;
        cell.SetObject(BuiltOrFatal(*this, built, error), true);
        return;
    }
    default:
        break;
    }
    // Variable values stay in the row; the cell refers to them.
    if (definition.valueType == TypeBinary && !(definition.state & ColumnBusy)) {
        int32_t maximum = ColumnMaximumLength(column);
        if (maximum > 0 && length > maximum) {
            // The cell gets just the first maximum bytes, and the flag records that the row holds
            // more than the cell shows.
            cell.SetData(valueType, bytes, maximum, subtype);
            definition.state |= ColumnHeldOutside;
            return;
        }
    }
    cell.SetColumnReference(valueType, subtype, this, column, false);
}

void ListObject::ReadLongValueIntoCell(int16_t column, ColumnDefinition& definition, ValueCell& cell,
                                       int16_t fieldType, const uint8_t* address) {
    // Fetches a value that lies in the data file, of which the row has only the address. A row
    // without a slot, an address with segment 0 and a failed read all give an empty value. Only
    // running out of memory is fatal.
    const DataFileOperations& files = RowServices().dataFiles;
    BlockAddress unpacked;
    UnpackBlockAddress(AddressLayout(*this), address, unpacked);
    if (m_record.Head().slot == nullptr || unpacked.segment == 0) {
        cell.SetEmptyOfType(definition.valueType, definition.subtype);
        return;
    }
    int32_t maximum = definition.valueType == TypeBinary ? ColumnMaximumLength(column) : 0;
    // A whole value is read into a block without memory, which the read
    // sizes to the value; a part is read into a block of the usual size.
    auto* block = new (std::nothrow) MemoryBlock();
    if (block == nullptr || (maximum > 0 && !block->Resize(LongValueBlockSize))) {
        delete block;
        FatalOutOfMemory();
        return;
    }
    block->SetLength(0);
    uint8_t stored[4];
    // The data file gets a copy of the address, so the row's own bytes are not handed out while
    // the value is read.
    std::memcpy(stored, address, 4);
    int16_t result;
    if (maximum > 0) {
        result = files.longValuePart(SessionOf(*this), this, stored, block, 0, maximum);
        // Both 0 and 1 are a success (the one value ended first, the other
        // gave all that was asked); a value cut at the maximum stays outside.
        if (result == 0 || result == 1) {
            // A value exactly as long as the maximum is flagged too, since the length read does
            // not show whether more would have followed.
            if (block->Length() >= maximum)
                definition.state |= ColumnHeldOutside;
            result = 0;
        }
    } else {
        result = files.longValue(LongValueRead, SessionOf(*this), this, stored, block);
    }
    if (result == ErrorOutOfMemory) {
        delete block;
        FatalOutOfMemory();
        return;
    }
    if (result != 0) {
        delete block;
        cell.SetEmptyOfType(definition.valueType, definition.subtype);
        return;
    }
    // A value of no bytes still has the memory of the usual block.
    if (!block->HasMemory()) {
        if (!block->Resize(LongValueBlockSize)) {
            delete block;
            FatalOutOfMemory();
            return;
        }
        block->SetLength(0);
    }
    int32_t valueType = FieldTypeToValueType(fieldType);
    uint8_t subtype = ReadBackSubtype(valueType, definition.valueType, definition.subtype);
    // Containers and objects have to be built from the bytes. The lead is made that of a variable
    // entry so that DecodeEntry takes them as data in memory, and the block is freed once they are
    // built.
    if (fieldType == FieldTypeList || fieldType == FieldTypeDefinition || fieldType == FieldTypeObject) {
        DecodeEntry(column, definition, cell, static_cast<uint8_t>(PackedLeadVariable + fieldType),
                    block->Data(), block->Length());
        delete block;
        return;
    }
    // The block goes over to the cell here, so it is not deleted on this path, unlike on those
    // above.
    cell.AdoptBlock(valueType, block, true, subtype);
}

// Describes the entry without setting a cell. A kind of -1 tells that the column has none. The
// bytes given point into the row and are good only until it is changed or moved.
void ListObject::LocateColumnEntry(int16_t column, int& kind, int16_t& fieldType, const uint8_t*& bytes,
                                   int32_t& length) {
    kind = -1;
    fieldType = 0;
    bytes = nullptr;
    length = 0;
    if (column < 1 || column > m_columnState.count)
        return;
    // A column past the known ones at the end byte has no entry.
    if (column > m_columnState.offsetsKnown && KnownOffsetsAtEndByte())
        return;
    ComputeColumnOffsets(column);
    const int32_t limit = m_packed.fixedLayout ? EntryLimit(column) : m_packed.length - 1;
    TakePackedEntry(RowData(), limit, m_columnState.columns[column].offset, kind, fieldType, bytes, length);
}

// Like LocateColumnEntry, but an entry that carries the value 1 in its lead is shown as a stored
// byte, so callers need no special case for a value without data.
void ListObject::LocateColumnData(int16_t column, int16_t& fieldType, const uint8_t*& bytes,
                                  int32_t& length) {
    int kind = -1;
    LocateColumnEntry(column, kind, fieldType, bytes, length);
    if (kind == PackedKindOne) {
        fieldType = FieldTypeByte;
        bytes = &ConstantOne;
        length = 1;
    }
}

int16_t ListObject::ColumnStoredType(int16_t column, int16_t& error) {
    error = 0;
    int16_t fieldType = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    LocateColumnData(column, fieldType, bytes, length);
    return fieldType;
}

// The error can be nonzero only for a long value, whose length has to be asked from the data file.
// Without a slot that length is 0.
int32_t ListObject::ColumnStoredLength(int16_t column, int16_t& error) {
    error = 0;
    if (column < 1 || column > m_columnState.count)
        return 0;
    ComputeColumnOffsets(column);
    PackedEntry entry;
    if (RowData() == nullptr ||
        !ReadPackedEntry(RowData(), EntryLimit(column), m_columnState.columns[column].offset, entry))
        return 0;
    int16_t fieldType = PackedEntryFieldType(entry.lead);
    if (fieldType == 0)
        return 0;
    switch (PackedEntryKind(entry.lead)) {
    case PackedKindVariable:
        return entry.dataLength;
    case PackedKindLongValue: {
        const DataFileOperations& files = RowServices().dataFiles;
        int32_t length = 0;
        if (m_record.Head().slot == nullptr)
            return 0;
        error = files.longValueLength(SessionOf(*this), this, RowData() + entry.data, &length);
        return error == 0 ? length : 0;
    }
    case PackedKindOne:
        return 1;
    default:
        // The width of the type is given and not the bytes present. A typed entry that is null or
        // empty comes here as well and reports the width its value would have.
        return FieldTypeStorageSize(fieldType);
    }
}

// ---------------------------------------------------------------------------
// Whole-row walks

void ListObject::TrimRowToColumnCount() {
    // Drops the entries behind the last column this object has, for a row written with more
    // columns. In fixed layout the slots match the columns, so there is nothing to cut.
    if (m_packed.fixedLayout || m_packed.length < 2 || m_columnState.count < 1)
        return;
    EnsureOwnData();
    ComputeColumnOffsets(m_columnState.count);
    int32_t offset = m_columnState.columns[m_columnState.count].offset;
    int32_t limit = m_packed.length - 1;
    uint8_t* row = RowData();
    PackedEntry entry;
    if (!ReadPackedEntry(row, limit, offset, entry) || IsPackedEndLead(entry.lead))
        return;
    if (IsPackedRunLead(entry.lead)) {
        int16_t first = FirstColumnAtOffset(m_columnState.count);
        // A run that goes on past the last column is shortened. With 6 columns, a run over 4 to 8
        // has its count changed from 5 to 3, while its two bytes stay.
        if (first + row[offset + 1] - 1 > m_columnState.count)
            row[offset + 1] = static_cast<uint8_t>(m_columnState.count - first + 1);
    }
    int32_t cut = offset + entry.size;
    // Long values of the cut columns are given back to the data file.
    for (int32_t at = cut; at < limit;) {
        if (!ReadPackedEntry(row, limit, at, entry) || IsPackedEndLead(entry.lead))
            break;
        if (PackedEntryFieldType(entry.lead) != 0 && PackedEntryKind(entry.lead) == PackedKindLongValue)
            DeleteLongValueAt(at);
        at += entry.size;
    }
    if (cut < limit) {
        // The cut comes after the loop, which still needs the entries to find the addresses of
        // their long values.
        row[cut] = PackedEndByte;
        m_packed.length = cut + 1;
        m_packed.ownBlock->SetLength(m_packed.length);
    }
}

// Brings all long values of the row into their cells and marks them for packing, so that the row
// no longer depends on the data file. The sizes of the entries do not change here, so the offsets
// found at the start hold for the whole loop.
void ListObject::DetachLongValues(bool deleteFromFile) {
    if (m_columnState.count < 1 || RowData() == nullptr)
        return;
    EnsureOwnData();
    ComputeColumnOffsets(m_columnState.count);
    for (int16_t c = 1; c <= m_columnState.count; ++c) {
        PackedEntry entry;
        int32_t offset = m_columnState.columns[c].offset;
        if (!ReadPackedEntry(RowData(), EntryLimit(c), offset, entry))
            break;
        if (IsPackedEndLead(entry.lead))
            break;
        if (PackedEntryFieldType(entry.lead) == 0 || PackedEntryKind(entry.lead) != PackedKindLongValue)
            continue;
        ColumnDefinition& definition = m_columnState.columns[c];
        // What the cell held is given up and the value read afresh from its entry. This has to
        // happen while the address is still in the row, hence before it is cleared below.
        m_columnState.cells[c].ReleaseStorage();
        definition.reload = 0;
        definition.state &= static_cast<uint8_t>(~ColumnBusy);
        UnpackColumn(c, definition, m_columnState.cells[c]);
        definition.state |= ColumnNeedsPacking;
        // PackColumn leaves out long columns that carry this flag, so it is taken off to let the
        // cell's value be written.
        definition.state &= static_cast<uint8_t>(~ColumnHeldOutside);
        // Without deletion the value stays in the data file and only this row forgets where it is.
        if (deleteFromFile)
            DeleteLongValueAt(offset);
        else
            std::memset(RowData() + offset + 1, 0, 4);
    }
}

// ---------------------------------------------------------------------------
// Key bytes of a column

namespace {

// Writes count bytes (zeros when bytes is null) after an optional presence
// byte, cut to maximum; the number written.
int32_t WriteKeyPart(bool presenceByte, uint8_t presence, const uint8_t* bytes, int32_t count,
                     int32_t maximum, uint8_t* out) {
    // The presence byte counts toward the maximum: with a maximum of 4, a presence byte and 4 data
    // bytes, only 3 of the data bytes are written. A shorter value is not filled up to the
    // maximum.
    int32_t n = 0;
    if (presenceByte && n < maximum)
        out[n++] = presence;
    int32_t take = std::max<int32_t>(0, std::min(count, maximum - n));
    if (bytes != nullptr)
        std::memcpy(out + n, bytes, static_cast<size_t>(take));
    else
        std::memset(out + n, 0, static_cast<size_t>(take));
    return n + take;
}

} // namespace

// Hands out the address of a long value without reading the value. On false the address is left
// untouched and the field type is 0.
bool ListObject::ColumnLongValueAddress(int16_t column, uint8_t address[4], int16_t& fieldType) {
    fieldType = 0;
    if (column < 1 || column > m_columnState.count || RowData() == nullptr || m_legacy.active)
        return false;
    ComputeColumnOffsets(column);
    PackedEntry entry;
    if (!ReadPackedEntry(RowData(), EntryLimit(column), m_columnState.columns[column].offset, entry) ||
        PackedEntryFieldType(entry.lead) == 0 || PackedEntryKind(entry.lead) != PackedKindLongValue)
        return false;
    fieldType = PackedEntryFieldType(entry.lead);
    std::memcpy(address, RowData() + entry.data, 4);
    return true;
}

// Gives a column's value in the form of the asked field type, as part of a key. It first tries to
// take the bytes straight from the packed row, and decodes the value only if the stored form does
// not fit. The presence byte is 1 for a value and 0 for null, and the result is the number of
// bytes written.
int32_t ListObject::GetColumnFieldBytes(int16_t column, int32_t fieldType, bool presenceByte, int32_t maximum,
                                        uint8_t* out) {
    if (out == nullptr || maximum <= 0)
        return 0;
    int32_t width = FieldTypeStorageSize(fieldType);
    if (column == 0)
        return WriteKeyPart(presenceByte, 1, nullptr, 0, maximum, out);
    // A column of this type has its value in the first header word and not in an entry, so it is
    // handled as column -1.
    if (column > 0 && column <= m_columnState.count &&
        m_columnState.columns[column].valueType == TypeInteger2)
        column = -1;
    if (column < 0) {
        // A header word: its stored bytes, or the word as an integer value.
        // The word as the row holds it: building a key never loads the
        // record (the record-number key is what finds it).
        int32_t n = -static_cast<int32_t>(column);
        uint8_t word[4] = {0, 0, 0, 0};
        if (RowData() != nullptr && 4 * n <= HeaderLength() && 4 * n < m_packed.length)
            std::memcpy(word, RowData() + 4 * n - 3, 4);
        // The header holds the word with its highest byte first, which is the form these two types
        // are stored in, so the bytes are copied unchanged. A word missing from the header gives
        // zeros.
        if (fieldType == FieldTypeInteger || fieldType == FieldTypeInteger2)
            return WriteKeyPart(presenceByte, 1, word, 4, maximum, out);
        FullValueCell value;
        value.SetInteger(static_cast<int32_t>(ReadBigEndian32(word)));
        int32_t size = 0;
        value.PackForField(static_cast<int16_t>(fieldType), presenceByte, maximum, out, size, false);
        return size;
    }
    if (m_record.Head().slot != nullptr && !m_status.current)
        RowServices().dataFiles.ensureRecordLoaded(m_record.Head().session, this);
    // A column beyond the definition is read by its stored entry alone.
    bool beyond = column > m_columnState.count;
    static const ColumnDefinition NoDefinition{};
    const ColumnDefinition& definition = beyond ? NoDefinition : m_columnState.columns[column];
    // The row's bytes can be used only if the column is not waiting to be packed. Otherwise the
    // cell has the newer value, and the general way at the end is taken.
    if (!m_legacy.active && !(definition.state & ColumnNeedsPacking) && RowData() != nullptr) {
        int32_t offset = 0;
        if (beyond) {
            // Walk the entries from the first column; runs cover several.
            offset = FindPackedColumn(RowData(), m_packed.length - 1, HeaderLength() + 1, column);
        } else {
            ComputeColumnOffsets(column);
            offset = definition.offset;
        }
        PackedEntry entry;
        // EntryLimit, whose slot ends an entry only in fixed layout.
        const int32_t limit = beyond || !m_packed.fixedLayout ? m_packed.length - 1 : EntryLimit(column);
        if (ReadPackedEntry(RowData(), limit, offset, entry)) {
            int kind = PackedEntryKind(entry.lead);
            int16_t type = PackedEntryFieldType(entry.lead);
            bool run = IsPackedRunLead(entry.lead);
            bool end = IsPackedEndLead(entry.lead);
            // A default whose column's options make it null reads as null.
            bool defaultNull = beyond || (definition.options & 0xF) > 1;
            bool isDefault = end || kind == PackedKindDefault;
            // The stored type is the asked one, so the data goes into the key as it is, without
            // building a value.
            if (type == fieldType && (kind == PackedKindFixed || kind == PackedKindVariable))
                return WriteKeyPart(presenceByte, 1, RowData() + entry.data, entry.dataLength, maximum, out);
            // Null gives a presence byte of 0 followed by zeros for the type's width, so a
            // fixed-width part has the same length with and without a value. For a type without a
            // fixed width only the presence byte is left.
            if ((type != 0 || run) && kind == PackedKindNull)
                return WriteKeyPart(presenceByte, 0, nullptr, width, maximum, out);
            if (isDefault)
                return WriteKeyPart(presenceByte, defaultNull ? 0 : 1, nullptr, width, maximum, out);
            if (kind == PackedKindEmpty || (type != 0 && kind == PackedKindEmptyHigh))
                return WriteKeyPart(presenceByte, 1, nullptr, width, maximum, out);
            // An integer written narrowed (the 1, a byte or 16 bits) gives the
            // 32 bits its decoded value packs to; a calculated column takes
            // the general way, where its value is computed.
            int32_t value = 0;
            if (!beyond && !m_columnState.calculated &&
                (fieldType == FieldTypeInteger || fieldType == FieldTypeInteger2) &&
                ReadNarrowedPackedInteger(kind, type, RowData() + entry.data, value)) {
                uint8_t word[4];
                WriteBigEndian32(value, word);
                return WriteKeyPart(presenceByte, 1, word, 4, maximum, out);
            }
            // Such a column has no cell or definition to decode through, so the common stored
            // types are turned into a value right here. Other types leave the value as it was
            // created.
            if (beyond) {
                FullValueCell value;
                if (kind == PackedKindOne) {
                    value.SetInteger(1);
                } else if (type == FieldTypeByte) {
                    value.SetInteger(RowData()[entry.data]);
                } else if (type == FieldTypeShort) {
                    value.SetInteger(static_cast<int16_t>(ReadBigEndian16(RowData() + entry.data)));
                } else if (type == FieldTypeInteger || type == FieldTypeInteger2) {
                    value.SetInteger(static_cast<int32_t>(ReadBigEndian32(RowData() + entry.data)));
                } else if (type == FieldTypeCharacter || type == FieldTypeCharacter2) {
                    value.SetData(TypeCharacter, RowData() + entry.data, entry.dataLength, 0);
                }
                int32_t size = 0;
                value.PackForField(static_cast<int16_t>(fieldType), presenceByte, maximum, out, size, false);
                return size;
            }
        }
    }
    // Nothing could be read for a column the definition does not know, so it counts as null.
    if (beyond)
        return WriteKeyPart(presenceByte, 0, nullptr, width, maximum, out);
    // Any other form: the value decoded and written in the field type's form.
    FullValueCell value;
    // This also covers calculated columns, long values and cells that have changed since the row
    // was packed.
    GetColumnValue(column, TypeAsStored, 0, value, true);
    int32_t size = 0;
    value.PackForField(static_cast<int16_t>(fieldType), presenceByte, maximum, out, size, false);
    return size;
}
