// Administration of a data file's slots and segments for the rest of the
// program: the data file windows and their commands, the printed figures of
// a file, the notation items of files, slots and segments, and the name
// lookups of the method language and the class editors.
//
// Each operation takes the caller's link to the file and hands the current
// data session to the DataFile operation of the same name; a link without a
// file answers as for a file without slots. Names cross here with the
// character conversion of the data facade: a name given is translated
// (through a copy) into the stored set when convert is set, a name given
// back into the Windows set. Changing operations run as one file operation
// each unless the current session is inside an update; they answer 1593 on
// a read-only file.
//
// A slot list is a signed 32-bit count followed by that many slot numbers.
#pragma once

#include <cstdint>

class CountedString;
class DataContext;
class DiskFile;
class OpenDataFile;
class RecordDefinition;
class VariableReference;
struct ItemAddress;
struct SlotFigures;

// ---- Slots ----

// The array of space shares that GetSlotInfo adds to the block counts:
// 1109, or the session's pending error (no array given then).
int16_t GetSlotSpaceShares(OpenDataFile* link, int32_t*& shares);
void FreeSlotSpaceShares(OpenDataFile* link, int32_t* shares);
// The next slot in name order (0 starts); false and 0 at the end.
bool NextSlotNumber(OpenDataFile* link, int32_t& slotNumber);
// A slot's name and figures (see DataFile::GetSlotInfo).
void GetSlotInfo(OpenDataFile* link, const int32_t* shares, int32_t slotNumber, CountedString& name,
                 SlotFigures& figures, bool convert);
bool IsSystemSlot(OpenDataFile* link, int32_t slotNumber);
int16_t SetSlotLockListMode(OpenDataFile* link, int32_t slotNumber, bool lockList);
bool FindSlotByName(OpenDataFile* link, const CountedString& name, int32_t& slotNumber, bool convert);
uint32_t GetSlotDefinitionTag(OpenDataFile* link, int32_t slotNumber);
// A new record definition with its index list; the caller frees it.
RecordDefinition* GetSlotRecordDefinition(OpenDataFile* link, int32_t slotNumber);
void GetSlotName(OpenDataFile* link, int32_t slotNumber, CountedString& out, bool convert);
int16_t DescribeIndexKey(OpenDataFile* link, int32_t indexNumber, CountedString& out, bool convert);
int16_t RenameSlot(OpenDataFile* link, int32_t slotNumber, const CountedString& name, bool convert);
int16_t CheckSlotsDeletable(OpenDataFile* link, const int32_t* slotList, int32_t& slot, int32_t& referencing);
int16_t DeleteSlots(OpenDataFile* link, const int32_t* slotList);

// ---- Segments ----

int GetSegmentCount(OpenDataFile* link);
void GetDataFileSpaceFigures(OpenDataFile* link, int64_t& total, int32_t& freeBlocks,
                             int32_t& administrative);
// Converted unless suppressed, while the output table is active.
void GetSegmentPath(OpenDataFile* link, int segment, CountedString& out, bool fullPath,
                    bool suppressConversion);
// A copy of the segment's file record that shares its handle: never close
// it (see DataFile::GetSegmentFile).
void GetSegmentFile(OpenDataFile* link, int segment, DiskFile& out);
int32_t GetSegmentSize(OpenDataFile* link, int segment, bool& lastAndEmpty);
int16_t ExtendSegment(OpenDataFile* link, int segment, int32_t size, int32_t& reached);
bool CanAddSegment(OpenDataFile* link);
// The new segment's file goes into the folder text when one is given, else
// into the folder prefix (empty: segment 1's folder).
int16_t AddSegment(OpenDataFile* link, const CountedString& folderPrefix, int32_t size, int& number,
                   const CountedString* folderText);
int16_t RemoveLastSegment(OpenDataFile* link, int segment);
bool IsDataFileReadOnly(OpenDataFile* link);

// ---- Checks and index maintenance ----

int16_t ScanDataFileBlocks(OpenDataFile* link, int32_t& freeBlocks);
// The listed slots (a slot list; all when null).
int16_t CheckDataFile(OpenDataFile* link, const int32_t* slotList, bool blocks, bool records, bool indexes,
                      bool repair);
int16_t QuickCheckDataFile(OpenDataFile* link);
int16_t RepairDataFileProblems(OpenDataFile* link);
bool HasNoOpenDataFileProblems(OpenDataFile* link);
int16_t RebuildSlotIndexes(OpenDataFile* link, int32_t slotNumber, bool renumber, bool recreate);
int16_t MarkSlotIndexesForRebuild(OpenDataFile* link, int32_t slotNumber);
int16_t RebuildMarkedIndexes(OpenDataFile* link, int32_t slotNumber);

// ---- The current data context ----

// Hands the name (converted while the input table is active) to the method
// language's DataContextServices().defineVariable with the current context;
// 22 while the method language is absent.
int16_t DefineVariable(const ItemAddress& address, int32_t first, int32_t second, int32_t third,
                       const CountedString& name, void* fourth, void* fifth, void* sixth);
// True when the file class has no record buffer in the current session
// (one is made, no record read) or the buffer is bound to no slot; else the
// read-only flag of the slot's data file.
bool IsFileClassReadOnly(VariableReference& fileClass);
