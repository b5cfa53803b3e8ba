/*
 * Turns the text of a notation path into a chain of items linked through their parents, and writes
 * such a chain back as text. ParseNotationPath hands the text to a PathParser, which scans it byte
 * by byte, collects one element at a time and puts an item for it on top of the chain. While the
 * chain can be resolved, names and numbers are looked up on it; after that they are kept as items
 * holding the name or number. A lookup may use up the chain it starts from, so chain pointers go
 * by reference and must be read again afterwards. When writing, an item lets its parent write
 * first and then adds its own text.
 */
#include "notation/core/notation_path.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/text/character_table.h"
#include "core/text/number_text.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/files/shared_error_text.h"
#include "method/text/token_output.h"
#include "notation/core/method_language.h"
#include "notation/core/notation_item.h"
#include "notation/core/notation_state.h"
#include "notation/core/item_group_property.h"
#include "notation/core/value_holder_items.h"
#include "notation/items/root_item.h"

namespace {

// Copies the bytes, so the string stays good after the cell is changed or released.
std::string TextOf(ValueCell& value) {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    value.GetText(bytes, length, false);
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

// The cell's text where the cell holds it: good while the cell is left as
// it is.
std::string_view TextIn(ValueCell& value) {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    value.GetText(bytes, length, false);
    return std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

// An empty name matches nothing, not even an empty text, so a table entry without a name cannot be
// hit. The lengths are compared first because the byte comparison reads name.Length() bytes from
// both sides.
bool SameNameNoCase(std::string_view text, const CountedString& name) {
    return name.Length() > 0 && text.size() == name.Length() &&
           CompareBytesNoCase(text.data(), name.Text(), name.Length()) == 0;
}

bool IsNameOfProperty(ValueCell& value, int16_t number) {
    CountedText<255> name;
    GetPropertyName(number, name);
    return SameNameNoCase(TextIn(value), name);
}

// The item a lookup answered, or null for none or the empty item. The cell
// gives up an owned item; a borrowed one is copied.
NotationItem* TakeFoundItem(ValueCell& result) {
    if (result.Type() != TypeObject)
        return nullptr;
    auto* item = HeldItem(result);
    if (item == nullptr || item->IsPlainTail())
        return nullptr;
    // The caller will link or delete what it gets, so an item that belongs to someone else must
    // not be handed out itself.
    if (!result.Owns())
        return item->CloneChain();
    // The cell keeps the pointer but no longer owns it, so releasing the cell later leaves the
    // item alive for the caller.
    result.SetObject(item, false);
    return item;
}

} // namespace

bool IsNameOfPropertyCode60(ValueCell& name) {
    return IsNameOfProperty(name, NotationRootCode);
}
bool IsNameOfPropertyCode13(ValueCell& name) {
    return IsNameOfProperty(name, PropertyCurrentItem);
}

// Searches the full property table rather than the table of one item, so it works without a chain
// to ask. Case is ignored and the first match wins; 0 means the text has no leading '$' or is no
// property name.
int16_t PropertyCodeOfName(ValueCell& value) {
    std::string text = TextOf(value);
    if (text.empty() || text[0] != '$')
        return 0;
    const PropertyTable& table = FullPropertyTable();
    CountedText<255> name;
    for (int32_t n = 1; n <= table.Count(); ++n) {
        GetPropertyName(table.Entry(n), name);
        if (SameNameNoCase(text, name))
            return table.Entry(n);
    }
    return 0;
}

// Tries three places in order: the head item's own properties for '$' names, its item groups, then
// the member lookup by name. If the answer comes from a property, chain stays as it is and the
// child is built on it. If it comes from a member lookup, chain is null on return and the answer
// replaces it. Callers must therefore look at chain again after a hit, and must not keep older
// pointers into it.
NotationItem* FindChildByName(NotationItem*& chain, const ItemAddress& caller, ValueCell& name,
                              bool searchGroups, bool memberLookupForDollarNames, uint8_t flag) {
    // The name cell is not changed before the text is last looked at.
    std::string_view text = TextIn(name);
    if (text.empty() || chain == nullptr)
        return nullptr;
    // Kept apart from chain, because chain can be null by the time the member's answer is taken.
    NotationItem* head = chain;
    const PropertyTable& table = head->Table();
    bool dollar = text[0] == '$';
    if (dollar) {
        CountedText<255> propertyName;
        for (int32_t n = 1; n <= table.Count(); ++n) {
            GetPropertyName(table.Entry(n), propertyName);
            if (!SameNameNoCase(text, propertyName))
                continue;
            // A matching name is not enough: if the item makes no child for that property, the
            // search goes on with the remaining entries.
            if (NotationItem* child = head->MakeChild(caller, table.Entry(n)); child != nullptr)
                return child;
        }
        // An unquoted '$' name passes false here and ends as unknown; a quoted one may still name
        // a member.
        if (!memberLookupForDollarNames)
            return nullptr;
    }
    if (searchGroups) {
        // Each group property gets a temporary item on top of the head, and the whole search is
        // repeated from there, including groups within that group.
        for (int32_t n = 1; n <= table.Count(); ++n) {
            if (!IsItemGroupProperty(table.Entry(n)))
                continue;
            NotationItem* group = head->MakeChild(caller, table.Entry(n));
            if (group == nullptr)
                continue;
            // Hidden, so that a path written from a child found here leaves out the group step the
            // user did not type.
            group->m_hidden = true;
            NotationItem* groupChain = group;
            // A fatal error unwinding the lookup takes the group item with
            // it (its parents are the caller's chain).
            struct GroupItemGuard {
                NotationItem** item;
                ~GroupItemGuard() {
                    if (item != nullptr && *item != nullptr) {
                        (*item)->SetParent(nullptr);
                        delete *item;
                    }
                }
            } guard{&groupChain};
            NotationItem* found =
                FindChildByName(groupChain, caller, name, searchGroups, memberLookupForDollarNames, flag);
            // The lookup is over, so the group item is now either kept under the found item,
            // already deleted, or deleted by hand below.
            guard.item = nullptr;
            if (found != nullptr) {
                // A member lookup deleted the group item and the chain under it.
                if (groupChain == nullptr)
                    chain = nullptr;
                return found;
            }
            // The group item is cut off from its parent before it is deleted, since deleting an
            // item takes the chain under it along, and the next group still needs that chain.
            if (groupChain != nullptr) {
                groupChain->SetParent(nullptr);
                delete groupChain;
            }
        }
    }
    FullValueCell result;
    // The chain is given to the member, which may take it as its parent chain.
    head->InvokeWithValue(MemberByName, 0, 0, caller, name, result, flag, &chain);
    NotationItem* found = TakeAnsweredMember(result, chain, head);
    result.Release();
    if (found == nullptr)
        return nullptr;
    delete chain; // null when the member took it
    chain = nullptr;
    return found;
}

// ---------------------------------------------------------------------------
// Names written back

bool IsPlainName(const uint8_t* text, int32_t length) {
    // A name that starts with a digit may hold digits and inner blanks but no other name
    // character: "12" is plain, "12a" is not, while "a12" is. An empty name counts as plain.
    bool firstIsDigit = length > 0 && text[0] >= '0' && text[0] <= '9';
    for (int32_t i = 0; i < length; ++i) {
        uint8_t c = text[i];
        if (c >= '0' && c <= '9')
            continue;
        bool nameCharacter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 128 || c == '#' ||
                             c == '_' || c == '?' || c == '$';
        if (nameCharacter) {
            // A leading '$' would be read as a property name, so such a name needs quotes; further
            // in, '$' is an ordinary character.
            if (i == 0 && c == '$')
                return false;
            if (firstIsDigit)
                return false;
            continue;
        }
        // Blanks are accepted between other characters, as in "a b", but a blank at either end
        // makes the name need quotes.
        if (c == ' ' && i != 0 && i != length - 1)
            continue;
        return false;
    }
    return true;
}

// Puts the notation's quote text, which may be several bytes long, on both sides of a name that is
// not plain. A plain name leaves the cell untouched.
void QuoteNameIfNeeded(ValueCell& value) {
    std::string text = TextOf(value);
    if (IsPlainName(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size())))
        return;
    const CountedString& quote = Notation().nameQuoteText;
    std::string quoted(reinterpret_cast<const char*>(quote.Text()), quote.Length());
    quoted += text;
    quoted.append(reinterpret_cast<const char*>(quote.Text()), quote.Length());
    value.SetData(TypeCharacter, quoted.data(), static_cast<int32_t>(quoted.size()), 0);
}

namespace {

void AppendCellText(ValueCell& cell, ValueCell& part) {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    part.GetText(bytes, length, false);
    cell.AppendText(bytes, length);
}

// The item's text by property 25, with the path-text flag set meanwhile.
void TextByProperty25(NotationItem* item, const ItemAddress& caller, ValueCell& out, uint8_t flag) {
    // The flag is scoped, so it also goes back if the call below is left by a fatal error.
    ScopedNotationByte pathText(Notation().pathTextFlag, 1);
    item->Invoke(PropertyIdentText, 0, 0, caller, NotationAnyType, NotationAnySubtype, nullptr, 0, out, flag);
    out.ConvertToCharacter(0, false);
}

} // namespace

// Gives the text of this item alone, without its parents. GetValue reports through quoteCheck
// whether the text is a name that may need quotes, so quote has an effect just when both are set.
void NotationItem::GetValueText(const ItemAddress& caller, ValueCell& result, bool quote, uint8_t flag,
                                bool outputConversion) {
    result.SetData(TypeCharacter, nullptr, 0, 0);
    bool separator = false, quoteCheck = false;
    GetValue(caller, result, separator, quoteCheck, flag);
    result.ConvertToCharacter(0, false);
    if (quote && quoteCheck)
        QuoteNameIfNeeded(result);
    // Conversion comes last because the quote text is added in the stored character set too.
    if (outputConversion)
        StoredToWindowsTable().TranslateValue(result);
}

// The conversion is done once here, over the finished text. Inside the recursion of
// FormatPathText, the parents' part would be converted again at every level.
void NotationItem::FormatPath(const ItemAddress& caller, ValueCell& result, uint8_t flag, bool includeHidden,
                              bool outputConversion, bool clear) {
    FormatPathText(caller, result, flag, includeHidden, clear);
    if (outputConversion)
        StoredToWindowsTable().TranslateValue(result);
}

// Recurses to the item without a parent, which writes first; the others append on the way back.
// With a hidden root and two items with texts a and b, the root adds nothing, a goes in without a
// separator because the result is still empty, and b follows after one.
void NotationItem::FormatPathText(const ItemAddress& caller, ValueCell& result, uint8_t flag,
                                  bool includeHidden, bool clear) {
    if (clear)
        result.SetData(TypeCharacter, nullptr, 0, 0);
    if (NotationItem* parent = Parent(); parent != nullptr) {
        // Passes false for clear, as the parents append to the same result and must not empty it.
        parent->FormatPathText(caller, result, flag, includeHidden, false);
        if (m_hidden && !includeHidden)
            return;
        FullValueCell text;
        // Stays true for text by property 25; GetValue can turn it off for an item that joins
        // directly to what stands before it.
        bool separator = true;
        if (m_textByProperty25) {
            TextByProperty25(this, caller, text, flag);
        } else {
            bool quoteCheck = false;
            GetValue(caller, text, separator, quoteCheck, flag);
            text.ConvertToCharacter(0, false);
            if (quoteCheck)
                QuoteNameIfNeeded(text);
        }
        // An item with empty text adds no separator either, so no doubled separators appear.
        if (text.DataLength() > 0) {
            if (separator && result.DataLength() > 0) {
                uint8_t mark = Notation().pathSeparator;
                result.AppendText(&mark, 1);
            }
            AppendCellText(result, text);
        }
        text.Release();
        return;
    }
    // A hidden item without a parent is left out when it is reached from a child. When it is
    // itself the item asked for with clear set, it is still written, so the result is not left
    // blank.
    if (!clear && !includeHidden && m_hidden)
        return;
    FullValueCell text;
    if (m_textByProperty25)
        TextByProperty25(this, caller, text, flag);
    else
        GetValueText(caller, text, true, flag, false);
    AppendCellText(result, text);
    text.Release();
}

// ---------------------------------------------------------------------------
// The parser

namespace {

// Holds the state of one parse. The element fields are reset for each element, while m_chain,
// m_start, m_usable and the pending and error positions carry through the whole path. The text,
// caller address and terminators are referred to and not copied, so they must outlive the parser.
class PathParser {
public:
    PathParser(NotationItem* startItem, const ItemAddress& caller, const uint8_t* text, int32_t start,
               int32_t end, const std::string* terminators, bool refuseSingleName)
        : m_start(startItem), m_chain(startItem), m_caller(caller), m_text(text), m_begin(start), m_end(end),
          m_terminators(terminators), m_refuseSingleName(refuseSingleName), m_quote(Notation().nameQuoteText),
          m_separator(Notation().pathSeparator) {}

    int16_t Run(NotationItem*& chain, int32_t& stop, int32_t& errorStart, int32_t& errorEnd);

private:
    // Checks the bounds before comparing, so a quote text of several bytes is not read past the
    // end. An empty quote text matches nowhere.
    bool AtQuote(int32_t i) const {
        int32_t n = m_quote.Length();
        return n > 0 && i + n <= m_end && std::equal(m_quote.Text(), m_quote.Text() + n, m_text + i);
    }
    // Without a terminator set, the path runs to the end of the text.
    bool IsTerminator(int32_t i) const {
        if (m_terminators == nullptr)
            return false;
        uint8_t c = m_text[i];
        if (m_terminators->find(static_cast<char>(c)) != std::string::npos)
            return true;
        // Two dots in a row also end the path when the set contains the strict quote mark: in
        // "a..b" the path then stops at index 1.
        return c == '.' && i + 1 < m_end && m_text[i + 1] == '.' &&
               m_terminators->find(static_cast<char>(StrictQuoteMark)) != std::string::npos;
    }
    // Copies the bytes from m_segment up to upTo into the name and moves m_segment there. This
    // lets the scan skip quote marks and trailing blanks by moving m_segment, or by not calling
    // this at all.
    void AppendPending(int32_t upTo) {
        if (upTo > m_segment)
            m_name.append(reinterpret_cast<const char*>(m_text + m_segment),
                          static_cast<size_t>(upTo - m_segment));
        m_segment = upTo;
    }
    // m_usable is left alone on purpose of the path: it describes the chain so far, not the
    // element.
    void ResetElement(int32_t at) {
        m_name.clear();
        m_elementStart = at;
        m_segment = at;
        m_quoted = m_inQuote = m_strict = m_bracket = m_number = m_blankRun = false;
    }
    int16_t Fail(int16_t error, int32_t from, int32_t to) {
        m_errorStart = from;
        m_errorEnd = to;
        return error;
    }
    // Links a new item on top of the chain.
    void Push(NotationItem* item) {
        if (item == nullptr)
            FatalOutOfMemory();
        // An item that already has a parent was built on the chain and is not linked a second
        // time.
        if (m_chain != nullptr && item->Parent() == nullptr && item != m_chain)
            item->SetNext(m_chain, true);
        m_chain = item;
    }
    bool ChainEmpty() const { return m_chain == nullptr; }
    // The caller's start item alone does not count as a path.
    bool NothingBuilt() const { return m_chain == nullptr || m_chain == m_start; }
    int16_t CompleteElement(int32_t elementEnd, bool endsPath);
    int16_t ArgumentList(int32_t open, int32_t& next);
    int16_t Bracket(int32_t& i);

    // Marks where the parser's own items end: cleanup frees the chain down to this item. It
    // becomes null once a lookup has used up the chain it stood in, and cleanup then covers the
    // whole chain.
    NotationItem* m_start;
    NotationItem* m_chain;
    const ItemAddress& m_caller;
    const uint8_t* m_text;
    int32_t m_begin;
    int32_t m_end;
    const std::string* m_terminators;
    bool m_refuseSingleName;
    const CountedString& m_quote;
    uint8_t m_separator;

    std::string m_name;
    int32_t m_elementStart = 0;
    // Start of the text that has been scanned but not yet copied into m_name.
    int32_t m_segment = 0;
    bool m_quoted = false, m_inQuote = false, m_strict = false, m_bracket = false, m_number = false;
    bool m_blankRun = false;
    // True while names can be looked up on the chain. Once false it stays false for the rest of
    // the path.
    bool m_usable = true;
    // Set at the first name that a real lookup failed to find; its position is kept for the check
    // at the end of Run.
    bool m_pendingAfterLookup = false;
    int32_t m_pendingStart = 0, m_pendingEnd = 0;
    int32_t m_errorStart = 0, m_errorEnd = 0;
};

// Compiles the calculation after '[' and stores its tokens in the name between CalculationMark and
// ']'. On success, i and m_segment stand just behind the closing bracket, so further text of the
// same element is appended after it.
int16_t PathParser::Bracket(int32_t& i) {
    AppendPending(i);
    m_name.push_back(static_cast<char>(CalculationMark));
    ++i;
    // A quote text right after the bracket is copied as it is, ahead of the tokens, and is not
    // given to the compiler.
    if (AtQuote(i)) {
        m_name.append(reinterpret_cast<const char*>(m_quote.Text()), m_quote.Length());
        i += m_quote.Length();
    }
    MemoryBlock block;
    if (!block.Resize(200))
        FatalOutOfMemory();
    block.SetLength(0);
    TokenOutput out(block);
    StopSet stops = "]";
    int32_t calculationEnd = m_end;
    if (int16_t error = MethodLanguage().compileCalculation(m_caller, m_text, i, calculationEnd, &stops,
                                                            m_errorStart, m_errorEnd, out, false);
        error != 0)
        return error;
    m_name.append(reinterpret_cast<const char*>(out.Data()), static_cast<size_t>(out.Length()));
    if (calculationEnd >= m_end || m_text[calculationEnd] != ']')
        return Fail(NotationErrorNoClosingBracket, calculationEnd, calculationEnd);
    m_name.push_back(']');
    i = calculationEnd + 1;
    m_segment = i;
    return 0;
}

// Turns the collected element into an item. The order of the cases matters: a bracket beats a
// number, and both beat a name. Either made is set and pushed at the end, or a lookup has already
// replaced m_chain.
int16_t PathParser::CompleteElement(int32_t elementEnd, bool endsPath) {
    FullValueCell text;
    text.SetData(TypeCharacter, m_name.data(), static_cast<int32_t>(m_name.size()), 0);
    NotationItem* made = nullptr;
    bool dollar = !m_name.empty() && m_name[0] == '$';
    int16_t error = 0;
    if (m_name.empty() && !m_quoted && !m_bracket) {
        // Nothing stood here (after an argument list, or a doubled separator).
    } else if (m_bracket) {
        made = new CalculatedNameItem(reinterpret_cast<const uint8_t*>(m_name.data()),
                                      static_cast<int32_t>(m_name.size()));
    } else if (m_number) {
        CountedText<255> digits;
        digits.SetBytes(m_name.data(), static_cast<int32_t>(std::min<size_t>(m_name.size(), 255)));
        int32_t number = 0;
        // A number needs something to count in, so it cannot start a path. Text such as "12a" also
        // gets here, since the first digit marked the element as a number.
        if (ChainEmpty() || m_name.size() > 255 || !TextToInteger(digits, number)) {
            error = Fail(NotationErrorNotANumber, m_elementStart, elementEnd);
        } else {
            NotationItem* found = nullptr;
            if (m_usable) {
                FullValueCell argument, result;
                argument.SetInteger(number);
                m_chain->InvokeWithValue(MemberByNumber, 0, 0, m_caller, argument, result, 1);
                found = TakeFoundItem(result);
                result.Release();
                argument.Release();
            }
            if (found != nullptr) {
                // The found item stands on its own chain, so the old one is deleted whole, start
                // item included, and m_start must not point into it any more.
                delete m_chain;
                m_chain = found;
                m_start = nullptr;
            } else {
                made = new NumberItem(number);
            }
        }
    } else if (!m_usable) {
        // The chain cannot be asked here, so a property is recognised by its name alone and other
        // names wait as pending items.
        if (int16_t code = PropertyCodeOfName(text); code != 0)
            made = MakePlainItem(code);
        else if (dollar && !m_quoted)
            error = Fail(NotationErrorUnknownPropertyName, m_elementStart, elementEnd);
        else
            made = new PendingNameItem(reinterpret_cast<const uint8_t*>(m_name.data()),
                                       static_cast<int32_t>(m_name.size()));
    } else {
        bool lookUp = true;
        if (ChainEmpty()) {
            if (!m_quoted && IsNameOfPropertyCode13(text)) {
                made = MakePlainItem(PropertyCurrentItem);
                lookUp = false;
            } else if (m_refuseSingleName && endsPath && !dollar) {
                // A lone name without '$' is refused here, before any root item is made.
                error = Fail(NotationErrorNoPath, m_elementStart, elementEnd);
                lookUp = false;
            } else {
                NotationItem* root = MakeRootItem();
                if (!m_quoted && IsNameOfPropertyCode60(text)) {
                    made = root;
                    lookUp = false;
                } else {
                    // The root was not typed, so it is put under the name as a hidden item and the
                    // lookup starts from it.
                    root->m_hidden = true;
                    Push(root);
                }
            }
        }
        if (lookUp && error == 0) {
            // Passing m_quoted lets a quoted '$' name go on to the member lookup; an unquoted one
            // must be a property.
            NotationItem* found = FindChildByName(m_chain, m_caller, text, true, m_quoted, 1);
            if (found != nullptr) {
                // A null chain means the lookup used it up, along with the start item.
                if (m_chain == nullptr)
                    m_start = nullptr;
                m_chain = found;
            } else if (dollar && !m_quoted) {
                error = Fail(NotationErrorUnknownPropertyName, m_elementStart, elementEnd);
            } else {
                made = new PendingNameItem(reinterpret_cast<const uint8_t*>(m_name.data()),
                                           static_cast<int32_t>(m_name.size()));
                // Later failures do not overwrite the position, so an error points at the first
                // name not found.
                if (!m_pendingAfterLookup) {
                    m_pendingAfterLookup = true;
                    m_pendingStart = m_elementStart;
                    m_pendingEnd = elementEnd;
                }
            }
        }
    }
    text.Release();
    if (error != 0)
        return error;
    if (made != nullptr)
        Push(made);
    if (m_chain != nullptr && !ChainEmpty())
        m_usable = m_usable && m_chain->IsResolvable(0);
    return 0;
}

// Reads the list after '(' and pushes it as one item on top of the item being called. On success,
// next stands behind the closing parenthesis and any blanks after it.
int16_t PathParser::ArgumentList(int32_t open, int32_t& next) {
    // These limits hold when the item cannot be asked for its own.
    int32_t minimum = 0, maximum = 999;
    if (!ChainEmpty() && m_chain->IsResolvable(0)) {
        FullValueCell answer;
        m_chain->Invoke(PropertyMinimumArguments, 0, 0, m_caller, NotationAnyType, NotationAnySubtype,
                        nullptr, 0, answer, 1);
        minimum = answer.GetInteger();
        m_chain->Invoke(PropertyMaximumArguments, 0, 0, m_caller, NotationAnyType, NotationAnySubtype,
                        nullptr, 0, answer, 1);
        maximum = answer.GetInteger();
        answer.Release();
    }
    MemoryBlock block;
    if (!block.Resize(200))
        FatalOutOfMemory();
    block.SetLength(0);
    TokenOutput out(block);
    StopSet stops = ")";
    int32_t listStart = open + 1;
    int32_t listEnd = m_end;
    if (int16_t error = MethodLanguage().compileItemList(m_caller, ArgumentListKind, m_text, listStart,
                                                         listEnd, &stops, m_errorStart, m_errorEnd, out);
        error != 0)
        return error;
    // The first byte of the compiled list is its argument count; no output at all means none. The
    // count is checked before the closing parenthesis, so a wrong count is reported first.
    int32_t count = out.Length() > 0 ? out.Data()[0] : 0;
    if (count < minimum || count > maximum) {
        CountedText<255> message;
        CountedText<16> number;
        // Limits 0 and 0 give the "no arguments" text, 1 and 1 the "exactly" text with one number,
        // and 1 and 2 the "from, to" text with the minimum put in before the maximum.
        if (minimum == 0 && maximum == 0) {
            LoadResourceText(TextNotationNoArguments, message);
        } else if (minimum == maximum) {
            LoadResourceText(TextNotationArgumentsExactly, message);
            IntegerToText(minimum, number);
            message.SubstituteDollar(number);
        } else {
            LoadResourceText(TextNotationArgumentsFromTo, message);
            message.MarkPlaceholders();
            IntegerToText(minimum, number);
            message.SubstitutePlaceholder(number);
            IntegerToText(maximum, number);
            message.SubstitutePlaceholder(number);
        }
        SetSharedErrorText(message);
        return Fail(NotationErrorPrepared, listStart, listEnd);
    }
    if (listEnd >= m_end || m_text[listEnd] != ')')
        return Fail(NotationErrorNoClosingParenthesis, listEnd, listEnd);
    int32_t after = listEnd + 1;
    int32_t i = after;
    while (i < m_end && m_text[i] == ' ')
        ++i;
    // After the list, the path may end, go on with a separator or open another list. In "f(1) x",
    // with x no terminator, the error covers positions 4 to 6, from behind the parenthesis to
    // behind the x.
    if (i < m_end && !IsTerminator(i) && m_text[i] != m_separator && m_text[i] != '(')
        return Fail(NotationErrorAfterArguments, after, i + 1);
    // An empty list still needs its count byte, so a 0 is written.
    if (out.Length() == 0)
        AppendTokenByte(0, out);
    Push(new CallArgumentsItem(out.Data(), out.Length()));
    // What the call will answer is not known while parsing, so the names after it are not looked
    // up.
    m_usable = false;
    next = i;
    return 0;
}

// Scans once from m_begin, closing an element at a separator, '(', terminator or the end. On
// success the caller gets the chain; on an error chain is null and the error range is filled in.
int16_t PathParser::Run(NotationItem*& chain, int32_t& stop, int32_t& errorStart, int32_t& errorEnd) {
    // A fatal error unwinding the parse frees the chain built so far; the
    // parse's own ends hand it over or free it themselves.
    struct BuiltChainGuard {
        PathParser& parser;
        bool armed = true;
        ~BuiltChainGuard() {
            if (armed)
                DeleteChainUpTo(parser.m_start, parser.m_chain);
        }
    } guard{*this};
    ResetElement(m_begin);
    int16_t error = 0;
    int32_t i = m_begin;
    // Stands for a path that runs to the end; a terminator replaces it with its own position.
    stop = m_end;
    while (error == 0) {
        if (i >= m_end) {
            if (m_inQuote) {
                error = Fail(NotationErrorOpenQuote, m_elementStart, m_end);
                break;
            }
            if (!m_blankRun)
                AppendPending(i);
            error = CompleteElement(i, true);
            break;
        }
        uint8_t c = m_text[i];
        // Tested before the separator, so a character that is both ends the path. A quote text
        // wins over a terminator, and inside quotes neither is looked for.
        if (!m_inQuote && !AtQuote(i) && IsTerminator(i)) {
            if (!m_blankRun)
                AppendPending(i);
            error = CompleteElement(i, true);
            stop = i;
            break;
        }
        if (m_inQuote) {
            if (AtQuote(i)) {
                int32_t n = m_quote.Length();
                // A name opened with quote text plus strict mark is closed by that same pair
                // alone, so a bare quote text may stand inside it.
                bool strictEnd = i + n < m_end && m_text[i + n] == StrictQuoteMark;
                if (strictEnd || !m_strict) {
                    AppendPending(i);
                    m_inQuote = false;
                    i += n + (strictEnd ? 1 : 0);
                    m_segment = i;
                    continue;
                }
            }
            ++i;
            continue;
        }
        if (c == m_separator) {
            if (!m_blankRun)
                AppendPending(i);
            error = CompleteElement(i, false);
            ResetElement(i + 1);
            i = i + 1;
            continue;
        }
        if (c == '[') {
            // At the first bracket the element is scanned again from its start, because the first
            // pass dropped the quote marks and a calculated name keeps them. The second time the
            // scan gets here, m_bracket is set and the calculation is compiled.
            if (!m_bracket) {
                m_bracket = true;
                m_name.clear();
                m_blankRun = false;
                m_number = false;
                i = m_elementStart;
                m_segment = i;
                continue;
            }
            error = Bracket(i);
            continue;
        }
        if (c == '(') {
            if (!m_blankRun)
                AppendPending(i);
            // With two lists in a row, as in "f(1)(2)", no name stands before the second one, so
            // there is no element to complete.
            bool emptyOnChain = m_name.empty() && !m_quoted && !m_bracket && !ChainEmpty();
            if (!emptyOnChain)
                error = CompleteElement(i, false);
            int32_t next = i;
            if (error == 0)
                error = ArgumentList(i, next);
            if (error != 0)
                break;
            ResetElement(next);
            i = next;
            if (i < m_end && m_text[i] == m_separator) {
                ResetElement(i + 1);
                ++i;
            } else if (i < m_end && IsTerminator(i)) {
                // The path ends directly behind the list, so there is no further element to
                // complete.
                stop = i;
                break;
            } else if (i >= m_end) {
                break;
            }
            continue;
        }
        if (AtQuote(i)) {
            AppendPending(i);
            int32_t n = m_quote.Length();
            if (m_bracket) {
                m_name.append(reinterpret_cast<const char*>(m_quote.Text()), n);
                i += n;
                m_segment = i;
                continue;
            }
            m_inQuote = true;
            m_quoted = true;
            m_strict = i + n < m_end && m_text[i + n] == StrictQuoteMark;
            i += n + (m_strict ? 1 : 0);
            m_segment = i;
            m_blankRun = false;
            continue;
        }
        if (c == ' ') {
            // Copies the text before the blanks and leaves m_segment on the first blank. In "ab  "
            // the final copy is skipped and the name is "ab"; in "ab c" the c clears m_blankRun,
            // and the next copy brings " c" with its blank.
            if (!m_blankRun) {
                AppendPending(i);
                m_blankRun = true;
            }
            ++i;
            continue;
        }
        // Just a digit at the very start of an element makes it a number: in "a1" the digit is at
        // index 1 while m_segment is still 0.
        if (c >= '0' && c <= '9' && i == m_segment && m_name.empty() && !m_bracket)
            m_number = true;
        m_blankRun = false;
        ++i;
    }
    if (error == 0 && NothingBuilt())
        error = Fail(NotationErrorNoPath, m_begin, m_end);
    // A name that was not found is accepted if the chain has a visible item with a code other than
    // 0, or at least three items with code 0. Two such items over a hidden one with another code
    // count to 2, and the path is refused at the first name not found.
    if (error == 0 && m_pendingAfterLookup) {
        int32_t count = 0;
        for (NotationItem* item = m_chain; item != nullptr && count < 3; item = item->Parent()) {
            if (item->Code() == 0)
                ++count;
            else if (!item->m_hidden)
                count = 99;
            // The start item is still counted, but nothing below it.
            if (item == m_start)
                break;
        }
        if (count < 3)
            error = Fail(NotationErrorNoPath, m_pendingStart, m_pendingEnd);
    }
    // From here on the chain is freed or handed over by the code below, so the guard must not free
    // it too.
    guard.armed = false;
    if (error != 0) {
        DeleteChainUpTo(m_start, m_chain);
        chain = nullptr;
        errorStart = m_errorStart;
        errorEnd = m_errorEnd;
        return error;
    }
    chain = m_chain;
    return 0;
}

} // namespace

int16_t ParseNotationPath(NotationItem* startItem, NotationItem*& chain, const ItemAddress& caller,
                          const uint8_t* text, int32_t start, int32_t& end, const std::string* terminators,
                          int32_t& errorStart, int32_t& errorEnd, bool refuseSingleName,
                          bool inputConversion) {
    // Set before anything can fail, so the caller does not see an old pointer.
    chain = nullptr;
    // A converted copy is parsed in the same positions as the text.
    std::string converted;
    if (inputConversion && end > start) {
        // The copy begins at index 0 and not at start, so that all positions, including those
        // reported for errors, fit the caller's text. It is declared outside the block because the
        // parser reads from it until Run returns.
        converted.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(end));
        WindowsToStoredTable().TranslateBytes(converted.data() + start, end - start);
        text = reinterpret_cast<const uint8_t*>(converted.data());
    }
    PathParser parser(startItem, caller, text, start, end, terminators, refuseSingleName);
    int32_t stop = end;
    int16_t error = parser.Run(chain, stop, errorStart, errorEnd);
    // Written on failure as well: end is then the terminator where the scan stopped, or the old
    // end.
    end = stop;
    return error;
}
