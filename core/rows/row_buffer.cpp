// The row half of ListObject: construction, columns, packed data, alternate
// mode, presence and packing.
#include <cstring>
#include <new>
#include <vector>

#include "core/memory/fatal_error.h"
#include "core/rows/list_object.h"
#include "core/rows/packed_row_codec.h"
#include "core/rows/row_services.h"
#include "core/values/value_cell.h"
#include "core/values/value_containers.h"
#include "core/values/value_types.h"

RowServiceTable& RowServices() {
    static RowServiceTable table;
    return table;
}

bool AssignmentRefused = false;

DataSession* CurrentRowSession() {
    const DataFileOperations& files = RowServices().dataFiles;
    return files.currentSession.Installed() ? files.currentSession() : nullptr;
}

namespace {

// Spare columns made when a row grows its columns.
constexpr int16_t SpareColumns = 9;

const DefinitionOperations& Definitions() {
    return RowServices().definitions;
}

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

ListObject::~ListObject() {
    ReleaseListHalf();
    if (IsConstructed())
        DestroyRow();
}

// ---------------------------------------------------------------------------
// Construction and destruction

void ListObject::InitRow(int16_t& error) {
    InitRowWithDefinition(nullptr, false, false, error);
}

void ListObject::InitRowWithDefinition(RecordDefinition* definition, bool owns, bool copy, int16_t& error,
                                       const ListObject* settingsSource) {
    error = 0;
    m_magic = ListObjectMagic;
    m_bufferKind = RowBufferKindPlain;
    m_ownBlock = nullptr;
    m_ownsDataBlock = 0;
    m_dataLength = 0;
    m_dataPosition = {};
    m_legacyBlock = nullptr;
    m_legacyLength = 0;
    m_alternateMode = 0;
    if (settingsSource != nullptr) {
        m_nationalSettings = settingsSource->m_nationalSettings;
        m_orderingTable = settingsSource->m_orderingTable;
    }
    m_definition = nullptr;
    m_ownsDefinition = 0;
    if (definition != nullptr) {
        if (owns) {
            m_definition = definition;
            m_ownsDefinition = 1;
        } else if (copy) {
            int16_t copyError = 0;
            RecordDefinition* own =
                Definitions().copy.Installed() ? Definitions().copy(definition, &copyError) : nullptr;
            if (own == nullptr) {
                error = copyError != 0 ? copyError : ErrorOutOfMemory;
                return;
            }
            m_definition = own;
            m_ownsDefinition = 1;
        } else {
            m_definition = definition;
        }
    }
    if (BuildColumns() == 0)
        SetRowPresent(false);
}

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

int16_t ListObject::CopyRowFrom(ListObject& source, bool withValues) {
    if (&source == this)
        return 0;
    ReleaseRowParts();
    // Every field of the source's row half ...
    m_magic = ListObjectMagic;
    m_session = source.m_session;
    m_fileClass = source.m_fileClass;
    m_openDataFile = source.m_openDataFile;
    m_bufferKind = source.m_bufferKind;
    m_nationalSettings = source.m_nationalSettings;
    m_orderingTable = source.m_orderingTable;
    m_recordAddress = source.m_recordAddress;
    m_recordNumber = source.m_recordNumber;
    m_fileStamp = source.m_fileStamp;
    m_present = source.m_present;
    m_hasAddress = source.m_hasAddress;
    m_current = source.m_current;
    m_changed = source.m_changed;
    m_dataFileFlags[0] = source.m_dataFileFlags[0];
    m_dataFileFlags[1] = source.m_dataFileFlags[1];
    m_rebuildNeeded = source.m_rebuildNeeded;
    m_hasRequiredColumns = source.m_hasRequiredColumns;
    m_fixedLayout = source.m_fixedLayout;
    m_fixedLength = source.m_fixedLength;
    m_calculatedColumns = source.m_calculatedColumns;
    // ... less what cannot be shared.
    m_slot = nullptr;
    m_nextInSlot = m_previousInSlot = nullptr;
    m_nextInClass = m_previousInClass = nullptr;
    m_locked = 0;
    m_lockedAddress = {};
    m_indexNodes = nullptr;
    m_dataPosition = {};
    m_dataLength = 0;
    m_definition = source.m_definition;
    m_ownsDefinition = 0;
    if (source.m_ownsDefinition && source.m_definition != nullptr) {
        int16_t error = 0;
        m_definition =
            Definitions().copy.Installed() ? Definitions().copy(source.m_definition, &error) : nullptr;
        if (m_definition == nullptr)
            return error != 0 ? error : ErrorOutOfMemory;
        m_ownsDefinition = 1;
    }
    BuildColumns();
    if (m_fixedLayout)
        SetFixedLayout(source.HeaderLength());
    if (withValues) {
        if (source.DataInOwnBlock() && source.m_dataLength > 0) {
            bool present = source.m_present != 0;
            SetRowPresent(false);
            for (int16_t c = 1; c <= m_columnCount && c <= source.m_columnCount; ++c) {
                ValueCell* from = source.ColumnCell(c, false);
                ValueCell* to = ColumnCell(c, true);
                if (from == nullptr || to == nullptr)
                    continue;
                to->AssignShared(*from);
                if (to->Kind() > KindInlineText)
                    to->MakeIndependent();
            }
            m_present = present ? 1 : 0;
        } else {
            source.PackRow(false, false);
            if (!SetRowData(source.m_dataPosition, source.m_dataLength, true)) {
                FatalOutOfMemory();
                return ErrorOutOfMemory;
            }
            SetRowPresent(true);
        }
        m_changed = 1;
    } else {
        m_dataPosition = source.m_dataPosition;
        m_dataLength = source.m_dataLength;
        MarkAllForReload();
        m_offsetsKnown = 0;
    }
    if (source.m_slot != nullptr) {
        const DataFileOperations& files = RowServices().dataFiles;
        if (withValues && source.m_columnCount >= 0)
            SetRowHeaderWord(-1, source.GetRowHeaderWord(-1));
        m_slot = source.m_slot;
        if (files.linkBuffer.Installed())
            files.linkBuffer(m_slot, this);
        if (files.syncBufferKeys.Installed())
            files.syncBufferKeys(m_slot, this);
    }
    return 0;
}

void ListObject::DestroyRow() {
    ReleaseRowParts();
    m_magic = 0;
}

void ListObject::ReleaseRowParts() {
    const DataFileOperations& files = RowServices().dataFiles;
    if (m_slot != nullptr && IsWritableMemory(m_slot, 1) && files.unlinkBuffer.Installed())
        files.unlinkBuffer(m_slot, this);
    m_slot = nullptr;
    m_nextInSlot = m_previousInSlot = nullptr;
    if (m_indexNodes != nullptr && files.freeIndexNodes.Installed())
        files.freeIndexNodes(this);
    m_indexNodes = nullptr;
    if (m_ownBlock != nullptr && m_ownsDataBlock)
        delete m_ownBlock;
    m_ownBlock = nullptr;
    m_ownsDataBlock = 0;
    m_dataPosition = {};
    m_dataLength = 0;
    if (m_ownsDefinition)
        DestroyDefinition(m_definition);
    m_definition = nullptr;
    m_ownsDefinition = 0;
    FreeColumnArrays();
    LeaveAlternateMode();
    m_longValueCursor.block.Resize(0);
    m_longValueCursor.column = 0;
}

// ---------------------------------------------------------------------------
// Definition and columns

void ListObject::FreeColumnArrays() {
    if (m_cells != nullptr) {
        for (int32_t c = 0; c <= m_columnCount; ++c)
            m_cells[c].~ValueCell();
        Release(m_cells);
    }
    Release(m_columns);
    m_cells = nullptr;
    m_columns = nullptr;
    m_columnCount = 0;
    m_offsetsKnown = 0;
}

void ListObject::AllocateColumnArrays(int16_t count) {
    int32_t entries = count + 1;
    m_columns =
        static_cast<ColumnDefinition*>(Allocate(entries * static_cast<int32_t>(sizeof(ColumnDefinition))));
    m_cells = static_cast<ValueCell*>(Allocate(entries * static_cast<int32_t>(sizeof(ValueCell))));
    if (m_columns == nullptr || m_cells == nullptr) {
        Release(m_columns);
        Release(m_cells);
        m_columns = nullptr;
        m_cells = nullptr;
        m_columnCount = 0;
        FatalOutOfMemory();
        return;
    }
    for (int32_t c = 0; c < entries; ++c)
        new (&m_cells[c]) ValueCell();
    m_columnCount = count;
}

int16_t ListObject::BuildColumns() {
    int16_t count = DefinitionFieldCount(m_definition);
    AllocateColumnArrays(count);
    m_hasRequiredColumns = 0;
    const DefinitionOperations& definitions = Definitions();
    for (int16_t c = 1; c <= m_columnCount; ++c) {
        ColumnDefinition& column = m_columns[c];
        FieldType type;
        definitions.fieldType(m_definition, c, type);
        column.valueType = type.valueType;
        column.subtype = type.subtype;
        column.options = definitions.fieldOptions(m_definition, c) & 0xF;
        if (column.options & ColumnOptionRequired)
            m_hasRequiredColumns = 1;
    }
    m_offsetsKnown = 0;
    return 0;
}

void ListObject::GrowColumns(int16_t column) {
    if (column <= m_columnCount)
        return;
    int32_t wanted = column + SpareColumns;
    if (wanted > INT16_MAX)
        wanted = INT16_MAX;
    int16_t oldCount = m_columnCount;
    ColumnDefinition* oldColumns = m_columns;
    ValueCell* oldCells = m_cells;
    m_columns = nullptr;
    m_cells = nullptr;
    AllocateColumnArrays(static_cast<int16_t>(wanted));
    if (m_columns == nullptr)
        return;
    if (oldColumns != nullptr) {
        std::memcpy(static_cast<void*>(m_columns), oldColumns, (oldCount + 1) * sizeof(ColumnDefinition));
        // Cells hold no pointer to themselves, so their bytes move as they are.
        std::memcpy(static_cast<void*>(m_cells), static_cast<void*>(oldCells),
                    (oldCount + 1) * sizeof(ValueCell));
        Release(oldColumns);
        Release(oldCells);
    }
    for (int32_t c = oldCount + 1; c <= wanted; ++c) {
        ColumnDefinition& definition = m_columns[c];
        definition.valueType = TypeBinary;
        definition.subtype = 0;
        definition.reload = 1;
        definition.options = ColumnOptionRequired;
    }
}

int16_t ListObject::SetDefinition(RecordDefinition* definition, bool owns, bool copy) {
    if (definition == m_definition) {
        m_ownsDefinition = owns ? 1 : 0;
        return 0;
    }
    RecordDefinition* taken = definition;
    bool takenOwned = owns;
    if (definition != nullptr && !owns && copy) {
        int16_t error = 0;
        taken = Definitions().copy.Installed() ? Definitions().copy(definition, &error) : nullptr;
        if (taken == nullptr)
            return error != 0 ? error : ErrorOutOfMemory;
        takenOwned = true;
    }
    if (m_ownsDefinition)
        DestroyDefinition(m_definition);
    m_definition = taken;
    m_ownsDefinition = takenOwned ? 1 : 0;
    return RebuildColumns();
}

int16_t ListObject::RebuildColumns() {
    bool hadData = DataInOwnBlock() && m_dataLength > 0;
    if (hadData) {
        PackRow(true, true);
    } else {
        if (m_ownBlock != nullptr && m_ownsDataBlock)
            delete m_ownBlock;
        if (m_ownsDataBlock || m_ownBlock == nullptr) {
            m_ownBlock = nullptr;
            m_ownsDataBlock = 0;
        }
        m_dataPosition = {};
        m_dataLength = 0;
    }
    FreeColumnArrays();
    int16_t error = BuildColumns();
    SetRowPresent(hadData);
    return error;
}

// ---------------------------------------------------------------------------
// Packed data

bool ListObject::DataInOwnBlock() const {
    return m_ownBlock != nullptr && m_ownBlock->Header() != nullptr &&
           m_dataPosition.block == m_ownBlock->Header() && m_dataPosition.offset == 0;
}

uint8_t* ListObject::EnsureOwnBlock(int32_t capacity) {
    if (m_ownBlock == nullptr) {
        m_ownBlock = new (std::nothrow) MemoryBlock();
        if (m_ownBlock == nullptr)
            return nullptr;
        m_ownsDataBlock = 1;
    }
    if (m_ownBlock->Capacity() < capacity || !m_ownBlock->HasMemory()) {
        if (!m_ownBlock->ResizeZeroed(capacity))
            return nullptr;
    }
    return m_ownBlock->Data();
}

void ListObject::EnsureOwnData() {
    if (DataInOwnBlock() && m_dataLength >= 2)
        return;
    const uint8_t* bytes = RowData();
    int32_t length = m_dataLength;
    if (bytes == nullptr || length < 2) {
        MakeMinimalRow();
        return;
    }
    std::vector<uint8_t> copy(bytes, bytes + length);
    uint8_t* at = EnsureOwnBlock(length + 100);
    if (at == nullptr) {
        FatalOutOfMemory();
        return;
    }
    std::memcpy(at, copy.data(), static_cast<size_t>(length));
    // A row cut while it only looked at the bytes ends where it was cut.
    at[length - 1] = PackedEndByte;
    m_dataPosition = {m_ownBlock->Header(), 0};
    m_ownBlock->SetLength(length);
}

void ListObject::GetRowData(BlockPosition& position, int32_t& length) const {
    position = m_dataPosition;
    length = m_dataLength;
}

bool ListObject::CopyRowData(MemoryBlock*& out, bool copy) {
    if (!copy) {
        out = m_ownBlock;
        if (out != nullptr)
            out->SetLength(m_dataLength);
        return true;
    }
    auto* block = new (std::nothrow) MemoryBlock();
    if (block == nullptr || !block->Resize(m_dataLength + 4)) {
        delete block;
        out = nullptr;
        return false;
    }
    if (RowData() != nullptr && m_dataLength > 0)
        std::memcpy(block->Data(), RowData(), static_cast<size_t>(m_dataLength));
    block->SetLength(m_dataLength);
    out = block;
    return true;
}

bool ListObject::ReserveRowData(int32_t length) {
    if (length < 0)
        return false;
    if (m_ownBlock == nullptr || m_ownBlock->Capacity() < length) {
        if (EnsureOwnBlock(length + 100) == nullptr)
            return false;
    }
    m_dataPosition = {m_ownBlock->Header(), 0};
    m_dataLength = length;
    m_ownBlock->SetLength(length);
    m_offsetsKnown = m_fixedLayout ? m_columnCount : 0;
    return true;
}

bool ListObject::SetRowData(BlockPosition position, int32_t length, bool copy) {
    LeaveAlternateMode();
    if (length < 0)
        length = 0;
    if (copy) {
        const uint8_t* bytes = position.Address();
        std::vector<uint8_t> saved(bytes, bytes + (bytes != nullptr ? length : 0));
        if (EnsureOwnBlock(length > 0 ? length : 1) == nullptr)
            return false;
        if (!saved.empty())
            std::memcpy(m_ownBlock->Data(), saved.data(), saved.size());
        m_ownsDataBlock = 1;
        m_dataPosition = {m_ownBlock->Header(), 0};
        m_ownBlock->SetLength(length);
    } else {
        m_dataPosition = position;
    }
    m_dataLength = length;
    m_offsetsKnown = m_fixedLayout ? m_columnCount : 0;
    return true;
}

bool ListObject::AppendRowData(const uint8_t* bytes, int32_t length, bool append) {
    LeaveAlternateMode();
    if (length < 0)
        return false;
    if (append) {
        if (!DataInOwnBlock() && RowData() != nullptr && m_dataLength > 0)
            EnsureOwnData();
        int32_t start = DataInOwnBlock() ? m_dataLength : 0;
        std::vector<uint8_t> saved(bytes, bytes + (bytes != nullptr ? length : 0));
        if (EnsureOwnBlock(start + length) == nullptr)
            return false;
        if (!saved.empty())
            std::memcpy(m_ownBlock->Data() + start, saved.data(), saved.size());
        m_dataPosition = {m_ownBlock->Header(), 0};
        m_dataLength = start + length;
    } else {
        std::vector<uint8_t> saved(bytes, bytes + (bytes != nullptr ? length : 0));
        if (EnsureOwnBlock(length > 0 ? length : 1) == nullptr)
            return false;
        if (!saved.empty())
            std::memcpy(m_ownBlock->Data(), saved.data(), saved.size());
        m_dataPosition = {m_ownBlock->Header(), 0};
        m_dataLength = length;
        m_offsetsKnown = m_fixedLayout ? m_columnCount : 0;
    }
    m_ownBlock->SetLength(m_dataLength);
    return true;
}

bool ListObject::AttachRowData(MemoryBlock*& block, bool owns, bool reuseOwn) {
    if (reuseOwn) {
        if (m_ownBlock == nullptr)
            return false;
        return SetRowData({m_ownBlock->Header(), 0}, m_ownBlock->Length(), true);
    }
    LeaveAlternateMode();
    if (m_ownBlock != nullptr && m_ownsDataBlock && m_ownBlock != block)
        delete m_ownBlock;
    m_ownBlock = nullptr;
    m_ownsDataBlock = 0;
    m_dataPosition = {};
    m_dataLength = 0;
    if (block == nullptr) {
        InitEmptyRowData(0);
        m_ownsDataBlock = owns ? 1 : 0;
        block = m_ownBlock;
        return m_ownBlock != nullptr;
    }
    m_ownBlock = block;
    m_ownsDataBlock = owns ? 1 : 0;
    if (!m_ownBlock->HasMemory()) {
        InitEmptyRowData(0);
        return true;
    }
    m_dataPosition = {m_ownBlock->Header(), 0};
    m_dataLength = m_ownBlock->Length();
    m_offsetsKnown = m_fixedLayout ? m_columnCount : 0;
    return true;
}

bool ListObject::CopyPackedRowFrom(ListObject& source) {
    if (&source == this)
        return true;
    source.PackRow(false, false);
    if (!SetRowData(source.m_dataPosition, source.m_dataLength, true))
        return false;
    SetRowPresent(true);
    m_changed = 1;
    return true;
}

void ListObject::SwapRowData(MemoryBlock*& block) {
    if (block != nullptr && block == m_ownBlock)
        return;
    PackRow(true, false);
    MemoryBlock* old = m_ownBlock;
    if (old != nullptr)
        old->SetLength(m_dataLength);
    m_ownBlock = nullptr;
    m_ownsDataBlock = 0;
    MemoryBlock* given = block;
    AttachRowData(given, true, false);
    block = old;
    SetRowPresent(true);
}

// ---------------------------------------------------------------------------
// Alternate mode

void ListObject::EnterAlternateMode(const void* olderLayout) {
    LeaveAlternateMode();
    const DataFileOperations& files = RowServices().dataFiles;
    // The present data become the legacy data.
    if (DataInOwnBlock() && m_ownsDataBlock) {
        m_legacyBlock = m_ownBlock;
        m_ownBlock = nullptr;
        m_ownsDataBlock = 0;
    } else {
        m_legacyBlock = new (std::nothrow) MemoryBlock();
        if (m_legacyBlock == nullptr || !m_legacyBlock->Resize(m_dataLength > 0 ? m_dataLength : 1)) {
            FatalOutOfMemory();
            return;
        }
        if (RowData() != nullptr && m_dataLength > 0)
            std::memcpy(m_legacyBlock->Data(), RowData(), static_cast<size_t>(m_dataLength));
    }
    m_legacyLength = m_dataLength;
    m_legacyBlock->SetLength(m_legacyLength);
    m_legacyPosition = {m_legacyBlock->Header(), 0};
    int32_t headerLength = files.legacyHeaderLength.Installed() ? files.legacyHeaderLength(olderLayout) : 0;
    if (headerLength < 0 || headerLength > 255)
        headerLength = 0;
    m_dataPosition = {};
    m_dataLength = 0;
    InitEmptyRowData(headerLength);
    int32_t available = m_legacyLength - 1 < headerLength ? m_legacyLength - 1 : headerLength;
    if (available > 0)
        std::memcpy(RowData() + 1, m_legacyBlock->Data() + 1, static_cast<size_t>(available));
    AllocateLegacyLayout(olderLayout);
}

void ListObject::EnterAlternateModeAt(const void* olderLayout, BlockPosition position, int32_t length,
                                      int32_t headerLength) {
    LeaveAlternateMode();
    m_legacyPosition = position;
    m_legacyLength = length;
    if (headerLength < 0 || headerLength > 255)
        headerLength = 0;
    m_dataPosition = {};
    m_dataLength = 0;
    InitEmptyRowData(headerLength);
    AllocateLegacyLayout(olderLayout);
}

void ListObject::AllocateLegacyLayout(const void* olderLayout) {
    const DataFileOperations& files = RowServices().dataFiles;
    int32_t fields = files.legacyFieldCount.Installed() ? files.legacyFieldCount(olderLayout) : 0;
    m_legacyLayout = static_cast<int32_t*>(Allocate((fields + 1) * static_cast<int32_t>(sizeof(int32_t))));
    if (m_legacyLayout == nullptr) {
        FatalOutOfMemory();
        return;
    }
    m_legacyLayoutDescription = olderLayout;
    m_alternateMode = 1;
}

void ListObject::LeaveAlternateMode() {
    delete m_legacyBlock;
    m_legacyBlock = nullptr;
    m_legacyLength = 0;
    m_legacyPosition = {};
    Release(m_legacyLayout);
    m_legacyLayout = nullptr;
    m_legacyLayoutDescription = nullptr;
    m_alternateMode = 0;
}

// ---------------------------------------------------------------------------
// Presence and packing

void ListObject::MarkAllForReload() {
    for (int16_t c = 1; c <= m_columnCount; ++c)
        m_columns[c].reload = 1;
}

void ListObject::RebuildCell(int16_t column) {
    ColumnDefinition& definition = m_columns[column];
    definition.reload = 0;
    definition.state &= static_cast<uint8_t>(~(ColumnNeedsPacking | ColumnChanged | ColumnHeldOutside));
    m_cells[column].SetColumnReference(definition.valueType, definition.subtype, this, column,
                                       m_alternateMode != 0);
}

void ListObject::SetRowPresent(bool present) {
    const DataFileOperations& files = RowServices().dataFiles;
    m_present = present ? 1 : 0;
    m_current = 1;
    m_changed = 0;
    if (present) {
        MarkAllForReload();
        if (m_slot != nullptr) {
            m_hasAddress = m_recordAddress.segment != 0 ? 1 : 0;
            m_recordNumber = GetRowHeaderWord(-1);
            m_fileStamp = files.fileStamp.Installed() ? files.fileStamp(m_slot) : 0;
            bool shortBlock = DataInOwnBlock() && m_ownBlock->Capacity() < m_dataLength;
            if (shortBlock || HeaderLength() + 1 >= m_dataLength) {
                m_dataPosition = {};
                m_dataLength = 0;
                InitEmptyRowData(0);
            }
        }
        if (m_alternateMode && files.computeLegacyOffsets.Installed())
            files.computeLegacyOffsets(this);
    } else {
        LeaveAlternateMode();
        if (m_locked && files.releaseRecordLock.Installed())
            files.releaseRecordLock(this, CurrentRowSession());
        m_recordAddress.segment = 0;
        m_hasAddress = 0;
        m_recordNumber = 0;
        m_dataPosition = {};
        m_dataLength = 0;
        InitEmptyRowData(0);
        for (int16_t c = 1; c <= m_columnCount; ++c) {
            ColumnDefinition& definition = m_columns[c];
            m_cells[c].SetEmptyOrNull(definition.valueType, definition.subtype, definition.options);
            definition.reload = 0;
            definition.state &=
                static_cast<uint8_t>(~(ColumnNeedsPacking | ColumnChanged | ColumnHeldOutside));
        }
    }
    m_offsetsKnown = m_fixedLayout ? m_columnCount : 0;
    if (m_indexNodes != nullptr && files.rebuildIndexKeys.Installed())
        files.rebuildIndexKeys(this);
}

// Every column's value comes from the legacy data or from a change, and the
// new packed row holds none of them yet: a column already loaded from the
// legacy data is written as it stands, the others are read first.
void ListObject::ConvertAlternateColumns() {
    for (int16_t c = 1; c <= m_columnCount; ++c) {
        if (m_columns[c].reload)
            RebuildCell(c);
        int32_t kind = m_cells[c].Kind();
        if (kind != KindRowColumnAlternate && kind != KindEmpty) {
            m_columns[c].state |= ColumnNeedsPacking;
            continue;
        }
        FullValueCell value;
        GetColumnValue(c, TypeAsStored, 0, value, true);
        if (value.Kind() > KindInlineText)
            value.MakeIndependent();
        SetColumnValue(c, value, true, false);
    }
    LeaveAlternateMode();
}

// Whether a column's cell is written back, with the nested values whose own
// changed marks decide it.
bool ListObject::ShouldPackCell(int16_t column) {
    ColumnDefinition& definition = m_columns[column];
    ValueCell& cell = m_cells[column];
    bool write = (definition.state & ColumnNeedsPacking) != 0;
    RowServiceTable& services = RowServices();
    if (cell.Kind() == KindRowColumn)
        return false;
    void* held = HeldContainer(column);
    if (held == nullptr)
        return write;
    if (cell.Kind() == KindRow) {
        auto* nested = static_cast<ListObject*>(held);
        nested->PackRow(false, false);
        if (nested->m_changed) {
            write = true;
            m_changed = 1;
        }
        nested->m_changed = 0;
        return write;
    }
    if (cell.Kind() == KindList && services.lists.unloadLine.Installed())
        services.lists.unloadLine(static_cast<ListObject*>(held));
    if (HeldChanged(cell.Kind(), held)) {
        write = true;
        m_changed = 1;
        ClearHeldChanged(cell.Kind(), held);
    }
    return write;
}

int32_t ListObject::PackRow(bool allowLongValues, bool failHard) {
    if (!DataInOwnBlock() || m_dataLength <= 0) {
        if (failHard)
            FatalError(ErrorRowNotInOwnBlock, nullptr);
        return 0;
    }
    if (m_alternateMode)
        ConvertAlternateColumns();
    int32_t longValues = 0;
    for (int16_t c = 1; c <= m_columnCount; ++c) {
        ColumnDefinition& definition = m_columns[c];
        if (definition.reload || (definition.state & ColumnHeldOutside))
            continue;
        if (!ShouldPackCell(c))
            continue;
        if (definition.valueType == TypeInteger2) {
            // The record number column lives in header word 1.
            SetRowHeaderWord(-1, m_cells[c].GetInteger());
        } else {
            int32_t length = 0;
            PackColumn(c, definition, m_cells[c], allowLongValues, true, length);
            longValues += length;
        }
        definition.state &= static_cast<uint8_t>(~ColumnNeedsPacking);
    }
    if (m_ownBlock != nullptr)
        m_ownBlock->SetLength(m_dataLength);
    return m_dataLength + longValues;
}

bool ListObject::HasNoForbiddenNulls() {
    if (!m_hasRequiredColumns)
        return true;
    for (int16_t c = 1; c <= m_columnCount; ++c) {
        const ColumnDefinition& definition = m_columns[c];
        if (!(definition.options & ColumnOptionRequired))
            continue;
        const ValueCell& cell = m_cells[c];
        if (!definition.reload && cell.Kind() != KindRowColumn) {
            if (cell.Kind() == KindNull)
                return false;
            continue;
        }
        if (m_alternateMode)
            continue;
        ComputeColumnOffsets(c);
        const uint8_t* row = RowData();
        int32_t offset = m_columns[c].offset;
        uint8_t lead = row == nullptr || offset >= m_dataLength - 1 ? PackedEndByte : row[offset];
        int kind = PackedEntryKind(lead);
        bool defaultIsNull = (definition.options & ColumnOptionDefaultNull) != 0;
        if (kind == PackedKindNull || (defaultIsNull && (kind == PackedKindDefault || IsPackedEndLead(lead))))
            return false;
    }
    return true;
}

ValueCell& ListObject::RawCell(int16_t column) {
    return m_cells[column];
}
