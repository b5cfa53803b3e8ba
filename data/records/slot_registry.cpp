// The slots of a data file and its two directories: the slot directory
// (slot 257, one record per slot) and the index directory (slot 258, one
// record per index).
#include <algorithm>
#include <cstring>
#include <memory>

#include "core/memory/byte_order.h"
#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "data/context/data_session.h"
#include "data/files/data_errors.h"
#include "data/files/data_file.h"
#include "data/records/data_file_slot.h"
#include "data/records/directory_row.h"
#include "data/records/index_cursor.h"
#include "data/records/record_buffer.h"

namespace {

constexpr int32_t SlotDirectoryNumber = 257;
constexpr int32_t IndexDirectoryNumber = 258;
constexpr int32_t SlotDirectoryHighest = 512;
constexpr int32_t IndexDirectoryHighest = 16640;
constexpr int32_t IndexOfIndexNumbers = 16385;
constexpr int32_t IndexOfIndexSlots = 16386;
constexpr int32_t IndexOfSlotNumbers = 16387;
constexpr int32_t IndexOfSlotNames = 16388;
constexpr int32_t SlotDirectoryNameText = 25011;
constexpr int32_t IndexDirectoryNameText = 25012;

// Columns of a slot directory record.
constexpr int SlotColumnName = 2;
constexpr int SlotColumnSystem = 4;
constexpr int SlotColumnDefinition = 5;
// Columns of an index directory record.
constexpr int IndexColumnSlot = 2;
constexpr int IndexColumnDefinition = 4;
constexpr int IndexColumnSegments = 5;
constexpr int IndexColumnName = 9;
// The most bytes of stored key segments.
constexpr int32_t StoredSegmentsMaximum = 74;

std::string ResourceName(int32_t number) {
    String255 text;
    LoadResourceText(number, text);
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

// A slot directory record of a new slot.
void NewSlotRecord(RecordBuffer& buffer, const std::string& name, bool system, int32_t highest) {
    DirectoryRow row;
    row.SetText(SlotColumnName, name);
    if (system)
        row.SetBoolean(SlotColumnSystem, true);
    uint8_t definition[SlotDefinitionSize] = {};
    WriteBigEndian32(highest, definition + SlotDefinitionHighest);
    row.SetBinary(SlotColumnDefinition, definition, SlotDefinitionSize);
    row.Write(buffer);
    buffer.loaded = false;
    buffer.namesRecord = false;
    buffer.addressKnown = false;
}

RecordBuffer* NewDirectoryBuffer(DataFileSlot* slot) {
    auto* buffer = new RecordBuffer();
    ServeDirectoryKeys(*buffer);
    buffer->Bind(slot);
    return buffer;
}

} // namespace

bool IndexCursor::DeleteIndex(DataSession* session) {
    DataFileSlot* slot = m_slot;
    bool ok = Clear(session);
    DataFileSlot* directory = slot->File()->IndexDirectory();
    if (directory != nullptr && m_directoryRecord.segment != 0) {
        std::unique_ptr<RecordBuffer> buffer(NewDirectoryBuffer(directory));
        buffer->address = m_directoryRecord;
        buffer->addressKnown = true;
        int16_t code = directory->DeleteRecord(session, *buffer, true);
        if (code != 0) {
            session->SetError(code);
            ok = false;
        }
    }
    slot->DeleteIndexCursor(this); // last: this deletes the cursor
    return ok;
}

std::string IndexCursor::GetName(DataSession* session) const {
    DataFileSlot* directory = m_slot->File()->IndexDirectory();
    if (directory == nullptr || m_directoryRecord.segment == 0)
        return std::string();
    std::unique_ptr<RecordBuffer> buffer(NewDirectoryBuffer(directory));
    DirectoryRow row;
    if (directory->ReadRecord(session, *buffer, m_directoryRecord) != 0 || !row.Read(*buffer))
        return std::string();
    return row.Text(IndexColumnName);
}

// --- the slot's side ---------------------------------------------------------------------

bool DataFileSlot::ReadFromDirectory(DataSession* session) {
    DataFileSlot* directory = m_file->SlotDirectory();
    RecordBuffer* buffer = m_file->SlotDirectoryBuffer();
    if (directory == nullptr || buffer == nullptr || m_directoryAddress.segment == 0)
        return true;
    int16_t code = directory->ReadRecord(session, *buffer, m_directoryAddress);
    DirectoryRow row;
    if (code == 0 && !row.Read(*buffer))
        code = DataDamaged;
    if (code != 0) {
        session->SetError(code == DataDamaged ? SlotRecordDamaged : code);
        return false;
    }
    m_system = row.Boolean(SlotColumnSystem);
    std::vector<uint8_t> definition = row.Binary(SlotColumnDefinition, SlotDefinitionSize);
    ReadDefinition(definition.data(), SlotDefinitionSize);
    return true;
}

bool DataFileSlot::LoadCursorDefinition(DataSession* session, IndexCursor* cursor,
                                        const RecordAddress& address) {
    DataFileSlot* directory = m_file->IndexDirectory();
    RecordBuffer* buffer = m_file->IndexDirectoryBuffer();
    int16_t code = directory->ReadRecord(session, *buffer, address);
    DirectoryRow row;
    if (code == 0 && !row.Read(*buffer))
        code = DataDamaged;
    if (code != 0) {
        session->SetError(code);
        return false;
    }
    std::vector<uint8_t> definition = row.Binary(IndexColumnDefinition, IndexDefinitionSize);
    std::vector<uint8_t> segments = row.Binary(IndexColumnSegments, StoredSegmentsMaximum);
    return cursor->TakeDefinition(session, definition.data(), segments.data(), StoredSegmentsMaximum);
}

IndexCursor* DataFileSlot::CreateIndexCursor(DataSession* session, int32_t indexNumber,
                                             const RecordAddress& address) {
    auto cursor = std::make_unique<IndexCursor>(this, indexNumber, address);
    if (m_file->IndexDirectory() != nullptr && m_file->IndexDirectoryBuffer() != nullptr &&
        !LoadCursorDefinition(session, cursor.get(), address))
        return nullptr;
    m_cursors.push_back(std::move(cursor));
    return m_cursors.back().get();
}

bool DataFileSlot::ReloadIndexCursors(DataSession* session, bool wait) {
    (void)wait;
    DataFileSlot* directory = m_file->IndexDirectory();
    RecordBuffer* buffer = m_file->IndexDirectoryBuffer();
    IndexCursor* bySlot = directory == nullptr ? nullptr : directory->FindCursor(IndexOfIndexSlots);
    if (bySlot == nullptr || buffer == nullptr)
        return true;
    DirectoryRow probe;
    probe.SetInteger(IndexColumnSlot, m_slotNumber);
    probe.Write(*buffer);
    buffer->loaded = false;
    const int length = bySlot->KeyLength();
    std::vector<uint8_t> key(static_cast<size_t>(length), 0);
    bySlot->Key().BuildKey(buffer, key.data(), false, false);
    RecordAddress address;
    std::vector<uint8_t> found(static_cast<size_t>(length), 0);
    int16_t code = bySlot->Find(FindByKey, session, key.data(), length, address, found.data());
    for (bool first = true; code == (first ? DataFoundEqual : 0); first = false) {
        DirectoryRow row;
        int16_t read = directory->ReadRecord(session, *buffer, address);
        if (read != 0 || !row.Read(*buffer)) {
            session->SetError(read != 0 ? read : DataDamaged);
            return false;
        }
        if (row.Integer(IndexColumnSlot) != m_slotNumber)
            break;
        RecordAddress at = address;
        IndexCursor* cursor = FindCursor(row.number);
        if (cursor != nullptr ? !LoadCursorDefinition(session, cursor, at)
                              : CreateIndexCursor(session, row.number, at) == nullptr)
            return false;
        key = found;
        code = bySlot->Find(FindNext, session, key.data(), length, address, found.data());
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

IndexCursor* DataFileSlot::CreateIndex(DataSession* session, bool unique, const KeyDescriptor& key,
                                       int32_t indexNumber) {
    if (session->PendingError() != 0)
        return nullptr;
    DataFileSlot* directory = m_file->IndexDirectory();
    RecordBuffer* buffer = m_file->IndexDirectoryBuffer();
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
        row.Write(*buffer);
        buffer->loaded = false;
        buffer->namesRecord = false;
        buffer->addressKnown = false;
        int16_t code = directory->InsertNewRecord(session, *buffer, indexNumber);
        if (code != 0) {
            session->SetError(code);
            return nullptr;
        }
        indexNumber = buffer->RecordNumber();
        address = buffer->address;
        for (BufferKey& held : buffer->Keys()) {
            if (!held.cursor->IsMaintained())
                continue;
            held.key.assign(static_cast<size_t>(held.cursor->KeyLength()), 0);
            held.cursor->Key().BuildKey(buffer, held.key.data(), false, false);
            code = held.cursor->Insert(session, held.key.data(), address);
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

bool DataFileSlot::WriteDefinition(DataSession* session) {
    DataFileSlot* indexDirectory = m_file->IndexDirectory();
    RecordBuffer* indexBuffer = m_file->IndexDirectoryBuffer();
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
    RecordBuffer* buffer = m_file->SlotDirectoryBuffer();
    if (directory == nullptr || buffer == nullptr || m_directoryAddress.segment == 0) {
        ClearChanged();
        return true;
    }
    DirectoryRow row;
    int16_t code = directory->ReadRecord(session, *buffer, m_directoryAddress);
    if (code == 0 && !row.Read(*buffer))
        code = DataDamaged;
    if (code != 0) {
        session->SetError(code == DataDamaged ? SlotRecordDamaged : code);
        return false;
    }
    std::vector<uint8_t> definition = row.Binary(SlotColumnDefinition, SlotDefinitionSize);
    WriteDefinitionInto(definition.data(), stamped);
    row.SetBinary(SlotColumnDefinition, definition.data(), SlotDefinitionSize);
    row.Write(*buffer);
    ClearChanged();
    return directory->UpdateRecord(session, *buffer, false) == 0;
}

// --- the data file's side -------------------------------------------------------------------

bool DataFile::HasIndexDirectory() const {
    return m_indexDirectorySlot != nullptr && m_indexDirectorySlot->FindCursor(IndexOfIndexSlots) != nullptr;
}

DataFileSlot* DataFile::OpenSlot(DataSession* session, int32_t number, const std::string& name,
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

DataFileSlot* DataFile::FindSlot(DataSession* session, int32_t number, bool open) {
    for (DataFileSlot* slot : m_openSlots)
        if (slot->SlotNumber() == number)
            return slot;
    if (!open || m_slotDirectorySlot == nullptr || m_slotBuffer == nullptr)
        return nullptr;
    m_slotBuffer->ClearRow();
    m_slotBuffer->SetRecordNumber(number);
    if (m_slotDirectorySlot->FindByIndexNumber(FindByKey, session, *m_slotBuffer, IndexOfSlotNumbers, true,
                                               nullptr, 0) != DataFoundEqual ||
        m_slotBuffer->RecordNumber() != number)
        return nullptr;
    DirectoryRow row;
    row.Read(*m_slotBuffer);
    return OpenSlot(session, number, row.Text(SlotColumnName), m_slotBuffer->address);
}

DataFileSlot* DataFile::CreateSlot(DataSession* session, const std::string& name, int32_t requested) {
    DataSession* operation = nullptr;
    int16_t code = BeginOperation(session, operation);
    if (code != 0) {
        session->SetError(code);
        return nullptr;
    }
    DataFileSlot* slot = nullptr;
    if (m_slotDirectorySlot != nullptr && ReadHeader(operation, false, true) &&
        m_slotDirectorySlot->Refresh(operation, false, true) &&
        m_indexDirectorySlot->Refresh(operation, false, true)) {
        // An open slot carrying the requested number gives it up while the
        // new slot takes it.
        DataFileSlot* renumbered = requested != 0 ? FindSlot(operation, requested, false) : nullptr;
        if (renumbered != nullptr)
            renumbered->SetSlotNumber(0);
        NewSlotRecord(*m_slotBuffer, name, false, 0);
        if (m_slotDirectorySlot->AddRecord(operation, *m_slotBuffer, true, requested) == 0) {
            slot = FindSlot(operation, m_slotBuffer->RecordNumber(), true);
            if (slot != nullptr &&
                slot->CreateFieldIndex(operation, KeyFieldRecordNumber, FieldType{24, 0, 0}, false, true,
                                       false, 0) == nullptr)
                slot = nullptr;
        }
        if (renumbered != nullptr)
            renumbered->SetSlotNumber(requested);
    }
    code = EndOperation(session, operation, operation->PendingError());
    return code == 0 && session->PendingError() == 0 ? slot : nullptr;
}

bool DataFile::WriteSlotDefinitions(DataSession* session) {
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

bool DataFile::OpenDirectories(DataSession* session) {
    return OpenSlotDirectory(session) && OpenIndexDirectory(session) && WriteSlotDefinitions(session);
}

bool DataFile::OpenSlotDirectory(DataSession* session) {
    std::string name = ResourceName(SlotDirectoryNameText);
    auto temporary = std::make_unique<DataFileSlot>(this, SlotDirectoryNumber);
    temporary->m_name = name;
    temporary->m_generation = m_cacheGeneration;
    std::unique_ptr<RecordBuffer> buffer(NewDirectoryBuffer(temporary.get()));
    bool created = false;
    if (m_slotDirectory257.segment == 0) {
        NewSlotRecord(*buffer, name, true, SlotDirectoryHighest);
        if (temporary->InsertNewRecord(session, *buffer, SlotDirectoryNumber) != 0) {
            session->SetError(DataFileRefused, true);
        } else {
            temporary->m_highestRecordNumber = SlotDirectoryHighest;
            temporary->m_directoryAddress = buffer->address;
            temporary->MarkChanged();
            m_structureChanged = true;
            m_slotDirectory257 = buffer->address;
            WriteHeaderBlock(session);
            created = true;
        }
    }
    if (session->PendingError() == 0 && m_slotDirectory257.segment != 0) {
        int32_t number = SlotDirectoryNumber;
        if (!created) {
            MemoryBlock& row = buffer->Row();
            RecordAddress at = m_slotDirectory257;
            row.SetLength(0);
            if (temporary->TransferChain(ChainRead, session, row, at, PieceKindRecord, 0, true) != 0)
                session->SetError(DataFileRefused, true);
            number = buffer->RecordNumber();
        }
        DataFileSlot* slot =
            session->PendingError() == 0 ? OpenSlot(session, number, name, m_slotDirectory257) : nullptr;
        if (slot == nullptr) {
            session->SetError(DataFileRefused, true);
        } else {
            m_slotDirectorySlot = slot;
            m_slotBuffer = NewDirectoryBuffer(slot);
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

bool DataFile::OpenIndexDirectory(DataSession* session) {
    std::string name = ResourceName(IndexDirectoryNameText);
    bool created = false;
    RecordBuffer& buffer = *m_slotBuffer;
    if (m_slotDirectory258.segment == 0) {
        NewSlotRecord(buffer, name, true, IndexDirectoryNumber);
        if (m_slotDirectorySlot->InsertNewRecord(session, buffer, IndexDirectoryNumber) != 0) {
            session->SetError(DataFileRefused, true);
        } else {
            m_slotDirectorySlot->MarkChanged();
            m_structureChanged = true;
            m_slotDirectory258 = buffer.address;
            WriteHeaderBlock(session);
            created = true;
        }
    }
    if (session->PendingError() == 0 && m_slotDirectory258.segment != 0) {
        DataFileSlot* slot = nullptr;
        if (m_slotDirectorySlot->ReadRecord(session, buffer, m_slotDirectory258) == 0) {
            DirectoryRow row;
            row.Read(buffer);
            slot = OpenSlot(session, buffer.RecordNumber(), name, m_slotDirectory258);
        }
        if (slot == nullptr) {
            session->SetError(DataFileRefused, true);
            return false;
        }
        m_indexDirectorySlot = slot;
        m_indexBuffer = NewDirectoryBuffer(slot);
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
    FieldType recordNumber{24, 0, 0};
    bool ok = indexes->CreateFieldIndex(session, KeyFieldRecordNumber, recordNumber, false, true, false,
                                        IndexOfIndexNumbers) != nullptr &&
              indexes->CreateFieldIndex(session, IndexColumnSlot, FieldType{26, 0, 0}, true, false, false,
                                        IndexOfIndexSlots) != nullptr &&
              slots->CreateFieldIndex(session, KeyFieldRecordNumber, recordNumber, false, true, false,
                                      IndexOfSlotNumbers) != nullptr &&
              slots->CreateFieldIndex(session, SlotColumnName, FieldType{21, 0, 255}, true, false, true,
                                      IndexOfSlotNames) != nullptr;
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
