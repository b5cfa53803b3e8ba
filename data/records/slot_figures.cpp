// What the data file windows, listings and name lookups ask of a data
// file's slots and segments: the slots in name order, their figures and
// names, the shares of the older-layout blocks, a slot's record definition
// and the text of an index key; and the lock-list mode of a slot.
//
// The figures come from the directories as stored: a slot is found by its
// number in the slot directory (index 16387) and its indexes by slot number
// in the index directory (index 16386). Files of older versions would have
// their directory records brought up to date before they are read; this
// program opens no such files, so a record is taken as it is read.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/memory/allocation.h"
#include "core/memory/byte_order.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/rows/field_types.h"
#include "core/rows/key_descriptor.h"
#include "core/rows/record_definition.h"
#include "core/text/resource_text.h"
#include "data/data_errors.h"
#include "data/files/block_cache.h"
#include "data/files/data_file.h"
#include "data/files/file_session.h"
#include "data/files/storage_manager.h"
#include "data/records/data_file_slot.h"
#include "data/records/directory_row.h"
#include "data/records/file_operation.h"
#include "data/records/index_cursor.h"
#include "data/records/record_buffer.h"

namespace {

// Columns of a slot directory record.
// Columns of an index directory record.

// Texts of the items of an index key: the record number, and a connection
// ("$" stands for the connected slot's name).
constexpr int32_t TextKeyRecordNumber = 12601;
constexpr int32_t TextKeyConnection = 12602;

// Set when a step of the slot walk gave back the number it started from;
// a second such step ends the walk (a damaged name index cannot keep it
// going round).
bool g_slotWalkRepeated = false;

void ClearRecordState(ListObject& buffer) {
    ForgetAddress(buffer);
    SetNamesRecord(buffer, false);
    buffer.m_status.present = 0;
}

std::string TextOf(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

std::string ResourceString(int32_t number) {
    String255 text;
    LoadResourceText(number, text);
    return TextOf(text);
}

// Reads the record of that number into the directory's buffer through its
// by-number index; false when there is none (or it cannot be read).
bool ReadByNumber(FileSession* session, DataFileSlot* directory, ListObject* buffer, int32_t indexNumber,
                  int32_t number, DirectoryRow& row, int16_t* code = nullptr) {
    if (directory == nullptr || buffer == nullptr) {
        if (code != nullptr)
            *code = DataNotFound;
        return false;
    }
    buffer->SetRowPresent(false);
    buffer->SetRowHeaderWord(-1, number);
    int16_t found = directory->FindByIndexNumber(FindByKey, session, *buffer, indexNumber, true, nullptr, 0);
    if (found == DataFoundEqual && BufferRecordNumber(*buffer) != number)
        found = DataNotFound;
    if (found == DataFoundEqual)
        found = row.Read(*buffer) ? 0 : SlotRecordDamaged;
    if (code != nullptr)
        *code = found;
    return found == 0;
}

bool ReadSlotRow(DataFile* file, FileSession* session, int32_t number, DirectoryRow& row) {
    return ReadByNumber(session, file->SlotDirectory(), file->SlotDirectoryBuffer(), IndexOfSlotNumbers,
                        number, row);
}

// The record definition kept in column 6 of a slot's directory record; an
// empty one when the record keeps none, null when it cannot be read.
RecordDefinition* StoredRecordDefinition(const DirectoryRow& row) {
    int16_t error = 0;
    std::vector<uint8_t> stored = row.Bytes(SlotColumnRecordDefinition);
    if (stored.empty()) {
        auto* empty = new RecordDefinition(error);
        return error == 0 ? empty : (delete empty, nullptr);
    }
    return RecordDefinition::FromStored(stored.data(), static_cast<int32_t>(stored.size()), error);
}

// The records of a directory in the order of one of its indexes, the key
// only (the records are not read): number and address of each, until the
// visitor answers false. A key seen twice ends the walk.
void WalkDirectory(FileSession* session, DataFileSlot* directory, int32_t indexNumber,
                   const std::function<bool(int32_t, const RecordAddress&)>& visit) {
    IndexCursor* cursor = directory == nullptr ? nullptr : directory->FindCursor(indexNumber);
    if (cursor == nullptr)
        return;
    int length = cursor->KeyLength();
    std::vector<uint8_t> key(static_cast<size_t>(length), 0);
    std::vector<uint8_t> found(static_cast<size_t>(length), 0);
    RecordAddress address;
    std::vector<int32_t> seen;
    int16_t code = cursor->Find(FindFirst, session, key.data(), length, address, found.data());
    while (code == 0 || code == DataFoundEqual) {
        int32_t number = static_cast<int32_t>(ReadBigEndian32(found.data()));
        if (std::find(seen.begin(), seen.end(), number) != seen.end())
            break;
        seen.push_back(number);
        if (!visit(number, address))
            break;
        key = found;
        code = cursor->Find(FindNext, session, key.data(), length, address, found.data());
    }
}

// Visits the index directory records of a slot in index order, until a
// record of another slot, an error, or the visitor answers false.
void ForEachIndexOfSlot(DataFile* file, FileSession* session, int32_t slotNumber,
                        const std::function<bool(const DirectoryRow&)>& visit) {
    DataFileSlot* directory = file->IndexDirectory();
    ListObject* buffer = file->IndexDirectoryBuffer();
    IndexCursor* bySlot = directory == nullptr ? nullptr : directory->FindCursor(IndexOfIndexSlots);
    if (bySlot == nullptr || buffer == nullptr)
        return;
    DirectoryRow probe;
    probe.SetInteger(IndexColumnSlot, slotNumber);
    probe.Write(*buffer);
    ClearRecordState(*buffer);
    const int length = bySlot->KeyLength();
    std::vector<uint8_t> key;
    BuildRowKey(bySlot, *buffer, key, false);
    std::vector<uint8_t> found(static_cast<size_t>(length), 0);
    RecordAddress address;
    int16_t code = bySlot->Find(FindByKey, session, key.data(), length, address, found.data());
    for (bool first = true; code == (first ? DataFoundEqual : 0); first = false) {
        DirectoryRow row;
        if (directory->ReadRecord(session, *buffer, address) != 0 || !row.Read(*buffer))
            return;
        if (row.Integer(IndexColumnSlot) != slotNumber || !visit(row))
            return;
        key = found;
        code = bySlot->Find(FindNext, session, key.data(), length, address, found.data());
    }
}

} // namespace

bool DataFile::NextSlotNumber(FileSession* session, int32_t& slotNumber) {
    int32_t given = slotNumber;
    slotNumber = 0;
    if (m_slotDirectorySlot == nullptr || m_slotBuffer == nullptr)
        return false;
    int16_t code = 0;
    if (given == 0) {
        g_slotWalkRepeated = false;
        code = m_slotDirectorySlot->FindByIndexNumber(FindFirst, session, *m_slotBuffer, IndexOfSlotNames,
                                                      true, nullptr, 0);
    } else {
        DirectoryRow row;
        if (!ReadSlotRow(this, session, given, row))
            return false;
        code = m_slotDirectorySlot->FindByIndexNumber(FindNext, session, *m_slotBuffer, IndexOfSlotNames,
                                                      true, nullptr, 0);
    }
    if (code != 0 && code != DataFoundEqual)
        return false;
    int32_t found = BufferRecordNumber(*m_slotBuffer);
    if (given != 0 && found == given) {
        if (g_slotWalkRepeated)
            return false;
        g_slotWalkRepeated = true;
    }
    slotNumber = found;
    return true;
}

int16_t DataFile::GetSlotSpaceShares(FileSession* session, int32_t*& shares) {
    shares = static_cast<int32_t*>(Allocate(SlotShareEntries * static_cast<int32_t>(sizeof(int32_t))));
    if (shares == nullptr)
        return ErrorOutOfMemory;
    // Slots of an older file are brought up to date first.
    ConvertPendingOlderSlots(session);
    int64_t total = 0;
    uint8_t* header = nullptr;
    if (m_manager->Cache().GetBlock(session, this, 1, 0, header, false))
        total = static_cast<int32_t>(ReadBigEndian32(header + HeaderOlderSharedBlocks));
    int64_t sum = 0;
    WalkDirectory(
        session, m_slotDirectorySlot, IndexOfSlotNumbers, [&](int32_t number, const RecordAddress& at) {
            if (number > HighestShareSlot)
                return false;
            DirectoryRow row;
            if (number < 1 || m_slotDirectorySlot->ReadRecord(session, *m_slotBuffer, at) != 0 ||
                !row.Read(*m_slotBuffer))
                return true;
            std::vector<uint8_t> definition = row.Binary(SlotColumnDefinition, SlotDefinitionSize);
            if (definition[SlotDefinitionShared] != 0) {
                shares[number] =
                    static_cast<int32_t>(ReadBigEndian32(definition.data() + SlotDefinitionSharedBytes));
                sum += shares[number];
            }
            return true;
        });
    if (sum > 0 && total > 0) {
        // The bytes become blocks: the entries scaled down alike, and what
        // the rounding leaves goes to the highest slot, so that they add up
        // to the count of shared blocks.
        int64_t divisor = std::max<int64_t>(sum / total, 1);
        int64_t divided = 0;
        int last = 0;
        for (int n = 1; n <= HighestShareSlot; ++n) {
            if (shares[n] <= 0)
                continue;
            shares[n] = static_cast<int32_t>(shares[n] / divisor);
            divided += shares[n];
            last = n;
        }
        shares[last] = static_cast<int32_t>(shares[last] + (total - divided));
    }
    if (session->PendingError() != 0) {
        FreeSlotSpaceShares(shares);
        shares = nullptr;
        return session->PendingError();
    }
    return 0;
}

void DataFile::FreeSlotSpaceShares(int32_t* shares) {
    Release(shares);
}

void DataFile::GetSlotInfo(FileSession* session, const int32_t* shares, int32_t slotNumber, std::string& name,
                           SlotFigures& figures) {
    name.clear();
    bool system = figures.system;
    bool lockListMode = figures.lockListMode;
    figures = SlotFigures();
    figures.system = system;
    figures.lockListMode = lockListMode;
    ConvertPendingOlderSlot(session, slotNumber);
    DirectoryRow row;
    if (!ReadSlotRow(this, session, slotNumber, row))
        return;
    name = row.Text(SlotColumnName);
    std::unique_ptr<RecordDefinition> definition(StoredRecordDefinition(row));
    std::vector<uint8_t> stored = row.Binary(SlotColumnDefinition, SlotDefinitionSize);
    const uint8_t* bytes = stored.data();
    figures.fieldCount = definition != nullptr ? definition->FieldCount() : 0;
    figures.system = row.Boolean(SlotColumnSystem);
    figures.lockListMode = bytes[SlotDefinitionLockList] != 0;
    figures.recordCount = static_cast<int32_t>(ReadBigEndian32(bytes + SlotDefinitionRecords));
    figures.largestSize = static_cast<int32_t>(ReadBigEndian32(bytes + SlotDefinitionLargest));
    int32_t dataBytes = static_cast<int32_t>(ReadBigEndian32(bytes + SlotDefinitionDataBytes));
    figures.averageSize = figures.recordCount > 0 ? dataBytes / figures.recordCount : figures.largestSize;
    figures.largestSize = std::max(figures.largestSize, figures.averageSize);

    int32_t blocks = static_cast<int32_t>(ReadBigEndian32(bytes + SlotDefinitionBlocks));
    // A negative count stands for "unknown" and is never added to.
    auto add = [&blocks](int32_t count) {
        if (blocks >= 0)
            blocks = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(blocks) + count, INT32_MAX));
    };
    if (shares != nullptr && slotNumber >= 1 && slotNumber <= HighestShareSlot)
        add(shares[slotNumber]);
    if (ReadBigEndian32(bytes + SlotDefinitionLockBlock) != 0)
        add(1);
    ForEachIndexOfSlot(this, session, slotNumber, [&](const DirectoryRow& index) {
        std::vector<uint8_t> indexDefinition = index.Binary(IndexColumnDefinition, IndexDefinitionSize);
        int32_t pages =
            static_cast<int32_t>(ReadBigEndian32(indexDefinition.data() + IndexDefinitionPageCount));
        if (pages >= 0)
            add(pages);
        else if (figures.recordCount > 0)
            blocks = -1;
        return true;
    });
    figures.blockCount = blocks;
}

bool DataFile::IsSystemSlot(FileSession* session, int32_t slotNumber) {
    DirectoryRow row;
    return ReadSlotRow(this, session, slotNumber, row) && row.Boolean(SlotColumnSystem);
}

int16_t DataFile::SetSlotLockListMode(FileSession* session, int32_t slotNumber, bool lockList) {
    return RunFileOperation(this, session, true, [&](FileSession* operation) -> int16_t {
        if (!m_slotDirectorySlot->Refresh(operation, false, true))
            return operation->PendingError();
        DirectoryRow row;
        if (!ReadSlotRow(this, operation, slotNumber, row))
            return SlotRecordDamaged;
        if (row.Boolean(SlotColumnSystem))
            return SystemSlotUnchangeable;
        std::vector<uint8_t> definition = row.Binary(SlotColumnDefinition, SlotDefinitionSize);
        if ((definition[SlotDefinitionLockList] != 0) == lockList)
            return 0;
        RecordAddress address = m_slotBuffer->Record().address;
        definition[SlotDefinitionLockList] = lockList ? 1 : 0;
        row.SetBinary(SlotColumnDefinition, definition.data(), SlotDefinitionSize);
        row.Write(*m_slotBuffer);
        SetBufferAddress(*m_slotBuffer, address);
        SetNamesRecord(*m_slotBuffer, true);
        int16_t code = m_slotDirectorySlot->UpdateRecord(operation, *m_slotBuffer, true);
        if (code != 0)
            return code;
        if (DataFileSlot* open = FindSlot(operation, slotNumber, false))
            open->m_lockListMode = lockList;
        return 0;
    });
}

bool DataFile::FindSlotByName(FileSession* session, const std::string& name, int32_t& slotNumber) {
    slotNumber = 0;
    if (!FindSlotRecordByName(session, name, false))
        return false;
    slotNumber = BufferRecordNumber(*m_slotBuffer);
    return true;
}

uint32_t DataFile::GetSlotDefinitionTag(FileSession* session, int32_t slotNumber) {
    DataFileSlot* slot = FindSlot(session, slotNumber, true);
    return slot != nullptr ? slot->DefinitionTag(session) : 0;
}

RecordDefinition* DataFile::GetSlotRecordDefinition(FileSession* session, int32_t slotNumber) {
    DataFileSlot* slot = FindSlot(session, slotNumber, true);
    return slot != nullptr ? BuildSlotRecordDefinition(session, slot, true) : nullptr;
}

// The slot's record of the slot directory, read again; false when it
// cannot be read.
static bool ReadSlotDirectoryRecord(FileSession* session, DataFileSlot* directory, ListObject* buffer,
                                    DataFileSlot* slot, DirectoryRow& row) {
    return directory->Refresh(session, false, true) &&
           directory->ReadRecord(session, *buffer, slot->m_directoryAddress) == 0 && row.Read(*buffer);
}

RecordDefinition* DataFile::BuildSlotRecordDefinitionUnlessSame(FileSession* session, DataFileSlot* slot,
                                                                const RecordDefinition& definition,
                                                                bool& same) {
    same = false;
    if (m_slotDirectorySlot == nullptr || m_slotBuffer == nullptr || slot->m_directoryAddress.segment == 0)
        return BuildSlotRecordDefinition(session, slot, false);
    DirectoryRow row;
    if (!ReadSlotDirectoryRecord(session, m_slotDirectorySlot, m_slotBuffer, slot, row))
        return nullptr;
    std::vector<uint8_t> stored = row.Bytes(SlotColumnRecordDefinition);
    if (!stored.empty() && static_cast<int64_t>(stored.size()) == definition.StoredSize()) {
        std::vector<uint8_t> form(stored.size());
        definition.WriteStored(form.data());
        if (form == stored) {
            same = true;
            return nullptr;
        }
    }
    RecordDefinition* read = StoredRecordDefinition(row);
    if (read != nullptr)
        read->DropIndexList();
    return read;
}

RecordDefinition* DataFile::BuildSlotRecordDefinition(FileSession* session, DataFileSlot* slot,
                                                      bool withIndexes) {
    if (m_slotDirectorySlot == nullptr || m_slotBuffer == nullptr || slot->m_directoryAddress.segment == 0) {
        // The directories themselves before they are open.
        return BuildDirectoryDefinition(slot->SlotNumber() != IndexDirectoryNumber);
    }
    DirectoryRow row;
    if (!ReadSlotDirectoryRecord(session, m_slotDirectorySlot, m_slotBuffer, slot, row))
        return nullptr;
    RecordDefinition* definition = StoredRecordDefinition(row);
    if (definition == nullptr)
        return nullptr;
    definition->DropIndexList();
    if (!withIndexes)
        return definition;
    int16_t n = 0;
    for (const auto& cursor : slot->Cursors()) {
        KeyDescriptor& key = cursor->Key();
        if (key.SegmentCount() == 0)
            continue;
        ++n;
        std::string indexName = cursor->GetName(session);
        definition->SetIndexName(n, String255(indexName.c_str()));
        for (int k = 0; k < key.SegmentCount(); ++k) {
            const KeySegment& stored = key.Segment(k);
            IndexSegment segment;
            segment.field = stored.fieldNumber;
            // Only text has a length and a start of its own; a segment that
            // stops short of its field keeps its length without lead byte.
            bool sized = stored.fieldNumber > 0 && FieldTypeStorageSize(stored.fieldType) == 0;
            if (sized) {
                FieldType type;
                definition->FieldType(stored.fieldNumber, type);
                int32_t whole = type.length + (stored.noLeadByte ? 0 : 1);
                bool partial = stored.start > 0 || stored.length < whole;
                segment.length = static_cast<uint8_t>(partial ? stored.length - 1 : stored.length);
                segment.start = static_cast<uint8_t>(stored.start);
            }
            if (k == 0)
                definition->SetIndexInfo(n, segment, cursor->IsUnique() ? 1 : 0);
            else
                definition->AppendIndexSegment(n, segment);
        }
    }
    return definition;
}

std::string DataFile::GetSlotName(FileSession* session, int32_t slotNumber) {
    DirectoryRow row;
    return ReadSlotRow(this, session, slotNumber, row) ? row.Text(SlotColumnName) : std::string();
}

int16_t DataFile::DescribeIndexKey(FileSession* session, int32_t indexNumber, std::string& text) {
    text.clear();
    DirectoryRow index;
    int16_t code = 0;
    if (!ReadByNumber(session, m_indexDirectorySlot, m_indexBuffer, IndexOfIndexNumbers, indexNumber, index,
                      &code))
        return code;
    std::vector<uint8_t> indexDefinition = index.Binary(IndexColumnDefinition, IndexDefinitionSize);
    std::vector<uint8_t> segments = index.Binary(IndexColumnSegments, KeyStoredReadLimit);
    int32_t slotNumber = index.Integer(IndexColumnSlot);

    std::unique_ptr<RecordDefinition> definition;
    int32_t connections[SlotConnectionCount] = {};
    DirectoryRow slot;
    if (ReadSlotRow(this, session, slotNumber, slot)) {
        definition.reset(StoredRecordDefinition(slot));
        std::vector<uint8_t> stored = slot.Binary(SlotColumnDefinition, SlotDefinitionSize);
        for (int k = 0; k < SlotConnectionCount; ++k)
            connections[k] =
                static_cast<int32_t>(ReadBigEndian32(stored.data() + SlotDefinitionConnections + 4 * k));
    }
    bool noLeadBytes = indexDefinition[IndexDefinitionForm] != 0;
    KeyDescriptor key;
    key.Init(m_orderingTable, noLeadBytes);
    key.ReadStored(noLeadBytes, segments.data(), static_cast<int32_t>(segments.size()));
    if (key.SegmentCount() == 0)
        return 0;

    std::vector<std::string> items;
    for (int k = 0; k < key.SegmentCount(); ++k) {
        int16_t field = key.Segment(k).fieldNumber;
        std::string item;
        if (field == KeyFieldRecordNumber) {
            // The record number that ends a key of several segments only
            // makes the key unique; it is not shown.
            if (k != key.SegmentCount() - 1 || key.SegmentCount() < 2)
                item = ResourceString(TextKeyRecordNumber);
        } else if (field < 0) {
            int connection = -field - 1;
            int32_t connected =
                connection >= 1 && connection <= SlotConnectionCount ? connections[connection - 1] : 0;
            std::string connectedName = connected != 0 ? GetSlotName(session, connected) : std::string();
            if (!connectedName.empty()) {
                item = ResourceString(TextKeyConnection);
                size_t dollar = item.find('$');
                if (dollar != std::string::npos)
                    item.replace(dollar, 1, connectedName);
            }
        } else if (definition != nullptr) {
            String255 fieldName;
            definition->FieldName(field, fieldName);
            item = TextOf(fieldName);
        }
        if (!item.empty())
            items.push_back(item);
    }
    text = "(";
    for (size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : ",") + items[i];
    text += ")";
    return 0;
}

std::string DataFile::GetSegmentPath(int segment, bool fullPath) const {
    if (segment < 1 || segment > m_segmentCount)
        return std::string();
    String255 path;
    m_segments[segment].GetPath(path, fullPath);
    return TextOf(path);
}

void DataFile::GetSegmentFile(int segment, DiskFile& out) const {
    if (segment < 1 || segment > m_segmentCount) {
        out.Detach();
        return;
    }
    out.CopyFrom(m_segments[segment]);
}

int32_t DataFile::GetSegmentSize(int segment, bool& lastAndEmpty) const {
    lastAndEmpty = false;
    if (segment < 1 || segment > m_segmentCount)
        return 0;
    lastAndEmpty = segment == m_segmentCount && m_segmentTable[segment].used == 0;
    return m_segmentTable[segment].size;
}
