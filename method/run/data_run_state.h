// The data environment of the running application as the data commands
// keep it: whether data changes are allowed now, the current search (its
// condition block, calculation and class), the navigation reference list,
// the sort fields and the main file's current selection.
//
// Every reference held here is a VariableReference copied with Assign and
// let go with Clear, so an owner chain it holds is owned once and freed
// once, also by the copies that reversal records keep.
#pragma once

#include <cstdint>
#include <memory>

#include "core/memory/memory_block.h"
#include "data/context/variable_reference.h"
#include "data/search/sort_fields.h"

class ExecutionContext;
class OpenDataFile;
class Selection;
struct StoredCalculation;

// Entries of the navigation reference list (command 204 keeps one spare).
constexpr int16_t NavigationListEntries = 10;
constexpr int16_t NavigationListInUse = 9;

// One entry: a reference and the four option bytes of its line.
struct NavigationEntry {
    VariableReference reference;
    uint8_t options[4] = {0, 0, 0, 0};
};

class NavigationList {
public:
    ZERVA_ALLOCATED_CLASS
    NavigationList() { Init(); }
    ~NavigationList() { Clear(); }
    NavigationList(const NavigationList&) = delete;
    NavigationList& operator=(const NavigationList&) = delete;

    // Empty, frees nothing.
    void Init();
    // Lets go of every reference; the list is empty.
    void Clear();
    // Clears, then copies the other's entries (owner chains cloned).
    void Assign(const NavigationList& other);
    // False when the list already holds the entries in use.
    bool Append(const VariableReference& reference, const uint8_t options[4]);

    int16_t count = 0;
    NavigationEntry entries[NavigationListEntries];
};

// The main file's current selection and what it was made with.
struct MainFileSelection {
    Selection* selection = nullptr;
    // The class it selects (the main file when it was made).
    VariableReference fileClass;
    // The field reference that orders it (may be unset).
    VariableReference field;
    // Options 1, 2 and 4 of the line that made it (bits 1, 2, 4).
    uint8_t options = 0;
    // The data file link it was made for (null: the class's default).
    OpenDataFile* link = nullptr;
    // Made with a stored search condition.
    bool withCondition = false;
};

class DataRunState {
public:
    DataRunState();
    ~DataRunState();
    DataRunState(const DataRunState&) = delete;
    DataRunState& operator=(const DataRunState&) = delete;

    // Every field to its start value, freeing what is held.
    void Init();

    // ---- The current search ----
    // Frees the condition block and the calculation, then records the
    // search class (null and 0: none).
    void ResetSearch(Library* library, int32_t classItem);
    // Frees the condition block, clears the search class and stores the
    // calculation (compiled in the caller's scope).
    void SetSearchCalculation(const ItemAddress& caller, const uint8_t* bytes, int32_t length);
    // 0 when a condition block is ready, 1 when there is no search, or an
    // error. Without force a block built for the same mode is reused. Mode
    // 0 builds for a selection (what depends on no record is worked out
    // once); mode 1 for tests against the current values, kept live.
    int16_t PrepareSearchCondition(bool force, int16_t mode);
    // Takes the calculation out of the state (the caller owns it).
    StoredCalculation* TakeSearchCalculation();
    // Installs a calculation given back by a reversal (the state owns it).
    void RestoreSearchCalculation(StoredCalculation* calculation);
    StoredCalculation* SearchCalculation() const { return m_searchCalculation; }
    MemoryBlock& SearchCondition() { return m_searchCondition; }
    bool HasSearchCondition() const { return m_conditionReady; }
    void FreeSearchCondition();

    // ---- The main file's selection ----
    void DeleteMainFileSelection();
    MainFileSelection& Selection() { return m_selection; }

    // ---- The sort fields ----
    // Makes the sort fields those of the navigation reference list, which
    // the sort-field commands (204 and 205) keep: each entry's reference,
    // its first option byte as descending, its second as folding the case
    // of texts, the other two as they are. Called after every change of
    // the list (the commands and the reversal that restores it).
    void TakeSortFieldsFromNavigation();

    uint8_t dataChangesAllowed = 1;
    // The entries that command 204 adds and command 205 clears: the sort
    // fields as the commands keep them.
    NavigationList navigation;
    // The current sort fields: lists and selections sort by it.
    SortFieldList sort;

private:
    MemoryBlock m_searchCondition;
    bool m_conditionReady = false;
    int16_t m_conditionMode = 0;
    StoredCalculation* m_searchCalculation = nullptr;
    MainFileSelection m_selection;
};

// The data state of the running application (the run state's).
DataRunState& DataState();

// Frees a stored calculation made by the data state.
void DeleteStoredCalculation(StoredCalculation* calculation);
