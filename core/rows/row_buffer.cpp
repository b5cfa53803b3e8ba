// The row half of ListObject: construction, columns, packed data, alternate
// mode, presence and packing.
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "core/memory/fatal_error.h"
#include "core/rows/list_object.h"
#include "core/rows/packed_row_codec.h"
#include "core/rows/row_services.h"
#include "core/values/value_cell.h"
#include "core/values/value_containers.h"
#include "core/values/value_types.h"

// The table is built on the first call and kept until the program ends, so it can be reached while
// other statics are still being set up. It is handed out by reference: whoever fills it changes
// the one table that the rows read.
RowServiceTable& RowServices() {
    static RowServiceTable table;
    return table;
}

bool AssignmentRefused = false;

DataSession* CurrentRowSession() {
    const DataFileOperations& files = RowServices().dataFiles;
    return files.currentSession();
}

namespace {

// Spare columns made when a row grows its columns.
constexpr int16_t SpareColumns = 9;

const DefinitionOperations& Definitions() {
    return RowServices().definitions;
}

// A row without a definition counts as having no fields. BuildColumns then makes arrays with only
// the unused entry 0, and the columns come later from the data.
int16_t DefinitionFieldCount(const RecordDefinition* definition) {
    if (definition == nullptr)
        return 0;
    return Definitions().fieldCount(definition);
}

void DestroyDefinition(RecordDefinition* definition) {
    if (definition != nullptr)
        Definitions().destroy(definition);
}

} // namespace

// The list half goes first, while the row half still stands. The row half is released only if it
// was constructed, as a list may have been made without one.
ListObject::~ListObject() {
    AdvanceBufferGeneration();
    ReleaseListHalf();
    if (IsConstructed())
        DestroyRow();
}

// ---------------------------------------------------------------------------
// Construction and destruction

void ListObject::InitRow(int16_t& error) {
    InitRowWithDefinition(nullptr, false, false, error);
}

// Settles who owns the definition. With owns the row takes the pointer over, even if copy is also
// set; with copy it makes and owns a copy; with neither it borrows, and the definition must
// outlive the row. If the copy fails, the method returns with error set and no columns built.
void ListObject::InitRowWithDefinition(RecordDefinition* definition, bool owns, bool copy, int16_t& error,
                                       const ListObject* settingsSource) {
    error = 0;
    ResetRowParts(settingsSource);
    if (definition != nullptr) {
        if (owns) {
            m_columnState.definition = definition;
            m_columnState.ownsDefinition = 1;
        } else if (copy) {
            int16_t copyError = 0;
            RecordDefinition* own = Definitions().copy(definition, &copyError);
            if (own == nullptr) {
                // The code given by the copy goes before the general one, which serves only when
                // the copy failed without saying why.
                error = copyError != 0 ? copyError : ErrorOutOfMemory;
                return;
            }
            m_columnState.definition = own;
            m_columnState.ownsDefinition = 1;
        } else {
            m_columnState.definition = definition;
        }
    }
    // The columns must exist before the row is emptied: SetRowPresent(false) sets each cell to
    // empty or null by its column's type and options.
    if (BuildColumns() == 0)
        SetRowPresent(false);
}

// Takes the columns from an array instead of asking the definition, which is only borrowed. The
// array is numbered from 1 like the row's own, so it needs count + 1 entries and entry 0 is not
// read. The options are taken whole, while BuildColumns keeps only their low four bits.
void ListObject::InitRowWithColumns(RecordDefinition* definition, const ColumnDefinition* columns,
                                    int16_t count, int16_t& error) {
    error = 0;
    ResetRowParts(nullptr);
    m_columnState.definition = definition;
    FreeColumnArrays();
    AllocateColumnArrays(count);
    m_columnState.hasRequired = 0;
    for (int16_t c = 1; c <= count; ++c) {
        ColumnDefinition& column = m_columnState.columns[c];
        column.valueType = columns[c].valueType;
        column.subtype = columns[c].subtype;
        column.options = columns[c].options;
        if (column.options & ColumnOptionRequired)
            m_columnState.hasRequired = 1;
    }
    m_columnState.offsetsKnown = 0;
    SetRowPresent(false);
}

// Brings the row half to its starting state before columns are built. Without a settings source
// the national settings and ordering table already in the binding stay as they are.
void ListObject::ResetRowParts(const ListObject* settingsSource) {
    // A row made again (a list initialised twice) gives up its own block.
    if (IsConstructed() && m_packed.ownBlock != nullptr && m_packed.ownsBlock)
        delete m_packed.ownBlock;
    m_magic = ListObjectMagic;
    m_record.Head().bufferKind = RowBufferKindPlain;
    m_packed.ownBlock = nullptr;
    m_packed.ownsBlock = 0;
    m_packed.length = 0;
    m_packed.position = {};
    m_legacy.block = nullptr;
    m_legacy.length = 0;
    m_legacy.active = 0;
    if (settingsSource != nullptr) {
        m_record.Head().nationalSettings = settingsSource->m_record.Head().nationalSettings;
        m_record.Head().orderingTable = settingsSource->m_record.Head().orderingTable;
    }
    m_columnState.definition = nullptr;
    m_columnState.ownsDefinition = 0;
}

// On success the new row belongs to the caller. On failure the half-made row is deleted, null is
// returned and error says why.
ListObject* ListObject::CopyRow(ListObject& source, int16_t& error) {
    error = 0;
    auto* row = new ListObject();
    if (row == nullptr) {
        error = ErrorOutOfMemory;
        return nullptr;
    }
    error = row->CopyRowFrom(source, true);
    if (error != 0) {
        delete row;
        return nullptr;
    }
    return row;
}

// Makes this row a copy of the source and returns 0 or an error code. With values the copy has its
// own data; without them it only points at the source's packed bytes, which must then outlive that
// use. The source is not const because it may be packed on the way.
int16_t ListObject::CopyRowFrom(ListObject& source, bool withValues) {
    // A copy onto itself must stop here, since the release that follows would destroy the very
    // data to be copied.
    if (&source == this)
        return 0;
    ReleaseRowParts();
    // Every field of the source's row half ...
    m_magic = ListObjectMagic;
    RowBinding& record = m_record.Head();
    const RowBinding& sourceRecord = source.m_record.Head();
    record.session = sourceRecord.session;
    record.bufferKind = sourceRecord.bufferKind;
    record.nationalSettings = sourceRecord.nationalSettings;
    record.orderingTable = sourceRecord.orderingTable;
    record.address = sourceRecord.address;
    record.number = sourceRecord.number;
    record.fileStamp = sourceRecord.fileStamp;
    m_status.present = source.m_status.present;
    record.hasAddress = sourceRecord.hasAddress;
    m_status.current = source.m_status.current;
    m_status.changed = source.m_status.changed;
    m_columnState.hasRequired = source.m_columnState.hasRequired;
    m_packed.fixedLayout = source.m_packed.fixedLayout;
    m_packed.fixedLength = source.m_packed.fixedLength;
    m_columnState.calculated = source.m_columnState.calculated;
    // ... less what cannot be shared; the rest of the binding as the data
    // engine copies it.
    record.slot = nullptr;
    // The lock stays with the source's buffer, and so do its index nodes: with a shared pointer
    // both rows would free the same nodes.
    record.locked = 0;
    record.indexNodes = nullptr;
    RowServices().dataFiles.copyBinding(this, &source);
    m_packed.position = {};
    m_packed.length = 0;
    m_columnState.definition = source.m_columnState.definition;
    m_columnState.ownsDefinition = 0;
    // An owned definition is copied so that each row destroys its own. A borrowed one is simply
    // borrowed by both.
    if (source.m_columnState.ownsDefinition && source.m_columnState.definition != nullptr) {
        int16_t error = 0;
        m_columnState.definition = Definitions().copy(source.m_columnState.definition, &error);
        if (m_columnState.definition == nullptr)
            return error != 0 ? error : ErrorOutOfMemory;
        m_columnState.ownsDefinition = 1;
    }
    BuildColumns();
    // BuildColumns has just cleared the known offsets, so the fixed layout is set after it and not
    // together with the other copied fields.
    if (m_packed.fixedLayout)
        SetFixedLayout(source.HeaderLength());
    if (withValues) {
        // A row without a definition has the columns its data gives, which
        // the copy has none of yet: it takes the data itself.
        if (source.DataInOwnBlock() && source.m_packed.length > 0 &&
            source.m_columnState.definition != nullptr) {
            // The flag is taken aside because emptying the row clears it; it is put back once the
            // cells are filled.
            bool present = source.m_status.present != 0;
            SetRowPresent(false);
            // Every column of the source, also those it grew beyond its
            // definition (a row without one has only those): the copy grows
            // as many and takes the values they hold, so that it packs to the
            // same bytes.
            const int16_t defined = m_columnState.count;
            if (source.m_columnState.count > m_columnState.count) {
                GrowColumns(source.m_columnState.count);
                // Growing may leave spare columns, as AddColumns makes nine beyond the one asked
                // for. The count is cut back to the source's, so that the copy does not pack
                // columns the source lacks.
                if (m_columnState.count > source.m_columnState.count)
                    m_columnState.count = source.m_columnState.count;
            }
            for (int16_t c = 1; c <= m_columnState.count && c <= source.m_columnState.count; ++c) {
                ValueCell* from = source.ColumnCell(c, false);
                // An empty cell beyond the definition is left alone, so that the copy does not ask
                // to write a column for which the source holds no value.
                if (c > defined && from != nullptr && from->Kind() == KindEmpty)
                    continue;
                ValueCell* to = ColumnCell(c, true);
                if (from == nullptr || to == nullptr)
                    continue;
                to->AssignShared(*from);
                // Kinds above KindInlineText may still share what they hold after AssignShared.
                // Making them independent keeps a later change in one row from showing in the
                // other.
                if (to->Kind() > KindInlineText)
                    to->MakeIndependent();
            }
            m_status.present = present ? 1 : 0;
            // Emptying the row for the cells let go of the record it stands
            // on; a copy of a record buffer stands on the source's record,
            // read or not, so that writing it rewrites that record.
            if (sourceRecord.slot != nullptr) {
                record.address = sourceRecord.address;
                record.hasAddress = sourceRecord.hasAddress;
                record.number = sourceRecord.number;
                m_status.current = source.m_status.current;
            }
        } else {
            // Packing brings the source's pending cell changes into its bytes. Where the source
            // only looks at bytes outside its own block, PackRow does nothing and the bytes are
            // copied as they stand.
            source.PackRow(false, false);
            if (!SetRowData(source.m_packed.position, source.m_packed.length, true)) {
                FatalOutOfMemory();
                return ErrorOutOfMemory;
            }
            SetRowPresent(true);
            // As many columns as the source grew, read from the data.
            if (source.m_columnState.count > m_columnState.count) {
                GrowColumns(source.m_columnState.count);
                if (m_columnState.count > source.m_columnState.count)
                    m_columnState.count = source.m_columnState.count;
                MarkAllForReload();
                m_columnState.offsetsKnown = 0;
            }
        }
        // Set after SetRowPresent, which clears the mark: a copy with values counts as changed
        // even though nobody has edited it yet.
        m_status.changed = 1;
    } else {
        // No byte is copied here. The row looks at the source's data in place, and each column is
        // read from there when it is next needed.
        m_packed.position = source.m_packed.position;
        m_packed.length = source.m_packed.length;
        MarkAllForReload();
        m_columnState.offsetsKnown = 0;
    }
    // The slot comes back only at the end. While it was null, SetRowPresent left the record
    // number, file stamp and header checks alone. From linkBuffer on, the slot knows this row, and
    // ReleaseRowParts must unlink it again.
    if (source.m_record.Head().slot != nullptr) {
        const DataFileOperations& files = RowServices().dataFiles;
        if (withValues && source.m_columnState.count >= 0)
            SetRowHeaderWord(-1, source.GetRowHeaderWord(-1));
        m_record.Head().slot = source.m_record.Head().slot;
        files.linkBuffer(m_record.Head().slot, this);
        files.syncBufferKeys(m_record.Head().slot, this);
    }
    return 0;
}

// Clearing the magic number after the release marks the row half as no longer constructed.
void ListObject::DestroyRow() {
    ReleaseRowParts();
    m_magic = 0;
}

// Packed bytes and cells are not copied, since both halves hold them by pointer. The binding room
// goes over whole, with the data engine's own part after the head.
void ListObject::ExchangeRowHalves(ListObject& other) {
    std::swap(m_magic, other.m_magic);
    std::swap(m_record, other.m_record);
    std::swap(m_status, other.m_status);
    std::swap(m_columnState, other.m_columnState);
    std::swap(m_packed, other.m_packed);
    std::swap(m_legacy, other.m_legacy);
    std::swap(m_longValueCursor, other.m_longValueCursor);
}

// Gives up all that the row half holds and leaves the pointers null, so that a second call finds
// nothing to free. The row is unlinked first, while its binding still holds its place in the
// slot's chains; only then does the data engine release the rest of the binding.
void ListObject::ReleaseRowParts() {
    const DataFileOperations& files = RowServices().dataFiles;
    // A slot pointer that no longer leads to writable memory is dropped without being followed.
    if (m_record.Head().slot != nullptr && IsWritableMemory(m_record.Head().slot, 1))
        files.unlinkBuffer(m_record.Head().slot, this);
    m_record.Head().slot = nullptr;
    files.releaseBinding(this);
    if (m_record.Head().indexNodes != nullptr)
        files.freeIndexNodes(this);
    m_record.Head().indexNodes = nullptr;
    if (m_packed.ownBlock != nullptr && m_packed.ownsBlock)
        delete m_packed.ownBlock;
    m_packed.ownBlock = nullptr;
    m_packed.ownsBlock = 0;
    m_packed.position = {};
    m_packed.length = 0;
    // A borrowed definition is only forgotten, because its owner still uses it.
    if (m_columnState.ownsDefinition)
        DestroyDefinition(m_columnState.definition);
    m_columnState.definition = nullptr;
    m_columnState.ownsDefinition = 0;
    FreeColumnArrays();
    LeaveAlternateMode();
    m_longValueCursor.block.Resize(0);
    m_longValueCursor.column = 0;
}

// ---------------------------------------------------------------------------
// Definition and columns

void ListObject::FreeColumnArrays() {
    // The cells were built in place in raw memory, so their destructors are called by hand before
    // the memory is released. The loop starts at 0 because the unused entry 0 is a built cell too.
    if (m_columnState.cells != nullptr) {
        for (int32_t c = 0; c <= m_columnState.count; ++c)
            m_columnState.cells[c].~ValueCell();
        Release(m_columnState.cells);
    }
    Release(m_columnState.columns);
    m_columnState.cells = nullptr;
    m_columnState.columns = nullptr;
    m_columnState.count = 0;
    m_columnState.offsetsKnown = 0;
}

// Makes both arrays with one entry more than count, since columns are numbered from 1: three
// columns take four entries. The old pointers are overwritten, so the caller must have freed or
// saved them. Cells are built empty, while filling the column definitions is left to the caller.
void ListObject::AllocateColumnArrays(int16_t count) {
    int32_t entries = count + 1;
    m_columnState.columns =
        static_cast<ColumnDefinition*>(Allocate(entries * static_cast<int32_t>(sizeof(ColumnDefinition))));
    m_columnState.cells =
        static_cast<ValueCell*>(Allocate(entries * static_cast<int32_t>(sizeof(ValueCell))));
    // If either array is missing, both are given up and the count is 0. Callers can therefore test
    // the columns pointer alone, as AddColumns does.
    if (m_columnState.columns == nullptr || m_columnState.cells == nullptr) {
        Release(m_columnState.columns);
        Release(m_columnState.cells);
        m_columnState.columns = nullptr;
        m_columnState.cells = nullptr;
        m_columnState.count = 0;
        FatalOutOfMemory();
        return;
    }
    for (int32_t c = 0; c < entries; ++c)
        new (&m_columnState.cells[c]) ValueCell();
    m_columnState.count = count;
}

// Asks the definition for each field's type and options and makes the columns anew, with empty
// cells. What the old cells held is lost, so a caller that needs it must pack first, as
// RebuildColumns does. The caller then empties the row, fills the cells or marks them for reload.
int16_t ListObject::BuildColumns() {
    int16_t count = DefinitionFieldCount(m_columnState.definition);
    // A row made again (a list initialised twice) gives up its old arrays.
    FreeColumnArrays();
    AllocateColumnArrays(count);
    m_columnState.hasRequired = 0;
    const DefinitionOperations& definitions = Definitions();
    for (int16_t c = 1; c <= m_columnState.count; ++c) {
        ColumnDefinition& column = m_columnState.columns[c];
        FieldType type;
        definitions.fieldType(m_columnState.definition, c, type);
        column.valueType = type.valueType;
        column.subtype = type.subtype;
        // Only the low four bits of the field's options are column options here: 0x13 would be
        // kept as 3.
        column.options = definitions.fieldOptions(m_columnState.definition, c) & 0xF;
        // One required column is enough to set the mark. Without it HasNoForbiddenNulls answers at
        // once and walks no columns.
        if (column.options & ColumnOptionRequired)
            m_columnState.hasRequired = 1;
    }
    m_columnState.offsetsKnown = 0;
    return 0;
}

// Grows the arrays so that the given column exists, with spare ones after it to save growing again
// for the next few. Asked for column 5, it makes 14 columns in arrays of 15 entries.
void ListObject::AddColumns(int16_t column) {
    int32_t wanted = column + SpareColumns;
    // The sum is held in 32 bits because it can pass the range of a column number: 32760 + 9 is
    // 32769, which is cut to 32767.
    if (wanted > INT16_MAX)
        wanted = INT16_MAX;
    int16_t oldCount = m_columnState.count;
    ColumnDefinition* oldColumns = m_columnState.columns;
    ValueCell* oldCells = m_columnState.cells;
    m_columnState.columns = nullptr;
    m_columnState.cells = nullptr;
    AllocateColumnArrays(static_cast<int16_t>(wanted));
    if (m_columnState.columns == nullptr)
        return;
    if (oldColumns != nullptr) {
        std::memcpy(static_cast<void*>(m_columnState.columns), oldColumns,
                    (oldCount + 1) * sizeof(ColumnDefinition));
        // Cells hold no pointer to themselves, so their bytes move as they are.
        std::memcpy(static_cast<void*>(m_columnState.cells), static_cast<void*>(oldCells),
                    (oldCount + 1) * sizeof(ValueCell));
        // The old cells are released without running their destructors: what they hold now belongs
        // to the copies, and destroying it here would leave those with freed values.
        Release(oldColumns);
        Release(oldCells);
    }
    // The new columns have no definition behind them, so they start as binary and are marked for
    // reload: their value, if any, is read from the packed data.
    for (int32_t c = oldCount + 1; c <= wanted; ++c) {
        ColumnDefinition& definition = m_columnState.columns[c];
        definition.valueType = TypeBinary;
        definition.subtype = 0;
        definition.reload = 1;
        definition.options = ColumnOptionRequired;
    }
}

// Changes the definition and rebuilds the columns, keeping data that stands in the own block.
// Giving the definition the row already has changes only who owns it. A needed copy is made before
// the old definition is given up, so a failed copy leaves the row as it was.
int16_t ListObject::SetDefinition(RecordDefinition* definition, bool owns, bool copy) {
    if (definition == m_columnState.definition) {
        m_columnState.ownsDefinition = owns ? 1 : 0;
        return 0;
    }
    RecordDefinition* taken = definition;
    bool takenOwned = owns;
    if (definition != nullptr && !owns && copy) {
        int16_t error = 0;
        taken = Definitions().copy(definition, &error);
        if (taken == nullptr)
            return error != 0 ? error : ErrorOutOfMemory;
        takenOwned = true;
    }
    if (m_columnState.ownsDefinition)
        DestroyDefinition(m_columnState.definition);
    m_columnState.definition = taken;
    m_columnState.ownsDefinition = takenOwned ? 1 : 0;
    return RebuildColumns();
}

// Pending changes are packed while the old columns still describe the cells, because
// FreeColumnArrays destroys them. The new columns then read the same bytes under the new types.
// Without data in the own block the row ends up empty.
int16_t ListObject::RebuildColumns() {
    bool hadData = DataInOwnBlock() && m_packed.length > 0;
    if (hadData) {
        PackRow(true, true);
    } else {
        if (m_packed.ownBlock != nullptr && m_packed.ownsBlock)
            delete m_packed.ownBlock;
        // A block the row does not own stays attached, and only the row's view of the data is
        // cleared.
        if (m_packed.ownsBlock || m_packed.ownBlock == nullptr) {
            m_packed.ownBlock = nullptr;
            m_packed.ownsBlock = 0;
        }
        m_packed.position = {};
        m_packed.length = 0;
    }
    FreeColumnArrays();
    int16_t error = BuildColumns();
    SetRowPresent(hadData);
    return error;
}

// ---------------------------------------------------------------------------
// Packed data

bool ListObject::DataInOwnBlock() const {
    // Having an own block is not enough: the row's data must also start at its first byte. A row
    // looking at bytes elsewhere, or further into the block, gives false, and PackRow then writes
    // nothing.
    return m_packed.ownBlock != nullptr && m_packed.ownBlock->Header() != nullptr &&
           m_packed.position.block == m_packed.ownBlock->Header() && m_packed.position.offset == 0;
}

// Makes sure the own block exists and holds at least capacity bytes; a larger block is not shrunk.
// Resizing may move the memory, so addresses taken earlier must not be used afterwards. Position
// and length are left to the caller, and null means there was no memory.
uint8_t* ListObject::EnsureOwnBlock(int32_t capacity) {
    if (m_packed.ownBlock == nullptr) {
        m_packed.ownBlock = new (std::nothrow) MemoryBlock();
        if (m_packed.ownBlock == nullptr)
            return nullptr;
        m_packed.ownsBlock = 1;
    }
    if (m_packed.ownBlock->Capacity() < capacity || !m_packed.ownBlock->HasMemory()) {
        if (!m_packed.ownBlock->ResizeZeroed(capacity))
            return nullptr;
    }
    return m_packed.ownBlock->Data();
}

// Copies bytes to the start of the own block; the caller sets position and length. The overlap
// test compares both ranges: with a block at 1000 of capacity 100, twenty bytes at 1040 overlap,
// since 1040 < 1100 and 1000 < 1060.
bool ListObject::CopyIntoOwnBlock(const uint8_t* bytes, int32_t length) {
    const uint8_t* own = m_packed.ownBlock != nullptr ? m_packed.ownBlock->Data() : nullptr;
    // Bytes of the own block itself are saved first: making room may move it.
    if (own != nullptr && bytes != nullptr && length > 0 && bytes < own + m_packed.ownBlock->Capacity() &&
        own < bytes + length) {
        std::vector<uint8_t> saved(bytes, bytes + length);
        if (EnsureOwnBlock(length) == nullptr)
            return false;
        std::memcpy(m_packed.ownBlock->Data(), saved.data(), saved.size());
        return true;
    }
    // A length of 0 still asks for one byte, so that the block gets memory.
    if (EnsureOwnBlock(length > 0 ? length : 1) == nullptr)
        return false;
    if (bytes != nullptr && length > 0)
        std::memcpy(m_packed.ownBlock->Data(), bytes, static_cast<size_t>(length));
    return true;
}

// Brings data the row only looks at into its own block, where it may be changed. The shortest row
// is two bytes, the header length and the end byte; anything shorter, or no data at all, is
// replaced by a minimal row.
void ListObject::EnsureOwnData() {
    if (DataInOwnBlock() && m_packed.length >= 2)
        return;
    const uint8_t* bytes = RowData();
    int32_t length = m_packed.length;
    if (bytes == nullptr || length < 2) {
        MakeMinimalRow();
        return;
    }
    // The bytes may lie inside the own block at some offset, and making room could move them, so
    // they are held aside first. The hundred bytes asked for beyond the length let the row grow a
    // little without another resize.
    std::vector<uint8_t> copy(bytes, bytes + length);
    uint8_t* at = EnsureOwnBlock(length + 100);
    if (at == nullptr) {
        FatalOutOfMemory();
        return;
    }
    std::memcpy(at, copy.data(), static_cast<size_t>(length));
    // A row cut while it only looked at the bytes ends where it was cut.
    at[length - 1] = PackedEndByte;
    m_packed.position = {m_packed.ownBlock->Header(), 0};
    m_packed.ownBlock->SetLength(length);
}

void ListObject::GetRowData(BlockPosition& position, int32_t& length) const {
    position = m_packed.position;
    length = m_packed.length;
}

// Without copy the caller gets the row's own block, possibly null, and the row's ownership does
// not change. With copy the caller gets a new block of its own, with four bytes of room beyond the
// data.
bool ListObject::CopyRowData(MemoryBlock*& out, bool copy) {
    if (!copy) {
        out = m_packed.ownBlock;
        if (out != nullptr)
            out->SetLength(m_packed.length);
        return true;
    }
    auto* block = new (std::nothrow) MemoryBlock();
    if (block == nullptr || !block->Resize(m_packed.length + 4)) {
        delete block;
        out = nullptr;
        return false;
    }
    if (RowData() != nullptr && m_packed.length > 0)
        std::memcpy(block->Data(), RowData(), static_cast<size_t>(m_packed.length));
    block->SetLength(m_packed.length);
    out = block;
    return true;
}

// Sets the row's length and makes room for it but writes no data: the caller must fill the bytes
// before the row is read.
bool ListObject::ReserveRowData(int32_t length) {
    if (length < 0)
        return false;
    if (m_packed.ownBlock == nullptr || m_packed.ownBlock->Capacity() < length) {
        if (EnsureOwnBlock(length + 100) == nullptr)
            return false;
    }
    m_packed.position = {m_packed.ownBlock->Header(), 0};
    m_packed.length = length;
    m_packed.ownBlock->SetLength(length);
    // With a fixed layout the offsets do not depend on the data, so all columns stay known.
    // Otherwise they belong to the old bytes and must be worked out again.
    m_columnState.offsetsKnown = m_packed.fixedLayout ? m_columnState.count : 0;
    return true;
}

// Gives the row new packed data, either copied into the own block or looked at in place, in which
// case the bytes must outlive the view. Cells are not marked for reload here; callers such as
// CopyPackedRowFrom follow with SetRowPresent(true).
bool ListObject::SetRowData(BlockPosition position, int32_t length, bool copy) {
    // This frees a legacy block the row holds, so the position passed in must not lie in that
    // block.
    LeaveAlternateMode();
    if (length < 0)
        length = 0;
    if (copy) {
        const uint8_t* bytes = position.Address();
        if (!CopyIntoOwnBlock(bytes, length))
            return false;
        m_packed.ownsBlock = 1;
        m_packed.position = {m_packed.ownBlock->Header(), 0};
        m_packed.ownBlock->SetLength(length);
    } else {
        m_packed.position = position;
    }
    m_packed.length = length;
    m_columnState.offsetsKnown = m_packed.fixedLayout ? m_columnState.count : 0;
    return true;
}

// Moves the row to other bytes without copying them. Changes not yet packed are dropped, since the
// columns are marked for reload and PackRow passes over such columns.
void ListObject::ResetToRowData(BlockPosition position, int32_t length) {
    m_packed.position = position;
    m_packed.length = length;
    m_status.present = 1;
    m_status.current = 1;
    m_status.changed = 0;
    MarkAllForReload();
    m_columnState.offsetsKnown = 0;
}

bool ListObject::AppendRowData(const uint8_t* bytes, int32_t length, bool append) {
    LeaveAlternateMode();
    if (length < 0)
        return false;
    if (append) {
        // Data looked at elsewhere is brought into the own block first, so that the new bytes
        // follow it and do not replace it.
        if (!DataInOwnBlock() && RowData() != nullptr && m_packed.length > 0)
            EnsureOwnData();
        // With 10 bytes held and 4 to append, the copy starts at 10 and the row becomes 14 bytes
        // long. Without data the piece starts at 0.
        int32_t start = DataInOwnBlock() ? m_packed.length : 0;
        // The piece may come from the own block, which making room can move, so it is saved first.
        // Null bytes write nothing, yet the row still grows by length.
        std::vector<uint8_t> saved(bytes, bytes + (bytes != nullptr ? length : 0));
        if (EnsureOwnBlock(start + length) == nullptr)
            return false;
        if (!saved.empty())
            std::memcpy(m_packed.ownBlock->Data() + start, saved.data(), saved.size());
        m_packed.position = {m_packed.ownBlock->Header(), 0};
        m_packed.length = start + length;
    } else {
        if (!CopyIntoOwnBlock(bytes, length))
            return false;
        m_packed.position = {m_packed.ownBlock->Header(), 0};
        m_packed.length = length;
        m_columnState.offsetsKnown = m_packed.fixedLayout ? m_columnState.count : 0;
    }
    m_packed.ownBlock->SetLength(m_packed.length);
    return true;
}

// Makes the given block the row's own; owns decides whether the row will delete it. With reuseOwn
// the block is ignored and the row takes up its present block again at that block's length. A null
// block makes the row create an empty one, handed back through the reference.
bool ListObject::AttachRowData(MemoryBlock*& block, bool owns, bool reuseOwn) {
    if (reuseOwn) {
        if (m_packed.ownBlock == nullptr)
            return false;
        return SetRowData({m_packed.ownBlock->Header(), 0}, m_packed.ownBlock->Length(), true);
    }
    LeaveAlternateMode();
    // The old block is deleted only if the row owns it and it is not the very block being
    // attached.
    if (m_packed.ownBlock != nullptr && m_packed.ownsBlock && m_packed.ownBlock != block)
        delete m_packed.ownBlock;
    m_packed.ownBlock = nullptr;
    m_packed.ownsBlock = 0;
    m_packed.position = {};
    m_packed.length = 0;
    if (block == nullptr) {
        InitEmptyRowData(0);
        m_packed.ownsBlock = owns ? 1 : 0;
        block = m_packed.ownBlock;
        return m_packed.ownBlock != nullptr;
    }
    m_packed.ownBlock = block;
    m_packed.ownsBlock = owns ? 1 : 0;
    if (!m_packed.ownBlock->HasMemory()) {
        InitEmptyRowData(0);
        return true;
    }
    m_packed.position = {m_packed.ownBlock->Header(), 0};
    m_packed.length = m_packed.ownBlock->Length();
    m_columnState.offsetsKnown = m_packed.fixedLayout ? m_columnState.count : 0;
    return true;
}

// Takes only the packed bytes: this row keeps its own definition and columns and reads the bytes
// by them.
bool ListObject::CopyPackedRowFrom(ListObject& source) {
    if (&source == this)
        return true;
    source.PackRow(false, false);
    if (!SetRowData(source.m_packed.position, source.m_packed.length, true))
        return false;
    SetRowPresent(true);
    m_status.changed = 1;
    return true;
}

// Exchanges the row's block for the caller's. The row owns the block it is given, and the old one
// goes back through the reference, so the caller answers for it from then on. Swapping a block
// with itself does nothing.
void ListObject::SwapRowData(MemoryBlock*& block) {
    if (block != nullptr && block == m_packed.ownBlock)
        return;
    // Cell changes must be in the bytes before the block leaves, because the columns are reloaded
    // from the new one afterwards.
    PackRow(true, false);
    MemoryBlock* old = m_packed.ownBlock;
    if (old != nullptr)
        old->SetLength(m_packed.length);
    // The pointer is cleared first, as AttachRowData would otherwise delete the block that is
    // about to be handed back.
    m_packed.ownBlock = nullptr;
    m_packed.ownsBlock = 0;
    MemoryBlock* given = block;
    AttachRowData(given, true, false);
    block = old;
    SetRowPresent(true);
}

// ---------------------------------------------------------------------------
// Alternate mode

void ListObject::EnterAlternateMode(const void* olderLayout) {
    // An earlier legacy block and layout are freed before new ones are set. The olderLayout passed
    // in is kept by pointer, so it must live until alternate mode is left.
    LeaveAlternateMode();
    const DataFileOperations& files = RowServices().dataFiles;
    // The present data become the legacy data.
    if (DataInOwnBlock() && m_packed.ownsBlock) {
        // The own block changes roles instead of being copied, and the new packed row then gets a
        // fresh one.
        m_legacy.block = m_packed.ownBlock;
        m_packed.ownBlock = nullptr;
        m_packed.ownsBlock = 0;
    } else {
        m_legacy.block = new (std::nothrow) MemoryBlock();
        if (m_legacy.block == nullptr || !m_legacy.block->Resize(m_packed.length > 0 ? m_packed.length : 1)) {
            FatalOutOfMemory();
            return;
        }
        if (RowData() != nullptr && m_packed.length > 0)
            std::memcpy(m_legacy.block->Data(), RowData(), static_cast<size_t>(m_packed.length));
    }
    m_legacy.length = m_packed.length;
    m_legacy.block->SetLength(m_legacy.length);
    m_legacy.position = {m_legacy.block->Header(), 0};
    int32_t headerLength = files.legacyHeaderLength(olderLayout);
    // The header length is kept in one byte at the start of the row, so a value outside 0 to 255
    // is taken as no header.
    if (headerLength < 0 || headerLength > 255)
        headerLength = 0;
    m_packed.position = {};
    m_packed.length = 0;
    InitEmptyRowData(headerLength);
    // Copies as much of the old header as there is, from byte 1 on, since byte 0 already holds the
    // new header's length. With a header of 4, a legacy row of 12 bytes gives 4 bytes and one of 3
    // bytes gives only 2.
    int32_t available = m_legacy.length - 1 < headerLength ? m_legacy.length - 1 : headerLength;
    if (available > 0)
        std::memcpy(RowData() + 1, m_legacy.block->Data() + 1, static_cast<size_t>(available));
    AllocateLegacyLayout(olderLayout);
}

// Reads the legacy data where it lies: no block is held, so leaving alternate mode frees none and
// the bytes must stay in place until then. Unlike EnterAlternateMode, this copies no header bytes
// from the old row.
void ListObject::EnterAlternateModeAt(const void* olderLayout, BlockPosition position, int32_t length,
                                      int32_t headerLength) {
    LeaveAlternateMode();
    m_legacy.position = position;
    m_legacy.length = length;
    if (headerLength < 0 || headerLength > 255)
        headerLength = 0;
    m_packed.position = {};
    m_packed.length = 0;
    InitEmptyRowData(headerLength);
    AllocateLegacyLayout(olderLayout);
}

// The layout has one entry more than the fields. The active mark is set last, so a failed
// allocation does not switch the row over; the offsets are computed when SetRowPresent(true) finds
// the mark.
void ListObject::AllocateLegacyLayout(const void* olderLayout) {
    const DataFileOperations& files = RowServices().dataFiles;
    int32_t fields = files.legacyFieldCount(olderLayout);
    m_legacy.layout = static_cast<int32_t*>(Allocate((fields + 1) * static_cast<int32_t>(sizeof(int32_t))));
    if (m_legacy.layout == nullptr) {
        FatalOutOfMemory();
        return;
    }
    m_legacy.layoutDescription = olderLayout;
    m_legacy.active = 1;
}

// Does not convert anything: columns not yet taken over from the legacy data are lost unless
// ConvertAlternateColumns ran first. It also serves rows that are not in alternate mode, whose
// pointers are null.
void ListObject::LeaveAlternateMode() {
    delete m_legacy.block;
    m_legacy.block = nullptr;
    m_legacy.length = 0;
    m_legacy.position = {};
    Release(m_legacy.layout);
    m_legacy.layout = nullptr;
    m_legacy.layoutDescription = nullptr;
    m_legacy.active = 0;
}

// ---------------------------------------------------------------------------
// Presence and packing

void ListObject::MarkAllForReload() {
    for (int16_t c = 1; c <= m_columnState.count; ++c)
        m_columnState.columns[c].reload = 1;
}

// Turns the cell into a reference to its column, so the value is found in the row's data when it
// is asked for. The pending marks are cleared with it, so a change not yet packed is forgotten.
void ListObject::RebuildCell(int16_t column) {
    ColumnDefinition& definition = m_columnState.columns[column];
    definition.reload = 0;
    definition.state &= static_cast<uint8_t>(~(ColumnNeedsPacking | ColumnChanged | ColumnHeldOutside));
    m_columnState.cells[column].SetColumnReference(definition.valueType, definition.subtype, this, column,
                                                   m_legacy.active != 0);
}

// With true the row's bytes count and the columns will be read from them; with false the row lets
// go of its record and its cells become empty or null. Both ways clear the changed mark, so a
// caller that wants it set must do so afterwards.
void ListObject::SetRowPresent(bool present) {
    const DataFileOperations& files = RowServices().dataFiles;
    m_status.present = present ? 1 : 0;
    m_status.current = 1;
    m_status.changed = 0;
    if (present) {
        MarkAllForReload();
        if (m_record.Head().slot != nullptr) {
            // A segment of 0 stands for no address, so the flag follows the address itself.
            m_record.Head().hasAddress = m_record.Head().address.segment != 0 ? 1 : 0;
            // Header word 1 as GetRowHeaderWord reads it of a current row.
            const uint8_t* row = RowData();
            const int32_t headerLength = row == nullptr || m_packed.length < 1 ? 0 : row[0];
            // The number is read only if the header holds its four bytes and the data reaches past
            // them. With a header of 4 and a length of 10 it comes from bytes 1 to 4; with a
            // header of 3 it is 0.
            m_record.Head().number =
                4 <= headerLength && 4 < m_packed.length ? static_cast<int32_t>(ReadBigEndian32(row + 1)) : 0;
            m_record.Head().fileStamp = files.fileStamp(m_record.Head().slot);
            bool shortBlock = DataInOwnBlock() && m_packed.ownBlock->Capacity() < m_packed.length;
            // A row must hold the length byte, the header and at least one byte more. With a
            // header of 4, a length of 5 fails (5 >= 5) and 6 passes. A row that fails, or claims
            // more bytes than its block holds, is replaced by an empty one.
            if (shortBlock || headerLength + 1 >= m_packed.length) {
                m_packed.position = {};
                m_packed.length = 0;
                InitEmptyRowData(0);
            }
        }
        if (m_legacy.active)
            files.computeLegacyOffsets(this);
    } else {
        LeaveAlternateMode();
        // The lock is released before the record's address is cleared, while the binding still
        // says which record the row stands on.
        if (m_record.Head().locked)
            files.releaseRecordLock(this, files.currentFileSession());
        m_record.Head().address.segment = 0;
        m_record.Head().hasAddress = 0;
        m_record.Head().number = 0;
        m_packed.position = {};
        m_packed.length = 0;
        InitEmptyRowData(0);
        for (int16_t c = 1; c <= m_columnState.count; ++c) {
            ColumnDefinition& definition = m_columnState.columns[c];
            m_columnState.cells[c].SetEmptyOrNull(definition.valueType, definition.subtype,
                                                  definition.options);
            // The cell already has its value and the empty row holds nothing to read, so no reload
            // is wanted.
            definition.reload = 0;
            definition.state &=
                static_cast<uint8_t>(~(ColumnNeedsPacking | ColumnChanged | ColumnHeldOutside));
        }
    }
    m_columnState.offsetsKnown = m_packed.fixedLayout ? m_columnState.count : 0;
    // The keys are rebuilt last, when the row's data, cells and offsets have reached their new
    // state.
    if (m_record.Head().indexNodes != nullptr)
        files.rebuildIndexKeys(this);
}

// Every column's value comes from the legacy data or from a change, and the
// new packed row holds none of them yet: a column already loaded from the
// legacy data is written as it stands, the others are read first.
void ListObject::ConvertAlternateColumns() {
    for (int16_t c = 1; c <= m_columnState.count; ++c) {
        // A value set since the load is written as it stands, also an
        // empty one.
        if (m_columnState.columns[c].state & ColumnNeedsPacking)
            continue;
        if (m_columnState.columns[c].reload)
            RebuildCell(c);
        int32_t kind = m_columnState.cells[c].Kind();
        // The cell already holds a loaded value, so marking it is enough to have PackRow write it
        // into the new row.
        if (kind != KindRowColumnAlternate && kind != KindEmpty) {
            m_columnState.columns[c].state |= ColumnNeedsPacking;
            continue;
        }
        FullValueCell value;
        GetColumnValue(c, TypeAsStored, 0, value, true);
        // LeaveAlternateMode below frees the legacy block, so a value must not go on depending on
        // those bytes.
        if (value.Kind() > KindInlineText)
            value.MakeIndependent();
        SetColumnValue(c, value, true, false);
    }
    LeaveAlternateMode();
}

// Whether a column's cell is written back, with the nested values whose own
// changed marks decide it.
bool ListObject::ShouldPackCell(int16_t column) {
    ColumnDefinition& definition = m_columnState.columns[column];
    ValueCell& cell = m_columnState.cells[column];
    bool write = (definition.state & ColumnNeedsPacking) != 0;
    RowServiceTable& services = RowServices();
    // Such a cell only refers to the packed data, so its value is already there.
    if (cell.Kind() == KindRowColumn)
        return false;
    void* held = HeldContainer(column);
    if (held == nullptr)
        return write;
    if (cell.Kind() == KindRow) {
        auto* nested = static_cast<ListObject*>(held);
        // Packing the nested row first lets a change further down set its changed mark. The mark
        // is then carried to this row and cleared below, so the next pack does not write the same
        // change again.
        nested->PackRow(false, false);
        if (nested->m_status.changed) {
            write = true;
            m_status.changed = 1;
        }
        nested->m_status.changed = 0;
        return write;
    }
    // The list's loaded line is put away before the list is asked about changes, so that an edit
    // made in that line is counted.
    if (cell.Kind() == KindList)
        services.lists.unloadLine(static_cast<ListObject*>(held));
    if (HeldChanged(cell.Kind(), held)) {
        write = true;
        m_status.changed = 1;
        ClearHeldChanged(cell.Kind(), held);
    }
    return write;
}

// Writes the changed cells into the packed bytes and returns the row's length plus that of its
// long values: 40 bytes with 1000 of long values give 1040. A row whose data is not in its own
// block cannot be packed; that returns 0, or is fatal with failHard.
int32_t ListObject::PackRow(bool allowLongValues, bool failHard) {
    if (!DataInOwnBlock() || m_packed.length <= 0) {
        if (failHard)
            FatalError(ErrorRowNotInOwnBlock, nullptr);
        return 0;
    }
    // The new packed row holds none of the legacy values yet, so all columns are converted before
    // the loop picks what to write.
    if (m_legacy.active)
        ConvertAlternateColumns();
    int32_t longValues = 0;
    for (int16_t c = 1; c <= m_columnState.count; ++c) {
        ColumnDefinition& definition = m_columnState.columns[c];
        if (definition.reload || (definition.state & ColumnHeldOutside))
            continue;
        if (!ShouldPackCell(c))
            continue;
        if (definition.valueType == TypeInteger2) {
            // The record number column lives in header word 1.
            SetRowHeaderWord(-1, m_columnState.cells[c].GetInteger());
        } else {
            int32_t length = 0;
            PackColumn(c, definition, m_columnState.cells[c], allowLongValues, true, length);
            longValues += length;
        }
        // Only the packing mark goes; ColumnChanged stays set for those who ask about it later.
        definition.state &= static_cast<uint8_t>(~ColumnNeedsPacking);
    }
    if (m_packed.ownBlock != nullptr)
        m_packed.ownBlock->SetLength(m_packed.length);
    return m_packed.length + longValues;
}

// Checks required columns without loading them: a loaded cell is judged by its kind, any other by
// the lead byte of its packed entry.
bool ListObject::HasNoForbiddenNulls() {
    if (!m_columnState.hasRequired)
        return true;
    for (int16_t c = 1; c <= m_columnState.count; ++c) {
        const ColumnDefinition& definition = m_columnState.columns[c];
        if (!(definition.options & ColumnOptionRequired))
            continue;
        const ValueCell& cell = m_columnState.cells[c];
        if (!definition.reload && cell.Kind() != KindRowColumn) {
            if (cell.Kind() == KindNull)
                return false;
            continue;
        }
        if (m_legacy.active)
            continue;
        ComputeColumnOffsets(c);
        const uint8_t* row = RowData();
        int32_t offset = m_columnState.columns[c].offset;
        // The last byte is the end byte, so an offset at or past it means the row stops before
        // this column. In a row of 10 bytes, offset 9 reads as the end, which counts as null only
        // if the column's default is null.
        uint8_t lead = row == nullptr || offset >= m_packed.length - 1 ? PackedEndByte : row[offset];
        int kind = PackedEntryKind(lead);
        bool defaultIsNull = (definition.options & ColumnOptionDefaultNull) != 0;
        if (kind == PackedKindNull || (defaultIsNull && (kind == PackedKindDefault || IsPackedEndLead(lead))))
            return false;
    }
    return true;
}

// Hands out the cell as it stands, without loading it or checking the number: the column must be
// within the row's count and may still be waiting for reload.
ValueCell& ListObject::RawCell(int16_t column) {
    return m_columnState.cells[column];
}
