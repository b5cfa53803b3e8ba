// Search conditions: a tree of condition nodes in one memory block.
//
// Whoever builds a condition sends tokens in reading order: reset, leaf
// conditions, connectives and group brackets, then finish. The block holds a
// header and the nodes one after the other; every link is a byte offset
// from the start of the block (0: none), so the block may move when it
// grows. The block never leaves memory: its pointer fields are
// pointer-sized.
//
// Header (SearchHeader, at offset 0):
//   node count      nodes made since the last reset; the newest node's number
//   root            the root node
//   first node      the first node made (SearchHeaderSize after a reset)
//   last node       the newest node
//   current node    where the next condition or group is attached
//   key buffer      scratch for key bytes while testing (Allocate), and size
//   keep live       calculations are never worked out at building time
//
// Node (SearchNode followed by its value bytes; a node takes the header and
// its value rounded up to 8 bytes and never straddles a 64 KB boundary of
// the block):
//   number, next (creation chain), first and second operand, parent, code,
//   the reference it is about, the index link and connection numbers filled
//   by selections, the other file class (codes 1 to 4), the packed field
//   type and subtype of the field, the whole-value, calculation, negated and
//   group-mark flags, the source number and value source of sorted
//   selections with the value worked out for the current rows, the value
//   kind and the value bytes: a calculation in stored form or a constant in
//   the packed form of the field type, with its presence byte.
//
// Condition codes: leaves below 40 (see SearchCode), 40 AND, 41 OR, 42 a
// placeholder (a group, or the root before its connective is known; with
// one operand it passes that operand's result on). Codes 43 to 48 only
// steer the building.
//
// A negation that reaches a leaf without a partner code (contains, begins
// with, always, never ...) stays on the leaf as its negated byte, and its
// result is inverted when tested.
#pragma once

#include <cstdint>
#include <vector>

#include "core/memory/memory_block.h"
#include "data/context/variable_reference.h"

class DataSession;
class FileClassEntry;
class IndexCursor;
class OpenDataFile;
class ValueCell;
class FileClassSelection;
class ListObject;
struct IndexCandidateList;
struct IndexNode;

// The index key of the buffer's record that the read built, where it stands
// whole (length bytes, not put off) and the row still holds the record as
// read; null otherwise, when the key must be built from the row.
const uint8_t* KeyAsRead(const ListObject& buffer, const IndexNode* node, int32_t length);

// Condition and token codes.
enum SearchCode : int32_t {
    SearchAlways = 0,
    SearchConnected = 1,     // the reference's record names the other class's record
    SearchConnectedFrom = 2, // the other class's record names the reference's record
    SearchNotConnected = 3,
    SearchNotConnectedFrom = 4,
    SearchGreater = 10, // field > value
    SearchGreaterOrEqual = 11,
    SearchLess = 12,
    SearchLessOrEqual = 13,
    SearchNotEqual = 14,
    SearchNotLike = 15,
    SearchNotNull = 16,
    SearchNoRecord = 17,
    SearchHasRecord = 18,
    SearchEqual = 20,
    SearchLike = 21, // "%" any run of characters, "_" any one
    SearchNull = 22, // null, or the condition names no field
    SearchContains = 23,
    SearchBeginsWith = 24,
    SearchAlsoAlways = 30,
    SearchCalculationTrue = 31, // the calculation's value is not zero
    SearchCalculationFalse = 32,
    SearchAnd = 40,
    SearchOr = 41,
    SearchPlaceholder = 42,
    SearchOpenGroup = 43,
    SearchOpenNegatedGroup = 44,
    SearchCloseGroup = 45,
    SearchWrap = 46,
    SearchReset = 47,
    SearchFinish = 48,
};

constexpr int32_t SearchNodeLimit = 1023;
constexpr int32_t SearchBlockGrowth = 200;
constexpr int32_t SearchNodeAlignment = 8;
constexpr int32_t SearchSegmentSize = 65536;
// Constants of this many bytes or more are packed in a temporary buffer.
constexpr int32_t SearchStackValueLimit = 257;
// The key buffer is never made smaller than this.
constexpr int32_t SearchKeyBufferMinimum = 256;

struct SearchHeader {
    int16_t nodeCount;
    int32_t root;
    int32_t firstNode;
    int32_t lastNode;
    int32_t currentNode;
    uint8_t* keyBuffer;
    int32_t keyBufferSize;
    uint8_t keepLive;
};

struct SearchNode {
    int16_t number;
    int32_t next;
    int32_t firstOperand;
    int32_t secondOperand;
    int32_t parent;
    int32_t code;
    int32_t reserved1;
    VariableReference reference;
    IndexCursor* indexLink;
    int16_t connectionNumber;
    int32_t otherFileClass;
    int16_t reverseConnectionNumber;
    int32_t fieldType;
    int16_t fieldSubtype;
    uint8_t reserved2;
    uint8_t wholeValue;
    uint8_t calculation;
    uint8_t negated;
    uint8_t groupMark;
    uint8_t reserved3;
    uint16_t sourceNumber;
    int16_t valueSource;
    uint8_t* evaluatedValue;
    int32_t evaluatedLength;
    int16_t valueKind;
    int32_t valueLength;
    int16_t reserved4;

    uint8_t* Value() { return reinterpret_cast<uint8_t*>(this) + sizeof(SearchNode); }
    const uint8_t* Value() const { return reinterpret_cast<const uint8_t*>(this) + sizeof(SearchNode); }
    bool IsLeaf() const { return code < SearchAnd; }
    // The value worked out for the current rows when there is one (the
    // calculation flag is then off), else the node's own value bytes.
    void GetValueBytes(const uint8_t*& bytes, int32_t& length, bool& calculation) const;
};

// Where the first node lies after a reset, and the size of an empty block's
// first form.
constexpr int32_t SearchHeaderSize = (static_cast<int32_t>(sizeof(SearchHeader)) + SearchNodeAlignment - 1) /
                                     SearchNodeAlignment * SearchNodeAlignment;
constexpr int32_t SearchEmptyFormSize = SearchHeaderSize + SearchBlockGrowth;

// The negation partner of a leaf code, or -1 when it has none.
int32_t SearchPartnerCode(int32_t code);

// The cursor over a search block.
// What a walk along an index keeps of the search's bound for the key it
// last worked one out for: the step that starts from a key of the same
// first segment then takes the bound kept. Only where every leaf that names
// the index has a value that stays while the walk goes on: a constant, or a
// calculation worked out by an earlier source than the walking one (a
// walk restarts after each step of an earlier source), or a connection test
// at the walking source, whose value an earlier source's record of another
// class gives; never a calculation of the walking source nor another
// connection test. The bounds then hang on those values and the key
// alone, and only while the results the walk passes stay as they were:
// whoever keeps it forgets it when they change (a restart).
// The lowest and highest keys of the value of one leaf that names the
// index, which its bounds are decided on: a key's first segment is compared
// with the lowest, and a jump lands on one of them. Worked out for the key's
// length and first segment as they were then; a connection test's keys for
// the value the other class's record gave, read from that buffer again
// before they are taken.
struct IndexLeafKeys {
    int32_t offset = 0;
    bool made = false;
    // Whether the leaf bounds a walk at all (else its bound is no jump
    // whatever the key).
    bool bounds = false;
    // The comparison its bounds follow (an equality for a connection test)
    // and how many bytes of the first segment it compares.
    int32_t code = 0;
    int32_t compareLength = 0;
    int32_t keyLength = 0;
    int32_t segmentLength = 0;
    bool noLeadByte = false;
    // A connection test's value as the first segment holds it, and the
    // buffer it was read from while the row generation and the file
    // class's chain stay as they were.
    bool connection = false;
    uint8_t value[5] = {};
    int32_t valueLength = 0;
    ListObject* other = nullptr;
    FileClassEntry* otherClass = nullptr;
    const OpenDataFile* otherLink = nullptr;
    uint64_t otherGeneration = 0;
    uint8_t low[256] = {};
    uint8_t high[256] = {};
};

struct IndexKeyBound {
    // The leaves' keys are made again, but for a connection test's, which
    // are taken again only for the value they were made for; the buffer
    // that value is read from is looked up again.
    void Forget() {
        kept = false;
        cursor = nullptr;
        boundBytes = -1;
        for (IndexLeafKeys& keys : leaves) {
            if (!keys.connection)
                keys.made = false;
            keys.other = nullptr;
        }
    }

    // The index the leaves were looked at for: whether a leaf names it and
    // whether its bounds may be kept.
    const IndexCursor* cursor = nullptr;
    // The number of the walking source (0: not known, no calculated value
    // is then taken as staying).
    int32_t source = 0;
    bool links = false;
    bool keepable = false;
    // How many bytes of the first segment the bounds hang on (-1: not
    // worked out yet): a constant prefix pattern's are its lead byte and
    // prefix, any other leaf's the whole segment. Worked out for the first
    // segment's length and lead byte it has then.
    int32_t boundBytes = -1;
    int32_t boundSegmentLength = 0;
    bool boundNoLeadByte = false;
    // The bound kept (its kind as the search's walk code has it, the key
    // of a jump and the jump's pad), and the first segment of the key it
    // is for.
    bool kept = false;
    bool backward = false;
    uint8_t kind = 0;
    bool lowPad = true;
    size_t segmentLength = 0;
    size_t jumpLength = 0;
    uint8_t segment[256] = {};
    uint8_t jump[256] = {};
    // The keys of each leaf that names the index, for the index the leaves
    // were looked at for; those of a keepable walk are made once for it.
    std::vector<IndexLeafKeys> leaves;
};

// The key of a record in the index its walk follows, as the record's read
// built it.
struct WalkedKey {
    IndexCursor* cursor = nullptr;
    const uint8_t* key = nullptr;
    int32_t length = 0;
};

class SearchBlock {
public:
    SearchBlock() = default;
    // Makes the cursor; an empty block is first given its zero-filled first
    // form. 1109 when that fails.
    static int16_t Open(MemoryBlock& block, SearchBlock& out);
    // The same for work in a session: the session (when given) is made
    // current first, and a block that cannot be opened is emptied.
    static int16_t OpenInSession(DataSession* session, MemoryBlock& block, SearchBlock& out);

    MemoryBlock* Block() const { return m_block; }
    // Inline: an evaluation reaches every node through these.
    SearchHeader& Header() const { return *reinterpret_cast<SearchHeader*>(m_block->Data()); }
    SearchNode* Node(int32_t offset) const {
        return offset <= 0 ? nullptr : reinterpret_cast<SearchNode*>(m_block->Data() + offset);
    }
    int32_t NodeCount() const { return Header().nodeCount; }
    int32_t Root() const { return Header().root; }
    int32_t FirstNode() const { return Header().firstNode; }
    // The switch that keeps calculations live (none is worked out while the
    // condition is built); a reset clears it.
    void SetKeepCalculationsLive(bool on) { Header().keepLive = on ? 1 : 0; }
    bool KeepCalculationsLive() const { return Header().keepLive != 0; }

    // One token (see the header comment); 0 or an error code.
    int16_t AddToken(DataSession* session, int32_t code, const VariableReference* reference, ValueCell* value,
                     bool split, int16_t valueKind);
    // A new node; its offset or a negative error code.
    int32_t AddNode(DataSession* session, int32_t code, const VariableReference* reference, ValueCell* value,
                    bool calculation, int16_t valueKind);
    // A condition of code 31 broken into comparisons an index can serve; the
    // offset of its top node (not attached) or a negative error code.
    int32_t SplitCalculation(DataSession* session, int32_t code, const ItemAddress& scope,
                             const uint8_t* bytes, int32_t length);
    void PushDownNegation(int32_t node, bool negate);
    // Releases every node's worked-out value and the key buffer.
    void FreeNodeData();

    // ---- Testing the current records (search_evaluation.cpp) ----

    // 0 when the current records satisfy the condition, else 1. With the
    // walked index's key of the record, the leaves its key decides (see
    // Evaluate) are decided on it.
    int16_t TestRecords(DataSession* session, OpenDataFile* link, const WalkedKey* walked = nullptr);
    // The root's entry: 0 unknown, 1 false, 2 true. Leaves of other sources
    // than a non-zero filter are left alone. With the walked index's key of
    // the filter's record (built from the record as the row holds it), a
    // comparison of an integer field with a constant that the key's first
    // segment holds whole, and a plain prefix pattern ("abc%") on a
    // character field whose key holds the prefix unfolded, are decided on
    // those bytes, as testing the field decides them.
    int32_t Evaluate(DataSession* session, OpenDataFile* link, int32_t* results, uint16_t sourceFilter,
                     const WalkedKey* walked = nullptr);
    void PropagateResult(int32_t node, bool holds, int32_t* results);
    // Bytes of a result array for the block's nodes.
    int32_t ResultArraySize() const;
    uint8_t* EnsureKeyBuffer(int32_t size);
    // The leaf's result on the current records, before its own negation.
    bool TestLeaf(DataSession* session, OpenDataFile* link, SearchNode* node);

    // ---- Selections (file_class_selection.cpp) ----

    // Fills the index links and connection numbers of the nodes for a
    // selection of the class whose buffer is given (none: no connection is
    // asked for); with calculations set, leaves whose value is a calculation
    // get index links too.
    int16_t PrepareForSelection(DataSession* session, OpenDataFile* link, ListObject* selected,
                                bool calculations);
    // The candidates of the subtree: leaves with an index link that are not
    // decided in the result array (null: none decided) nor negated, whose
    // value is constant or worked out by a source below sourceCount, and
    // whose group is the filter (0: any). An OR gives only the references
    // common to both sides; at most 8 are kept.
    void CollectIndexCandidates(int32_t node, int32_t groupFilter, const int32_t* results,
                                int32_t sourceCount, IndexCandidateList& out);
    // Whether a condition can drive an index: with the main index the first
    // equality, else the first candidate; with a named index only a
    // candidate on it.
    bool ChooseIndex(DataSession* session, bool usesMainIndex, IndexCursor*& index, int16_t& connection,
                     int32_t& candidateGroup, const int32_t* results, int32_t sourceCount);
    // Moves the buffer's index to the first key that can still satisfy the
    // search: 0 moved (the record is loaded), 1 no jump, 22 no further
    // record, or an error. Connection leaves (codes 1 and 2) jump too: to
    // the key the other class's record names.
    // The jump starts from the key given (null: the key of the buffer's
    // record).
    // A walk that gives its IndexKeyBound has the bound it kept taken, and
    // the one worked out kept.
    int16_t PositionIndex(DataSession* session, ListObject* buffer, IndexNode* node, bool backward,
                          const int32_t* results, OpenDataFile* link, const uint8_t* from = nullptr,
                          IndexKeyBound* kept = nullptr);
    // Whether a leaf of the search names the index.
    bool LinksIndex(const IndexCursor* cursor) const;
    // Whether no record at or after the key (before it, backward) in the
    // index can satisfy the search: the walk ends there.
    bool KeyPastEnd(DataSession* session, IndexCursor* cursor, const uint8_t* key, bool backward,
                    const int32_t* results, OpenDataFile* link, IndexKeyBound* kept = nullptr);

private:
    int16_t Reset(DataSession* session);
    // Marks every node of the subtree that is still unknown as no longer
    // needed.
    void MarkUndecided(int32_t node, int32_t* results);
    int16_t AttachLeaf(int32_t node);
    int16_t Connective(DataSession* session, int32_t code);
    int16_t OpenGroup(DataSession* session, bool negated);
    int16_t CloseGroup();
    int16_t Wrap(DataSession* session);
    int16_t Finish();
    bool CurrentIsComplete() const;
    int32_t PlaceNode(int32_t valueLength);

    MemoryBlock* m_block = nullptr;
};

// A search made ready once for testing record after record read into one
// buffer, where nothing runs between the tests that could change what the
// leaves name: each leaf that compares a field of that buffer with a
// constant keeps the buffer, the column, the code and the constant's bytes,
// so that a test reads the column's stored bytes with nothing looked up or
// copied first; any other leaf, and any leaf on a buffer that is not as read
// (changed, to be rebuilt, not current), is tested as TestLeaf tests it.
// Leaves are tested in the order Evaluate takes them and their results go
// up the tree as there, so a record is accepted exactly when TestRecords
// accepts it.
class RecordTest {
public:
    RecordTest() = default;
    RecordTest(const RecordTest&) = delete;
    RecordTest& operator=(const RecordTest&) = delete;

    // Whether it was made for this search block (as it stands now: it
    // neither moved nor grew) and this buffer.
    bool MadeFor(const SearchBlock& search, const ListObject* buffer) const;
    // Makes it for the search and the buffer of the records to be tested.
    void Make(DataSession* session, OpenDataFile* link, SearchBlock& search, ListObject* buffer);
    void Forget();
    // 0 when the buffer's record satisfies the search, else 1, as
    // TestRecords answers (with the walked index's key of the record, the
    // leaves it decides are decided on it).
    int16_t Test(DataSession* session, OpenDataFile* link, SearchBlock& search, const WalkedKey* walked);

private:
    enum class LeafKind : uint8_t { General, Pattern, Comparison };
    struct Leaf {
        int32_t offset = 0;
        int32_t number = 0;
        int32_t code = 0;
        LeafKind kind = LeafKind::General;
        bool negated = false;
        bool wholeValue = false;
        // Whether a walked key may decide it (it names an index).
        bool keyMayDecide = false;
        int16_t field = 0;
        int32_t fieldType = 0;
        // The constant as TestLeaf reads it: a pattern without its
        // presence byte (unless whole), cut to the pattern limit; a
        // comparison's packed bytes.
        const uint8_t* value = nullptr;
        int32_t valueLength = 0;
        VariableReference reference;
    };
    bool TestPattern(DataSession* session, const Leaf& leaf, bool& holds);
    bool TestComparison(DataSession* session, SearchBlock& search, const Leaf& leaf, bool& holds);

    const MemoryBlock* m_block = nullptr;
    const uint8_t* m_data = nullptr;
    int32_t m_length = 0;
    int32_t m_root = 0;
    int32_t m_rootNumber = 0;
    int32_t m_entries = 0;
    ListObject* m_buffer = nullptr;
    std::vector<Leaf> m_leaves;
};

// What method commands and the data facade call.
// Makes the session current, opens the block (on an error the block is
// freed and the error given back) and adds the token.
int16_t AddSearchToken(DataSession* session, MemoryBlock& block, int32_t code,
                       const VariableReference* reference, ValueCell* value, bool split, int16_t valueKind);
// Frees the node data (when the block opens) and the block.
void FreeSearchCondition(DataSession* session, MemoryBlock& block);
// 0 when the session's current records satisfy the condition, 1 when not,
// or the error of opening the block (which is then freed).
int16_t TestSearchCondition(DataSession* session, MemoryBlock& block);
// Whether the text matches the pattern ("%" any run, "_" any one character;
// an empty pattern matches nothing).
bool MatchLikePattern(ValueCell& pattern, ValueCell& text);
bool MatchLikeBytes(const uint8_t* pattern, int32_t patternLength, const uint8_t* text, int32_t textLength);
