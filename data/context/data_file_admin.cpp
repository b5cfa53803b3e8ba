/*
 * Carries out administrative requests on an open data file: its slots, its segments, and its
 * checks and index upkeep. Nearly all operations take the same path: the link is resolved to its
 * DataFile through FileOf, a missing file gets a fixed answer (FileNotOpen, or a neutral value),
 * and otherwise the call goes on to the DataFile, usually with the current session. Texts change
 * form on the way, from CountedString to std::string going in and back again coming out, with
 * character conversion where the caller asks for it. The last two functions work on the current
 * context and session instead of a link.
 */
#include "data/context/data_file_admin.h"

#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/text/character_table.h"
#include "data/context/context_services.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "data/data_errors.h"
#include "data/files/data_file.h"
#include "data/files/open_data_file.h"
#include "data/records/data_file_slot.h"

namespace {

// Null both for a null link and for a link that has no file, so callers need only one test for the
// two cases.
DataFile* FileOf(OpenDataFile* link) {
    return link != nullptr ? link->File() : nullptr;
}

// Built from pointer and length, so a zero byte inside the text does not cut it short.
std::string TextOf(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

// The name as the engine stores it.
std::string StoredName(const CountedString& name, bool convert) {
    // ConvertedName may return a reference to this local copy, so the bytes are taken into a
    // string of their own before the function returns.
    String255 copy;
    return TextOf(ConvertedName(name, convert, copy));
}

// A name given back, in the Windows set when convert is set.
void GiveName(const std::string& name, CountedString& out, bool convert) {
    // A name longer than the caller's buffer is cut without an error: 300 bytes into a capacity of
    // 255 keep the first 255. The cut comes first because the conversion then works in place on
    // what out holds.
    out.SetBytes(name.data(), std::min<int32_t>(static_cast<int32_t>(name.size()), out.Capacity()));
    OutputConvert(out, convert);
}

// A slot list is a counted array whose element 0 is the number of entries that follow: {2, 5, 9}
// gives slots 5 and 9. A null list and a count of 0 both give an empty vector, so a caller to whom
// the difference matters must test the pointer itself.
std::vector<int32_t> SlotsOf(const int32_t* slotList) {
    std::vector<int32_t> slots;
    if (slotList == nullptr)
        return slots;
    for (int32_t i = 0; i < slotList[0]; ++i)
        slots.push_back(slotList[1 + i]);
    return slots;
}

} // namespace

// ---- Slots ----

int16_t GetSlotSpaceShares(OpenDataFile* link, int32_t*& shares) {
    // Cleared before the file is looked up, so that the caller holds null and not a stale pointer
    // when FileNotOpen is returned.
    shares = nullptr;
    DataFile* file = FileOf(link);
    if (file == nullptr)
        return FileNotOpen;
    return file->GetSlotSpaceShares(CurrentSession(), shares);
}

// The link is not used: the release is a static function of DataFile, so it does not depend on the
// file still being reachable through the link.
void FreeSlotSpaceShares(OpenDataFile*, int32_t* shares) {
    DataFile::FreeSlotSpaceShares(shares);
}

// The number goes in as well as out: it reaches the file as the caller set it, and is set to 0
// here only when there is no file.
bool NextSlotNumber(OpenDataFile* link, int32_t& slotNumber) {
    DataFile* file = FileOf(link);
    if (file == nullptr) {
        slotNumber = 0;
        return false;
    }
    return file->NextSlotNumber(CurrentSession(), slotNumber);
}

void GetSlotInfo(OpenDataFile* link, const int32_t* shares, int32_t slotNumber, CountedString& name,
                 SlotFigures& figures, bool convert) {
    std::string text;
    DataFile* file = FileOf(link);
    if (file != nullptr) {
        file->GetSlotInfo(CurrentSession(), shares, slotNumber, text, figures);
    } else {
        // Without a file the figures return to their defaults, except these two flags, which keep
        // what the caller put in them. They have to be saved first because the assignment replaces
        // the whole structure. The name comes back empty.
        bool system = figures.system;
        bool lockListMode = figures.lockListMode;
        figures = SlotFigures();
        figures.system = system;
        figures.lockListMode = lockListMode;
    }
    GiveName(text, name, convert);
}

bool IsSystemSlot(OpenDataFile* link, int32_t slotNumber) {
    DataFile* file = FileOf(link);
    return file != nullptr && file->IsSystemSlot(CurrentSession(), slotNumber);
}

int16_t SetSlotLockListMode(OpenDataFile* link, int32_t slotNumber, bool lockList) {
    DataFile* file = FileOf(link);
    return file != nullptr ? file->SetSlotLockListMode(CurrentSession(), slotNumber, lockList) : FileNotOpen;
}

bool FindSlotByName(OpenDataFile* link, const CountedString& name, int32_t& slotNumber, bool convert) {
    slotNumber = 0;
    DataFile* file = FileOf(link);
    // The name is converted only once a file is known to exist; without one the result is false
    // and the slot number stays 0.
    return file != nullptr && file->FindSlotByName(CurrentSession(), StoredName(name, convert), slotNumber);
}

uint32_t GetSlotDefinitionTag(OpenDataFile* link, int32_t slotNumber) {
    DataFile* file = FileOf(link);
    return file != nullptr ? file->GetSlotDefinitionTag(CurrentSession(), slotNumber) : 0;
}

RecordDefinition* GetSlotRecordDefinition(OpenDataFile* link, int32_t slotNumber) {
    DataFile* file = FileOf(link);
    return file != nullptr ? file->GetSlotRecordDefinition(CurrentSession(), slotNumber) : nullptr;
}

void GetSlotName(OpenDataFile* link, int32_t slotNumber, CountedString& out, bool convert) {
    DataFile* file = FileOf(link);
    GiveName(file != nullptr ? file->GetSlotName(CurrentSession(), slotNumber) : std::string(), out, convert);
}

// The text is written back whatever the code is, so out never keeps its earlier content; without a
// file it becomes empty.
int16_t DescribeIndexKey(OpenDataFile* link, int32_t indexNumber, CountedString& out, bool convert) {
    std::string text;
    DataFile* file = FileOf(link);
    int16_t code =
        file != nullptr ? file->DescribeIndexKey(CurrentSession(), indexNumber, text) : FileNotOpen;
    GiveName(text, out, convert);
    return code;
}

int16_t RenameSlot(OpenDataFile* link, int32_t slotNumber, const CountedString& name, bool convert) {
    DataFile* file = FileOf(link);
    if (file == nullptr)
        return FileNotOpen;
    return file->RenameSlot(CurrentSession(), slotNumber, StoredName(name, convert));
}

int16_t CheckSlotsDeletable(OpenDataFile* link, const int32_t* slotList, int32_t& slot,
                            int32_t& referencing) {
    // Both results start at 0, so they are defined even when there is no file to ask.
    slot = referencing = 0;
    DataFile* file = FileOf(link);
    if (file == nullptr)
        return FileNotOpen;
    return file->CheckSlotsDeletable(CurrentSession(), SlotsOf(slotList), slot, referencing);
}

// A null list reaches the file as an empty one, not as a request for all slots; CheckDataFile
// treats null differently.
int16_t DeleteSlots(OpenDataFile* link, const int32_t* slotList) {
    DataFile* file = FileOf(link);
    return file != nullptr ? file->DeleteSlots(CurrentSession(), SlotsOf(slotList)) : FileNotOpen;
}

// ---- Segments ----

int GetSegmentCount(OpenDataFile* link) {
    DataFile* file = FileOf(link);
    return file != nullptr ? file->GetSegmentCount() : 0;
}

void GetDataFileSpaceFigures(OpenDataFile* link, int64_t& total, int32_t& freeBlocks,
                             int32_t& administrative) {
    total = 0;
    freeBlocks = administrative = 0;
    if (DataFile* file = FileOf(link))
        file->GetDataFileSpaceFigures(CurrentSession(), total, freeBlocks, administrative);
}

void GetSegmentPath(OpenDataFile* link, int segment, CountedString& out, bool fullPath,
                    bool suppressConversion) {
    DataFile* file = FileOf(link);
    std::string path = file != nullptr ? file->GetSegmentPath(segment, fullPath) : std::string();
    // The flag is the reverse of the usual convert flag: conversion is asked for only when it is
    // not suppressed and the table from the stored set to the Windows set is active.
    GiveName(path, out, !suppressConversion && StoredToWindowsTable().IsActive());
}

void GetSegmentFile(OpenDataFile* link, int segment, DiskFile& out) {
    DataFile* file = FileOf(link);
    if (file != nullptr)
        file->GetSegmentFile(segment, out);
    else
        out.Detach();
}

int32_t GetSegmentSize(OpenDataFile* link, int segment, bool& lastAndEmpty) {
    // Cleared first, so a size of 0 for a missing file does not come with the flag that marks an
    // empty last segment.
    lastAndEmpty = false;
    DataFile* file = FileOf(link);
    return file != nullptr ? file->GetSegmentSize(segment, lastAndEmpty) : 0;
}

// Without a file reached is not written, so it is meaningful only after checking the code.
int16_t ExtendSegment(OpenDataFile* link, int segment, int32_t size, int32_t& reached) {
    DataFile* file = FileOf(link);
    return file != nullptr ? file->ExtendSegment(CurrentSession(), segment, size, reached) : FileNotOpen;
}

bool CanAddSegment(OpenDataFile* link) {
    DataFile* file = FileOf(link);
    return file != nullptr && file->CanAddSegment();
}

int16_t AddSegment(OpenDataFile* link, const CountedString& folderPrefix, int32_t size, int& number,
                   const CountedString* folderText) {
    DataFile* file = FileOf(link);
    if (file == nullptr)
        return FileNotOpen;
    // A folder text that is present and not empty wins over the prefix; a null or empty one falls
    // back to it. Neither is converted, as there is no convert flag here. The number is left
    // untouched when there is no file.
    std::string folder =
        folderText != nullptr && folderText->Length() > 0 ? TextOf(*folderText) : TextOf(folderPrefix);
    return file->AddSegment(CurrentSession(), folder, size, number);
}

int16_t RemoveLastSegment(OpenDataFile* link, int segment) {
    DataFile* file = FileOf(link);
    return file != nullptr ? file->RemoveLastSegment(CurrentSession(), segment) : FileNotOpen;
}

// False without a file, whereas IsFileClassReadOnly answers true when it cannot reach one.
bool IsDataFileReadOnly(OpenDataFile* link) {
    DataFile* file = FileOf(link);
    return file != nullptr && file->IsDataFileReadOnly();
}

// ---- Checks and index maintenance ----

int16_t ScanDataFileBlocks(OpenDataFile* link, int32_t& freeBlocks) {
    freeBlocks = 0;
    DataFile* file = FileOf(link);
    return file != nullptr ? file->ScanDataFileBlocks(CurrentSession(), freeBlocks) : FileNotOpen;
}

int16_t CheckDataFile(OpenDataFile* link, const int32_t* slotList, bool blocks, bool records, bool indexes,
                      bool repair) {
    DataFile* file = FileOf(link);
    if (file == nullptr)
        return FileNotOpen;
    // Null and empty lists are kept apart here: SlotsOf turns both into an empty vector, so the
    // null is passed on separately. The vector is a local that must outlive the call, since the
    // file gets its address.
    std::vector<int32_t> slots = SlotsOf(slotList);
    return file->CheckDataFile(CurrentSession(), slotList != nullptr ? &slots : nullptr, blocks, records,
                               indexes, repair);
}

int16_t QuickCheckDataFile(OpenDataFile* link) {
    DataFile* file = FileOf(link);
    return file != nullptr ? file->QuickCheckDataFile(CurrentSession()) : FileNotOpen;
}

int16_t RepairDataFileProblems(OpenDataFile* link) {
    DataFile* file = FileOf(link);
    return file != nullptr ? file->RepairDataFileProblems(CurrentSession()) : FileNotOpen;
}

// A missing file counts as having no problems, so true does not prove that a file is open.
bool HasNoOpenDataFileProblems(OpenDataFile* link) {
    DataFile* file = FileOf(link);
    return file == nullptr || file->HasNoOpenDataFileProblems();
}

int16_t RebuildSlotIndexes(OpenDataFile* link, int32_t slotNumber, bool renumber, bool recreate) {
    DataFile* file = FileOf(link);
    return file != nullptr ? file->RebuildSlotIndexes(CurrentSession(), slotNumber, renumber, recreate)
                           : FileNotOpen;
}

int16_t MarkSlotIndexesForRebuild(OpenDataFile* link, int32_t slotNumber) {
    DataFile* file = FileOf(link);
    return file != nullptr ? file->MarkSlotIndexesForRebuild(CurrentSession(), slotNumber) : FileNotOpen;
}

int16_t RebuildMarkedIndexes(OpenDataFile* link, int32_t slotNumber) {
    DataFile* file = FileOf(link);
    return file != nullptr ? file->RebuildMarkedIndexes(CurrentSession(), slotNumber) : FileNotOpen;
}

// ---- The current data context ----

int16_t DefineVariable(const ItemAddress& address, int32_t first, int32_t second, int32_t third,
                       const CountedString& name, void* fourth, void* fifth, void* sixth) {
    // The name is always converted when the input table is active. The copy has to stay in scope
    // until the service returns, because stored may refer to it.
    String255 copy;
    const CountedString& stored = ConvertedName(name, true, copy);
    return DataContextServices().defineVariable(CurrentDataContext(), address, first, second, third, stored,
                                                fourth, fifth, sixth);
}

// Finds the file through the record buffer of the class in the current session, then its slot.
// Whenever a step of that chain fails (no session, no buffer, no slot, no file) the answer is
// true, so a caller does not take an unreachable class for a writable one.
bool IsFileClassReadOnly(VariableReference& fileClass) {
    DataSession* session = CurrentSession();
    ListObject* buffer = nullptr;
    if (session == nullptr || !session->GetRecordBuffer(fileClass, fileClass.m_dataFile, fileClass.GetGroup(),
                                                        buffer, false, false, false))
        return true;
    DataFileSlot* slot = buffer != nullptr ? buffer->Slot() : nullptr;
    return slot == nullptr || slot->File() == nullptr || slot->File()->IsReadOnly();
}
