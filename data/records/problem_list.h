// The program's list of data file problems: what checks and repairs of
// data files found, one entry per finding, each open until a repair
// handles it. The list outlives the checks; the entries of a data file
// leave it when that file is closed.
#pragma once

#include <cstdint>
#include <vector>

#include "data/files/data_file_format.h"

class DataFile;

// Kinds of problems.
enum DataFileProblemKind : int16_t {
    ProblemCheckEnd = 0,            // a check run ended
    ProblemFileDamaged = 1,         // damage flag, used count too small, or a free chain not free
    ProblemCountersCorrected = 2,   // the free-block or shared-block counter was corrected
    ProblemChainsDamaged = 3,       // a slot's record chains are damaged, or damaged flag A
    ProblemSlotCountsCorrected = 4, // a slot's record or block count was corrected
    ProblemEntryTable = 5,          // a record block's entry table is damaged
    ProblemFirstEntryShort = 6,     // a record's first entry is too short
    ProblemChainBroken = 7,         // a record's continuation chain is broken
    ProblemRecordOther = 8,         // (not produced)
    ProblemIndexNotMaintained = 9,  // an index is marked as not maintained
    ProblemIndexDamaged = 10,       // an index is marked damaged
    ProblemEntryNamesNoRecord = 11, // an index entry names no first record piece
    ProblemKeyMissing = 12,         // a record's key is missing from an index or names another record
    ProblemDamagedBlock = 13,       // a block with markers of no known kind
    ProblemForeignChainBlock = 14,  // a chain block is not one of the slot's record blocks
    ProblemHeading = 15,            // heading of a data file's problems
    ProblemCancelled = 16,          // the check was cancelled
    ProblemEntryTableNote = 17,     // note the list adds after kind 5
    ProblemRecordNote = 18,         // note the list adds after kinds 6 to 8
    ProblemNumberOverflow = 19,     // record numbers above the slot's highest record number
    ProblemRenumbered = 20,         // a record got a new number in an index rebuild
};

// States of an entry.
constexpr int16_t ProblemNote = 0;
constexpr int16_t ProblemOpen = 1;
constexpr int16_t ProblemRepaired = 2;
constexpr int16_t ProblemRepairedByRebuild = 3;
constexpr int16_t ProblemRepairedAsFree = 4;

struct DataFileProblem {
    DataFile* file = nullptr;
    int16_t kind = 0;
    int16_t state = 0;
    int32_t slot = 0;
    int32_t index = 0;
    int32_t value1 = 0;
    int32_t value2 = 0;
    RecordAddress address;

    // Clears the entry for a finding of that kind in the file: kinds 1, 3,
    // 5 to 14 and 19 start open, the others are notes.
    void Init(DataFile* dataFile, int16_t problemKind);
};

// Adds the entry; before the first entry of a data file other than the
// last heading's it adds a heading, and after kind 5 (and 6 to 8) it adds
// its note.
void ReportDataFileProblem(const DataFileProblem& problem);
// Every open entry of the same file and kind that the problem matches
// takes its repaired state: kind 1 all; kinds 3, 14 and 19 the same slot;
// 5 to 8 the same address; 9 the same index (state 3); 10 to 12 the same
// index; 13 the same address (state 4).
void MarkDataFileProblemsRepaired(const DataFileProblem& problem);
// The same two, for a finding made from its parts.
void ReportDataFileProblem(DataFile* file, int16_t kind, int32_t slot = 0, int32_t index = 0,
                           const RecordAddress& address = RecordAddress(), int32_t value1 = 0,
                           int32_t value2 = 0);
void MarkDataFileProblemsRepaired(DataFile* file, int16_t kind, int32_t slot = 0, int32_t index = 0,
                                  const RecordAddress& address = RecordAddress());
// The entry after position (-1 to start) whose file is the problem's;
// false at the end.
bool NextDataFileProblem(int& position, DataFileProblem& problem);
// Whether the list holds an open entry of the file.
bool HasOpenDataFileProblems(const DataFile* file);
// Drops every entry of the file (it is being closed).
void RemoveDataFileProblems(const DataFile* file);
// The whole list, oldest first.
const std::vector<DataFileProblem>& DataFileProblems();
void ClearDataFileProblems();
