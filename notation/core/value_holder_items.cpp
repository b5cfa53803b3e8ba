/*
 * Implements the chain items that carry data of their own: pending names, numbers, built names,
 * argument lists and plain values. The first four are forms a path is written in, and their
 * ResolveChild turns them into real items, working from the chain resolved so far in
 * resolvedParent. The returned item belongs to the caller, and a resolvedParent that comes back
 * null is no longer the caller's to delete. An argument list evaluates its parent and may yield a
 * ValueItem, which keeps the outcome as an assignable value. WriteToken stores the same held data
 * as one token element, and InvokeProperty gives the path text, passing requests it does not
 * answer to NotationItem.
 */
#include "notation/core/value_holder_items.h"

#include <string>

#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/text/number_text.h"
#include "core/text/resource_text.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "method/text/token_output.h"
#include "notation/core/call_arguments.h"
#include "notation/core/method_language.h"
#include "notation/core/notation_path.h"
#include "notation/core/notation_state.h"
#include "notation/core/notation_token.h"
#include "notation/items/root_item.h"

namespace {

void SetEmptyText(ValueCell& cell) {
    cell.SetData(TypeCharacter, nullptr, 0, 0);
}

// The calculation kind of stored parameters.
constexpr int16_t CalculationKind = 1;

// Evaluates the stored calculation at position of a built name, which ends
// at its ']'; end receives that position.
void EvaluateBracketCalculation(const ItemAddress& caller, const uint8_t* bytes, int32_t position,
                                int32_t& end, ValueCell& out) {
    MethodLanguage().evaluateCalculationAt(CurrentSession(), caller, bytes, position, end, out);
}

template <typename T> T* Checked(T* item) {
    if (item == nullptr)
        FatalOutOfMemory();
    return item;
}

} // namespace

// ---------------------------------------------------------------------------
// Items holding a value

HeldValueItem::HeldValueItem(int32_t kind, const PropertyTable& table, LiveObjectId* outId)
    : NotationItem(kind, nullptr, 0, &table, outId) {}

HeldValueItem::~HeldValueItem() {
    m_value.Release();
}

// The bytes are read from m_value, so use them before m_value is changed or released.
void HeldValueItem::HeldBytes(const uint8_t*& bytes, int32_t& length) const {
    m_value.GetBytes(bytes, length);
}

bool HeldValueItem::Equals(const VariableReference* caller, const NotationItem* other) const {
    if (other == nullptr || other->Kind() != Kind())
        return false;
    // The cast is valid only because the kinds were found equal above; keep that test first.
    auto* held = static_cast<const HeldValueItem*>(other);
    if (m_value.Compare(held->m_value) != 0)
        return false;
    return NotationItem::Equals(caller, other);
}

// Completes a clone: the constructor has already taken the value, and the flags, which it does not
// receive, are copied here. The copy is passed through, so the caller owns it.
NotationItem* HeldValueItem::Finish(HeldValueItem* copy) const {
    Checked(copy);
    CopyFlagsTo(*copy);
    return copy;
}

// Shared by the items whose token data is simply their held bytes; only the element kind differs.
// A pending name "abc" with neither flag set has kind 4 and length form 3, so it is written as 1C
// 61 62 63.
bool HeldValueItem::WriteHeld(uint8_t element, int32_t room, uint8_t* buffer, int32_t& position) {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    HeldBytes(bytes, length);
    return WriteNotationElement(room, buffer, position, element, bytes, length, m_hidden, m_textByProperty25);
}

// ---------------------------------------------------------------------------
// Pending names

PendingNameItem::PendingNameItem(const uint8_t* text, int32_t length, LiveObjectId* outId)
    : HeldTextItem(NotationPendingNameItem, FullPropertyTable(), outId) {
    m_value.SetData(TypeCharacter, text, length, 0);
}

int16_t PendingNameItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3,
                                        NotationCallRecord& record, ValueCell& result) {
    // Only plain reads, with both further codes 0, are answered here; everything else goes to the
    // base.
    if (code2 == 0 && code3 == 0) {
        if (code1 == 0) {
            SetEmptyText(m_value);
            return 0;
        }
        if (code1 == PropertyName) {
            result.AssignShared(m_value);
            // The answer must be able to outlive this item, so it does not stay shared with
            // m_value.
            result.MakeIndependent();
            return 0;
        }
    }
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

// Looks the name up among the children of resolvedParent. Without a parent the search starts at a
// new root item, which is handed to the caller through resolvedParent and not freed here. When
// nothing is found, error and name tell the caller what failed.
NotationItem* PendingNameItem::ResolveChild(const ItemAddress& caller, NotationItem*& resolvedParent,
                                            int16_t& error, CountedString& name) {
    if (resolvedParent == nullptr) {
        NotationItem* root = MakeRootItem();
        // The name is that of the root itself, so the root is the answer and resolvedParent stays
        // null; setting it too would give the one item two owners.
        if (IsNameOfPropertyCode60(m_value))
            return root;
        // The root was not written in the path, so it is marked hidden.
        root->m_hidden = true;
        resolvedParent = root;
    }
    NotationItem* found = FindChildByName(resolvedParent, caller, m_value, true, true, 0);
    if (found != nullptr)
        return found;
    error = NotationErrorNoPath;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    HeldBytes(bytes, length);
    // The reported name is cut to 255 bytes: a name of 300 bytes is reported by its first 255.
    name.SetBytes(bytes, length > 255 ? 255 : length);
    return nullptr;
}

bool PendingNameItem::WriteToken(const ItemAddress&, int32_t room, uint8_t* buffer, int32_t& position) {
    return WriteHeld(NotationElementPendingName, room, buffer, position);
}

// ---------------------------------------------------------------------------
// Numbers

NumberItem::NumberItem(int32_t number, LiveObjectId* outId)
    : NotationItem(NotationNumberItem, nullptr, 0, &FullPropertyTable(), outId), m_number(number) {
    // Sets header bit 0x80 for the token, so the path text comes from property 25 unless the flag
    // is changed later.
    m_textByProperty25 = true;
}

NotationItem* NumberItem::Clone() const {
    NumberItem* copy = Checked(new NumberItem(m_number));
    CopyFlagsTo(*copy);
    return copy;
}

// The kind is tested before the cast, and the || chain stops at the first difference, so m_number
// is read only from another NumberItem.
bool NumberItem::Equals(const VariableReference* caller, const NotationItem* other) const {
    if (other == nullptr || other->Kind() != Kind() ||
        static_cast<const NumberItem*>(other)->m_number != m_number)
        return false;
    return NotationItem::Equals(caller, other);
}

int16_t NumberItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                                   ValueCell& result) {
    if (code2 == 0 && code3 == 0) {
        if (code1 == 0) {
            SetEmptyText(result);
            return 0;
        }
        if (code1 == PropertyName) {
            // The longest int32_t in decimal, -2147483648, takes 11 characters, so 16 are enough.
            CountedText<16> text;
            IntegerToText(m_number, text);
            result.SetData(TypeCharacter, text.Text(), text.Length(), 0);
            return 0;
        }
        if (code1 == PropertyIdentText) {
            result.SetInteger(m_number);
            return 0;
        }
    }
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

void NumberItem::GetValue(const ItemAddress& caller, ValueCell& result, bool& separatorWanted,
                          bool& quoteCheckWanted, uint8_t flag) {
    // The base call comes first because the two flags set after it must override whatever it
    // leaves in them.
    NotationItem::GetValue(caller, result, separatorWanted, quoteCheckWanted, flag);
    separatorWanted = true;
    quoteCheckWanted = false;
}

// Asks the parent for its member of this number and replaces the parent by the answer. Without a
// parent it returns null and leaves error untouched. On failure the parent stays in
// resolvedParent, and name receives the number as text.
NotationItem* NumberItem::ResolveChild(const ItemAddress& caller, NotationItem*& resolvedParent,
                                       int16_t& error, CountedString& name) {
    if (resolvedParent == nullptr)
        return nullptr;
    FullValueCell argument, result;
    argument.SetInteger(m_number);
    resolvedParent->InvokeWithValue(MemberByNumber, 0, 0, caller, argument, result, 0);
    NotationItem* found = nullptr;
    if (result.Type() == TypeObject) {
        auto* item = HeldItem(result);
        // A plain tail counts as no member; if result owns it, the Release below disposes of it.
        if (item != nullptr && !item->IsPlainTail()) {
            // An item that result owns is taken over, and result is then told it no longer owns
            // it, or Release would free the item being returned. An item owned elsewhere is cloned
            // instead.
            found = result.Owns() ? item : item->CloneChain();
            if (result.Owns())
                result.SetObject(item, false);
        }
    }
    result.Release();
    argument.Release();
    if (found != nullptr) {
        found->m_textByProperty25 = m_textByProperty25;
        // The parent can go only now: an item that was not owned by result may belong to it, and
        // the clone has already been made.
        delete resolvedParent;
        resolvedParent = nullptr;
        return found;
    }
    error = NotationErrorNoMemberNumber;
    IntegerToText(m_number, name);
    return nullptr;
}

// An unhidden number 640 with the property 25 flag has kind 7 and length form 2, giving 97 02 80.
bool NumberItem::WriteToken(const ItemAddress&, int32_t room, uint8_t* buffer, int32_t& position) {
    return WriteNotationCodeElement(room, buffer, position, NotationElementNumberItem,
                                    static_cast<uint32_t>(m_number), m_hidden, m_textByProperty25);
}

// ---------------------------------------------------------------------------
// Built names

CalculatedNameItem::CalculatedNameItem(const uint8_t* text, int32_t length, LiveObjectId* outId)
    : HeldTextItem(NotationCalculatedNameItem, FullPropertyTable(), outId) {
    m_value.SetData(TypeCharacter, text, length, 0);
}

// Rebuilds the readable path from the held form, in which plain text alternates with calculations,
// each opened by CalculationMark and closed by ']'. For "A", a mark, a compiled calculation and
// "]B", the result is "A[", the calculation's text and "]B".
void CalculatedNameItem::PathText(const ItemAddress& caller, ValueCell& result) const {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    HeldBytes(bytes, length);
    // The scan runs on a copy, so it does not depend on m_value staying unchanged while
    // calculationText runs.
    std::string held(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    const CountedString& quote = Notation().nameQuoteText;
    MemoryBlock block;
    if (!block.Resize(256))
        FatalOutOfMemory();
    block.SetLength(0);
    TokenOutput out(block);
    int32_t i = 0;
    int32_t n = static_cast<int32_t>(held.size());
    const auto* data = reinterpret_cast<const uint8_t*>(held.data());
    while (i < n) {
        int32_t run = i;
        while (i < n && data[i] != CalculationMark)
            ++i;
        AppendTokenBytes(data + run, i - run, 0, out);
        if (i >= n)
            break;
        ++i;
        AppendTokenByte('[', out);
        // A quote text directly after the mark is not part of the calculation. It is copied as it
        // stands and stepped over, so that calculationText starts at the calculation's first byte.
        if (quote.Length() > 0 && i + quote.Length() <= n &&
            std::equal(quote.Text(), quote.Text() + quote.Length(), data + i)) {
            AppendTokenBytes(quote.Text(), quote.Length(), 0, out);
            i += quote.Length();
        }
        // end goes in as the limit and comes back as the position where the calculation stopped.
        int32_t end = n;
        MethodLanguage().calculationText(ConvertMode::Text, caller, data, i, end, out);
        i = end;
        // The stored ']' is skipped because one is written below in any case, even if the bytes
        // end without it.
        if (i < n && data[i] == ']')
            ++i;
        AppendTokenByte(']', out);
    }
    result.SetData(TypeCharacter, out.Data(), out.Length(), 0);
}

int16_t CalculatedNameItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3,
                                           NotationCallRecord& record, ValueCell& result) {
    if (code2 == 0 && code3 == 0) {
        if (code1 == 0) {
            SetEmptyText(m_value);
            return 0;
        }
        if (code1 == PropertyName) {
            // record.caller is dereferenced untested, so a request for the name needs a record
            // with a caller.
            PathText(*record.caller, result);
            return 0;
        }
    }
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

void CalculatedNameItem::GetValue(const ItemAddress& caller, ValueCell& result, bool& separatorWanted,
                                  bool& quoteCheckWanted, uint8_t flag) {
    NotationItem::GetValue(caller, result, separatorWanted, quoteCheckWanted, flag);
    separatorWanted = true;
    quoteCheckWanted = false;
}

// Works in two stages. It first builds the name by putting each calculation's value in place of
// its bracket, so "Item", a calculation giving "A" and "]_x" become "ItemA_x". It then resolves
// that name, as a variable when there is no parent, and otherwise or failing that as a notation
// path.
NotationItem* CalculatedNameItem::ResolveChild(const ItemAddress& caller, NotationItem*& resolvedParent,
                                               int16_t& error, CountedString& name) {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    HeldBytes(bytes, length);
    const CountedString& quote = Notation().nameQuoteText;
    std::string built;
    int32_t i = 0;
    while (i < length) {
        int32_t run = i;
        while (i < length && bytes[i] != CalculationMark)
            ++i;
        built.append(reinterpret_cast<const char*>(bytes + run), static_cast<size_t>(i - run));
        if (i >= length)
            break;
        ++i;
        // A quote text after the mark asks for the value to be quoted: quote and StrictQuoteMark
        // are put both before and after it, so the path parser can tell this text from ordinary
        // path syntax.
        bool quoted = quote.Length() > 0 && i + quote.Length() <= length &&
                      std::equal(quote.Text(), quote.Text() + quote.Length(), bytes + i);
        if (quoted) {
            i += quote.Length();
            built.append(reinterpret_cast<const char*>(quote.Text()), quote.Length());
            built.push_back(static_cast<char>(StrictQuoteMark));
        }
        FullValueCell value;
        int32_t end = length;
        EvaluateBracketCalculation(caller, bytes, i, end, value);
        // The value may be of another type, so it is made character before its text is joined to
        // the name.
        value.ConvertToCharacter(0, false);
        const uint8_t* text = nullptr;
        int32_t textLength = 0;
        value.GetText(text, textLength, false);
        // The text is appended before Release, since it may point into the value's own storage.
        built.append(reinterpret_cast<const char*>(text), static_cast<size_t>(textLength));
        value.Release();
        if (quoted) {
            built.append(reinterpret_cast<const char*>(quote.Text()), quote.Length());
            built.push_back(static_cast<char>(StrictQuoteMark));
        }
        i = end;
        if (i < length && bytes[i] == ']')
            ++i;
    }
    // 255 is the room of the CountedText below; a longer name skips the variable lookup and goes
    // straight to the parser.
    if (resolvedParent == nullptr && built.size() <= 255) {
        if (DataContext* context = CurrentDataContext(); context != nullptr) {
            CountedText<255> text;
            text.SetBytes(built.data(), static_cast<int32_t>(built.size()));
            VariableReference reference;
            reference.Init();
            if (context->ResolveNameText(caller, text, reference, false, false)) {
                bool made = false;
                NotationItem* owner = reference.GetOrMakeOwnerObject(made);
                // An owner object just made for this call is returned as it is, while one the
                // reference already held is cloned. This must happen before Clear, after which the
                // reference's own object may be gone.
                NotationItem* result = owner != nullptr ? (made ? owner : owner->CloneChain()) : nullptr;
                reference.Clear();
                if (result != nullptr)
                    return result;
            }
            reference.Clear();
        }
    }
    NotationItem* chain = nullptr;
    // end carries the text length in, as consumed does in ParsePath.
    int32_t end = static_cast<int32_t>(built.size());
    int32_t errorStart = 0, errorEnd = 0;
    const auto* text = reinterpret_cast<const uint8_t*>(built.data());
    int16_t failure = ParseNotationPath(resolvedParent, chain, caller, text, 0, end, nullptr, errorStart,
                                        errorEnd, false, false);
    if (failure != 0) {
        error = failure;
        // The reported name is the faulty stretch of the built text, limited to 0 to 255 bytes: a
        // range of 4 to 9 reports the five bytes from offset 4. A failed parse returns with
        // resolvedParent unchanged by this method.
        int32_t count = errorEnd - errorStart;
        if (count > 255)
            count = 255;
        if (count < 0)
            count = 0;
        name.SetBytes(text + errorStart, count);
        return nullptr;
    }
    // The pointer is cleared without a delete, unlike in NumberItem::ResolveChild, because the
    // parsed chain was started from this parent and continues it.
    resolvedParent = nullptr;
    // A chain that passes this test is returned as parsed. Any other is resolved into a separate
    // chain, so the parsed one is deleted whether or not that succeeds.
    if (chain->IsResolvable(1))
        return chain;
    NotationItem* resolved = nullptr;
    bool ok = chain->ResolveChain(caller, resolved, error, name);
    delete chain;
    // ResolveChain was given error and name to report through; what it had resolved so far is
    // dropped.
    if (!ok) {
        delete resolved;
        return nullptr;
    }
    return resolved;
}

bool CalculatedNameItem::WriteToken(const ItemAddress&, int32_t room, uint8_t* buffer, int32_t& position) {
    return WriteHeld(NotationElementCalculatedName, room, buffer, position);
}

// ---------------------------------------------------------------------------
// Argument lists

CallArgumentsItem::CallArgumentsItem(const uint8_t* list, int32_t length, LiveObjectId* outId)
    : HeldTextItem(NotationCallArgumentsItem, FullPropertyTable(), outId) {
    // The list is compiled argument bytes, not readable text, although it is held as a character
    // value.
    m_value.SetData(TypeCharacter, list, length, 0);
}

int16_t CallArgumentsItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3,
                                          NotationCallRecord& record, ValueCell& result) {
    if (code2 == 0 && code3 == 0) {
        if (code1 == 0) {
            SetEmptyText(m_value);
            return 0;
        }
        // The path text is the compiled list turned back into text between parentheses; like a
        // built name, it needs record.caller.
        if (code1 == PropertyName) {
            const uint8_t* bytes = nullptr;
            int32_t length = 0;
            HeldBytes(bytes, length);
            MemoryBlock block;
            if (!block.Resize(256))
                FatalOutOfMemory();
            block.SetLength(0);
            TokenOutput out(block);
            AppendTokenByte('(', out);
            int32_t end = length;
            MethodLanguage().itemListText(ConvertMode::Text, *record.caller, ArgumentListKind, bytes, 0, end,
                                          out);
            AppendTokenByte(')', out);
            result.SetData(TypeCharacter, out.Data(), out.Length(), 0);
            return 0;
        }
    }
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

void CallArgumentsItem::GetValue(const ItemAddress& caller, ValueCell& result, bool& separatorWanted,
                                 bool& quoteCheckWanted, uint8_t flag) {
    NotationItem::GetValue(caller, result, separatorWanted, quoteCheckWanted, flag);
    // The text starts with its own '(' and follows the item before it directly, so no separator is
    // wanted.
    separatorWanted = false;
    quoteCheckWanted = false;
}

// Evaluates the parent with the stored list as its arguments and puts the outcome in the parent's
// place. It returns null without a parent, and it does not report through error or name, which are
// unnamed here.
NotationItem* CallArgumentsItem::ResolveChild(const ItemAddress& caller, NotationItem*& resolvedParent,
                                              int16_t&, CountedString&) {
    if (resolvedParent == nullptr)
        return nullptr;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    HeldBytes(bytes, length);
    FullValueCell value;
    resolvedParent->Evaluate(caller, NotationAnyType, NotationAnySubtype, bytes, length, value, 0, false);
    NotationItem* result = nullptr;
    if (value.Type() == TypeObject) {
        auto* item = HeldItem(value);
        if (item != nullptr) {
            // Ownership works as in NumberItem::ResolveChild: take over what value owns, clone
            // what it does not.
            result = value.Owns() ? item : item->CloneChain();
            if (value.Owns())
                value.SetObject(item, false);
        } else {
            // An object value that holds no item still gives an item, so the chain can go on.
            result = MakePlainItem(0);
        }
    } else {
        // The ValueItem makes its own independent copy, so value can be released below.
        result = MakeValueItem(value);
    }
    value.Release();
    // Deleted last, because the evaluated object may have belonged to the parent and had to be
    // cloned first.
    delete resolvedParent;
    resolvedParent = nullptr;
    return result;
}

bool CallArgumentsItem::WriteToken(const ItemAddress&, int32_t room, uint8_t* buffer, int32_t& position) {
    return WriteHeld(NotationElementArguments, room, buffer, position);
}

// ---------------------------------------------------------------------------
// Values

ValueItem::ValueItem(ValueCell& value, LiveObjectId* outId)
    : HeldValueItem(NotationValueItem, EmptyPropertyTable(), outId) {
    m_value.Assign(value);
    // Callers release their cell soon after, as CallArgumentsItem::ResolveChild does, so the item
    // must not depend on it.
    m_value.MakeIndependent();
}

NotationItem* ValueItem::Clone() const {
    return Finish(new ValueItem(m_value));
}

// Here the request is in code1 itself: the item has no numbered properties, so type, assign and
// the like concern the held value directly.
int16_t ValueItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                                  ValueCell& result) {
    if (code2 == 0 && code3 == 0) {
        switch (code1) {
        case 0:
            result.AssignShared(m_value);
            result.MakeIndependent();
            return 0;
        case PropertyName: {
            CountedText<255> text;
            LoadResourceText(TextNotationValueItemName, text);
            result.SetData(TypeCharacter, text.Text(), text.Length(), 0);
            return 0;
        }
        case PropertyDescription:
            SetEmptyText(result);
            return 0;
        case PropertyType:
        case PropertySubtype:
        case PropertyLength:
            // Type and subtype are those of the value held now, while the length is a fixed
            // figure, whatever the value's real length.
            DescribeDataTypeAttribute(code1, m_value.Type(), m_value.Subtype(), 10000000, result);
            return 0;
        case PropertyAssign: {
            FullValueCell argument;
            // The first call argument becomes the new value. It is made independent before
            // argument is released, and the result 1 reports the assignment as done.
            EvaluateCallArgument(this, 1, record, argument);
            m_value.Assign(argument);
            m_value.MakeIndependent();
            argument.Release();
            result.SetInteger(1);
            return 0;
        }
        case PropertyCanAssign:
            result.SetInteger(1);
            return 0;
        default:
            break;
        }
    }
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

// The caller owns the returned item and still has to release its own value.
NotationItem* MakeValueItem(ValueCell& value) {
    return Checked(new ValueItem(value));
}
