// Sorted selections: rows made of the current records of connected file
// classes, optionally with calculated values, filtered by a search, sorted,
// reduced to distinct rows and cut at a row limit.
//
// Stored row (entry size bytes, 4 plus 4 for each file class source):
//   OFFSET      SIZE  DESCRIPTION
//   0           4     offset of the row's sort key in the list block, 0 when
//                     the key was given up (in memory only, native order)
//   4, 8 ...    4     each file class source's record: its packed address,
//                     0 for the empty row of an outer source
// Rows grow from the start of the list and keys from its end while rows
// are collected; one zero-filled row follows the last.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/memory/memory_block.h"
#include "core/values/value_cell.h"
#include "data/context/variable_reference.h"
#include "data/search/record_source.h"
#include "data/search/selection.h"

class SearchBlock;
class SortContext;
struct SortFieldList;

// The list a sorted selection starts with when its row limit would ask for
// more.
constexpr int32_t SortedListStart = 100000;
// The row limit of the selections a main file's search classes make.
constexpr int32_t SearchClassRowLimit = 999999;

class SortedSelection final : public Selection, public RecordSourceOwner {
public:
    explicit SortedSelection(DataSession* session);
    ~SortedSelection() override;

    int16_t Step(int16_t step) override;
    void AfterLoad() override {}

    int16_t Construct(const VariableReference* distinct, const VariableReference* classes,
                      MemoryBlock* search, const SortFieldList* sort, bool calculated, bool noJoin,
                      bool distinctRows, int32_t rowLimit, bool forceSort,
                      const VariableReference* rowDefinition);

    bool IsListed() const { return m_listed; }
    // Turns the file class sources' pending keys on or off
    // (FileClassRecordSource::KeepReadKeysPending); a source whose record
    // buffer another source shares stays off, and all stay off beside a
    // calculated value source.
    void KeepReadKeysPending(bool on);
    // KeepReadKeysPending on while it lives (none where it is made with
    // false, or for no selection), off again at its end.
    class PendingReadKeys {
    public:
        PendingReadKeys(SortedSelection* selection, bool on) : m_selection(on ? selection : nullptr) {
            if (m_selection != nullptr)
                m_selection->KeepReadKeysPending(true);
        }
        ~PendingReadKeys() { End(); }
        PendingReadKeys(const PendingReadKeys&) = delete;
        PendingReadKeys& operator=(const PendingReadKeys&) = delete;
        // Turns them off before the end.
        void End() {
            if (m_selection != nullptr)
                m_selection->KeepReadKeysPending(false);
            m_selection = nullptr;
        }

    private:
        SortedSelection* m_selection;
    };
    int32_t RowCount() const { return m_rowCount; }
    RecordSource* FirstSource() const { return m_first; }
    int32_t SourceCount() const;
    bool OpenSearch(SearchBlock& out);
    // The order of the chain: 0 for the same source; negative when a does
    // not depend on b; otherwise positive when a's number is below b's or b
    // does not depend on a, else negative.
    static int CompareSources(const RecordSource& a, const RecordSource& b);
    // Works out the values of the leaves whose value source is n; 1109
    // when a value cannot be kept.
    int16_t WorkOutCalculations(SearchBlock& search, int32_t source) override;
    DataSession* SourceSession() const override { return Session(); }
    bool SourceIdleWait() override { return IdleWait(); }
    bool SourcePumpDue() const override { return PumpDue(); }
    bool SourceRowsStored() const override { return m_storingRows; }

private:
    int16_t AddJoinConditions(const std::vector<VariableReference>& classes);
    int16_t PlanSources(const std::vector<VariableReference>& classes, const SortFieldList* sort,
                        bool calculated);
    int16_t Sort(const SortFieldList& sort, bool forceSort);
    int16_t StepRows(int16_t step);
    int16_t StepListed(int16_t step);
    int16_t LoadRow(int32_t position);
    bool RowIsNew();
    void FinishSources();
    RecordSource* SourceOfGroup(int32_t group) const;
    // The sources of the file class fields a calculation names; every file
    // class source when it names a variable of the row definition.
    void SourcesOfCalculation(const uint8_t* bytes, int32_t length, std::vector<RecordSource*>& out) const;

    bool m_hasSearch = false;
    bool m_listed = false;
    // Set while Sort collects the rows it stores.
    bool m_storingRows = false;
    MemoryBlock m_searchBlock;
    SortContext* m_sortContext = nullptr;
    MemoryBlock m_rowList;
    int32_t m_rowCount = 0;
    int32_t m_listPosition = 0;
    ItemAddress m_rowDefinition;
    bool m_calculated = false;
    bool m_distinct = false;
    int32_t m_rowLimit = 0;
    int16_t m_entrySize = 4;
    std::vector<VariableReference> m_distinctReferences;
    std::vector<std::unique_ptr<FullValueCell>> m_distinctLine; // empty: no line yet
    RecordSource* m_first = nullptr;
    RecordSource* m_last = nullptr;
};

// The distinct and file class references are arrays ended by an unset
// reference; the row definition defaults to the first class's address.
int16_t CreateSortedSelection(DataSession* session, const VariableReference* distinct,
                              const VariableReference* classes, MemoryBlock* search,
                              const SortFieldList* sort, bool calculated, bool noJoin, bool distinctRows,
                              int32_t rowLimit, Selection*& out, bool forceSort,
                              const VariableReference* rowDefinition);

// Adds to the search block (begun when it has no search yet) a condition
// for every connection between two of the classes that the search does not
// name already, joined to what it holds by AND. 0 or an error.
int16_t AddJoinConditions(DataSession* session, MemoryBlock& block, bool& hasSearch,
                          const std::vector<VariableReference>& classes);
