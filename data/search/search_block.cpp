/*
 * Builds a search condition token by token as a tree of AND, OR and leaf nodes inside one memory
 * block, linked by byte offsets because the block may move when it grows. AddToken sends
 * structural tokens to the methods that shape the tree; a leaf goes through AddNode, or through
 * SplitCalculation when a calculation can be broken into simpler tests, and is then hung under the
 * header's current node. A reset has to come first to make the root, and a finish last, to refuse
 * open groups and push negations down to the leaves. Methods that make nodes return an offset or a
 * negated error.
 */
#include "data/search/search_block.h"
#include "data/context/method_access.h"

#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "core/memory/allocation.h"
#include "core/memory/byte_order.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/rows/field_types.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/field_type_predicates.h"
#include "data/data_errors.h"
#include "data/search/search_calculations.h"

namespace {

// Relies on the connection codes being numbered in one run; a new code placed between these two
// would be treated as a connection and lose its value in AddNode.
bool IsConnectionCode(int32_t code) {
    return code >= SearchConnected && code <= SearchNotConnectedFrom;
}

// Codes whose node takes no field type from its field: the pattern and text
// conditions compare texts.
bool KeepsTextFieldType(int32_t code) {
    // For these codes AddNode leaves the field type at character, so a constant is packed as text
    // whatever type the field has.
    return code == SearchNotLike || code == SearchLike || (code >= SearchContains && code <= 29);
}

int32_t RoundUp(int32_t value, int32_t unit) {
    // Expects a value of 0 or more and a positive unit. With unit 8, 13 gives 20 / 8 * 8 = 16,
    // while 16 gives 23 / 8 * 8 and stays 16.
    return (value + unit - 1) / unit * unit;
}

// The comparison leaf for an operator with the field on the left or right.
int32_t ComparisonCode(uint8_t op, bool fieldOnLeft) {
    // With the field on the right the operator is mirrored, not negated: 5 < field becomes field >
    // 5, and 5 >= field becomes field <= 5. Equality reads the same from both sides. The -1 for
    // other operators makes SplitCalculation keep the calculation whole.
    switch (op) {
    case CalculationGreater:
        return fieldOnLeft ? SearchGreater : SearchLess;
    case CalculationLess:
        return fieldOnLeft ? SearchLess : SearchGreater;
    case CalculationNotEqual:
        return SearchNotEqual;
    case CalculationEqual:
        return SearchEqual;
    case CalculationGreaterOrEqual:
        return fieldOnLeft ? SearchGreaterOrEqual : SearchLessOrEqual;
    case CalculationLessOrEqual:
        return fieldOnLeft ? SearchLessOrEqual : SearchGreaterOrEqual;
    default:
        return -1;
    }
}

// Bytes the splitting scan steps over: they neither change the bracket level nor mark a place to
// split. OpensLevel tests them as well, so that one lying within the function range opens nothing.
bool IsIgnoredOperator(uint8_t byte) {
    return byte <= 4 || byte == 19 || byte == 25;
}

// Byte 5 and the function calls open a bracket level (quotes, numbers and
// the ignored operators are taken first).
bool OpensLevel(uint8_t byte) {
    // Whatever this accepts must be ended by a CalculationCloseBracket. Otherwise the level never
    // comes back to 0 and the connectives and comparisons after it are not seen as split points.
    return byte == CalculationOpenBracket ||
           (byte >= CalculationFirstFunction && byte <= CalculationLastFunction && byte != CalculationQuote &&
            !(byte >= '0' && byte <= '9') && byte != '.' && !IsIgnoredOperator(byte));
}

// Rounds of re-splitting after a worked-out condition text replaced a call.
constexpr int SplitRewriteLimit = 16;

} // namespace

// The pairs run both ways, so taking the partner twice gives the first code again; a new pair
// needs both cases. AND, OR and the placeholder get -1, and PushDownNegation handles them by their
// negation flag instead.
int32_t SearchPartnerCode(int32_t code) {
    switch (code) {
    case SearchConnected:
        return SearchNotConnected;
    case SearchConnectedFrom:
        return SearchNotConnectedFrom;
    case SearchNotConnected:
        return SearchConnected;
    case SearchNotConnectedFrom:
        return SearchConnectedFrom;
    case SearchGreater:
        return SearchLessOrEqual;
    case SearchGreaterOrEqual:
        return SearchLess;
    case SearchLess:
        return SearchGreaterOrEqual;
    case SearchLessOrEqual:
        return SearchGreater;
    case SearchNotEqual:
        return SearchEqual;
    case SearchEqual:
        return SearchNotEqual;
    case SearchNotLike:
        return SearchLike;
    case SearchLike:
        return SearchNotLike;
    case SearchNotNull:
        return SearchNull;
    case SearchNull:
        return SearchNotNull;
    case SearchNoRecord:
        return SearchHasRecord;
    case SearchHasRecord:
        return SearchNoRecord;
    case SearchCalculationTrue:
        return SearchCalculationFalse;
    case SearchCalculationFalse:
        return SearchCalculationTrue;
    default:
        return -1;
    }
}

void SearchNode::GetValueBytes(const uint8_t*& bytes, int32_t& length, bool& isCalculation) const {
    // A worked-out value takes precedence over the stored one, and the pointer decides, not the
    // length, so an empty worked-out value counts too. The bytes stay owned by the node: they are
    // lost when the block moves or FreeNodeData runs.
    if (evaluatedValue != nullptr) {
        bytes = evaluatedValue;
        length = evaluatedLength;
        isCalculation = false;
        return;
    }
    bytes = Value();
    length = valueLength;
    isCalculation = calculation != 0;
}

// Turns a block too short for a header into an empty form and takes a longer one as it stands,
// without looking at its contents. No root node is made here; that is left to Reset. After an
// error, out has no block and must not be used.
int16_t SearchBlock::Open(MemoryBlock& block, SearchBlock& out) {
    out.m_block = &block;
    if (block.Length() < SearchHeaderSize) {
        if (!block.Resize(SearchEmptyFormSize)) {
            out.m_block = nullptr;
            return ErrorOutOfMemory;
        }
        // The clearing covers the whole empty form, including what lies beyond the header; the
        // header is then constructed over it to get its default values.
        std::memset(block.Data(), 0, SearchEmptyFormSize);
        new (block.Data()) SearchHeader{};
        block.SetLength(SearchEmptyFormSize);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Tokens

int16_t SearchBlock::AddToken(DataSession* session, int32_t code, const VariableReference* reference,
                              ValueCell* value, bool split, int16_t valueKind) {
    // Structural tokens change the tree or the current node and return at once. Any code not
    // listed here is taken as a leaf.
    switch (code) {
    case SearchAnd:
    case SearchOr:
        return Connective(session, code);
    case SearchOpenGroup:
    case SearchOpenNegatedGroup:
        return OpenGroup(session, code == SearchOpenNegatedGroup);
    case SearchCloseGroup:
        return CloseGroup();
    case SearchWrap:
        return Wrap(session);
    case SearchReset:
        return Reset(session);
    case SearchFinish:
        return Finish();
    default:
        break;
    }
    // A leaf: it must have a place before it is made.
    SearchNode* current = Node(Header().currentNode);
    // Without a reset there is no current node to hang a leaf on. The place is checked before the
    // leaf is made because an added node stays in the node list and counts towards the limit even
    // if it is never attached.
    if (current == nullptr)
        return MalformedSearch;
    // A placeholder has room for one operand, a connective for two. After "A AND" the second place
    // is free; after "A AND B" another leaf is refused until a connective makes room.
    if (current->firstOperand != 0 && (current->code == SearchPlaceholder || current->secondOperand != 0))
        return MalformedSearch;
    int32_t node = 0;
    if (code == SearchCalculationTrue && split &&
        (valueKind == SearchValueConstant || valueKind == SearchValueCalculation) && value != nullptr) {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        value->GetBytes(bytes, length);
        std::vector<uint8_t> copy(bytes, bytes + length);
        ItemAddress scope;
        // Without a reference the scope stays unset, and the split calculation is resolved in that
        // unset scope.
        if (reference != nullptr)
            scope.SetAddress(*reference);
        node = SplitCalculation(session, code, scope, copy.data(), length);
    } else {
        // The false passed here does not settle the matter: AddNode works out from the value kind
        // whether the value is a calculation.
        node = AddNode(session, code, reference, value, false, valueKind);
    }
    // Nodes lie behind the header, so a valid offset is positive and a negative result can carry
    // the error.
    if (node < 0)
        return static_cast<int16_t>(-node);
    return AttachLeaf(node);
}

// The offset may be the top of a whole subtree made by SplitCalculation, not just a single leaf.
// The current node must exist, which AddToken has checked.
int16_t SearchBlock::AttachLeaf(int32_t offset) {
    SearchHeader& header = Header();
    SearchNode* current = Node(header.currentNode);
    SearchNode* node = Node(offset);
    if (current->firstOperand == 0)
        current->firstOperand = offset;
    else if (current->code == SearchPlaceholder || current->secondOperand != 0)
        return MalformedSearch;
    else
        current->secondOperand = offset;
    node->parent = header.currentNode;
    return 0;
}

int16_t SearchBlock::Reset(DataSession* session) {
    // Has to come before the length is cut: the worked-out values lie outside the block and the
    // nodes hold the pointers to them.
    FreeNodeData();
    SearchHeader& header = Header();
    header.nodeCount = 0;
    header.root = 0;
    header.lastNode = 0;
    header.currentNode = 0;
    // Set before the first node exists, so it counts on PlaceNode putting that node directly
    // behind the header. The header size must therefore remain a multiple of the node alignment.
    header.firstNode = SearchHeaderSize;
    header.keepLive = 0;
    m_block->SetLength(SearchHeaderSize);
    int32_t root = AddNode(session, SearchPlaceholder, nullptr, nullptr, false, SearchValueConstant);
    if (root < 0)
        return static_cast<int16_t>(-root);
    // The header is fetched again because AddNode may have resized the block, which leaves the
    // earlier reference pointing at the old memory.
    Header().root = root;
    Header().currentNode = root;
    return 0;
}

bool SearchBlock::CurrentIsComplete() const {
    // A placeholder with one operand counts as complete, since a condition may consist of a single
    // test. A connective needs both operands.
    SearchNode* current = Node(Header().currentNode);
    return current != nullptr && current->firstOperand != 0 &&
           (current->code == SearchPlaceholder || current->secondOperand != 0);
}

int16_t SearchBlock::Connective(DataSession* session, int32_t code) {
    int32_t c = Header().currentNode;
    SearchNode* current = Node(c);
    if (current == nullptr || current->firstOperand == 0)
        return MalformedSearch;
    // The first connective after a single operand just names the placeholder: "A" followed by OR
    // becomes OR(A, _), and no node is needed.
    if (current->code == SearchPlaceholder) {
        current->code = code;
        return 0;
    }
    if (current->secondOperand == 0)
        return MalformedSearch;
    int32_t n = AddNode(session, SearchPlaceholder, nullptr, nullptr, false, SearchValueConstant);
    if (n < 0)
        return static_cast<int16_t>(-n);
    // AddNode may have moved the block, so both pointers are taken from their offsets after it.
    current = Node(c);
    SearchNode* node = Node(n);
    // For A OR B AND C, OR(A, B) becomes OR(A, AND(B, _)) and the new AND is made current, so C
    // lands beside B. Here the current node moves down, which is why CloseGroup has to climb by
    // parents to find where a group began.
    if (current->code == SearchOr && code == SearchAnd) {
        // AND binds closer: it takes the OR's second operand.
        node->code = SearchAnd;
        node->firstOperand = current->secondOperand;
        Node(current->secondOperand)->parent = n;
        node->parent = c;
        current->secondOperand = n;
        Header().currentNode = n;
        return 0;
    }
    // The tree so far groups to the left.
    node->code = current->code;
    // For A AND B OR C, the pair moves into the new node and the current one becomes OR(AND(A, B),
    // _). Keeping the current node in place leaves its parent's link and its own negation valid
    // for the whole group.
    node->firstOperand = current->firstOperand;
    node->secondOperand = current->secondOperand;
    Node(node->firstOperand)->parent = n;
    Node(node->secondOperand)->parent = n;
    node->parent = c;
    current->firstOperand = n;
    current->secondOperand = 0;
    current->code = code;
    return 0;
}

int16_t SearchBlock::OpenGroup(DataSession* session, bool negated) {
    int32_t p = Header().currentNode;
    SearchNode* parent = Node(p);
    if (parent == nullptr)
        return MalformedSearch;
    // A group needs a free operand place just as a leaf does, so an opening bracket straight after
    // a complete condition is refused.
    if (parent->firstOperand != 0 && (parent->code == SearchPlaceholder || parent->secondOperand != 0))
        return MalformedSearch;
    int32_t g = AddNode(session, SearchPlaceholder, nullptr, nullptr, false, SearchValueConstant);
    if (g < 0)
        return static_cast<int16_t>(-g);
    parent = Node(p);
    SearchNode* group = Node(g);
    group->parent = p;
    // Just recorded here; the conditions inside the group are not changed until Finish pushes the
    // negation down.
    group->negated = negated ? 1 : 0;
    // The mark sits on the node above the group, not on the group itself: it is where CloseGroup
    // returns to. A node has one group open below it at a time.
    parent->groupMark = 1;
    if (parent->firstOperand == 0)
        parent->firstOperand = g;
    else
        parent->secondOperand = g;
    Header().currentNode = g;
    return 0;
}

int16_t SearchBlock::CloseGroup() {
    // Refuses an empty group and one that ends in a dangling connective.
    if (!CurrentIsComplete())
        return MalformedSearch;
    // The nearest marked ancestor belongs to the innermost open group. Unmarked nodes on the way
    // are connectives that Connective placed inside the group. Reaching the top without a mark
    // means a close without an open.
    for (int32_t at = Node(Header().currentNode)->parent; at != 0; at = Node(at)->parent) {
        SearchNode* node = Node(at);
        if (node->groupMark) {
            node->groupMark = 0;
            Header().currentNode = at;
            return 0;
        }
    }
    return MalformedSearch;
}

int16_t SearchBlock::Wrap(DataSession* session) {
    int32_t w = AddNode(session, SearchPlaceholder, nullptr, nullptr, false, SearchValueConstant);
    if (w < 0)
        return static_cast<int16_t>(-w);
    SearchHeader& header = Header();
    SearchNode* wrap = Node(w);
    // The tree built so far becomes the operand of a new root. The current node is left alone, so
    // the old tree is still the place where tokens go.
    wrap->firstOperand = header.root;
    if (header.root != 0)
        Node(header.root)->parent = w;
    // Makes the old tree an open group that a close token must end. With A OR B, then wrap, close,
    // AND and C, the close makes the wrapper current and the result is (A OR B) AND C. Without the
    // close, Finish refuses the condition.
    wrap->groupMark = 1;
    header.root = w;
    return 0;
}

int16_t SearchBlock::Finish() {
    if (!CurrentIsComplete())
        return MalformedSearch;
    // Open groups leave their marks on the path from the current node to the root, so this climb
    // is enough to find them.
    for (int32_t at = Header().currentNode; at != 0; at = Node(at)->parent)
        if (Node(at)->groupMark)
            return MalformedSearch;
    PushDownNegation(Header().root, false);
    return 0;
}

// Applies De Morgan's rules from the top down: negate is what arrives from above, own what this
// node itself passes on. NOT (a > 5 AND b = 2) becomes a <= 5 OR b <> 2. SplitCalculation also
// calls it on a subtree that is not yet attached.
void SearchBlock::PushDownNegation(int32_t offset, bool negate) {
    SearchNode* node = Node(offset);
    if (node == nullptr)
        return;
    bool own = node->negated != 0;
    if (negate) {
        // A code with a partner absorbs the arriving negation by switching. Without one it is
        // merged with the node's own flag, so a negated group inside a negated group cancels out.
        int32_t partner = SearchPartnerCode(node->code);
        if (partner >= 0)
            node->code = partner;
        else
            own = !own;
    }
    if (own) {
        if (node->code == SearchAnd)
            node->code = SearchOr;
        else if (node->code == SearchOr)
            node->code = SearchAnd;
    }
    int32_t first = node->firstOperand;
    int32_t second = node->secondOperand;
    bool leaf = node->IsLeaf();
    // A leaf without a partner keeps the negation that reached it: the
    // evaluator inverts its result.
    node->negated = leaf && own ? 1 : 0;
    if (leaf)
        return;
    // The operands receive what this node passes on, not what it was given. A missing second
    // operand ends at the null check above.
    PushDownNegation(first, own);
    PushDownNegation(second, own);
}

// Releases what the nodes and header own outside the block but leaves the tree itself standing.
// The pointers are cleared, so a second call finds nothing to release.
void SearchBlock::FreeNodeData() {
    if (m_block == nullptr || m_block->Length() < SearchHeaderSize)
        return;
    SearchHeader& header = Header();
    // The count is tested because Reset sets firstNode before any node exists; if making the root
    // fails, that offset leads to no node.
    for (int32_t at = header.nodeCount > 0 ? header.firstNode : 0; at != 0; at = Node(at)->next) {
        SearchNode* node = Node(at);
        Release(node->evaluatedValue);
        node->evaluatedValue = nullptr;
        node->evaluatedLength = 0;
    }
    Release(header.keyBuffer);
    header.keyBuffer = nullptr;
    header.keyBufferSize = 0;
}

// ---------------------------------------------------------------------------
// Nodes

int32_t SearchBlock::PlaceNode(int32_t valueLength) {
    // Finds and clears room for a node but neither links it nor extends the block's length;
    // AddNode does both once the node is filled in.
    int32_t size = RoundUp(static_cast<int32_t>(sizeof(SearchNode)) + valueLength, SearchNodeAlignment);
    int32_t offset = RoundUp(m_block->Length(), SearchNodeAlignment);
    // Moves a node that would cross a segment boundary to the start of the next segment. If
    // segments were 1024 bytes, a 64-byte node at 1000 would end at 1063 and go to 1024 instead.
    // The list is walked by next offsets, so the gap is not taken for a node.
    if (offset / SearchSegmentSize != (offset + size - 1) / SearchSegmentSize)
        offset = (offset + size - 1) / SearchSegmentSize * SearchSegmentSize;
    if (offset + size > m_block->Capacity()) {
        int32_t length = m_block->Length();
        // The spare growth lets several further nodes be added without resizing each time.
        if (!m_block->Resize(offset + size + SearchBlockGrowth))
            return -ErrorOutOfMemory;
        // The length must still mark the end of the last finished node, because the new one is not
        // part of the list yet.
        m_block->SetLength(length);
    }
    std::memset(m_block->Data() + offset, 0, static_cast<size_t>(size));
    new (m_block->Data() + offset) SearchNode{};
    return offset;
}

int32_t SearchBlock::AddNode(DataSession* session, int32_t code, const VariableReference* reference,
                             ValueCell* value, bool calculation, int16_t valueKind) {
    if (Header().nodeCount >= SearchNodeLimit)
        return -TooManySearchNodes;

    // The value kind and whether the value is a calculation.
    if (IsConnectionCode(code)) {
        // A connection keeps its given value kind for now, since the branch for connections below
        // reads the group according to it.
        calculation = false;
    } else if (calculation && valueKind == SearchValueConstant) {
        valueKind = SearchValueCalculation;
    } else {
        // The kinds are reduced to constant and calculation; whatever is then not constant counts
        // as a calculation.
        if (valueKind == SearchValueReferenceToken || valueKind == SearchValueCalculationOther)
            valueKind = SearchValueCalculation;
        if (valueKind == SearchValueConstantText || valueKind == SearchValueConstantOther)
            valueKind = SearchValueConstant;
        calculation = valueKind != SearchValueConstant;
    }

    // Declared out here because constant may point to it until the value bytes have been packed
    // further down.
    FullValueCell worked;
    ValueCell* constant = value;
    bool names = code == SearchCalculationTrue || (reference != nullptr && !reference->IsUnset());
    if (calculation && reference != nullptr && value != nullptr && !IsConnectionCode(code)) {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        value->GetBytes(bytes, length);
        std::vector<uint8_t> copy(bytes, bytes + length);
        // A calculation that names nothing that changes is worked out once, now, and stored as a
        // constant. Codes 26 to 29 keep their calculation regardless. The whole-calculation leaf
        // of SplitCalculation passes no reference, so it skips this step and stays live.
        if (!(code >= 26 && code <= 29) && IsConstantCalculation(session, *reference, copy.data(), length,
                                                                 KeepCalculationsLive(), &worked)) {
            calculation = false;
            valueKind = SearchValueConstant;
            constant = &worked;
        }
    }

    VariableReference target;
    target.Init();
    int32_t fieldType = FieldTypeCharacter;
    int16_t fieldSubtype = 0;
    uint8_t wholeValue = 0;
    int32_t otherClass = 0;
    bool keepValue = true;
    FullValueCell converted;
    if (IsConnectionCode(code)) {
        // A connection tests file classes, not a value: it stores the group of its reference with
        // field 0 and, if given, the other class.
        keepValue = false;
        int16_t givenKind = valueKind;
        valueKind = SearchValueConstant;
        if (names) {
            target.SetAddress(*reference);
            target.m_group = const_cast<VariableReference*>(reference)->GetGroup();
            target.m_field = 0;
            target.m_dataFile = reference->m_dataFile;
        }
        if (value != nullptr) {
            const uint8_t* bytes = nullptr;
            int32_t length = 0;
            value->GetBytes(bytes, length);
            int32_t group = 0;
            if (length >= 1 &&
                (givenKind == SearchValueReferenceToken || givenKind == SearchValueCalculationOther))
                group = bytes[0] & 0x7F;
            // The join leaf carries the whole group code, so that file
            // classes from 256 up join too.
            if (length >= 4 && givenKind == SearchValueGroupCode)
                group = static_cast<int32_t>(ReadBigEndian32(bytes));
            else if (length >= 1 && givenKind == SearchValueGroupCode)
                group = bytes[0];
            // Naming the same class twice leaves the other class at 0, as if none had been given.
            if (group != target.m_group)
                otherClass = group;
        }
    } else if (names && code != SearchCalculationTrue) {
        VariableReference copy;
        copy.Init();
        copy.Assign(*reference);
        // The field's type decides how the constant is packed, so the reference is resolved to its
        // target first and the target is what the node stores.
        session->DereferenceVariable(copy, target, true);
        copy.Clear();
        FieldType type;
        session->GetFieldType(target, type);
        if (!TypeIsScalar(type)) {
            // A field without a scalar type ends in the reset below: the node keeps its code but
            // gets neither a field nor a value.
            names = false;
        } else if (!KeepsTextFieldType(code)) {
            fieldType = ValueTypeToFieldType(type.valueType, type.subtype);
            fieldSubtype = type.subtype;
            if (type.valueType == TypeDateTime && !calculation && constant != nullptr &&
                constant->Type() != TypeDateTime) {
                // Converted with the field's own subtype before packing. A calculation is left out
                // because its value is not known yet.
                converted.Assign(*constant);
                converted.ConvertTo(TypeDateTime, type.subtype);
                constant = &converted;
            }
            if (type.valueType == TypeInteger2)
                wholeValue = 1;
        }
    } else if (reference != nullptr) {
        target.Assign(*reference);
    }
    // Placeholders and leaves without a usable reference come through here, so that nothing
    // gathered above reaches the node.
    if (!names) {
        target.Init();
        fieldType = FieldTypeCharacter;
        fieldSubtype = 0;
        wholeValue = 0;
        keepValue = false;
    }

    // The value bytes.
    std::vector<uint8_t> valueBytes;
    if (keepValue && constant != nullptr) {
        if (calculation) {
            const uint8_t* bytes = nullptr;
            int32_t length = 0;
            constant->GetBytes(bytes, length);
            // A calculation is stored as its own bytes; it has no value yet that could be packed
            // for the field.
            valueBytes.assign(bytes, bytes + length);
        } else {
            int32_t size = 0;
            // The first call has no buffer and just finds the size; the second writes the bytes.
            // The vector is then cut to the size the second call reports.
            constant->PackForField(static_cast<int16_t>(fieldType), true, std::numeric_limits<int32_t>::max(),
                                   nullptr, size, true);
            valueBytes.resize(static_cast<size_t>(size));
            if (size > 0)
                constant->PackForField(static_cast<int16_t>(fieldType), true, size, valueBytes.data(), size,
                                       true);
            valueBytes.resize(static_cast<size_t>(size));
        }
    }

    int32_t length = static_cast<int32_t>(valueBytes.size());
    // The node is placed after its value is packed, because its size depends on the value. Header
    // and node are fetched after this call, which may move the block.
    int32_t offset = PlaceNode(length);
    if (offset < 0) {
        target.Clear();
        return offset;
    }
    SearchHeader& header = Header();
    SearchNode* node = Node(offset);
    // Numbers start at 1 and follow the order in which nodes are made, so the root made by a reset
    // is number 1.
    node->number = ++header.nodeCount;
    node->code = code;
    node->reference.Init();
    node->reference.SetAddress(target);
    node->reference.m_group = target.m_group;
    node->reference.m_field = target.m_field;
    node->reference.m_dataFile = target.m_dataFile;
    target.Clear();
    node->otherFileClass = otherClass;
    node->fieldType = fieldType;
    node->fieldSubtype = fieldSubtype;
    node->wholeValue = wholeValue;
    node->calculation = calculation ? 1 : 0;
    node->valueKind = valueKind;
    node->valueLength = length;
    if (length > 0)
        std::memcpy(node->Value(), valueBytes.data(), static_cast<size_t>(length));
    if (header.lastNode != 0)
        Node(header.lastNode)->next = offset;
    if (header.firstNode == 0)
        header.firstNode = offset; // a block used without a reset
    header.lastNode = offset;
    // Extending the length comes last and makes the node part of the block; rounding it keeps the
    // next node aligned.
    m_block->SetLength(offset +
                       RoundUp(static_cast<int32_t>(sizeof(SearchNode)) + length, SearchNodeAlignment));
    return offset;
}

// ---------------------------------------------------------------------------
// Splitting a calculation

int32_t SearchBlock::SplitCalculation(DataSession* session, int32_t code, const ItemAddress& scope,
                                      const uint8_t* bytes, int32_t length) {
    // A copy of its own, since a rewrite below replaces the text. A length below 0 is treated as
    // empty.
    std::vector<uint8_t> text(bytes, bytes + (length > 0 ? length : 0));
    bool keepLive = KeepCalculationsLive();

    // A round either replaces one call by its condition text and scans afresh, or returns a node.
    // Once the rewrite limit is reached calls are left as they are, so a text that keeps producing
    // calls still comes to an end.
    for (int round = 0;; ++round) {
        int32_t n = static_cast<int32_t>(text.size());
        const uint8_t* t = text.data();
        int level = 0;
        int32_t connective = -1;
        int32_t comparison = -1;
        int32_t firstClose = -1; // where the level first comes back to 0
        // Open calls of 82 and 83: their position and bracket level.
        std::vector<std::pair<int32_t, int>> calls;
        bool rewritten = false;
        for (int32_t at = 0; at < n && !rewritten;) {
            uint8_t byte = t[at];
            // Steps over a whole element, so that bytes inside a quoted text, number or reference
            // are not mistaken for operators or brackets.
            int32_t end = CalculationElementEnd(t, n, at);
            if (byte == CalculationQuote || (byte >= '0' && byte <= '9') || byte == '.' ||
                byte >= CalculationFirstReference || IsIgnoredOperator(byte)) {
                // Skipped.
            } else if (OpensLevel(byte)) {
                // The level is noted before it is raised, so the matching bracket is the one that
                // brings the level back to the same number.
                if (byte == FunctionConditionText || byte == FunctionConditionTextOf)
                    calls.emplace_back(at, level);
                ++level;
            } else if (byte == CalculationCloseBracket) {
                --level;
                if (level == 0 && firstClose < 0)
                    firstClose = at;
                // Calls are kept as a stack, so an inner call closes, and is replaced, before the
                // one around it.
                if (!calls.empty() && calls.back().second == level && round < SplitRewriteLimit) {
                    int32_t start = calls.back().first;
                    calls.pop_back();
                    // The arguments must be constant (the call itself never is).
                    if (at - start - 1 > 0 && IsConstantCalculation(session, scope, t + start + 1,
                                                                    at - start - 1, keepLive, nullptr)) {
                        FullValueCell result;
                        InstalledSearchCalculations().EvaluateParameter(
                            session, scope, SearchValueCalculation, t + start, at + 1 - start, TypeCharacter,
                            0, result);
                        const uint8_t* rb = nullptr;
                        int32_t rl = 0;
                        result.GetText(rb, rl, false);
                        std::vector<uint8_t> replacement;
                        // The mark means that the text is already in stored form, and it is
                        // dropped. Other text is compiled first; if there is no session or
                        // compiling fails, the text goes in as it came.
                        if (rl > 0 && rb[0] == StoredCalculationMark) {
                            replacement.assign(rb + 1, rb + rl);
                        } else {
                            MemoryBlock compiled;
                            int32_t errorStart = 0;
                            int32_t errorEnd = 0;
                            if (session != nullptr && MethodAccess().compileParameter(
                                                          session->Context(), scope, SearchValueCalculation,
                                                          rb, rl, compiled, errorStart, errorEnd) == 0)
                                replacement.assign(compiled.Data(), compiled.Data() + compiled.Length());
                            else
                                replacement.assign(rb, rb + rl);
                        }
                        // Built completely before the swap, because t points into the old text.
                        // Afterwards t, n and the positions found no longer fit, so the scan ends
                        // and a new round begins.
                        std::vector<uint8_t> next(t, t + start);
                        next.insert(next.end(), replacement.begin(), replacement.end());
                        next.insert(next.end(), t + at + 1, t + n);
                        text.swap(next);
                        rewritten = true;
                        continue;
                    }
                }
            } else if (level == 0 && (byte == CalculationAnd || byte == CalculationOr)) {
                // The first connective outside brackets is the split point; later ones are found
                // when the right-hand part is split in turn.
                if (connective < 0)
                    connective = at;
            } else if (level == 0 && byte >= CalculationGreater && byte <= CalculationLessOrEqual) {
                if (comparison < 0)
                    comparison = at;
            }
            at = end;
        }
        if (rewritten)
            continue;

        if (connective >= 0) {
            // Both sides are made before the node that joins them. If one fails, the nodes already
            // made stay in the list unattached and the error goes up unchanged.
            int32_t left = SplitCalculation(session, SearchCalculationTrue, scope, t, connective);
            if (left < 0)
                return left;
            int32_t right = SplitCalculation(session, SearchCalculationTrue, scope, t + connective + 1,
                                             n - connective - 1);
            if (right < 0)
                return right;
            int32_t join = AddNode(session, SearchPlaceholder, nullptr, nullptr, false, SearchValueConstant);
            if (join < 0)
                return join;
            SearchNode* node = Node(join);
            // The node was made as a placeholder and becomes the connective here. Its operands are
            // linked by offset, which holds even if the block moved.
            node->code = t[connective] == CalculationAnd ? SearchAnd : SearchOr;
            node->firstOperand = left;
            node->secondOperand = right;
            Node(left)->parent = join;
            Node(right)->parent = join;
            return join;
        }
        if (comparison >= 0) {
            const uint8_t* leftBytes = t;
            int32_t leftLength = comparison;
            const uint8_t* rightBytes = t + comparison + 1;
            int32_t rightLength = n - comparison - 1;
            VariableReference field;
            field.Init();
            FullValueCell constant;
            int32_t leafCode = -1;
            // One side must be a field that changes per record and the other a constant. The field
            // is tried on the left first, then on the right. A comparison of two fields fits
            // neither and is kept as a calculation.
            if (rightLength > 0 && leftLength > 0 &&
                IsPerRecordField(session, scope, leftBytes, leftLength, keepLive, field) &&
                IsConstantCalculation(session, scope, rightBytes, rightLength, keepLive, &constant))
                leafCode = ComparisonCode(t[comparison], true);
            else if (rightLength > 0 && leftLength > 0 &&
                     IsPerRecordField(session, scope, rightBytes, rightLength, keepLive, field) &&
                     IsConstantCalculation(session, scope, leftBytes, leftLength, keepLive, &constant))
                leafCode = ComparisonCode(t[comparison], false);
            if (leafCode >= 0) {
                int32_t leaf = AddNode(session, leafCode, &field, &constant, false, SearchValueConstant);
                field.Clear();
                return leaf;
            }
            field.Clear();
        }
        // Holds when the opening bracket is closed by the very last byte. In (a)+(b) the level is
        // back at 0 after the first part, so nothing is stripped.
        bool oneBracket = n >= 2 && (t[0] == CalculationOpenBracket || t[0] == CalculationNegatingBracket) &&
                          firstClose == n - 1;
        if (oneBracket) {
            int32_t inner = SplitCalculation(session, code, scope, t + 1, n - 2);
            // The negation is applied to the finished subtree at once and leaves no flag on a
            // group for Finish to handle.
            if (inner >= 0 && t[0] == CalculationNegatingBracket)
                PushDownNegation(inner, true);
            return inner;
        }
        // The calculation as it is, kept live even when it names nothing that
        // changes: it is evaluated in its scope at each test.
        FullValueCell calculationValue;
        calculationValue.SetData(TypeBinary, t, n, 0);
        int32_t leaf = AddNode(session, code, nullptr, &calculationValue, true, SearchValueCalculation);
        // The scope is set afterwards instead of being passed as a reference, because with a
        // reference AddNode might work the calculation out and store a constant.
        if (leaf > 0)
            Node(leaf)->reference.SetAddress(scope);
        return leaf;
    }
}

// ---------------------------------------------------------------------------
// Entry points

int16_t SearchBlock::OpenInSession(DataSession* session, MemoryBlock& block, SearchBlock& out) {
    // The session is made current before the block is touched; a null session leaves the current
    // one in place.
    if (session != nullptr) {
        SetCurrentDataSession(session);
        session->MakeCurrentForRows();
    }
    int16_t error = Open(block, out);
    // After a failed open the block is emptied, so the caller is not left with half a form.
    if (error != 0)
        block.Resize(0);
    return error;
}

// Nothing is kept between calls except in the block, so the caller passes the same block for each
// token of a condition. An error from a token does not empty the block.
int16_t AddSearchToken(DataSession* session, MemoryBlock& block, int32_t code,
                       const VariableReference* reference, ValueCell* value, bool split, int16_t valueKind) {
    SearchBlock search;
    int16_t error = SearchBlock::OpenInSession(session, block, search);
    if (error != 0)
        return error;
    return search.AddToken(session, code, reference, value, split, valueKind);
}

// The worked-out values and the key buffer lie outside the block, so they are released before it
// is emptied. A block too short for a header has none.
void FreeSearchCondition(DataSession*, MemoryBlock& block) {
    if (block.Length() >= SearchHeaderSize) {
        SearchBlock search;
        if (SearchBlock::Open(block, search) == 0)
            search.FreeNodeData();
    }
    block.Resize(0);
}
