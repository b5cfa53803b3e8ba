// The first two steps that bring an older data file to the current format,
// run by DataFile::Open: the header (ConvertOlderHeader), and once the
// directories exist the older slot table moved into the slot directory
// (FinishOlderConversion).
//
// Block 0 is the only home of the older slot table until the second step
// has moved it. So the first step makes the preserved copy of the older
// header and every marker it changes durable, written and synced directly,
// before the update that rewrites block 0 is flushed; a crash in between
// leaves the older header in place and the step runs again at the next
// open. Such a repeated step finds its own earlier copy where the
// allocation takes its block (the copy is made free again first, the link
// of the free chain kept in it) and its own marks on the reserved blocks.
//
// The second step commits after each slot it moves, with that slot's entry
// of the preserved table set to 0, so that an open that stops half-way is
// resumed at the next open with the slots still left.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/byte_order.h"
#include "core/memory/counted_string.h"
#include "core/rows/key_descriptor.h"
#include "core/rows/record_definition.h"
#include "core/values/stored_types.h"
#include "data/context/data_context.h"
#include "data/data_errors.h"
#include "data/files/block_cache.h"
#include "data/files/data_file.h"
#include "data/files/file_session.h"
#include "data/files/storage_manager.h"
#include "data/records/data_file_slot.h"
#include "data/records/directory_row.h"
#include "data/records/index_cursor.h"
#include "data/records/older_conversion.h"
#include "data/records/older_slot_values.h"
#include "data/records/record_buffer.h"

namespace {

// The conversion space test grows segment 1 in pieces of this many blocks.
constexpr int32_t RoomTestPiece = 20;

bool SameBlock(const RecordAddress& a, const RecordAddress& b) {
    return a.segment == b.segment && a.block == b.block;
}

// The crash tests' stop of the second step: the step fails as a slot that
// cannot be added would, at the slot numbered by ZERVA_OLDER_STOP_AT_SLOT.
bool StopsAtSlot(int slot) {
    const char* text = std::getenv("ZERVA_OLDER_STOP_AT_SLOT");
    return text != nullptr && std::atoi(text) == slot;
}

} // namespace

int16_t DataFile::ConvertOlderHeader(FileSession* session, uint8_t* header) {
    uint8_t older[BlockSize];
    std::memcpy(older, header, BlockSize);
    OlderHeader parsed;
    if (ReadOlderHeader(older, parsed) != 0 || parsed.segmentCount == 0)
        return DataFileRefused;
    // Segment figures no file can have, or a segment 1 larger than its file,
    // are damage: the file is refused before anything is changed.
    for (int n = 0; n < parsed.segmentCount; ++n)
        if (parsed.segmentSize[n] < 1 || parsed.segmentSize[n] > MaxSegmentBlocks ||
            parsed.segmentUsed[n] < 1 || parsed.segmentUsed[n] > parsed.segmentSize[n])
            return DataFileRefused;
    if (int64_t{parsed.segmentSize[0]} * BlockSize > m_segments[1].Size())
        return DataFileRefused;
    if (!AskAboutDataFile(m_segments[1], MessageOpenAsDataFile))
        return OlderConversionDeclined;

    // The header fields in memory come from the older header.
    m_layoutB = parsed.layoutB;
    m_freeChain = parsed.freeChain.segment != 0 ? parsed.freeChain : RecordAddress{};
    m_reserved = parsed.reserved.segment != 0 ? parsed.reserved : RecordAddress{};
    m_freeCount = parsed.freeCount;
    m_sharedBlockCount = parsed.sharedBlocks;
    m_damaged = false;
    m_slotDirectory257 = m_slotDirectory258 = m_indexDirectory = RecordAddress{};
    m_segmentCount = parsed.segmentCount;
    for (int n = 1; n <= MaxSegments; ++n)
        m_segmentTable[n] = SegmentState{};
    for (int n = 1; n <= parsed.segmentCount; ++n) {
        m_segmentTable[n].size = parsed.segmentSize[n - 1];
        m_segmentTable[n].used = parsed.segmentUsed[n - 1];
    }
    if (m_segmentCount > 1 && !OpenSegments())
        return SegmentFileMissing;
    // The older blocks are read as the disk holds them: nothing of this
    // file is changed in the cache yet.
    OlderBlockReader read = [this](const RecordAddress& address, uint8_t* block) {
        return address.segment >= 1 && address.segment <= m_segmentCount && address.block >= 0 &&
               m_segments[address.segment].IsOpen() &&
               m_segments[address.segment].ReadAt(block, address.block * BlockSize, BlockSize) == 0;
    };

    int32_t missing = OlderConversionRoomMissing(read, parsed);
    if (missing > 0 && m_segmentTable[1].size + int64_t{missing} <= MaxSegmentBlocks) {
        // A space test: zeros at the end of segment 1, then cut back.
        DiskFile& file = m_segments[1];
        int32_t before = file.Size();
        std::vector<uint8_t> zeros(static_cast<size_t>(RoomTestPiece) * BlockSize, 0);
        NoteWriting();
        for (int32_t at = m_segmentTable[1].size; missing > 0;) {
            int32_t piece = std::min(missing, RoomTestPiece);
            if (file.WriteAt(zeros.data(), at * BlockSize, piece * BlockSize) != 0)
                break;
            at += piece;
            missing -= piece;
        }
        file.Truncate(before);
    }
    if (missing > 0)
        return OlderConversionNoRoom;

    OlderHeaderPlan plan;
    int16_t code = PlanOlderHeaderConversion(read, older, parsed, plan);
    if (code != 0)
        return code;
    if (plan.reservedCleared)
        m_reserved = RecordAddress{};

    // The fields in memory are this session's header now: the allocation
    // must not read the older block 0 as a header of this format.
    m_headerSession = session;
    BlockCache& cache = m_manager->Cache();
    // Where the allocation takes its block, an earlier run of this step may
    // have left its copy: it becomes the free block it was again.
    RecordAddress candidate = m_freeChain;
    for (int n = 1; n <= m_segmentCount && candidate.segment == 0; ++n)
        if (m_segmentTable[n].used < m_segmentTable[n].size)
            candidate = RecordAddress{static_cast<int16_t>(n), 0, m_segmentTable[n].used};
    uint8_t* block = nullptr;
    if (candidate.segment != 0 &&
        cache.GetBlock(session, this, candidate.segment, candidate.block, block, false) &&
        block[MarkerOffset] == MarkerPreservedHeader && block[MarkerOffset + 1] == MarkerPreservedHeader &&
        std::memcmp(block, older, OlderHeaderBytes) == 0) {
        std::memset(block, 0, NextBlockOffset);
        block[MarkerOffset] = block[MarkerOffset + 1] = MarkerFree;
        BlockCache::MarkDirty(block);
    }
    session->SetError(0, true);

    RecordAddress preserved;
    const RecordAddress freeHead = m_freeChain;
    if (!AllocateBlock(session, preserved, block)) {
        session->SetError(0, true);
        return OlderConversionNoRoom;
    }
    std::memcpy(block, plan.preserved, BlockSize);
    // Taken from the free chain, the copy keeps the chain's link: a repeated
    // step finds the chain again behind it.
    if (SameBlock(preserved, freeHead) && m_freeChain.segment != 0)
        Pack(m_freeChain, block + NextBlockOffset);
    BlockCache::MarkDirty(block);
    std::vector<RecordAddress> written{preserved};
    for (const OlderMarkEdit& mark : plan.marks) {
        uint8_t* marked = nullptr;
        if (!cache.GetBlock(session, this, mark.address.segment, mark.address.block, marked, false))
            return session->PendingError() != 0 ? session->PendingError() : DataFileRefused;
        marked[MarkerOffset] = marked[MarkerOffset + 1] = mark.marker;
        BlockCache::MarkDirty(marked);
        written.push_back(mark.address);
    }

    // The copy and the marks reach the disk first, synced; block 0 last.
    NoteWriting();
    bool synced[MaxSegments + 1] = {};
    for (const RecordAddress& address : written) {
        uint8_t* data = nullptr;
        if (!cache.GetBlock(session, this, address.segment, address.block, data, false))
            return session->PendingError() != 0 ? session->PendingError() : DataFileRefused;
        code = m_segments[address.segment].WriteAt(data, address.block * BlockSize, BlockSize);
        if (code != 0)
            return code;
        synced[address.segment] = true;
    }
    for (int n = 1; n <= MaxSegments; ++n)
        if (synced[n])
            m_segments[n].Flush();

    if (!cache.GetBlock(session, this, 1, 0, header, false))
        return session->PendingError() != 0 ? session->PendingError() : DataFileRefused;
    std::memcpy(header, plan.header, BlockSize);
    Pack(preserved, header + HeaderPreservedOlderHeader);
    m_headerChanged = m_structureChanged = true;
    if (!WriteHeaderBlock(session))
        return session->PendingError();
    return session->FlushUpdate(true);
}

void DataFile::DropOlderSharedBlock(FileSession* session, int segment, int32_t block) {
    if (m_sharedBlockCount > 0)
        --m_sharedBlockCount;
    m_headerChanged = true;
    WriteHeaderBlock(session);
    FreeBlock(session, segment, block);
}

bool DataFile::OlderConversionPending(FileSession* session) {
    uint8_t* header = nullptr;
    if (!m_manager->Cache().GetBlock(session, this, 1, 0, header, false))
        return false;
    RecordAddress preserved;
    Unpack(header + HeaderPreservedOlderHeader, preserved);
    return preserved.segment != 0;
}

int16_t DataFile::FinishOlderConversion(FileSession* session) {
    BlockCache& cache = m_manager->Cache();
    uint8_t* header = nullptr;
    if (!cache.GetBlock(session, this, 1, 0, header, false))
        return DataFileRefused;
    RecordAddress preserved;
    Unpack(header + HeaderPreservedOlderHeader, preserved);
    if (preserved.segment == 0)
        return 0;
    uint8_t* block = nullptr;
    if (!cache.GetBlock(session, this, preserved.segment, preserved.block, block, false) ||
        block[MarkerOffset] != MarkerPreservedHeader)
        return DataFileRefused;
    // The preserved copy read as the older header it was.
    uint8_t older[BlockSize];
    std::memcpy(older, block, BlockSize);
    older[MarkerOffset] = older[MarkerOffset + 1] = MarkerHeader;
    OlderHeader parsed;
    if (ReadOlderHeader(older, parsed) != 0)
        return DataFileRefused;

    // The names of the slots, from the two blocks of the name table.
    uint8_t names[OlderNameTableBlocks][BlockSize] = {};
    RecordAddress nameBlocks[OlderNameTableBlocks];
    int nameCount = 0;
    for (RecordAddress at = parsed.nameTable; nameCount < OlderNameTableBlocks && at.segment != 0;
         ++nameCount) {
        uint8_t* data = nullptr;
        if (!cache.GetBlock(session, this, at.segment, at.block, data, false))
            return DataFileRefused;
        std::memcpy(names[nameCount], data, BlockSize);
        nameBlocks[nameCount] = at;
        Unpack(data + NextBlockOffset, at);
    }
    std::string slotNames[OlderSlotCount + 1];
    ReadOlderNames(nameCount > 0 ? names[0] : nullptr, nameCount > 1 ? names[1] : nullptr, slotNames);

    if (m_slotDirectorySlot == nullptr || m_slotBuffer == nullptr ||
        !m_slotDirectorySlot->Refresh(session, false, true))
        return DataFileRefused;
    for (int slot = 1; slot <= OlderSlotCount; ++slot) {
        if (!parsed.SlotUsed(slot))
            continue;
        if (StopsAtSlot(slot))
            return OlderConversionNoRoom;
        DirectoryRow row;
        row.SetText(SlotColumnName, slotNames[slot]);
        row.SetNow(SlotColumnCreated);
        row.SetBinary(SlotColumnOlderDefinition, parsed.slotTable[slot - 1], 4);
        row.Write(*m_slotBuffer);
        ForgetAddress(*m_slotBuffer);
        SetNamesRecord(*m_slotBuffer, false);
        m_slotBuffer->m_status.present = 0;
        if (m_slotDirectorySlot->AddRecord(session, *m_slotBuffer, true, slot) != 0) {
            session->SetError(0, true);
            return OlderConversionNoRoom;
        }
        // Moved: a repeated step passes over it.
        if (!cache.GetBlock(session, this, preserved.segment, preserved.block, block, false))
            return session->PendingError() != 0 ? session->PendingError() : DataFileRefused;
        std::memset(block + OlderHeaderSlotTable + 4 * slot, 0, 4);
        BlockCache::MarkDirty(block);
        int16_t code = session->FlushUpdate(false);
        if (code != 0)
            return code;
    }

    for (int n = 0; n < nameCount; ++n)
        FreeBlock(session, nameBlocks[n].segment, nameBlocks[n].block);
    FreeBlock(session, preserved.segment, preserved.block);
    if (!cache.GetBlock(session, this, 1, 0, header, false))
        return session->PendingError() != 0 ? session->PendingError() : DataFileRefused;
    std::memset(header + HeaderPreservedOlderHeader, 0, 4);
    if (!WriteHeaderBlock(session))
        return session->PendingError();
    return session->FlushUpdate(true);
}

// --- the third step: one slot's older definition ---------------------------------

namespace {

// The record definition a converted slot keeps: the file class's (or an
// empty one) with the older field table's count and types; fields the class
// lacks are named after the slot with "_" and the field number.
std::unique_ptr<RecordDefinition> AdjustedDefinition(const RecordDefinition* classDefinition,
                                                     const OlderDefinition& older,
                                                     const std::string& slotName) {
    int16_t error = 0;
    std::unique_ptr<RecordDefinition> adjusted(
        classDefinition != nullptr ? RecordDefinition::RecordDefinitionCopy(*classDefinition, error)
                                   : new RecordDefinition(error));
    if (adjusted == nullptr || error != 0)
        return nullptr;
    const int16_t count = static_cast<int16_t>(older.fields.size());
    for (int16_t n = adjusted->FieldCount(); n > count; --n)
        adjusted->DeleteField(n);
    for (int16_t n = 1; n <= count; ++n) {
        const OlderField& field = older.fields[static_cast<size_t>(n - 1)];
        FieldType olderType;
        FromStoredTypeCode(field.storedType, field.parameter, olderType.valueType, olderType.subtype);
        olderType.length = field.length;
        const bool present = n <= adjusted->FieldCount() && !adjusted->IsFieldFree(n);
        if (present) {
            FieldType type;
            adjusted->FieldType(n, type);
            int32_t code = type.valueType;
            uint8_t parameter = type.subtype;
            ToStoredTypeCode(code, parameter);
            if (code != field.storedType)
                adjusted->SetFieldType(n, olderType);
            continue;
        }
        adjusted->SetFieldType(n, olderType);
        std::string name = slotName + "_" + std::to_string(n);
        adjusted->SetFieldName(n, String255(name.c_str()));
    }
    return adjusted;
}

// The key segments stored for an older index: its field, and after it the
// record number but for the record-number index.
std::vector<uint8_t> OlderKeySegments(const DataFile* file, const OlderDefinition& older, int index) {
    uint8_t definition[IndexDefinitionSize];
    BuildOlderIndexDefinition(older, index, definition);
    const int16_t field = static_cast<int16_t>(ReadBigEndian16(definition + IndexDefinitionField));
    FieldType type{24, 0, 0};
    if (field > 0 && field <= static_cast<int16_t>(older.fields.size())) {
        const OlderField& olderField = older.fields[static_cast<size_t>(field - 1)];
        FromStoredTypeCode(olderField.storedType, olderField.parameter, type.valueType, type.subtype);
        type.length = olderField.length;
    }
    KeyDescriptor key;
    key.Init(file->OrderingTable(), false);
    key.SetMaximumKeyLength(OlderKeyLimit);
    key.AddField(nullptr, field, type, 0, 0, false, false, field < 0);
    if (index != 1) {
        key.SetMaximumKeyLength(OlderRecordNumberKeyLimit);
        FieldType recordNumber{24, 0, 0};
        key.AddField(nullptr, KeyFieldRecordNumber, recordNumber, 0, 0, false, false, true);
    }
    std::vector<uint8_t> stored(static_cast<size_t>(key.StoredSize()), 0);
    key.WriteStored(stored.data());
    return stored;
}

} // namespace

bool HoldsOlderDefinition(const std::vector<uint8_t>& field, bool layoutB) {
    if (field.size() < 4)
        return false;
    RecordAddress address;
    UnpackBlockAddress(layoutB, field.data(), address);
    return address.segment != 0;
}

int16_t DataFile::ConvertOlderSlot(FileSession* session, int32_t slotNumber, const std::string& name,
                                   const RecordAddress& record) {
    std::unique_ptr<RecordDefinition> owned;
    RecordDefinition* classDefinition = nullptr;
    if (session->Context() != nullptr) {
        FileClassEntry* entry = session->Context()->FindFileClassEntryByName(String255(name.c_str()));
        if (entry != nullptr)
            entry->GetFieldDefinitions(classDefinition);
    }
    std::unique_ptr<FileSession> made = MakeFileSession(session->Manager(), session->Context());
    FileSession& temporary = *made;
    FileSession* work = session;
    if (!session->IsUpdating()) {
        int16_t begun = temporary.BeginUpdate(true);
        if (begun != 0)
            return begun;
        work = &temporary;
    }
    int16_t code = ConvertOlderSlotIn(work, slotNumber, name, record, classDefinition);
    if (work == &temporary) {
        int16_t ended = temporary.EndUpdate(code == 0, false, true);
        if (code == 0)
            code = ended;
    } else if (code != 0) {
        session->SetError(code);
    }
    return code;
}

int16_t DataFile::ConvertOlderSlotIn(FileSession* session, int32_t slotNumber, const std::string& name,
                                     const RecordAddress& record, const RecordDefinition* classDefinition) {
    if (m_slotDirectorySlot == nullptr || m_slotBuffer == nullptr || m_indexDirectorySlot == nullptr ||
        m_indexBuffer == nullptr)
        return SlotRecordDamaged;
    if (!ReadHeader(session, false, true) || !m_slotDirectorySlot->Refresh(session, false, true) ||
        !m_indexDirectorySlot->Refresh(session, false, true))
        return DataPendingError;
    int16_t code = m_slotDirectorySlot->ReadRecord(session, *m_slotBuffer, record);
    DirectoryRow row;
    if (code == 0 && !row.Read(*m_slotBuffer))
        code = DataDamaged;
    if (code != 0)
        return code == DataDamaged ? SlotRecordDamaged : code;
    std::vector<uint8_t> packed = row.Bytes(SlotColumnOlderDefinition);
    if (!HoldsOlderDefinition(packed, m_layoutB))
        return 0;

    BlockCache& cache = m_manager->Cache();
    std::vector<RecordAddress> definitionBlocks;
    OlderBlockReader read = [&](const RecordAddress& address, uint8_t* block) {
        uint8_t* data = nullptr;
        if (address.segment < 1 || address.segment > m_segmentCount ||
            !cache.GetBlock(session, this, address.segment, address.block, data, false)) {
            session->SetError(0, true);
            return false;
        }
        std::memcpy(block, data, BlockSize);
        definitionBlocks.push_back(address);
        return true;
    };
    OlderDefinition older;
    if (ReadOlderDefinition(read, m_layoutB, packed.data(), older) != 0)
        return SlotRecordDamaged;

    uint8_t slotDefinition[SlotDefinitionSize];
    BuildOlderSlotDefinition(older, slotDefinition);
    std::vector<uint8_t> layout = WriteOlderLayout(BuildOlderLayout(older, m_layoutB), m_layoutB);
    std::unique_ptr<RecordDefinition> adjusted = AdjustedDefinition(classDefinition, older, name);
    if (adjusted == nullptr)
        return ErrorOutOfMemory;
    std::vector<uint8_t> stored(static_cast<size_t>(adjusted->StoredSize()), 0);
    adjusted->WriteStored(stored.data());
    row.SetBinary(SlotColumnDefinition, slotDefinition, SlotDefinitionSize);
    row.SetBinary(SlotColumnOlderLayout, layout.data(), static_cast<int32_t>(layout.size()));
    row.SetDefinitionBytes(SlotColumnRecordDefinition, stored.data(), static_cast<int32_t>(stored.size()));
    row.Clear(SlotColumnOlderDefinition);
    row.Write(*m_slotBuffer);
    code = m_slotDirectorySlot->UpdateRecord(session, *m_slotBuffer, true);
    if (code != 0)
        return code == DataDamaged || code == RecordRewriteDamaged ? SlotRecordDamaged : code;

    // The definition's own blocks are given back.
    for (const RecordAddress& block : definitionBlocks)
        FreeBlock(session, block.segment, block.block);

    // Each older index keeps its filled pages under a number of its own.
    for (int index = 1; index <= static_cast<int>(older.indexes.size()); ++index) {
        DirectoryRow entry;
        entry.SetInteger(IndexColumnSlot, slotNumber);
        entry.SetNow(IndexColumnCreated);
        std::vector<uint8_t> segments = OlderKeySegments(this, older, index);
        entry.SetBinary(IndexColumnSegments, segments.data(), static_cast<int32_t>(segments.size()));
        uint8_t definition[IndexDefinitionSize];
        BuildOlderIndexDefinition(older, index, definition);
        entry.SetBinary(IndexColumnDefinition, definition, IndexDefinitionSize);
        entry.Write(*m_indexBuffer);
        ForgetAddress(*m_indexBuffer);
        SetNamesRecord(*m_indexBuffer, false);
        m_indexBuffer->m_status.present = 0;
        code = m_indexDirectorySlot->InsertNewRecord(session, *m_indexBuffer,
                                                     OlderIndexNumber(slotNumber, index));
        if (code != 0)
            return code;
        const RecordAddress address = m_indexBuffer->Record().address;
        for (BufferKey* held = FirstKey(*m_indexBuffer); held != nullptr; held = held->next) {
            if (!held->cursor->IsMaintained())
                continue;
            BuildRowKey(held->cursor, *m_indexBuffer, held->key, false);
            code = held->cursor->Insert(session, held->key.data(), address);
            if (code != 0)
                return code == ErrorIndexDamaged ? ErrorDirectoryIndexDamaged : code;
        }
    }
    return session->PendingError();
}

bool DataFile::ConvertPendingOlderSlot(FileSession* session, int32_t slotNumber) {
    if (m_slotDirectorySlot == nullptr || m_slotBuffer == nullptr || slotNumber < 1 ||
        slotNumber > OlderSlotCount)
        return true;
    const int16_t pending = session->PendingError();
    m_slotBuffer->SetRowPresent(false);
    m_slotBuffer->SetRowHeaderWord(-1, slotNumber);
    DirectoryRow row;
    bool converted = true;
    if (m_slotDirectorySlot->FindByIndexNumber(FindByKey, session, *m_slotBuffer, IndexOfSlotNumbers, true,
                                               nullptr, 0) == DataFoundEqual &&
        BufferRecordNumber(*m_slotBuffer) == slotNumber && row.Read(*m_slotBuffer) &&
        HoldsOlderDefinition(row.Bytes(SlotColumnOlderDefinition), m_layoutB)) {
        const RecordAddress address = m_slotBuffer->Record().address;
        converted = ConvertOlderSlot(session, slotNumber, row.Text(SlotColumnName), address) == 0;
    }
    // A slot whose conversion fails is passed over by the walks.
    session->SetError(pending, true);
    return converted;
}

void DataFile::ConvertPendingOlderSlots(FileSession* session) {
    std::vector<int32_t> slots;
    const int16_t pending = session->PendingError();
    if (!ListSlots(session, slots)) {
        session->SetError(pending, true);
        return;
    }
    for (int32_t slot : slots)
        if (slot <= OlderSlotCount)
            ConvertPendingOlderSlot(session, slot);
}
