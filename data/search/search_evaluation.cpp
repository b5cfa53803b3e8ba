// Testing the current records against a search condition: three-valued,
// short-circuit, each leaf worked out at most once.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/memory/allocation.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/rows/field_types.h"
#include "core/rows/key_descriptor.h"
#include "core/rows/list_object.h"
#include "core/text/number_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_session.h"
#include "data/context/stored_calculation.h"
#include "data/data_errors.h"
#include "data/records/index_cursor.h"
#include "data/records/key_values.h"
#include "data/records/record_buffer.h"
#include "data/search/search_block.h"
#include "data/search/search_calculations.h"

namespace {

// The states of one entry in the results array, indexed by a node's number. Unknown has to be 0,
// because the callers clear the array with memset and a cleared entry must read as "not yet worked
// out".
constexpr int32_t ResultUnknown = 0;
constexpr int32_t ResultFalse = 1;
constexpr int32_t ResultTrue = 2;
// The result array a direct test keeps on the stack.
constexpr int32_t StackResultEntries = 1024;
// A pattern is the value's text up to this many characters.
constexpr int32_t SearchPatternLimit = 255;
// List columns above this are the list's attributes, read as values.
constexpr int16_t LastPackedListColumn = 400;
// A leaf whose reference has no group set names no field. The field tests of TestLeaf answer such
// a leaf at once, and both the walked-key shortcut and the prepared leaves of RecordTest pass it
// over.
bool NamesField(const SearchNode* node) {
    return node->reference.m_group != GroupUnset;
}

// The record buffer the leaf's reference names, with its record loaded.
bool LeafBuffer(DataSession* session, OpenDataFile* link, const VariableReference& reference, int32_t group,
                ListObject*& out) {
    // A link given by the caller overrides the data file stored in the reference, so one condition
    // can be tested through another open file. The group is passed apart from the reference, which
    // lets the connection tests ask for the other file class with the same reference. A lookup
    // that succeeds but yields no buffer counts as a failure.
    OpenDataFile* file = link != nullptr ? link : reference.m_dataFile;
    return session->GetRecordBuffer(reference, file, group, out, true, false, false) && out != nullptr;
}

// The text of a character column straight from the packed row of a
// current record buffer, as GetValue would give it: only for a column
// whose value is character text held in the row (not changed since it was
// packed, not a long value, not a list's line). Any other column answers
// false and is read through GetValue.
bool PackedColumnText(DataSession* session, ListObject& buffer, const VariableReference& reference,
                      const uint8_t*& text, int32_t& length) {
    // Each condition here rules out a row whose packed bytes may differ from what GetValue would
    // answer. False means "not readable this way", not "no text", so the caller must go on to the
    // slower path.
    int16_t field = reference.m_field;
    if (IsHashGroup(reference.m_group) || reference.m_group == GroupConstants || field < 1 ||
        field > buffer.RowColumnCount() || !buffer.m_status.current || buffer.InAlternateMode() ||
        buffer.RowData() == nullptr || buffer.HasCalculatedColumns() ||
        buffer.Record().bufferKind == StorageModeUnavailable)
        return false;
    const ColumnDefinition& definition = buffer.ColumnDefinitionOf(field);
    if (definition.valueType != TypeCharacter || (definition.state & ColumnNeedsPacking))
        return false;
    ListObject* list = nullptr;
    int32_t line = 0;
    int16_t column = 0;
    // When the reference resolves to a column of a list line in scope, the value belongs to that
    // line and not to the record's row, so the packed row must not be used. The lookup is made
    // only if the session has a last list line at all.
    if (session->LastListLine() != nullptr && session->FindListColumnInScope(reference, list, line, column))
        return false;
    int kind = -1;
    int16_t type = 0;
    buffer.LocateColumnEntry(field, kind, type, text, length);
    return text != nullptr && type == FieldTypeCharacter;
}

// The constant's text: its packed bytes without the presence byte, or all of
// them for a whole value.
void ConstantText(const SearchNode* node, const uint8_t* bytes, int32_t length, ValueCell& out) {
    // A constant stored as the bytes 1, 'a', 'b' gives the text "ab", while the same bytes flagged
    // as a whole value stay three characters long. The length check keeps an empty constant from
    // being stepped past its end.
    if (!node->wholeValue && length > 0) {
        ++bytes;
        --length;
    }
    out.SetData(TypeCharacter, bytes, length, 0);
}

} // namespace

// The size in bytes of a results array with one 4-byte entry for each number from 0 to nodeCount,
// rounded up to whole groups of four entries. For 3 nodes, (3 + 4) / 4 * 16 = 16 bytes hold
// entries 0 to 3; for 5 nodes, 9 / 4 = 2 groups make 32 bytes.
int32_t SearchBlock::ResultArraySize() const {
    return (Header().nodeCount + 4) / 4 * 16;
}

// The buffer is kept in the header and reused from test to test; it only grows. Growing releases
// the old memory before the new is allocated and copies nothing, so a pointer from an earlier
// call, and the key built there, must not be used after a call that asks for more. Running out of
// memory ends the program, so callers need not check for null.
uint8_t* SearchBlock::EnsureKeyBuffer(int32_t size) {
    SearchHeader& header = Header();
    if (size < SearchKeyBufferMinimum)
        size = SearchKeyBufferMinimum;
    if (header.keyBuffer != nullptr && header.keyBufferSize >= size)
        return header.keyBuffer;
    Release(header.keyBuffer);
    header.keyBuffer = static_cast<uint8_t*>(Allocate(size));
    header.keyBufferSize = header.keyBuffer != nullptr ? size : 0;
    if (header.keyBuffer == nullptr)
        FatalOutOfMemory();
    return header.keyBuffer;
}

// Runs a whole condition with no source filter and turns the outcome into a code: 0 when the
// records meet the condition, 1 when they do not. A condition that stays undecided, as one without
// a root does, also gives 1.
int16_t SearchBlock::TestRecords(DataSession* session, OpenDataFile* link, const WalkedKey* walked) {
    int32_t results[StackResultEntries];
    int32_t count = Header().nodeCount + 1;
    std::memset(results, 0,
                sizeof(int32_t) *
                    static_cast<size_t>(count < StackResultEntries ? count : StackResultEntries));
    return Evaluate(session, link, results, 0, walked) == ResultTrue ? 0 : 1;
}

namespace {

// The walked key's first segment when it holds the leaf's field as the
// test reads it: the field's own bytes behind a lead byte, from its first
// byte on, neither folded nor translated nor worked out (compared as
// unsigned bytes or not); null otherwise.
const KeySegment* FieldSegmentOfWalkedKey(DataSession* session, const SearchNode& node,
                                          const WalkedKey& walked) {
    // The key can stand in for the field only if the leaf was tied to the very cursor being
    // walked. The checks on the segment then make sure its bytes are the field's own: same field
    // and type, at the front of the key, ascending, unfolded, and wholly inside the key that was
    // handed over.
    if (node.indexLink != walked.cursor || node.wholeValue || !NamesField(&node))
        return nullptr;
    const KeyDescriptor& key = walked.cursor->Key();
    if (key.SegmentCount() == 0)
        return nullptr;
    const KeySegment& segment = key.Segment(0);
    if (segment.offset != 0 || segment.fieldNumber != node.reference.m_field ||
        segment.fieldType != node.fieldType || segment.noLeadByte || segment.descending ||
        segment.fold || segment.start != 0 || segment.calculation != nullptr || segment.source != nullptr ||
        segment.length > walked.length)
        return nullptr;
    // A field of a list line in scope is read from the line.
    if (session->LastListLine() != nullptr)
        return nullptr;
    return &segment;
}

// Whether a comparison leaf holds, given how its constant orders against
// the field's value (below 0: the constant is the smaller); an equality for
// any code that is no other comparison.
inline bool ComparisonHolds(int32_t code, int r) {
    // The constant is the left side of the comparison, so the signs look reversed. For "field > 5"
    // with a field value of 7, the constant 5 orders below 7, r is negative, and SearchGreater
    // holds.
    switch (code) {
    case SearchGreater:
        return r < 0;
    case SearchGreaterOrEqual:
        return r <= 0;
    case SearchLess:
        return r > 0;
    case SearchLessOrEqual:
        return r >= 0;
    case SearchNotEqual:
        return r != 0;
    default:
        return r == 0;
    }
}

// An integer field held whole (a lead byte and the value, as the record's
// read builds them), compared with the constant as the test compares them.
bool DecidedOnIntegerKey(const SearchNode& node, const KeySegment& segment, const uint8_t* key,
                         const uint8_t* value, int32_t valueLength, bool& holds) {
    // The length must cover the lead byte and the four bytes of the integer, hence at least 5.
    // Returning false leaves the leaf undecided and sends it to TestLeaf; the answer itself is
    // only in holds.
    const int32_t code = node.code;
    if (segment.binary || segment.length < 5 || (code != SearchGreater && code != SearchGreaterOrEqual && code != SearchLess &&
                               code != SearchLessOrEqual && code != SearchNotEqual && code != SearchEqual))
        return false;
    const int r = CompareTypedValues(FieldTypeInteger, false, value, valueLength, key, segment.length);
    holds = ComparisonHolds(code, r);
    return true;
}

// A pattern that is a plain prefix ("abc%": no other wildcard) against a
// character field whose key holds at least the prefix's characters: the
// pattern matches the row's bytes exactly when the key's lead byte is a
// present value's and the prefix's bytes begin the key's text (a text
// shorter than the prefix ends in the key's zeros, which no prefix byte
// is).
bool DecidedOnPrefixKey(const SearchNode& node, const KeySegment& segment, const uint8_t* key,
                        const uint8_t* value, int32_t valueLength, bool& holds) {
    // The constant is a presence byte followed by the pattern, so "abc%" arrives as 5 bytes with a
    // prefix of 3. Fewer than 3 bytes leave no prefix to compare. A pattern over the limit is
    // refused because the ordinary test cuts it to 255 characters, which would drop the closing
    // "%" and change its meaning.
    if ((node.code != SearchLike && node.code != SearchNotLike) || valueLength < 3 ||
        valueLength - 1 > SearchPatternLimit || value[0] != 1 || value[valueLength - 1] != '%')
        return false;
    const uint8_t* prefix = value + 1;
    const int32_t prefixLength = valueLength - 2;
    // One byte of the segment is the lead byte, so a 3-character prefix needs a segment of at
    // least 4 bytes. With a shorter one the key cannot show whether the rest of the prefix
    // matches.
    if (prefixLength > segment.length - 1)
        return false;
    for (int32_t k = 0; k < prefixLength; ++k)
        if (prefix[k] == '%' || prefix[k] == '_' || prefix[k] == 0)
            return false;
    // A key whose lead byte is not 1 matches no prefix, so "like" fails and "not like" holds for
    // it.
    const bool match = key[0] == 1 && std::memcmp(key + 1, prefix, static_cast<size_t>(prefixLength)) == 0;
    holds = node.code == SearchLike ? match : !match;
    return true;
}

// The leaf decided on the walked key where the key's first segment holds
// what the test reads of the field: an integer compared with a constant,
// or a character field against a plain prefix pattern.
bool DecidedOnWalkedKey(DataSession* session, const SearchNode& node, const WalkedKey& walked, bool& holds) {
    // A false return says only that the key could not settle the leaf, and the caller then tests
    // it on the record. The leaf's own negation is not applied to holds here, just as TestLeaf
    // does not apply it; the callers do that once for both.
    const KeySegment* segment = FieldSegmentOfWalkedKey(session, node, walked);
    if (segment == nullptr ||
        (node.fieldType != FieldTypeInteger && node.fieldType != FieldTypeCharacter))
        return false;
    const uint8_t* value = nullptr;
    int32_t valueLength = 0;
    bool isCalculation = false;
    node.GetValueBytes(value, valueLength, isCalculation);
    // A calculation has no ready bytes to compare with the key; its value has to come from the
    // evaluator, which TestLeaf asks.
    if (isCalculation)
        return false;
    if (node.fieldType == FieldTypeInteger)
        return DecidedOnIntegerKey(node, *segment, walked.key, value, valueLength, holds);
    return DecidedOnPrefixKey(node, *segment, walked.key, value, valueLength, holds);
}

} // namespace

// Walks the chain of nodes, tests the leaves still unknown and hands each result up the tree until
// the root is decided. The results array belongs to the caller and may already hold results: with
// a source filter, only leaves of that source are tested, and the answer stays unknown if they do
// not settle the root. For "A & B" with A false, the root becomes false at once and B is never
// tested.
int32_t SearchBlock::Evaluate(DataSession* session, OpenDataFile* link, int32_t* results,
                              uint16_t sourceFilter, const WalkedKey* walked) {
    SearchNode* root = Node(Header().root);
    if (root == nullptr)
        return ResultUnknown;
    int32_t rootNumber = root->number;
    for (int32_t at = Header().firstNode; at != 0 && Header().nodeCount > 0;) {
        SearchNode* node = Node(at);
        int32_t next = node->next;
        // Codes below SearchAnd are leaves; connectives get their result through PropagateResult.
        // An entry that is no longer unknown was either worked out earlier or marked as not
        // needed, and testing it again could disturb a parent already decided.
        if (node->code < SearchAnd && (sourceFilter == 0 || node->sourceNumber == sourceFilter) &&
            results[node->number] == ResultUnknown) {
            bool holds = false;
            if (walked == nullptr || !DecidedOnWalkedKey(session, *node, *walked, holds))
                holds = TestLeaf(session, link, node);
            node = Node(at);
            // Negation of the leaf itself is applied here, before the result goes up.
            // PropagateResult applies only the negation of the parents it climbs to, so leaving
            // this out or doing it in both places would give the wrong sense.
            if (node->negated)
                holds = !holds;
            PropagateResult(at, holds, results);
            if (results[rootNumber] != ResultUnknown)
                break;
        }
        at = next;
    }
    return results[rootNumber];
}

// ResultTrue serves here purely as a mark that keeps the leaves below from being tested; it does
// not say that they hold. That does no harm because the node above already has its own result, and
// only that result travels further up. Entries already worked out keep their value, and a null
// node ends the recursion.
void SearchBlock::MarkUndecided(int32_t offset, int32_t* results) {
    SearchNode* node = Node(offset);
    if (node == nullptr)
        return;
    if (results[node->number] == ResultUnknown)
        results[node->number] = ResultTrue;
    MarkUndecided(node->firstOperand, results);
    MarkUndecided(node->secondOperand, results);
}

// Climbs from a node with a known result towards the root for as long as each parent can be
// decided. It expects holds with the node's own negation already applied. For a negated "A | B"
// with A true, the parent is true whatever B is, negation turns it to false, the next turn stores
// that false and marks B as not needed.
void SearchBlock::PropagateResult(int32_t offset, bool holds, int32_t* results) {
    int32_t root = Header().root;
    // The operand the result came up from: its subtree was marked a turn
    // before.
    int32_t marked = 0;
    for (;;) {
        SearchNode* node = Node(offset);
        results[node->number] = holds ? ResultTrue : ResultFalse;
        // The undecided part of the subtree is no longer needed (a test has
        // no operands).
        if (node->firstOperand != 0 && node->firstOperand != marked)
            MarkUndecided(node->firstOperand, results);
        if (node->secondOperand != 0 && node->secondOperand != marked)
            MarkUndecided(node->secondOperand, results);
        // Remembers the side the climb came from, so that the next turn marks only the sibling's
        // subtree and does not walk this one again.
        marked = offset;
        if (offset == root || node->parent == 0)
            return;
        int32_t p = node->parent;
        SearchNode* parent = Node(p);
        bool result = holds;
        // Only a parent with two operands combines results. A parent with a single operand takes
        // over that operand's result, subject to its own negation below.
        if (parent->firstOperand != 0 && parent->secondOperand != 0) {
            int32_t sibling = parent->firstOperand == offset ? parent->secondOperand : parent->firstOperand;
            int32_t s = results[Node(sibling)->number];
            if (parent->code == SearchAnd) {
                // With the sibling unknown, a true operand cannot decide an "and", so the climb
                // stops and the parent stays unknown until the sibling is tested. A false operand
                // decides it alone. The "or" below is the mirror image: true decides, false waits.
                if (s == ResultUnknown) {
                    if (holds)
                        return;
                    result = false;
                } else {
                    result = holds && s == ResultTrue;
                }
            } else if (parent->code == SearchOr) {
                if (s == ResultUnknown) {
                    if (!holds)
                        return;
                    result = true;
                } else {
                    result = holds || s == ResultTrue;
                }
            }
        }
        // The parent's negation is applied after its operands are combined and before its result
        // is stored, so the results array holds final values and the next level up need not know
        // about it.
        if (parent->negated)
            result = !result;
        offset = p;
        holds = result;
    }
}

// Works out one leaf against the current records, without regard to the leaf's negated flag. Where
// a record buffer is needed and cannot be had, the leaf counts as holding; where a comparison,
// pattern or connection names no field, it counts as not holding. The caller's negation then turns
// either answer round.
bool SearchBlock::TestLeaf(DataSession* session, OpenDataFile* link, SearchNode* node) {
    int32_t code = node->code;
    VariableReference reference;
    reference.Init();
    reference.SetAddress(node->reference);
    reference.m_group = node->reference.m_group;
    reference.m_field = node->reference.m_field;
    reference.m_dataFile = node->reference.m_dataFile;
    const uint8_t* valueBytes = nullptr;
    int32_t valueLength = 0;
    bool isCalculation = false;
    node->GetValueBytes(valueBytes, valueLength, isCalculation);
    // Testing a leaf never adds to the block, so its bytes stay where they
    // are (the key buffer is memory of its own): no copy is made.
    struct Bytes {
        const uint8_t* bytes;
        int32_t length;
        const uint8_t* data() const { return bytes; }
        size_t size() const { return static_cast<size_t>(length); }
    } value{valueBytes, valueLength};
    int32_t fieldType = node->fieldType;
    int16_t fieldSubtype = node->fieldSubtype;
    int16_t valueKind = node->valueKind;
    bool wholeValue = node->wholeValue != 0;
    int16_t connection = node->connectionNumber;
    int16_t reverse = node->reverseConnectionNumber;
    int32_t otherClass = node->otherFileClass;
    const SearchNode& copy = *node;
    // Hands the stored calculation to the installed evaluator with the leaf's reference as its
    // scope. With no evaluator installed this ends in FatalError, so a condition with calculations
    // can be tested only while one is installed.
    auto evaluate = [&](ValueCell& out, int32_t type, uint8_t subtype) {
        InstalledSearchCalculations().EvaluateParameter(session, reference, valueKind, value.data(),
                                                        static_cast<int32_t>(value.size()), type, subtype,
                                                        out);
    };

    switch (code) {
    case SearchAlways:
    case SearchAlsoAlways:
        return true;
    // Compares a connection word in one record with the record number of the other. Header word -1
    // is the record number and connection n sits at -(n + 1), so connection 3 is word -4. The
    // forward codes read the connection from the leaf's own record, the "from" codes read it from
    // the other record under the reverse connection number. An otherClass of 0 means that both
    // sides are of the leaf's own group.
    case SearchConnected:
    case SearchNotConnected:
    case SearchConnectedFrom:
    case SearchNotConnectedFrom: {
        bool forward = code == SearchConnected || code == SearchNotConnected;
        int16_t number = forward ? connection : reverse;
        if (!NamesField(&copy) || number == 0)
            return false;
        ListObject* own = nullptr;
        ListObject* other = nullptr;
        if (!LeafBuffer(session, link, reference, reference.m_group, own))
            return true;
        if (!LeafBuffer(session, link, reference, otherClass != 0 ? otherClass : reference.m_group, other))
            return true;
        int32_t word = 0;
        int32_t recordNumber = 0;
        if (forward) {
            word = own->GetRowHeaderWord(static_cast<int16_t>(-(number + 1)));
            recordNumber = other->GetRowHeaderWord(-1);
        } else {
            word = other->GetRowHeaderWord(static_cast<int16_t>(-(number + 1)));
            recordNumber = own->GetRowHeaderWord(-1);
        }
        bool equal = word == recordNumber;
        return code == SearchConnected || code == SearchConnectedFrom ? equal : !equal;
    }
    case SearchGreater:
    case SearchGreaterOrEqual:
    case SearchLess:
    case SearchLessOrEqual:
    case SearchNotEqual:
    case SearchEqual: {
        if (!NamesField(&copy))
            return false;
        int r = 0;
        // The calculation and the field are fetched with the same type request and only then
        // converted to the field's type, so that both sides are compared in one type. The
        // calculation stays on the left of Compare, which is the order ComparisonHolds expects.
        if (isCalculation) {
            FieldType type;
            session->GetFieldType(reference, type);
            FullValueCell v;
            evaluate(v, CalculationStoredType, SubtypeNotGiven);
            FullValueCell f;
            session->GetValue(reference, CalculationStoredType, SubtypeNotGiven, f);
            v.ConvertTo(type.valueType, type.subtype);
            f.ConvertTo(type.valueType, type.subtype);
            r = v.Compare(f);
        } else {
            // The field's value is packed into the shared key buffer in the same form as the
            // constant, so the two can be compared as bytes of a typed value. The room passed on
            // is the whole buffer, which may be larger than the size asked for here.
            uint8_t* key = EnsureKeyBuffer(valueLength + 4);
            int32_t room = Header().keyBufferSize;
            int32_t keyLength = 0;
            ListObject* list = nullptr;
            int32_t line = 0;
            int16_t column = 0;
            bool listed = session->LastListLine() != nullptr &&
                          session->FindListColumnInScope(reference, list, line, column);
            // A list's attributes are not packed columns, so no key bytes can be made for them.
            // The constant is unpacked into a value instead, and the line is loaded before its
            // column is read.
            if (listed && column > LastPackedListColumn) {
                FullValueCell constant;
                constant.UnpackFromField(static_cast<int16_t>(fieldType), static_cast<uint8_t>(fieldSubtype),
                                         true, value.data(), static_cast<int32_t>(value.size()));
                FullValueCell cell;
                list->LoadLine(line, false);
                list->GetColumnValue(column, CalculationStoredType, SubtypeNotGiven, cell, false);
                r = constant.Compare(cell);
            } else {
                if (listed) {
                    keyLength =
                        MakeLineColumnKeyBytes(*list, line, column, fieldType, false, false, room, key);
                } else {
                    ListObject* buffer = nullptr;
                    if (!LeafBuffer(session, link, reference, reference.m_group, buffer))
                        return true;
                    keyLength =
                        MakeColumnKeyBytes(*buffer, reference.m_field, fieldType, false, false, room, key);
                }
                // A whole value has no presence byte and is no packed value of the field's type,
                // so it is compared with the key as plain binary bytes.
                if (wholeValue)
                    r = CompareTypedValues(FieldTypeBinary, false, value.data(),
                                           static_cast<int32_t>(value.size()), key, keyLength);
                else
                    r = CompareTypedValues(fieldType, false, value.data(), static_cast<int32_t>(value.size()),
                                           key, keyLength);
            }
        }
        return ComparisonHolds(code, r);
    }
    case SearchNotLike:
    case SearchLike:
    case SearchContains:
    case SearchBeginsWith: {
        if (!NamesField(&copy))
            return false;
        // If the column turns out not to be readable from the row, nothing has been decided yet
        // and control falls through to the general path, which builds both values and gives the
        // same kind of answer.
        if ((code == SearchLike || code == SearchNotLike) && !isCalculation) {
            // A constant pattern against a character column held in the
            // row: matched on the row's bytes, no value made.
            ListObject* buffer = nullptr;
            if (!LeafBuffer(session, link, reference, reference.m_group, buffer))
                return true;
            const uint8_t* text = nullptr;
            int32_t textLength = 0;
            if (PackedColumnText(session, *buffer, reference, text, textLength)) {
                const uint8_t* pattern = value.data();
                int32_t patternLength = static_cast<int32_t>(value.size());
                if (!wholeValue && patternLength > 0) {
                    ++pattern;
                    --patternLength;
                }
                bool match =
                    MatchLikeBytes(pattern, std::min(patternLength, SearchPatternLimit), text, textLength);
                return code == SearchLike ? match : !match;
            }
        }
        FullValueCell v;
        if (isCalculation)
            evaluate(v, TypeCharacter, 0);
        else
            ConstantText(&copy, value.data(), static_cast<int32_t>(value.size()), v);
        ListObject* buffer = nullptr;
        if (!LeafBuffer(session, link, reference, reference.m_group, buffer))
            return true;
        FullValueCell f;
        session->GetValue(reference, CalculationStoredType, SubtypeNotGiven, f);
        if (code == SearchLike || code == SearchNotLike) {
            bool match = MatchLikePattern(v, f);
            return code == SearchLike ? match : !match;
        }
        // The position counts from 1, and 0 means not found. "Contains" accepts any position above
        // 0, "begins with" only position 1.
        int32_t position = v.FindTextOf(f);
        return code == SearchContains ? position > 0 : position == 1;
    }
    case SearchNotNull:
    case SearchNull: {
        // A leaf that names no field is taken as null: the test for null holds and the test for
        // not null fails. A missing record buffer is different and makes both tests hold.
        if (!NamesField(&copy))
            return code == SearchNull;
        ListObject* buffer = nullptr;
        if (!LeafBuffer(session, link, reference, reference.m_group, buffer))
            return true;
        FullValueCell f;
        session->GetValue(reference, CalculationStoredType, SubtypeNotGiven, f);
        return f.IsNull() ? code == SearchNull : code == SearchNotNull;
    }
    case SearchNoRecord:
    case SearchHasRecord: {
        ListObject* buffer = nullptr;
        if (!LeafBuffer(session, link, reference, reference.m_group, buffer))
            return true;
        bool has = BufferRecordNumber(*buffer) != 0;
        return code == SearchHasRecord ? has : !has;
    }
    // These leaves need no field: the condition is the value itself, taken as a number. "True"
    // means any value that is not zero, negative ones included.
    case SearchCalculationTrue:
    case SearchCalculationFalse: {
        FullValueCell v;
        if (isCalculation)
            evaluate(v, CalculationStoredType, SubtypeNotGiven);
        else
            ConstantText(&copy, value.data(), static_cast<int32_t>(value.size()), v);
        double number = 0;
        int16_t decimals = 0;
        bool ok = false;
        v.GetNumber(number, decimals, ok);
        int sign = NumberSign(number, decimals);
        return code == SearchCalculationTrue ? sign != 0 : sign == 0;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// A search made ready for the records of one buffer

bool RecordTest::MadeFor(const SearchBlock& search, const ListObject* buffer) const {
    const MemoryBlock* block = search.Block();
    return block != nullptr && block == m_block && block->Data() == m_data && block->Length() == m_length &&
           buffer == m_buffer && search.Root() == m_root;
}

void RecordTest::Forget() {
    m_block = nullptr;
    m_data = nullptr;
    m_length = 0;
    m_root = 0;
    m_rootNumber = 0;
    m_entries = 0;
    m_buffer = nullptr;
    m_leaves.clear();
}

// Prepares the leaves in chain order, the order Evaluate uses, so that Test can run through them
// for record after record. Every leaf is listed. Only patterns and comparisons of a constant with
// a field of this buffer get a shortcut; the others keep their initial kind and go through
// TestLeaf.
void RecordTest::Make(DataSession* session, OpenDataFile* link, SearchBlock& search, ListObject* buffer) {
    Forget();
    m_block = search.Block();
    m_buffer = buffer;
    m_root = search.Root();
    const SearchNode* root = search.Node(m_root);
    m_rootNumber = root != nullptr ? root->number : 0;
    const int32_t count = search.NodeCount() + 1;
    m_entries = count < StackResultEntries ? count : StackResultEntries;
    m_leaves.reserve(static_cast<size_t>(std::max<int32_t>(search.NodeCount(), 0)));
    for (int32_t at = search.NodeCount() > 0 ? search.FirstNode() : 0; at != 0; at = search.Node(at)->next) {
        const SearchNode* node = search.Node(at);
        if (node->code >= SearchAnd)
            continue;
        m_leaves.emplace_back();
        Leaf& leaf = m_leaves.back();
        leaf.offset = at;
        leaf.number = node->number;
        leaf.code = node->code;
        leaf.negated = node->negated != 0;
        leaf.wholeValue = node->wholeValue != 0;
        // DecidedOnWalkedKey needs a leaf tied to the cursor being walked. A leaf with no index
        // link cannot be, so Test spares it the attempt.
        leaf.keyMayDecide = node->indexLink != nullptr;
        leaf.field = node->reference.m_field;
        leaf.fieldType = node->fieldType;
        // The reference as TestLeaf makes it of the node's.
        leaf.reference.Init();
        leaf.reference.SetAddress(node->reference);
        leaf.reference.m_group = node->reference.m_group;
        leaf.reference.m_field = node->reference.m_field;
        leaf.reference.m_dataFile = node->reference.m_dataFile;
        const bool pattern = node->code == SearchLike || node->code == SearchNotLike;
        // SearchEqual is checked apart because the range from SearchGreater to SearchNotEqual does
        // not take it in.
        const bool comparison = (node->code >= SearchGreater && node->code <= SearchNotEqual) ||
                                node->code == SearchEqual;
        if ((!pattern && !comparison) || node->calculation || node->evaluatedValue != nullptr ||
            !NamesField(node) || buffer == nullptr)
            continue;
        // Only a leaf on the buffer itself: any other is looked up at each
        // test.
        ListObject* own = nullptr;
        OpenDataFile* file = link != nullptr ? link : leaf.reference.m_dataFile;
        if (!session->FindRecordBuffer(leaf.reference, file, leaf.reference.m_group, own, false, false, true) ||
            own != buffer)
            continue;
        // The node is fetched again from its offset after the buffer lookup, so that the value
        // pointer stored in the leaf is taken from the block as it stands now.
        node = search.Node(at);
        const uint8_t* bytes = node->Value();
        int32_t length = node->valueLength;
        // The presence byte is dropped and the pattern cut to the limit once, here, exactly as
        // TestLeaf does at each test. The two paths must stay alike, or a leaf's answer would
        // depend on which of them ran.
        if (pattern) {
            if (!leaf.wholeValue && length > 0) {
                ++bytes;
                --length;
            }
            length = std::min(length, SearchPatternLimit);
            leaf.kind = LeafKind::Pattern;
        } else {
            leaf.kind = LeafKind::Comparison;
        }
        leaf.value = bytes;
        leaf.valueLength = length;
    }
    m_data = m_block->Data();
    m_length = m_block->Length();
}

// The return value says whether the leaf was decided; the outcome is in holds. When the column
// cannot be read from the packed row, Test falls back to TestLeaf for this record.
bool RecordTest::TestPattern(DataSession* session, const Leaf& leaf, bool& holds) {
    const uint8_t* text = nullptr;
    int32_t textLength = 0;
    if (!PackedColumnText(session, *m_buffer, leaf.reference, text, textLength))
        return false;
    const bool match = MatchLikeBytes(leaf.value, leaf.valueLength, text, textLength);
    holds = leaf.code == SearchLike ? match : !match;
    return true;
}

bool RecordTest::TestComparison(DataSession* session, SearchBlock& search, const Leaf& leaf, bool& holds) {
    // A field of a list line in scope is read from the line.
    if (session->LastListLine() != nullptr)
        return false;
    // Growing the key buffer does not move leaf.value, which points into the block and not into
    // this buffer. The steps from here mirror the constant comparison of TestLeaf without its
    // buffer lookup.
    uint8_t* key = search.EnsureKeyBuffer(leaf.valueLength + 4);
    const int32_t room = search.Header().keyBufferSize;
    const int32_t keyLength =
        MakeColumnKeyBytes(*m_buffer, leaf.field, leaf.fieldType, false, false, room, key);
    const int r = CompareTypedValues(leaf.wholeValue ? FieldTypeBinary : leaf.fieldType, false, leaf.value,
                                     leaf.valueLength, key, keyLength);
    holds = ComparisonHolds(leaf.code, r);
    return true;
}

// Gives the same codes as TestRecords, 0 for met and 1 for not, but from the leaves laid out by
// Make; these must still fit the search, which MadeFor tells. Each leaf is tried on the walked key
// first, then on its prepared shortcut, and last through TestLeaf. A missing root gives 1.
int16_t RecordTest::Test(DataSession* session, OpenDataFile* link, SearchBlock& search,
                         const WalkedKey* walked) {
    if (search.Node(m_root) == nullptr)
        return 1;
    int32_t results[StackResultEntries];
    std::memset(results, 0, sizeof(int32_t) * static_cast<size_t>(m_entries));
    // The buffer is read as the lookup of TestLeaf would give it: as it
    // stands when it is current and needs no rebuild, else through
    // TestLeaf.
    const bool asRead = m_buffer != nullptr && !m_buffer->Record().rebuildNeeded &&
                        (m_buffer->Slot() == nullptr || m_buffer->IsCurrent());
    for (const Leaf& leaf : m_leaves) {
        // Skips leaves that an earlier result made unnecessary: PropagateResult marks them in this
        // array when their parent is decided without them.
        if (results[leaf.number] != ResultUnknown)
            continue;
        bool holds = false;
        bool decided = walked != nullptr && leaf.keyMayDecide &&
                       DecidedOnWalkedKey(session, *search.Node(leaf.offset), *walked, holds);
        if (!decided && asRead && leaf.kind != LeafKind::General) {
            session->MakeCurrentForRows();
            decided = leaf.kind == LeafKind::Pattern ? TestPattern(session, leaf, holds)
                                                     : TestComparison(session, search, leaf, holds);
        }
        if (!decided)
            holds = search.TestLeaf(session, link, search.Node(leaf.offset));
        if (leaf.negated)
            holds = !holds;
        search.PropagateResult(leaf.offset, holds, results);
        if (results[m_rootNumber] != ResultUnknown)
            break;
    }
    return results[m_rootNumber] == ResultTrue ? 0 : 1;
}

// Matches the pattern piece by piece between the "%" signs, without backtracking. Bytes are
// compared exactly, so case counts, and "_" stands for one byte. An empty pattern matches nothing,
// not even an empty text, while "%" alone matches any text.
bool MatchLikeBytes(const uint8_t* pattern, int32_t patternLength, const uint8_t* text, int32_t textLength) {
    if (patternLength <= 0)
        return false;
    // The pieces between the "%" signs; "_" matches any one character.
    auto fitsAt = [&](int32_t piece, int32_t length, int32_t position) {
        if (position < 0 || position + length > textLength)
            return false;
        for (int32_t k = 0; k < length; ++k) {
            uint8_t p = pattern[piece + k];
            if (p != '_' && p != text[position + k])
                return false;
        }
        return true;
    };
    bool anchoredStart = pattern[0] != '%';
    bool anchoredEnd = pattern[patternLength - 1] != '%';
    int32_t position = 0;
    bool first = true;
    // The loop runs up to and including patternLength, so a pattern ending in "%" yields one last
    // empty piece. For "abc%" the pieces are "abc" and an empty one, which asks for nothing and
    // leaves the rest of the text free.
    for (int32_t at = 0; at <= patternLength;) {
        int32_t end = at;
        while (end < patternLength && pattern[end] != '%')
            ++end;
        int32_t length = end - at;
        bool last = end >= patternLength;
        if (first && anchoredStart) {
            if (!fitsAt(at, length, 0))
                return false;
            position = length;
            // The first piece is also the last, so the pattern has no "%" and must cover the whole
            // text: "abc" fits the start of "abcd" but fails because 3 is not 4.
            if (last && anchoredEnd)
                return position == textLength;
        } else if (last && anchoredEnd) {
            // The closing piece is laid against the end of the text and must not overlap what is
            // already used. "ab%b" against "ab" fails: position is 2 after "ab", but the last
            // piece would start at 1. Against "abb" it starts at 2 and matches.
            int32_t start = textLength - length;
            return start >= position && fitsAt(at, length, start);
        } else if (length > 0) {
            int32_t found = -1;
            // Taking the leftmost fit leaves the most text for the pieces that follow, which is
            // why a later position never has to be tried again.
            for (int32_t start = position; start + length <= textLength && found < 0; ++start)
                if (fitsAt(at, length, start))
                    found = start;
            if (found < 0)
                return false;
            position = found + length;
        }
        first = false;
        at = end + 1;
    }
    return true;
}

// The pattern is cut to 255 characters before its ends are looked at. A "%" beyond the cut is
// lost, and the shortened pattern is then tied to the end of the text unless its last remaining
// character is "%".
bool MatchLikePattern(ValueCell& pattern, ValueCell& text) {
    const uint8_t* p = nullptr;
    int32_t patternLength = 0;
    pattern.GetText(p, patternLength, false);
    if (patternLength > SearchPatternLimit)
        patternLength = SearchPatternLimit;
    const uint8_t* t = nullptr;
    int32_t textLength = 0;
    text.GetText(t, textLength, false);
    return MatchLikeBytes(p, patternLength, t, textLength);
}

// Opens the block for the session and tests it once. An error from opening is returned as it is;
// otherwise the result is 0 for met and 1 for not met. As no link is given, each leaf uses the
// data file of its own reference.
int16_t TestSearchCondition(DataSession* session, MemoryBlock& block) {
    SearchBlock search;
    int16_t error = SearchBlock::OpenInSession(session, block, search);
    if (error != 0)
        return error;
    return search.TestRecords(session, nullptr);
}
