// The list of data file problems.
#include "data/records/problem_list.h"

#include <algorithm>

namespace {

// The list is created on first use and shared by the functions below. Adding or removing entries
// can move the others, so a reference to an entry, or an iterator, must not be kept across a
// report or a removal.
std::vector<DataFileProblem>& List() {
    static std::vector<DataFileProblem> list;
    return list;
}
// The file of the last heading added.
const DataFile* g_lastHeading = nullptr;

bool StartsOpen(int16_t kind) {
    return kind == 1 || kind == 3 || (kind >= 5 && kind <= 14) || kind == 19;
}

bool SameAddress(const RecordAddress& a, const RecordAddress& b) {
    return a.segment == b.segment && a.offset == b.offset && a.block == b.block;
}

} // namespace

// The whole entry is reset before the three fields are set, so slot, index, values and address of
// an earlier use do not linger. Callers must therefore fill those in after Init.
void DataFileProblem::Init(DataFile* dataFile, int16_t problemKind) {
    *this = DataFileProblem();
    file = dataFile;
    kind = problemKind;
    state = StartsOpen(problemKind) ? ProblemOpen : ProblemNote;
}

// On an empty list a kind 5 problem of file A adds three entries: heading 15, the problem, note
// 17. A kind 6 problem of A then adds two, itself and note 18. A problem of file B brings a new
// heading, and so does the next one of A after that.
void ReportDataFileProblem(const DataFileProblem& problem) {
    std::vector<DataFileProblem>& list = List();
    if (problem.file != g_lastHeading && problem.kind != ProblemHeading) {
        DataFileProblem heading;
        heading.Init(problem.file, ProblemHeading);
        list.push_back(heading);
    }
    // A heading the caller reports itself becomes the last heading too, so the file's next problem
    // does not get a second one.
    if (problem.kind == ProblemHeading || problem.file != g_lastHeading)
        g_lastHeading = problem.file;
    list.push_back(problem);
    int16_t note = problem.kind == ProblemEntryTable ? ProblemEntryTableNote
                   : problem.kind >= ProblemFirstEntryShort && problem.kind <= ProblemRecordOther
                       ? ProblemRecordNote
                       : 0;
    if (note != 0) {
        // The note repeats slot and address but not index or values. Kinds 17 and 18 start as
        // notes, so they do not make the file count as having open problems.
        DataFileProblem added;
        added.Init(problem.file, note);
        added.slot = problem.slot;
        added.address = problem.address;
        list.push_back(added);
    }
}

void MarkDataFileProblemsRepaired(const DataFileProblem& problem) {
    for (DataFileProblem& entry : List()) {
        // An entry that has left the open state is passed over, so a later repair cannot overwrite
        // the state an earlier one gave it.
        if (entry.file != problem.file || entry.kind != problem.kind || entry.state != ProblemOpen)
            continue;
        int16_t state = ProblemRepaired;
        bool matches = false;
        switch (problem.kind) {
        case 1:
            matches = true;
            break;
        case 3:
        case 14:
        case 19:
            matches = entry.slot == problem.slot;
            break;
        case 5:
        case 6:
        case 7:
        case 8:
            matches = SameAddress(entry.address, problem.address);
            break;
        case 9:
            matches = entry.index == problem.index;
            state = ProblemRepairedByRebuild;
            break;
        case 10:
        case 11:
        case 12:
            matches = entry.index == problem.index;
            break;
        case 13:
            matches = SameAddress(entry.address, problem.address);
            state = ProblemRepairedAsFree;
            break;
        default:
            break;
        }
        if (matches)
            entry.state = state;
    }
}

// The caller passes the same two variables again for each step. With files A, B, A and position
// -1, asking for A gives 0, then 2, then false with both variables unchanged.
bool NextDataFileProblem(int& position, DataFileProblem& problem) {
    const std::vector<DataFileProblem>& list = List();
    for (int i = position + 1; i < static_cast<int>(list.size()); ++i) {
        if (list[static_cast<size_t>(i)].file == problem.file) {
            position = i;
            problem = list[static_cast<size_t>(i)];
            return true;
        }
    }
    return false;
}

bool HasOpenDataFileProblems(const DataFile* file) {
    const std::vector<DataFileProblem>& list = List();
    return std::any_of(list.begin(), list.end(), [file](const DataFileProblem& entry) {
        return entry.file == file && entry.state == ProblemOpen;
    });
}

void RemoveDataFileProblems(const DataFile* file) {
    std::vector<DataFileProblem>& list = List();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [file](const DataFileProblem& entry) { return entry.file == file; }),
               list.end());
    // The heading has just been erased with the file's entries. If it stayed remembered, the next
    // problem with the same file pointer would be listed without one.
    if (g_lastHeading == file)
        g_lastHeading = nullptr;
}

const std::vector<DataFileProblem>& DataFileProblems() {
    return List();
}

void ClearDataFileProblems() {
    List().clear();
    g_lastHeading = nullptr;
}

void ReportDataFileProblem(DataFile* file, int16_t kind, int32_t slot, int32_t index,
                           const RecordAddress& address, int32_t value1, int32_t value2) {
    DataFileProblem problem;
    problem.Init(file, kind);
    problem.slot = slot;
    problem.index = index;
    problem.address = address;
    problem.value1 = value1;
    problem.value2 = value2;
    ReportDataFileProblem(problem);
}

void MarkDataFileProblemsRepaired(DataFile* file, int16_t kind, int32_t slot, int32_t index,
                                  const RecordAddress& address) {
    DataFileProblem problem;
    problem.Init(file, kind);
    problem.slot = slot;
    problem.index = index;
    problem.address = address;
    MarkDataFileProblemsRepaired(problem);
}
