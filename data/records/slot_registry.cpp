// The slots of a data file and its two directories: the slot directory
// (slot 257, one record per slot) and the index directory (slot 258, one
// record per index).
#include <algorithm>
#include <cstring>
#include <memory>

#include "core/memory/byte_order.h"
#include "core/memory/counted_string.h"
#include "core/rows/record_definition.h"
#include "core/text/resource_text.h"
#include "data/context/data_context.h"
#include "data/data_errors.h"
#include "data/files/data_file.h"
#include "data/files/file_session.h"
#include "data/records/data_file_slot.h"
#include "data/records/directory_indexes.h"
#include "data/records/directory_row.h"
#include "data/records/index_cursor.h"
#include "data/records/older_record_layout.h"
#include "data/records/older_slot_values.h"
#include "data/records/record_buffer.h"
#include "data/records/slot_definition_change.h"

namespace {

// Reads a slot's record of the slot directory into the row; false with the
// error recorded in the session, 1265 when the record is damaged.
bool ReadSlotDirectoryRow(DataFileSlot* directory, FileSession* session, ListObject& buffer,
                          const RecordAddress& address, DirectoryRow& row) {
    int16_t code = directory->ReadRecord(session, buffer, address);
    if (code == 0 && !row.Read(buffer))
        code = DataDamaged;
    if (code != 0) {
        session->SetError(code == DataDamaged ? SlotRecordDamaged : code);
        return false;
    }
    return true;
}

constexpr int32_t SlotDirectoryHighest = 512;
constexpr int32_t IndexDirectoryHighest = 16640;
constexpr int32_t SlotDirectoryNameText = 25011;
constexpr int32_t IndexDirectoryNameText = 25012;

// Columns of a slot directory record.
// Columns of an index directory record.
// The most bytes of stored key segments.
constexpr int32_t StoredSegmentsMaximum = 74;

std::string ResourceName(int32_t number) {
    String255 text;
    LoadResourceText(number, text);
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

// The buffer holds values that name no stored record yet.
void ClearRecordState(ListObject& buffer) {
    ForgetAddress(buffer);
    SetNamesRecord(buffer, false);
    buffer.m_status.present = 0;
}

// A slot directory record of a new slot: its name, system flag, creation
// time, record definition and a zero slot definition with the highest
// record number and the connection entries still to resolve.
void NewSlotRecord(ListObject& buffer, const std::string& name, bool system, int32_t highest,
                   const RecordDefinition* recordDefinition, int connections) {
    DirectoryRow row;
    row.SetText(SlotColumnName, name);
    if (system)
        row.SetBoolean(SlotColumnSystem, true);
    uint8_t definition[SlotDefinitionSize] = {};
    WriteBigEndian32(highest, definition + SlotDefinitionHighest);
    for (int k = 0; k < connections && k < SlotConnectionCount; ++k)
        WriteBigEndian32(-1, definition + SlotDefinitionConnections + 4 * k);
    row.SetBinary(SlotColumnDefinition, definition, SlotDefinitionSize);
    if (recordDefinition != nullptr) {
        std::vector<uint8_t> stored(static_cast<size_t>(recordDefinition->StoredSize()), 0);
        recordDefinition->WriteStored(stored.data());
        row.SetDefinitionBytes(SlotColumnRecordDefinition, stored.data(),
                               static_cast<int32_t>(stored.size()));
    }
    row.SetNow(SlotColumnCreated);
    row.Write(buffer);
    ClearRecordState(buffer);
}

ListObject* NewDirectoryBuffer(DataFileSlot* slot, FileSession* session) {
    bool slots = slot->SlotNumber() != IndexDirectoryNumber;
    auto* buffer = new ListObject();
    int16_t error = 0;
    InitDirectoryRow(*buffer, slot->File(), slots, error);
    BindBuffer(*buffer, slot, session);
    return buffer;
}

// The number of file classes a definition's name block names: its
// connections, at most 12.
int ConnectionCount(const RecordDefinition* definition) {
    if (definition == nullptr)
        return 0;
    int count = 0;
    int32_t entry = 0;
    String255 name;
    while (count < SlotConnectionCount && definition->NextNameInBlock(entry, name, false))
        ++count;
    return count;
}

} // namespace

bool IndexCursor::DeleteIndex(FileSession* session) {
    DataFileSlot* slot = m_slot;
    bool ok = Clear(session);
    DataFileSlot* directory = slot->File()->IndexDirectory();
    if (directory != nullptr && m_directoryRecord.segment != 0) {
        std::unique_ptr<ListObject> buffer(NewDirectoryBuffer(directory, session));
        SetBufferAddress(*buffer, m_directoryRecord);
        int16_t code = directory->DeleteRecord(session, *buffer, true);
        if (code != 0) {
            session->SetError(code);
            ok = false;
        }
    }
    slot->DeleteIndexCursor(this); // last: this deletes the cursor
    return ok;
}

std::string IndexCursor::GetName(FileSession* session) const {
    DataFileSlot* directory = m_slot->File()->IndexDirectory();
    if (directory == nullptr || m_directoryRecord.segment == 0)
        return std::string();
    std::unique_ptr<ListObject> buffer(NewDirectoryBuffer(directory, session));
    DirectoryRow row;
    if (directory->ReadRecord(session, *buffer, m_directoryRecord) != 0 || !row.Read(*buffer))
        return std::string();
    return row.Text(IndexColumnIndexName);
}

// --- the slot's side ---------------------------------------------------------------------

bool DataFileSlot::ReadFromDirectory(FileSession* session) {
    DataFileSlot* directory = m_file->SlotDirectory();
    ListObject* buffer = m_file->SlotDirectoryBuffer();
    if (directory == nullptr || buffer == nullptr || m_directoryAddress.segment == 0)
        return true;
    DirectoryRow row;
    if (!ReadSlotDirectoryRow(directory, session, *buffer, m_directoryAddress, row))
        return false;
    // A slot of an older file has its older definition converted when its
    // record is first read.
    if (HoldsOlderDefinition(row.Bytes(SlotColumnOlderDefinition), m_file->LayoutFlag())) {
        int16_t code = m_file->ConvertOlderSlot(session, m_slotNumber, m_name, m_directoryAddress);
        if (code != 0) {
            session->SetError(code);
            return false;
        }
        row = DirectoryRow();
        if (!ReadSlotDirectoryRow(directory, session, *buffer, m_directoryAddress, row))
            return false;
    }
    // The two directories are system slots whatever their damaged records say.
    m_system = row.Boolean(SlotColumnSystem) || m_slotNumber == SlotDirectoryNumber ||
               m_slotNumber == IndexDirectoryNumber;
    std::vector<uint8_t> definition = row.Binary(SlotColumnDefinition, SlotDefinitionSize);
    ReadDefinition(definition.data(), SlotDefinitionSize);
    // Records still in an older layout are read through it.
    if (m_shared && m_olderLayout == nullptr) {
        std::vector<uint8_t> bytes = row.Bytes(SlotColumnOlderLayout);
        OlderLayout layout;
        ReadOlderLayout(bytes.data(), static_cast<int32_t>(bytes.size()), m_file->LayoutFlag(), layout);
        m_olderLayout = std::make_shared<const OlderRecordLayout>(std::move(layout));
    }
    if (!m_connectionsResolved) {
        m_connectionCount = 0;
        for (int i = 0; i < SlotConnectionCount; ++i)
            if (m_connections[i] != 0)
                m_connectionCount = static_cast<int16_t>(i + 1);
    }
    return true;
}

bool DataFileSlot::LoadCursorDefinition(FileSession* session, IndexCursor* cursor,
                                        const RecordAddress& address) {
    DataFileSlot* directory = m_file->IndexDirectory();
    ListObject* buffer = m_file->IndexDirectoryBuffer();
    int16_t code = directory->ReadRecord(session, *buffer, address);
    DirectoryRow row;
    if (code == 0 && !row.Read(*buffer))
        code = DataDamaged;
    if (code != 0) {
        session->SetError(code);
        return false;
    }
    return TakeCursorDefinition(session, cursor, row);
}

bool DataFileSlot::TakeCursorDefinition(FileSession* session, IndexCursor* cursor, const DirectoryRow& row) {
    std::vector<uint8_t> definition = row.Binary(IndexColumnDefinition, IndexDefinitionSize);
    std::vector<uint8_t> segments = row.Binary(IndexColumnSegments, StoredSegmentsMaximum);
    return cursor->TakeDefinition(session, definition.data(), segments.data(), StoredSegmentsMaximum);
}

IndexCursor* DataFileSlot::CreateIndexCursor(FileSession* session, int32_t indexNumber,
                                             const RecordAddress& address) {
    auto cursor = std::make_unique<IndexCursor>(this, indexNumber, address);
    if (m_file->IndexDirectory() != nullptr && m_file->IndexDirectoryBuffer() != nullptr &&
        !LoadCursorDefinition(session, cursor.get(), address))
        return nullptr;
    m_cursors.push_back(std::move(cursor));
    return m_cursors.back().get();
}

bool DataFileSlot::ReloadIndexCursors(FileSession* session, bool wait) {
    (void)wait;
    DataFileSlot* directory = m_file->IndexDirectory();
    ListObject* buffer = m_file->IndexDirectoryBuffer();
    IndexCursor* bySlot = directory == nullptr ? nullptr : directory->FindCursor(IndexOfIndexSlots);
    if (bySlot == nullptr || buffer == nullptr)
        return true;
    DirectoryRow probe;
    probe.SetInteger(IndexColumnSlot, m_slotNumber);
    probe.Write(*buffer);
    ClearRecordState(*buffer);
    const int length = bySlot->KeyLength();
    std::vector<uint8_t> key;
    BuildRowKey(bySlot, *buffer, key, false);
    RecordAddress address;
    std::vector<uint8_t> found(static_cast<size_t>(length), 0);
    int16_t code = bySlot->Find(FindByKey, session, key.data(), length, address, found.data());
    // A damaged index of the directory may lead round in a circle: the walk
    // meets no more entries than the directory has records.
    int64_t steps = std::min<int64_t>(int64_t{directory->m_recordCount} + 1, directory->WalkLimit());
    for (bool first = true; code == (first ? DataFoundEqual : 0); first = false) {
        if (--steps < 0) {
            session->SetError(DataDamaged);
            return false;
        }
        DirectoryRow row;
        int16_t read = directory->ReadRecord(session, *buffer, address);
        if (read != 0 || !row.Read(*buffer)) {
            session->SetError(read != 0 ? read : DataDamaged);
            return false;
        }
        if (row.Integer(IndexColumnSlot) != m_slotNumber)
            break;
        // The record just read gives the cursor its definition.
        if (IndexCursor* cursor = FindCursor(row.number); cursor != nullptr) {
            if (!TakeCursorDefinition(session, cursor, row))
                return false;
        } else {
            auto made = std::make_unique<IndexCursor>(this, row.number, address);
            if (!TakeCursorDefinition(session, made.get(), row))
                return false;
            m_cursors.push_back(std::move(made));
        }
        key = found;
        code = bySlot->Find(FindNext, session, key.data(), length, address, found.data());
        // A damaged index can lead back to a key already passed: the walk
        // stops there instead of going round for ever.
        if (code == 0 && bySlot->Key().CompareKeys(found.data(), key.data(), false, false) <= 0) {
            session->SetError(DataDamaged);
            return false;
        }
    }
    if (code != DataNotFound && code != 0 && code != DataFoundEqual) {
        session->SetError(code);
        return false;
    }
    code = SyncAllBufferKeys();
    if (code != 0) {
        session->SetError(code);
        return false;
    }
    return true;
}

IndexCursor* DataFileSlot::CreateIndex(FileSession* session, bool unique, const KeyDescriptor& key,
                                       int32_t indexNumber, const std::string& name) {
    if (session->PendingError() != 0)
        return nullptr;
    DataFileSlot* directory = m_file->IndexDirectory();
    ListObject* buffer = m_file->IndexDirectoryBuffer();
    RecordAddress address;
    if (directory != nullptr && buffer != nullptr) {
        if (!m_file->ReadHeader(session, false, true) || !directory->Refresh(session, false, true))
            return nullptr;
        DirectoryRow row;
        row.SetInteger(IndexColumnSlot, m_slotNumber);
        std::vector<uint8_t> segments(static_cast<size_t>(key.StoredSize()), 0);
        key.WriteStored(segments.data());
        row.SetBinary(IndexColumnSegments, segments.data(), static_cast<int32_t>(segments.size()));
        uint8_t definition[IndexDefinitionSize] = {};
        int16_t keyLength = key.KeyLength();
        WriteBigEndian16(key.SegmentCount() > 0 ? key.Segment(0).fieldNumber : 0,
                         definition + IndexDefinitionField);
        definition[IndexDefinitionUnique] = unique ? 1 : 0;
        definition[IndexDefinitionKeyLength] = static_cast<uint8_t>(keyLength);
        definition[IndexDefinitionEntrySize] = static_cast<uint8_t>(keyLength + 4);
        WriteBigEndian16(504 / (keyLength + 4), definition + IndexDefinitionCapacity);
        row.SetBinary(IndexColumnDefinition, definition, IndexDefinitionSize);
        row.SetNow(IndexColumnCreated);
        if (!name.empty())
            row.SetText(IndexColumnIndexName, name);
        row.Write(*buffer);
        ClearRecordState(*buffer);
        int16_t code = directory->InsertNewRecord(session, *buffer, indexNumber);
        if (code != 0) {
            session->SetError(code);
            return nullptr;
        }
        indexNumber = BufferRecordNumber(*buffer);
        address = buffer->Record().address;
        for (BufferKey* held = FirstKey(*buffer); held != nullptr; held = held->next) {
            if (!held->cursor->IsMaintained())
                continue;
            BuildRowKey(held->cursor, *buffer, held->key, false);
            code = held->cursor->Insert(session, held->key.data(), address);
            if (code != 0) {
                session->SetError(code == ErrorIndexDamaged ? ErrorDirectoryIndexDamaged : code);
                return nullptr;
            }
        }
    }
    auto cursor = std::make_unique<IndexCursor>(this, indexNumber, address);
    cursor->MakeDefinition(key, unique, 0);
    RecordAddress root;
    uint8_t* page = nullptr;
    if (!cursor->NewPage(session, root, page))
        return nullptr;
    cursor->SetRoot(root);
    IndexCursor* made = cursor.get();
    m_cursors.push_back(std::move(cursor));
    m_indexDefinitionsChanged = true;
    MarkChanged();
    int16_t code = SyncAllBufferKeys();
    if (code != 0) {
        session->SetError(code);
        return nullptr;
    }
    if (indexNumber == IndexOfIndexSlots && address.segment != 0) {
        m_file->SetIndexDirectoryAddress(address);
        if (!m_file->WriteHeaderBlock(session))
            return nullptr;
    }
    return made;
}

bool DataFileSlot::WriteDefinition(FileSession* session) {
    DataFileSlot* indexDirectory = m_file->IndexDirectory();
    ListObject* indexBuffer = m_file->IndexDirectoryBuffer();
    bool stamped = false;
    if (m_indexDefinitionsChanged && indexDirectory != nullptr && indexBuffer != nullptr) {
        for (const auto& cursor : m_cursors) {
            if (!cursor->DefinitionChanged() || cursor->DirectoryRecord().segment == 0)
                continue;
            DirectoryRow row;
            int16_t code = indexDirectory->ReadRecord(session, *indexBuffer, cursor->DirectoryRecord());
            if (code == 0 && !row.Read(*indexBuffer))
                code = DataDamaged;
            if (code != 0) {
                session->SetError(code);
                return false;
            }
            std::vector<uint8_t> definition = row.Binary(IndexColumnDefinition, IndexDefinitionSize);
            cursor->StoreDefinition(definition.data());
            row.SetBinary(IndexColumnDefinition, definition.data(), IndexDefinitionSize);
            row.Write(*indexBuffer);
            if (indexDirectory->UpdateRecord(session, *indexBuffer, false) != 0)
                return false;
        }
        ++m_indexStamp;
        stamped = true;
        m_indexDefinitionsChanged = false;
    }
    DataFileSlot* directory = m_file->SlotDirectory();
    ListObject* buffer = m_file->SlotDirectoryBuffer();
    if (directory == nullptr || buffer == nullptr || m_directoryAddress.segment == 0) {
        ClearChanged();
        return true;
    }
    DirectoryRow row;
    if (!ReadSlotDirectoryRow(directory, session, *buffer, m_directoryAddress, row))
        return false;
    std::vector<uint8_t> definition = row.Binary(SlotColumnDefinition, SlotDefinitionSize);
    WriteDefinitionInto(definition.data(), stamped);
    row.SetBinary(SlotColumnDefinition, definition.data(), SlotDefinitionSize);
    row.SetNow(SlotColumnWritten);
    row.Write(*buffer);
    ClearChanged();
    return directory->UpdateRecord(session, *buffer, false) == 0;
}

// --- the data file's side -------------------------------------------------------------------

bool DataFile::HasIndexDirectory() const {
    return m_indexDirectorySlot != nullptr && m_indexDirectorySlot->FindCursor(IndexOfIndexSlots) != nullptr;
}

DataFileSlot* DataFile::OpenSlot(FileSession* session, int32_t number, const std::string& name,
                                 const RecordAddress& address) {
    auto* slot = new DataFileSlot(this, number);
    slot->m_name = name;
    slot->m_directoryAddress = address;
    m_openSlots.insert(m_openSlots.begin(), slot);
    if (m_slotDirectorySlot != nullptr && !slot->Refresh(session, true, true)) {
        CloseSlot(slot);
        return nullptr;
    }
    return slot;
}

void DataFile::CloseSlot(DataFileSlot* slot) {
    m_openSlots.erase(std::remove(m_openSlots.begin(), m_openSlots.end(), slot), m_openSlots.end());
    delete slot;
}

void DataFile::CloseSlots() {
    delete m_slotBuffer;
    delete m_indexBuffer;
    m_slotBuffer = m_indexBuffer = nullptr;
    for (DataFileSlot* slot : m_openSlots)
        delete slot;
    m_openSlots.clear();
    m_slotDirectorySlot = m_indexDirectorySlot = nullptr;
}

DataFileSlot* DataFile::OpenSlotAt(FileSession* session, const RecordAddress& address, bool read) {
    if (m_slotDirectorySlot == nullptr || m_slotBuffer == nullptr)
        return nullptr;
    if (read) {
        int16_t code = m_slotDirectorySlot->ReadRecord(session, *m_slotBuffer, address);
        if (code != 0) {
            session->SetError(code);
            return nullptr;
        }
    }
    DirectoryRow row;
    row.Read(*m_slotBuffer);
    return OpenSlot(session, BufferRecordNumber(*m_slotBuffer), row.Text(SlotColumnName), address);
}

DataFileSlot* DataFile::FindSlot(FileSession* session, int32_t number, bool open) {
    for (DataFileSlot* slot : m_openSlots)
        if (slot->SlotNumber() == number)
            return slot;
    if (!open || m_slotDirectorySlot == nullptr || m_slotBuffer == nullptr)
        return nullptr;
    m_slotBuffer->SetRowPresent(false);
    m_slotBuffer->SetRowHeaderWord(-1, number);
    if (m_slotDirectorySlot->FindByIndexNumber(FindByKey, session, *m_slotBuffer, IndexOfSlotNumbers, true,
                                               nullptr, 0) != DataFoundEqual ||
        BufferRecordNumber(*m_slotBuffer) != number)
        return nullptr;
    return OpenSlotAt(session, m_slotBuffer->Record().address, false);
}

bool DataFile::FindSlotRecordByName(FileSession* session, const std::string& name, bool ignoreCase) {
    if (m_slotDirectorySlot == nullptr || m_slotBuffer == nullptr)
        return false;
    // The key of a name holds only its first characters, case folded: the
    // records whose names share them follow one another, and the first
    // whose whole name matches is taken.
    const size_t keyCharacters = KeyIndexUserMaximum - 1;
    String255 wanted(name.c_str());
    String255 wantedKey(name.substr(0, keyCharacters).c_str());
    DirectoryRow probe;
    probe.SetText(SlotColumnName, name);
    probe.Write(*m_slotBuffer);
    ClearRecordState(*m_slotBuffer);
    int16_t code = m_slotDirectorySlot->FindByIndexNumber(FindByKey, session, *m_slotBuffer, IndexOfSlotNames,
                                                          true, nullptr, 0);
    for (; code == 0 || code == DataFoundEqual;
         code = m_slotDirectorySlot->FindByIndexNumber(FindNext, session, *m_slotBuffer, IndexOfSlotNames,
                                                       true, nullptr, 0)) {
        DirectoryRow row;
        if (!row.Read(*m_slotBuffer))
            return false;
        std::string stored = row.Text(SlotColumnName);
        if (NamesEqual(String255(stored.c_str()), wanted, ignoreCase))
            return true;
        if (!NamesEqual(String255(stored.substr(0, keyCharacters).c_str()), wantedKey, true))
            return false;
    }
    return false;
}

DataFileSlot* DataFile::FindSlotByName(FileSession* session, const std::string& name, bool open,
                                       bool ignoreCase) {
    String255 wanted(name.c_str());
    for (DataFileSlot* slot : m_openSlots)
        if (NamesEqual(String255(slot->m_name.c_str()), wanted, ignoreCase))
            return slot;
    if (!open || !FindSlotRecordByName(session, name, ignoreCase))
        return nullptr;
    return OpenSlotAt(session, m_slotBuffer->Record().address, false);
}

DataFileSlot* DataFile::CreateSlot(FileSession* session, const std::string& name, int32_t requested) {
    return CreateSlot(session, name, nullptr, false, requested);
}

DataFileSlot* DataFile::CreateSlot(FileSession* session, const std::string& name,
                                   const RecordDefinition* definition, bool ignoreCase, int32_t requested) {
    FileSession* operation = nullptr;
    int16_t code = BeginOperation(session, operation);
    if (code != 0) {
        session->SetError(code);
        return nullptr;
    }
    DataFileSlot* slot = nullptr;
    DataFileSlot* renumbered = nullptr;
    if (m_slotDirectorySlot != nullptr && ReadHeader(operation, false, true) &&
        m_slotDirectorySlot->Refresh(operation, false, true) &&
        m_indexDirectorySlot->Refresh(operation, false, true)) {
        DataFileSlot* existing = nullptr;
        if (requested != 0) {
            // An open slot carrying the requested number gives it up while
            // the new slot takes it.
            renumbered = FindSlot(operation, requested, false);
            if (renumbered != nullptr)
                renumbered->SetSlotNumber(0);
        } else {
            existing = FindSlotByName(operation, name, true, ignoreCase);
        }
        if (existing != nullptr) {
            slot = existing;
        } else if (operation->PendingError() == 0) {
            slot = AddSlotRecord(operation, name, definition, requested);
        }
    }
    if (renumbered != nullptr)
        renumbered->SetSlotNumber(requested);
    code = EndOperation(session, operation, operation->PendingError());
    return code == 0 && session->PendingError() == 0 ? slot : nullptr;
}

DataFileSlot* DataFile::AddSlotRecord(FileSession* session, const std::string& name,
                                      const RecordDefinition* definition, int32_t requested) {
    int connections = ConnectionCount(definition);
    NewSlotRecord(*m_slotBuffer, name, false, 0, definition, connections);
    if (m_slotDirectorySlot->AddRecord(session, *m_slotBuffer, true, requested) != 0)
        return nullptr;
    DataFileSlot* slot = FindSlot(session, BufferRecordNumber(*m_slotBuffer), true);
    if (slot == nullptr)
        return nullptr;
    const FieldType recordNumber{24, 0, 0};
    if (slot->CreateFieldIndex(session, KeyFieldRecordNumber, recordNumber, false, true, false, 0) == nullptr)
        return nullptr;
    for (int k = 1; k <= connections; ++k)
        if (slot->CreateFieldIndex(session, static_cast<int16_t>(-(k + 1)), recordNumber, true, false, false,
                                   0) == nullptr)
            return nullptr;
    if (definition == nullptr || session->PendingError() != 0)
        return slot;
    // The indexes of the definition.
    for (int16_t n = 1; n <= definition->IndexCount(); ++n) {
        KeyDescriptor key;
        bool unique = MakeDefinitionIndexKey(*definition, n, m_orderingTable, key);
        String255 indexName;
        definition->IndexName(n, indexName);
        if (slot->CreateIndex(
                session, unique, key, 0,
                std::string(reinterpret_cast<const char*>(indexName.Text()), indexName.Length())) == nullptr)
            break;
    }
    return slot;
}

bool DataFile::WriteSlotDefinitions(FileSession* session) {
    // Writing a definition changes the directories, so the directories go
    // last and the rounds repeat until nothing is left changed.
    for (int round = 0; round < 4; ++round) {
        bool any = false;
        for (DataFileSlot* slot : m_openSlots) {
            if (!slot->IsChanged() || slot == m_slotDirectorySlot || slot == m_indexDirectorySlot)
                continue;
            any = true;
            if (!slot->WriteDefinition(session))
                return false;
        }
        for (DataFileSlot* slot : {m_indexDirectorySlot, m_slotDirectorySlot}) {
            if (slot == nullptr || !slot->IsChanged())
                continue;
            any = true;
            if (!slot->WriteDefinition(session))
                return false;
        }
        if (!any)
            return true;
    }
    return true;
}

bool DataFile::OpenDirectories(FileSession* session) {
    return OpenSlotDirectory(session) && OpenIndexDirectory(session) && WriteSlotDefinitions(session);
}

bool DataFile::OpenSlotDirectory(FileSession* session) {
    std::string name = ResourceName(SlotDirectoryNameText);
    auto temporary = std::make_unique<DataFileSlot>(this, SlotDirectoryNumber);
    temporary->m_name = name;
    temporary->m_generation = m_cacheGeneration;
    std::unique_ptr<ListObject> buffer(NewDirectoryBuffer(temporary.get(), session));
    bool created = false;
    if (m_slotDirectory257.segment == 0) {
        std::unique_ptr<RecordDefinition> definition(BuildDirectoryDefinition(true));
        NewSlotRecord(*buffer, name, true, SlotDirectoryHighest, definition.get(), 0);
        if (temporary->InsertNewRecord(session, *buffer, SlotDirectoryNumber) != 0) {
            session->SetError(DataFileRefused, true);
        } else {
            temporary->m_highestRecordNumber = SlotDirectoryHighest;
            temporary->m_directoryAddress = buffer->Record().address;
            temporary->MarkChanged();
            m_structureChanged = true;
            m_slotDirectory257 = buffer->Record().address;
            WriteHeaderBlock(session);
            created = true;
        }
    }
    if (session->PendingError() == 0 && m_slotDirectory257.segment != 0) {
        int32_t number = SlotDirectoryNumber;
        if (!created) {
            if (temporary->ReadRecord(session, *buffer, m_slotDirectory257) != 0)
                session->SetError(DataFileRefused, true);
            number = BufferRecordNumber(*buffer);
        }
        DataFileSlot* slot =
            session->PendingError() == 0 ? OpenSlot(session, number, name, m_slotDirectory257) : nullptr;
        if (slot == nullptr) {
            session->SetError(DataFileRefused, true);
        } else {
            m_slotDirectorySlot = slot;
            m_slotBuffer = NewDirectoryBuffer(slot, session);
            if (!slot->Refresh(session, true, true)) {
                session->SetError(DataFileRefused, true);
            } else if (created) {
                slot->m_recordCount = temporary->m_recordCount;
                slot->m_dataBytes = temporary->m_dataBytes;
                slot->m_largestRecord = temporary->m_largestRecord;
                slot->m_blockCount = temporary->m_blockCount;
                slot->m_pendingBlockChange = temporary->m_pendingBlockChange;
                slot->m_highestRecordNumber = temporary->m_highestRecordNumber;
                std::copy(std::begin(temporary->m_freeChains), std::end(temporary->m_freeChains),
                          std::begin(slot->m_freeChains));
                slot->MarkChanged();
            }
        }
    }
    return session->PendingError() == 0;
}

bool DataFile::OpenIndexDirectory(FileSession* session) {
    std::string name = ResourceName(IndexDirectoryNameText);
    bool created = false;
    ListObject& buffer = *m_slotBuffer;
    if (m_slotDirectory258.segment == 0) {
        std::unique_ptr<RecordDefinition> definition(BuildDirectoryDefinition(false));
        NewSlotRecord(buffer, name, true, IndexDirectoryNumber, definition.get(), 0);
        if (m_slotDirectorySlot->InsertNewRecord(session, buffer, IndexDirectoryNumber) != 0) {
            session->SetError(DataFileRefused, true);
        } else {
            m_slotDirectorySlot->MarkChanged();
            m_structureChanged = true;
            m_slotDirectory258 = buffer.Record().address;
            WriteHeaderBlock(session);
            created = true;
        }
    }
    if (session->PendingError() == 0 && m_slotDirectory258.segment != 0) {
        DataFileSlot* slot = nullptr;
        if (m_slotDirectorySlot->ReadRecord(session, buffer, m_slotDirectory258) == 0) {
            DirectoryRow row;
            row.Read(buffer);
            slot = OpenSlot(session, BufferRecordNumber(buffer), name, m_slotDirectory258);
        }
        if (slot == nullptr) {
            session->SetError(DataFileRefused, true);
            return false;
        }
        m_indexDirectorySlot = slot;
        m_indexBuffer = NewDirectoryBuffer(slot, session);
        if (m_indexDirectory.segment != 0) {
            bool ok = slot->CreateIndexCursor(session, IndexOfIndexSlots, m_indexDirectory) != nullptr &&
                      slot->SyncBufferKeys(m_indexBuffer) == 0 && slot->ReloadIndexCursors(session, true) &&
                      m_slotDirectorySlot->ReloadIndexCursors(session, true);
            if (!ok)
                session->SetError(DataFileRefused, true);
        }
    }
    if (!created || session->PendingError() != 0)
        return session->PendingError() == 0;

    DataFileSlot* indexes = m_indexDirectorySlot;
    DataFileSlot* slots = m_slotDirectorySlot;
    bool ok = true;
    for (const DirectoryIndex& index : DirectoryIndexes) {
        DataFileSlot* directory = index.directory == IndexDirectoryNumber ? indexes : slots;
        ok = ok && directory->CreateFieldIndex(session, index.field, index.type, index.appendNumber,
                                               index.unique, index.fold, index.number) != nullptr;
    }
    if (!ok) {
        session->SetError(DataFileRefused, true);
        return false;
    }
    indexes->m_highestRecordNumber = IndexDirectoryHighest;
    indexes->MarkChanged();
    // The directory records made before their indexes get their keys now.
    if (slots->RebuildAllIndexes(session, false, false) == 0)
        indexes->RebuildAllIndexes(session, false, false);
    return session->PendingError() == 0;
}

// --- the slot's stored record definition and connections ---------------------------------------

RecordDefinition* DataFileSlot::ReadStoredDefinition(FileSession* session) {
    return m_file->BuildSlotRecordDefinition(session, this, false);
}

uint32_t DataFileSlot::DefinitionTag(FileSession* session) {
    std::unique_ptr<RecordDefinition> definition(ReadStoredDefinition(session));
    return definition != nullptr ? definition->OwnerValue() : 0;
}

bool DataFileSlot::IsReadOnly() const {
    return m_file == nullptr || m_file->IsReadOnly();
}

// Sets bytes of a binary column of a directory record to 1 at once,
// through an update of a temporary session whose errors stay there; the
// slot given is refreshed first.
static void SetDirectoryBytes(FileSession* session, DataFile* file, DataFileSlot* directory,
                              ListObject* buffer, const RecordAddress& address, int column, int32_t size,
                              const std::vector<int>& offsets, DataFileSlot* refreshed) {
    if (directory == nullptr || buffer == nullptr || address.segment == 0 || file->IsReadOnly() ||
        offsets.empty())
        return;
    std::unique_ptr<FileSession> made = MakeFileSession(session != nullptr ? session->Manager() : nullptr,
                                                        session != nullptr ? session->Context() : nullptr);
    FileSession& temporary = *made;
    temporary.SetLocking(true);
    DirectoryRow row;
    bool ok = temporary.BeginUpdate(true) == 0 && file->AcquireUpdateLock(&temporary, true) &&
              (refreshed == nullptr || refreshed->Refresh(&temporary, false, true)) &&
              directory->ReadRecord(&temporary, *buffer, address) == 0 && row.Read(*buffer);
    if (ok) {
        std::vector<uint8_t> bytes = row.Binary(column, size);
        for (int offset : offsets)
            bytes[static_cast<size_t>(offset)] = 1;
        row.SetBinary(column, bytes.data(), size);
        row.Write(*buffer);
        ok = directory->UpdateRecord(&temporary, *buffer, false) == 0;
    }
    temporary.EndUpdate(ok, false, true);
}

void DataFileSlot::MarkDamaged(FileSession* session, bool flagA, bool flagB) {
    uint8_t flags = static_cast<uint8_t>((flagA ? SlotDamagedA : 0) | (flagB ? SlotDamagedB : 0));
    if ((m_damaged | flags) == m_damaged)
        return;
    m_damaged |= flags;
    if (session != nullptr && session->IsUpdating()) {
        MarkChanged();
        return;
    }
    // Outside an update the flags are written at once, through an update
    // of a temporary session; nothing of it reaches the caller.
    std::vector<int> offsets;
    if (flagB)
        offsets.push_back(SlotDefinitionDamagedB);
    if (flagA)
        offsets.push_back(SlotDefinitionDamagedA);
    SetDirectoryBytes(session, m_file, m_file->SlotDirectory(), m_file->SlotDirectoryBuffer(),
                      m_directoryAddress, SlotColumnDefinition, SlotDefinitionSize, offsets, this);
    m_damaged |= flags;
}

bool DataFileSlot::ResolveConnections(FileSession* session) {
    if (session->IsUpdating())
        return ResolveInUpdate(session);
    // Entries still to resolve need an update: a temporary session makes
    // one, and its error is handed to the caller.
    std::unique_ptr<FileSession> made = MakeFileSession(session->Manager(), session->Context());
    FileSession& temporary = *made;
    temporary.SetLocking(true);
    bool ok =
        temporary.BeginUpdate(true) == 0 && Refresh(&temporary, false, true) && ResolveInUpdate(&temporary);
    int16_t code = temporary.EndUpdate(ok, false, true);
    if (code != 0)
        session->SetError(code);
    return ok && code == 0;
}

bool DataFileSlot::ResolveInUpdate(FileSession* session) {
    m_connectionsResolved = true;
    if (!Refresh(session, false, true))
        return false;
    DataFileSlot* directory = m_file->SlotDirectory();
    ListObject* buffer = m_file->SlotDirectoryBuffer();
    if (directory == nullptr || buffer == nullptr || m_directoryAddress.segment == 0)
        return true;
    bool unconnected = std::all_of(std::begin(m_connections), std::end(m_connections),
                                   [](int32_t number) { return number == 0; });
    if (unconnected && m_unconnectedChecked && m_unconnectedGeneration == m_file->CacheGeneration())
        return true;
    m_unconnectedChecked = false;
    DirectoryRow row;
    if (!ReadSlotDirectoryRow(directory, session, *buffer, m_directoryAddress, row))
        return false;
    std::vector<uint8_t> definition = row.Binary(SlotColumnDefinition, SlotDefinitionSize);
    int32_t numbers[SlotConnectionCount];
    bool rewrite = false;
    bool unresolved = false;
    m_connectionCount = 0;
    for (int i = 0; i < SlotConnectionCount; ++i) {
        numbers[i] = ReadBigEndian32(definition.data() + SlotDefinitionConnections + 4 * i);
        m_connected[i] = nullptr;
        if (numbers[i] != 0)
            m_connectionCount = static_cast<int16_t>(i + 1);
        if (numbers[i] == 0 || numbers[i] == -1) {
            unresolved = unresolved || numbers[i] == -1;
            continue;
        }
        if (numbers[i] == m_slotNumber)
            continue;
        DataFileSlot* connected = m_file->FindSlot(session, numbers[i], true);
        if (connected == nullptr) {
            if (session->PendingError() != 0)
                return false;
            // A slot that is gone is found again by its class name.
            numbers[i] = -1;
            unresolved = true;
            rewrite = true;
            continue;
        }
        m_connected[i] = connected;
    }
    if (unresolved) {
        std::vector<uint8_t> stored = row.Bytes(SlotColumnRecordDefinition);
        int16_t error = 0;
        std::unique_ptr<RecordDefinition> named(
            stored.empty()
                ? nullptr
                : RecordDefinition::FromStored(stored.data(), static_cast<int32_t>(stored.size()), error));
        int32_t entry = 0;
        String255 name;
        for (int i = 0;
             named != nullptr && i < SlotConnectionCount && named->NextNameInBlock(entry, name, false); ++i) {
            if (numbers[i] != -1)
                continue;
            std::string text(reinterpret_cast<const char*>(name.Text()), name.Length());
            DataFileSlot* connected = m_file->FindSlotByName(session, text, true, true);
            // A class of that name that has no slot yet gets one.
            if (connected == nullptr && session->PendingError() == 0 && session->Context() != nullptr) {
                FileClassEntry* entry = session->Context()->FindFileClassEntryByName(name);
                RecordDefinition* definitions = nullptr;
                if (entry != nullptr && entry->GetFieldDefinitions(definitions))
                    connected = m_file->CreateSlot(session, text, definitions, true, 0);
            }
            if (connected == nullptr)
                continue;
            m_connected[i] = connected == this ? nullptr : connected;
            numbers[i] = connected->SlotNumber();
            rewrite = true;
            if (connected != this && !connected->m_connectionsResolved &&
                !connected->ResolveInUpdate(session))
                return false;
        }
    }
    for (int i = 0; i < SlotConnectionCount; ++i)
        m_connections[i] = numbers[i];
    if (!rewrite) {
        m_unconnectedChecked =
            std::all_of(std::begin(numbers), std::end(numbers), [](int32_t number) { return number == 0; });
        m_unconnectedGeneration = m_file->CacheGeneration();
        return true;
    }
    int16_t code = directory->ReadRecord(session, *buffer, m_directoryAddress);
    if (code == 0 && !row.Read(*buffer))
        code = DataDamaged;
    if (code == 0) {
        definition = row.Binary(SlotColumnDefinition, SlotDefinitionSize);
        std::memset(definition.data() + SlotDefinitionConnections - 4, 0, 4);
        for (int i = 0; i < SlotConnectionCount; ++i)
            WriteBigEndian32(numbers[i], definition.data() + SlotDefinitionConnections + 4 * i);
        row.SetBinary(SlotColumnDefinition, definition.data(), SlotDefinitionSize);
        row.Write(*buffer);
        code = directory->UpdateRecord(session, *buffer, false);
    }
    if (code != 0) {
        session->SetError(code == DataDamaged ? SlotRecordDamaged : code);
        return false;
    }
    return true;
}

bool DataFileSlot::ReloadCursorDefinition(FileSession* session, IndexCursor* cursor) {
    if (m_file->IndexDirectory() == nullptr || m_file->IndexDirectoryBuffer() == nullptr)
        return true;
    return LoadCursorDefinition(session, cursor, cursor->DirectoryRecord());
}

void DataFileSlot::WriteIndexDamage(FileSession* session, IndexCursor* cursor, bool flagA, bool flagB) {
    std::vector<int> offsets;
    if (flagA)
        offsets.push_back(IndexDefinitionDamagedA);
    if (flagB)
        offsets.push_back(IndexDefinitionDamagedB);
    SetDirectoryBytes(session, m_file, m_file->IndexDirectory(), m_file->IndexDirectoryBuffer(),
                      cursor->DirectoryRecord(), IndexColumnDefinition, IndexDefinitionSize, offsets,
                      nullptr);
}

bool DataFileSlot::FindClassEntry(OpenDataFile* file, DataContext* context, Library* library,
                                  FileClassEntry*& out) const {
    out = nullptr;
    // The slot's name as a class name holds it (up to its first zero, at
    // most 255 characters), compared byte for byte without making one.
    const char* name = m_name.c_str();
    int32_t length = 0;
    while (length < 255 && name[length] != 0)
        ++length;
    auto serves = [&](FileClassEntry* entry) {
        return entry != nullptr && entry->m_owner == library &&
               (file == nullptr || entry->m_defaultFile == file) && entry->m_name.Length() == length &&
               std::memcmp(entry->m_name.Text(), name, static_cast<size_t>(length)) == 0;
    };
    for (ListObject* buffer = m_firstBuffer; buffer != nullptr; buffer = buffer->Record().nextInSlot)
        if (serves(buffer->Record().fileClass)) {
            out = buffer->Record().fileClass;
            return true;
        }
    if (context == nullptr)
        return false;
    for (int n = 0; n < RegistryBuckets; ++n)
        for (FileClassEntry* entry = context->Bucket(n); entry != nullptr; entry = entry->m_next)
            if (serves(entry)) {
                out = entry;
                return true;
            }
    return false;
}
