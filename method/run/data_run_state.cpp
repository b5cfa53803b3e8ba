/*
 * Holds the data side of a run: the current search, the navigation list, the sort fields and the
 * main file's selection. A search is either a stored calculation owned here or a search class kept
 * in RunState(). Resetting, setting or restoring it frees the condition built from the old one,
 * and PrepareSearchCondition builds the new one on demand and keeps it with its mode. Sort fields
 * are filled from the navigation list. Init releases what is held, and the destructor goes through
 * it too.
 */
#include "method/run/data_run_state.h"

#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/stored_calculation.h"
#include "data/search/search_block.h"
#include "data/search/search_calculations.h"
#include "data/search/selection.h"
#include "library/content/line_item_reader.h"
#include "method/interpreter_state.h"
#include "method/run/run_state.h"

namespace {

// The condition of the search class's lines, built into the block; mode 1
// keeps their calculations live. 0 or the first error.
int16_t BuildSearchClassCondition(const ClassRef& searchClass, const ItemAddress& running, int16_t mode,
                                  MemoryBlock& out) {
    LineItemReader reader;
    int16_t error = 0;
    reader.LineItemReaderForItem(searchClass.library, searchClass.classItem, &error);
    if (error != 0)
        return error;
    return reader.BuildCondition(running, out, mode == 1);
}

} // namespace

// ---- NavigationList ----

void NavigationList::Init() {
    count = 0;
    for (NavigationEntry& entry : entries) {
        entry.reference.Init();
        for (uint8_t& option : entry.options)
            option = 0;
    }
}

// Clears the reference of every slot, not just those below count, before Init zeroes the count and
// the options.
void NavigationList::Clear() {
    for (NavigationEntry& entry : entries)
        entry.reference.Clear();
    Init();
}

void NavigationList::Assign(const NavigationList& other) {
    // Without this test, assigning a list to itself would lose its entries, since Clear empties
    // the target before anything is copied.
    if (&other == this)
        return;
    Clear();
    count = other.count;
    for (int16_t n = 0; n < NavigationListEntries; ++n) {
        entries[n].reference.Assign(other.entries[n].reference);
        entries[n].reference.OwnOwnerObject();
        for (int i = 0; i < 4; ++i)
            entries[n].options[i] = other.entries[n].options[i];
    }
}

bool NavigationList::Append(const VariableReference& reference, const uint8_t options[4]) {
    // A full list is refused before anything changes, so false means the list is as it was.
    if (count >= NavigationListInUse)
        return false;
    // Entries count from 0: the first append fills entries[0] and leaves count at 1.
    NavigationEntry& entry = entries[count++];
    entry.reference.Clear();
    entry.reference.Assign(reference);
    entry.reference.OwnOwnerObject();
    for (int i = 0; i < 4; ++i)
        entry.options[i] = options[i];
    return true;
}

// ---- DataRunState ----

void DeleteStoredCalculation(StoredCalculation* calculation) {
    // Null is accepted, so callers can pass a member that holds no calculation.
    if (calculation == nullptr)
        return;
    calculation->FreeCode();
    delete calculation;
}

DataRunState::DataRunState() {
    m_selection.fileClass.Init();
    m_selection.field.Init();
    navigation.Init();
}

DataRunState::~DataRunState() {
    Init();
}

// Leaves the search class in RunState() as it is; ResetSearch is what replaces that.
void DataRunState::Init() {
    dataChangesAllowed = 1;
    FreeSearchCondition();
    DeleteStoredCalculation(m_searchCalculation);
    m_searchCalculation = nullptr;
    DeleteMainFileSelection();
    navigation.Clear();
    // Sort fields are numbered from 1 to SortFieldLimit; slot 0 is not used here.
    for (int16_t n = 1; n <= SortFieldLimit; ++n)
        sort.fields[n].reference.Clear();
    sort.count = 0;
}

// Replaces the sort fields with the navigation list, shifting by one: entries[0] becomes
// fields[1]. Three entries give a count of 3, an empty list gives 0, and entries beyond
// SortFieldLimit are ignored.
void DataRunState::TakeSortFieldsFromNavigation() {
    for (int16_t n = 1; n <= SortFieldLimit; ++n)
        sort.fields[n].reference.Clear();
    sort.count = 0;
    for (int16_t n = 1; n <= navigation.count && n <= SortFieldLimit; ++n) {
        const NavigationEntry& entry = navigation.entries[n - 1];
        SortField& field = sort.fields[n];
        field.reference.Assign(entry.reference);
        field.reference.OwnOwnerObject();
        field.descending = entry.options[0];
        field.foldCase = entry.options[1];
        field.options[0] = entry.options[2];
        field.options[1] = entry.options[3];
        field.calculation = nullptr;
        sort.count = n;
    }
}

// The leading :: is needed because the member has the same name and would hide the global
// function.
void DataRunState::FreeSearchCondition() {
    // The block's nodes and header own buffers of their own (the key buffer
    // a test of the current records makes, worked-out values): they go with
    // it.
    ::FreeSearchCondition(nullptr, m_searchCondition);
    m_conditionReady = false;
    m_conditionMode = 0;
}

// Passing a null library and item 0 leaves no search at all, and PrepareSearchCondition then
// answers 1.
void DataRunState::ResetSearch(Library* library, int32_t classItem) {
    FreeSearchCondition();
    DeleteStoredCalculation(m_searchCalculation);
    m_searchCalculation = nullptr;
    RunState().searchClass = ClassRef{library, classItem};
}

// Calculation and class exclude each other, so the class is emptied here. A calculation object
// already held is filled again instead of being replaced.
void DataRunState::SetSearchCalculation(const ItemAddress& caller, const uint8_t* bytes, int32_t length) {
    FreeSearchCondition();
    RunState().searchClass = ClassRef{};
    if (m_searchCalculation == nullptr)
        m_searchCalculation = new StoredCalculation;
    m_searchCalculation->Set(caller, ParameterKindCalculation, bytes, length, CalculationStoredType,
                             CalculationDefaultSubtype, 0);
}

// Ownership passes to the caller, who may get null. The member is emptied so that a later Init
// cannot delete the object as well.
StoredCalculation* DataRunState::TakeSearchCalculation() {
    StoredCalculation* taken = m_searchCalculation;
    m_searchCalculation = nullptr;
    return taken;
}

// Takes ownership of the argument; null means no calculation. It must not be the object currently
// held, because that one is deleted first.
void DataRunState::RestoreSearchCalculation(StoredCalculation* calculation) {
    FreeSearchCondition();
    DeleteStoredCalculation(m_searchCalculation);
    m_searchCalculation = calculation;
}

// Answers 0 when the condition is ready, 1 when there is no search, or the error of the building.
// A kept condition is reused only for the same mode: one built for mode 0 is built again when mode
// 1 is asked for.
int16_t DataRunState::PrepareSearchCondition(bool force, int16_t mode) {
    if (!force && m_conditionReady && m_conditionMode == mode)
        return 0;
    FreeSearchCondition();
    // The calculation is looked at first, so a search class counts only when there is none.
    if (m_searchCalculation != nullptr) {
        // One leaf: the calculation is true, between the reset and the
        // finish of the building.
        VariableReference scope;
        scope.Init();
        scope.SetAddress(m_searchCalculation->m_scope);
        FullValueCell text;
        text.SetData(TypeCharacter, m_searchCalculation->m_bytes, m_searchCalculation->m_count, 0);
        int16_t answer = AppendSearchToken(m_searchCondition, SearchReset, nullptr, nullptr, false,
                                           SearchValueConstant, false);
        // Mode 1 tests the condition against the values of the moment (the
        // current records, a list's lines): nothing is worked out while it
        // is built.
        if (answer == 0 && mode != 0) {
            SearchBlock search;
            answer = SearchBlock::Open(m_searchCondition, search);
            if (answer == 0)
                search.SetKeepCalculationsLive(true);
        }
        if (answer == 0)
            answer = AppendSearchToken(m_searchCondition, SearchCalculationTrue, &scope, &text, false,
                                       SearchValueCalculation, false);
        if (answer == 0)
            answer = AppendSearchToken(m_searchCondition, SearchFinish, nullptr, nullptr, false,
                                       SearchValueConstant, false);
        // After a failure the remaining steps are skipped and control arrives here. The partly
        // built condition is freed and stays marked as not ready, so the next call starts afresh.
        if (answer != 0) {
            FreeSearchCondition();
            return answer;
        }
        m_conditionReady = true;
        m_conditionMode = mode;
        return 0;
    }
    const ClassRef& searchClass = RunState().searchClass;
    // Either half is enough to count as a search class; only a null library together with item 0
    // means none.
    if (searchClass.library != nullptr || searchClass.classItem != 0) {
        int16_t answer =
            BuildSearchClassCondition(searchClass, Interpreter().currentItemAddress, mode, m_searchCondition);
        if (answer != 0) {
            FreeSearchCondition();
            return answer;
        }
        m_conditionReady = true;
        m_conditionMode = mode;
        return 0;
    }
    return 1;
}

// The selection object is deleted before its pointer is dropped, while link is merely set to null.
// Calling this again with nothing selected does no harm.
void DataRunState::DeleteMainFileSelection() {
    if (m_selection.selection != nullptr)
        DeleteSelection(m_selection.selection);
    m_selection.selection = nullptr;
    m_selection.fileClass.Clear();
    m_selection.field.Clear();
    m_selection.options = 0;
    m_selection.link = nullptr;
    m_selection.withCondition = false;
}

DataRunState& DataState() {
    return RunState().data;
}
