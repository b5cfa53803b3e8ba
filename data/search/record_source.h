// Record sources: the participants of a sorted selection.
//
// A sorted selection joins the records of several file classes and,
// optionally, calculated values into rows. Each participant is a record
// source: it is restarted, stepped to its next row given the rows of the
// sources before it, and brought back from a stored row. The selection
// chains its sources so that each comes after every source it depends on
// and steps them as nested loops.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/memory/allocation.h"
#include "data/context/variable_reference.h"
#include "data/records/record_buffer.h"
#include "data/search/kept_records.h"
#include "data/search/search_block.h"

class DataSession;
class FileClassEntry;
class IndexCursor;
class ListObject;
class OpenDataFile;
class SearchBlock;

constexpr int32_t RecordSourceLimit = 255;
constexpr int32_t RecordSourceResultEntries = 1024;
constexpr int32_t NamedSourceCalculationLimit = 255;

// What a source asks of the sorted selection it takes part in; the
// selection passes itself to each source it makes.
class RecordSourceOwner {
public:
    // Works out the values of the leaves whose value source is n; 1109
    // when a value cannot be kept.
    virtual int16_t WorkOutCalculations(SearchBlock& search, int32_t source) = 0;
    // The session the sources' conditions are evaluated in.
    virtual DataSession* SourceSession() const = 0;
    // The pump's turn of the selection: true when the user broke off.
    virtual bool SourceIdleWait() = 0;
    // Whether the next SourceIdleWait gives the pump its turn.
    virtual bool SourcePumpDue() const = 0;
    // Whether the rows the steps give are being stored, to be brought back
    // from their entries: a file class source then keeps the records it
    // reads.
    virtual bool SourceRowsStored() const = 0;

protected:
    ~RecordSourceOwner() = default;
};

enum RecordSourceKind : uint8_t {
    RecordSourceCalculated = 0,
    RecordSourceFileClass = 1,
};

class RecordSource {
public:
    ZERVA_ALLOCATED_CLASS

    RecordSource(RecordSourceOwner* owner, uint8_t kind);
    // Sources are deleted through this base.
    virtual ~RecordSource() = default;
    RecordSource(const RecordSource&) = delete;
    RecordSource& operator=(const RecordSource&) = delete;

    // 0 a row is ready, 22 no further row for the rows of the sources
    // before, 3 break, or an error.
    virtual int16_t Step(SearchBlock* search) = 0;
    virtual void GetReference(VariableReference& out) const = 0;
    virtual int16_t Prepare(SearchBlock*) { return 0; }
    // Brings back the source's part of a stored row.
    virtual int16_t LoadFromEntry(const uint8_t* row) = 0;
    // The same for row n of a sorted list of rows.
    virtual int16_t LoadFromListedRow(const uint8_t* row, int32_t) { return LoadFromEntry(row); }
    // The list of rows is sorted: count rows of entrySize bytes.
    virtual void RowsSorted(const uint8_t*, int32_t, int32_t) {}
    virtual void Finish() {}

    // Sets first step, takes the previous source's results and prepares.
    void Restart(SearchBlock* search);
    // The results the row so far leaves: the previous source's, or none.
    void ResetResults();
    // Works out the search values of this source and tests its
    // conditions; false when the row is rejected.
    bool TestConditions(SearchBlock* search, const WalkedKey* walked = nullptr);
    // Whether testing this source's rows runs no code: no calculation is
    // worked out per row and every leaf is a field, connection or constant
    // test whose value is known.
    bool TestsRunNoCode(SearchBlock* search) const;

    bool DependsOn(int32_t number) const {
        return number >= 0 && number < 256 && (m_dependsOn[number / 32] >> (number % 32) & 1) != 0;
    }
    void SetDependsOn(int32_t number) {
        if (number >= 0 && number < 256)
            m_dependsOn[number / 32] |= 1u << (number % 32);
    }

    uint8_t m_kind;
    bool m_firstStep = true;
    int16_t m_number = 0;
    RecordSource* m_next = nullptr;
    RecordSource* m_previous = nullptr;
    uint32_t m_dependsOn[8] = {};
    bool m_hasConditions = false;
    bool m_hasCalculations = false;
    bool m_outer = false;
    // Set once TestsRunNoCode holds: the search's leaves stay as they are
    // and a value worked out stays so while the selection lives.
    bool m_testsRunNoCode = false;
    int32_t m_results[RecordSourceResultEntries] = {};
    // The entries of the results a row's conditions use (the search's node
    // numbers and 0); the rest stay 0 and are never copied.
    int32_t m_resultEntries = RecordSourceResultEntries;

protected:
    RecordSourceOwner* m_owner;
};

class FileClassRecordSource : public RecordSource {
public:
    FileClassRecordSource(RecordSourceOwner* owner, DataSession* session,
                          const VariableReference& classReference);
    // 1232 when the class is unknown.
    int16_t Construct();

    int16_t Step(SearchBlock* search) override;
    void GetReference(VariableReference& out) const override;
    int16_t Prepare(SearchBlock* search) override;
    int16_t LoadFromEntry(const uint8_t* row) override;
    int16_t LoadFromListedRow(const uint8_t* row, int32_t n) override;
    void RowsSorted(const uint8_t* rows, int32_t count, int32_t entrySize) override;
    void Finish() override { m_buffer = nullptr; }
    // While on, and where testing a row runs no code, a record the source
    // reads gets the walked index's key alone; the row's other keys are
    // built when it is turned off (or before the pump's turn), for a caller
    // that runs no code and changes no record between steps. Off builds
    // the keys the last read left.
    void KeepReadKeysPending(bool on);
    void MakeEmptyRow();
    // Makes the buffer stand on the walked index's first entry (its last,
    // walking backward), as a key-only find of it does: 0 or the find's
    // answer.
    int16_t StandOnEdge(ListObject& buffer, IndexNode& node);
    ListObject* Buffer();
    bool FoundBufferHolds() const;

    int32_t Group() const { return m_reference.m_group; }
    DataSession* m_session;
    OpenDataFile* m_link = nullptr;
    VariableReference m_reference;
    FileClassEntry* m_fileClass = nullptr;
    ListObject* m_buffer = nullptr;
    // The buffer the last search found, and the buffer generation then: the
    // next step takes it again without the search while the search would
    // find it (FoundBufferHolds).
    ListObject* m_found = nullptr;
    uint64_t m_foundGeneration = 0;
    IndexCursor* m_index = nullptr;
    bool m_descending = false;
    bool m_indexFixed = false;
    int16_t m_entryOffset = 0;
    // The key of the record the source stands on (empty before its first).
    std::vector<uint8_t> m_position;
    // The key of the record the buffer holds at a step, to tell whether
    // another source moved it (kept to reuse its room).
    std::vector<uint8_t> m_bufferKey;
    // The records the steps read, by packed address, for the stored rows
    // to bring back without reading them again.
    KeptRecords m_kept;
    // The same laid out in the order of the sorted rows.
    KeptSequence m_sequence;
    // The record the last listed load read from its copy, into which
    // buffer (HoldsKeptRecord then tells whether the buffer still holds it
    // so).
    bool m_listedHeld = false;
    ListObject* m_listedBuffer = nullptr;
    RecordAddress m_listedAddress;
    // The search's bound kept for the walk's last key (forgotten at each
    // restart: the results the walk passes are then others).
    IndexKeyBound m_keyBound;
    // The first entry (the last, walking backward) of the walked index as
    // the start of a walk last found it, and the file's content stamp
    // then: a start while the stamp stands takes it without descending the
    // index to its edge again.
    struct IndexEdge {
        const IndexCursor* cursor = nullptr;
        bool last = false;
        uint64_t stamp = 0;
        RecordAddress address;
        std::vector<uint8_t> key;
    } m_edge;
    // KeepReadKeysPending: the mode, and the guard it holds over the
    // buffer for the walked index.
    bool m_keysPending = false;
    std::optional<WalkReadKeys> m_pendingKeys;
    ListObject* m_pendingRow = nullptr;
    const IndexCursor* m_pendingIndex = nullptr;
};

class NamedRecordSource : public RecordSource {
public:
    NamedRecordSource(RecordSourceOwner* owner, DataSession* session, const ItemAddress& rowDefinition,
                      int16_t field, const uint8_t* calculation, int32_t length);

    int16_t Step(SearchBlock* search) override;
    void GetReference(VariableReference& out) const override;
    int16_t LoadFromEntry(const uint8_t* row) override;
    int16_t Assign();

    DataSession* m_session;
    OpenDataFile* m_link = nullptr;
    ItemAddress m_rowDefinition;
    int16_t m_field;
    std::vector<uint8_t> m_calculation;
};
