// The commands on the records of the main file.
//
// The main file is the file class that the run state's main-file reference
// names (command 160). These handlers move its current record through a
// selection that lives in the data state (first, last, next, previous,
// find by a field's value or its index, load connected records), prepare
// the current record for editing or insertion, write or delete it, and
// clear record buffers. The record engine, selections and locks are the
// data layer's; the handlers decide what to ask it, add reversal records
// so that a reversal block restores the previous current records, and set
// the command flag from the outcome. Data errors go through
// ReportDataError.
#pragma once

#include <cstdint>
#include <functional>

#include "data/context/variable_reference.h"
#include "method/command_table.h"

class CountedString;
class ExecutionContext;

// Option bits of a navigation: options 1, 2 and 4 of the line.
constexpr uint8_t NavigateFromValues = 1; // option 1
constexpr uint8_t NavigateSearch = 2;     // option 2: the current search
constexpr uint8_t NavigateList = 4;       // option 4: the navigation reference list

// What StepMainFileSelection is asked: the command (60 to 66), the field
// reference that orders the selection (may be unset) and the option bits.
struct NavigationRequest {
    uint16_t command = 0;
    VariableReference field;
    uint8_t options = 0;
};

int16_t ExecuteRecordNavigationCommands(CommandLine& line, const ItemAddress& address);
int16_t ExecuteRecordNavigationByReferenceCommands(CommandLine& line, const ItemAddress& address);
int16_t ExecutePrepareRecordCommands(CommandLine& line, const ItemAddress& address);
int16_t ExecuteUpdateRecordCommands(CommandLine& line, const ItemAddress& address);
int16_t ExecuteDeleteRecordCommands(CommandLine& line, const ItemAddress& address);
int16_t ExecuteClearRecordCommands(CommandLine& line, const ItemAddress& address);

// Builds and steps the main file's selection; 0 or an error.
int16_t StepMainFileSelection(NavigationRequest& request);
// Whether the run state names a main file.
bool HasMainFile();
// The main file's record buffer and those of its connected classes.
void ClearMainFileRecord();
void ClearConnectedRecords();
// Adds the record that loads the class's current record again; 0 or 8129.
int16_t SaveCurrentRecordForReversal(ExecutionContext* context, const VariableReference& fileClass);
// The main file's current records (and with withMain the main file's own)
// saved when the context records reversals; 0 or the first error.
int16_t SaveCurrentRecords(ExecutionContext* context, bool withMain);
// The reversal callback of SaveCurrentRecordForReversal.
int16_t RestoreCurrentRecord(const ItemAddress& address, int32_t word1, intptr_t word2, const uint8_t* data,
                             int32_t length);
// The main file's storage mode in this session is 0.
bool CurrentFileClassHasDefaultStorage();
bool IsCurrentRecordLoaded();
// A class name resolved to a file-class reference in the running scope;
// false (out unset) when it names no file class.
bool ResolveClassToReference(const ItemAddress& address, const CountedString& name, VariableReference& out);
// Calls visit for each name of a comma-separated list (blanks trimmed,
// empty names passed over) until it answers other than 0; that answer.
int16_t ForEachClassName(const CountedString& text,
                         const std::function<int16_t(const CountedString&)>& visit);
