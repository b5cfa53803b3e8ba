// The selection of one file class through one index.
//
// A FileClassSelection walks an index of its file class (or of a parent
// class it is connected to: it then visits each parent's children in the
// order of the connection's index), narrowed by a search condition and,
// when sort fields ask for an order no index gives, sorted in memory into a
// record list. A condition that an index serves moves the selection to that
// index and lets it jump over keys that cannot match.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/memory/memory_block.h"
#include "data/context/variable_reference.h"
#include "data/files/data_file_format.h"
#include "data/search/kept_records.h"
#include "data/search/search_block.h"
#include "data/search/selection.h"

class DataSession;
class FileClassEntry;
class IndexCursor;
class ListObject;
class OpenDataFile;
class SortContext;
struct IndexNode;
struct SortFieldList;

constexpr int32_t IndexCandidateLimit = 8;
// The connection words a selected record carries: one for each connection
// a slot may have.
constexpr int SelectionConnectionWords = 12;

// Whether the session's search for a file class's buffer would find the
// one it found before: no buffer joined or left a chain since (the caller
// compares the buffer generation), it is still the session's first in the
// class's chain, bound to the link (or to none) and waits for no rebuild.
bool SearchStillFinds(const ListObject* found, const FileClassEntry& fileClass, const OpenDataFile* link,
                      const DataSession* session);

struct IndexCandidate {
    VariableReference reference;
    IndexCursor* index = nullptr;
    int16_t connection = 0;
    int32_t code = 0;
};

struct IndexCandidateList {
    int16_t count = 0;
    IndexCandidate entries[IndexCandidateLimit];
    void Add(const IndexCandidate& candidate) {
        if (count < IndexCandidateLimit)
            entries[count++] = candidate;
    }
};

class FileClassSelection : public Selection {
public:
    // Use Create.
    FileClassSelection(DataSession* session, OpenDataFile* link);
    ~FileClassSelection() override;

    int16_t Step(int16_t step) override;
    void AfterLoad() override;

    // The record buffer of the selected class and of the index's class.
    ListObject* SelectedBuffer();
    ListObject* IndexBuffer();
    bool IsListed() const { return m_listed; }
    int32_t RecordCount() const { return m_recordCount; }
    IndexCursor* Index() const { return m_index; }
    int16_t ConnectionNumber() const { return m_connection; }
    bool SearchUsesIndex() const { return m_searchUsesIndex; }
    bool Descending() const { return m_descending; }
    const MemoryBlock& RecordList() const { return m_recordList; }
    // How many kept keys the last sort had to give up for room.
    int32_t KeysGivenUp() const { return m_keysGivenUp; }

    int16_t Construct(const VariableReference& classReference, const VariableReference* indexReference,
                      bool sameKey, MemoryBlock* search, const SortFieldList* sort);
    // 0 sorted (listed), 1 an index gives the order, or an error.
    int16_t Sort(const SortFieldList& fields);

private:
    int16_t StepListed(int16_t step);
    int16_t StepIndex(int16_t step);
    int16_t WalkIndex(int16_t step);
    // 0 accepted, 1 rejected, or an error. The selected buffer when the
    // caller has it (none: looked up).
    int16_t LoadAndTest(ListObject* selected = nullptr);
    // Loads the connected records of the record in the selected buffer
    // (AfterLoad with the buffer at hand).
    void LoadInto(ListObject* buffer);
    // The walked index's key of the record the walk read, as the read
    // built it, where it tells what the record holds: the walk follows the
    // selected class's own index, testing runs no code and the row is as
    // read.
    bool WalkedKeyOfRecord(ListObject* buffer, WalkedKey& out);
    // Whether every leaf of the search reads the selected record alone (no
    // connected record, no calculation), so that the records it connects to
    // need loading only for a record the search accepts.
    bool SearchReadsSelectedOnly();
    // Whether testing a record runs no code: every leaf compares a field
    // or is constant, none works out a calculation.
    bool SearchRunsNoCode();
    // Whether every leaf of the search holds to the test (false when the
    // search cannot be opened).
    bool EveryLeaf(const std::function<bool(const SearchNode&)>& holds);
    // Whether the connected records load into buffers of their own (no
    // class of the selection is connected to itself).
    bool ParentsLoadApart();
    // Loads the connected records of the record whose loading was put off,
    // when the buffer still holds it, as AfterLoad would have done when it
    // was read.
    void LoadPendingParents();
    // The buffer's connection words, 1 to 12 (0 past its header).
    static void ConnectionWords(ListObject& buffer, int32_t* words);
    // Loads the records that the connection words name into the buffers of
    // the selected buffer's connected classes.
    void LoadParents(ListObject* buffer, const int32_t* words);
    bool FirstChild(ListObject* parent, ListObject* child, bool backward);
    // 0 a child accepted, 1 none left, 3 break, or an error.
    int16_t NextChild(ListObject* parent, ListObject* child, bool backward);
    int16_t FindOnIndex(int mode, ListObject* buffer);
    // Loads the record named by number into the buffer of a connected
    // class (connection n), from its kept copy when one stands.
    void LoadConnected(int n, ListObject* other, int32_t number);
    // The same from the kept copy alone: false when none stands (nothing
    // is then done).
    bool LoadKeptConnected(int n, ListObject* other, int32_t number);
    bool OpenSearch(SearchBlock& out);

    OpenDataFile* m_link;
    FileClassEntry* m_fileClass = nullptr;
    int32_t m_group = 0;
    bool m_hasSearch = false;
    // Set once the search is known to run no code (SearchRunsNoCode).
    bool m_walkRunsNoCode = false;
    // The search made ready for the selected buffer's records, where the
    // walk runs no code.
    RecordTest m_recordTest;
    bool m_listed = false;
    MemoryBlock m_searchBlock;
    SortContext* m_sortContext = nullptr;
    MemoryBlock m_recordList;
    int32_t m_recordCount = 0;
    int32_t m_listPosition = 0;
    int32_t m_keysGivenUp = 0;
    bool m_sameKey = false;
    std::vector<uint8_t> m_sameKeyValue;
    IndexCursor* m_index = nullptr;
    // The search's bound for the keys of the walk's last first segment
    // (the search's values are constants of the selection).
    IndexKeyBound m_keptBound;
    int16_t m_connection = 0;
    bool m_descending = false;
    bool m_usesMainIndex = false;
    bool m_searchUsesIndex = false;
    FileClassEntry* m_indexFileClass = nullptr;
    int32_t m_indexGroup = 0;
    ItemAddress m_classAddress;
    // The connected records of a record read are loaded only for a record
    // a step gives, when neither the search (nor, while a sort collects,
    // the sort key) reads them: set when that holds for the search, and
    // for the collecting of the sort.
    bool m_searchDefersParents = false;
    bool m_collectDefersParents = false;
    bool m_collecting = false;
    // A record read whose connected records are not loaded yet.
    bool m_parentsPending = false;
    RecordAddress m_pendingAddress;
    int32_t m_pendingWords[SelectionConnectionWords] = {};
    // The records of the sorted list as the collecting read them, for the
    // steps to load without reading them again.
    std::unique_ptr<KeptRecords> m_keptListed;
    // The same laid out in the list's order once it is sorted.
    KeptSequence m_listedSequence;
    // By connection: the connected records loaded, by record number, and
    // the last one this selection loaded into the connected buffer with the
    // file's stamp then, which a step need not load again while the buffer
    // and the file are unchanged.
    struct ConnectedLoad {
        const ListObject* buffer = nullptr;
        int32_t number = 0;
        uint64_t stamp = 0;
    };
    ConnectedLoad m_connectedLoads[SelectionConnectionWords];
    std::unique_ptr<KeptRecords> m_keptConnected[SelectionConnectionWords];

    friend class SortContext;
};

// Creates and constructs a selection; on an error none is left (out null).
int16_t CreateSelection(DataSession* session, const VariableReference& classReference,
                        const VariableReference* indexReference, bool sameKey, MemoryBlock* search,
                        const SortFieldList* sort, Selection*& out);
