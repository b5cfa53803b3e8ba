/*
 * Turns the arguments of a notation call into values, numbers, text, references or compiled bytes,
 * and gives shared answers about data types, group members and member lists. The sign of the
 * record's argumentCount selects the form of the arguments: negative for an array of evaluated
 * cells, positive for stored tokens that are located and evaluated on demand. The value getters
 * try the cells first and fall back to the tokens through EvaluateCallArgument. Compiling goes
 * through CompiledCallArgument, which reuses the block hung on the record while a
 * ScopedArgumentCompilation lives.
 */
#include "notation/core/call_arguments.h"

#include <algorithm>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_containers.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/method_access.h"
#include "data/context/variable_reference.h"
#include "method/text/item_list_entries.h"
#include "notation/core/notation_item.h"
#include "notation/core/notation_state.h"

namespace {

// The cells of evaluated arguments.
ValueCell* EvaluatedArgument(const NotationCallRecord& record, int32_t n) {
    // A count of -3 stands for three cells, so n may be 1 to 3. Null means either that n is out of
    // range or that the arguments are tokens, and callers then go on to the token form.
    if (record.arguments == nullptr || record.argumentCount >= 0 || n < 1 || n > -record.argumentCount)
        return nullptr;
    return static_cast<ValueCell* const*>(record.arguments)[n - 1];
}

// On success start and end are byte offsets from record.arguments; they may be equal, which is an
// argument that is present but empty.
bool TokenArgument(const NotationCallRecord& record, int32_t n, int32_t& start, int32_t& end, uint8_t& kind) {
    if (record.arguments == nullptr || record.argumentCount <= 0)
        return false;
    return MethodAccess().locateSubParameter(static_cast<const uint8_t*>(record.arguments),
                                             record.argumentCount, 0, n, start, end, kind);
}

// The parameter kind that evaluates an entry of an item list.
int16_t ParameterKindOfEntry(uint8_t kind) {
    // A name entry is evaluated as kind 0, entry kind 28 keeps its own kind, and the rest are
    // evaluated as calculations.
    return kind == EntryCalculation28 ? EntryCalculation28 : (kind == EntryName ? 0 : EntryCalculation);
}

void ArgumentText(NotationItem* item, int32_t n, NotationCallRecord& record, ValueCell& text) {
    EvaluateCallArgument(item, n, record, text);
    text.ConvertToCharacter(0, false);
}

} // namespace

bool EvaluateCallArgument(NotationItem* item, int32_t n, NotationCallRecord& record, ValueCell& result) {
    if (ValueCell* argument = EvaluatedArgument(record, n); argument != nullptr) {
        result.AssignShared(*argument);
        return true;
    }
    int32_t start = 0, end = 0;
    uint8_t kind = 0;
    // An argument that is located but empty is treated like a missing one: both fall through to
    // the null character value, so result is set on every path.
    if (TokenArgument(record, n, start, end, kind) && end > start) {
        ScopedCallItem call(item);
        MethodAccess().evaluateParameter(CurrentSession(), *record.caller, ParameterKindOfEntry(kind),
                                         static_cast<const uint8_t*>(record.arguments) + start, end - start,
                                         NotationAnyType, NotationAnySubtype, result);
        return true;
    }
    result.SetNullOfType(TypeCharacter, 0);
    return false;
}

int32_t EvaluateCallArgumentAsInteger(NotationItem* item, int32_t n, NotationCallRecord& record) {
    // An evaluated integer held in its cell is read where it is: a copy
    // would give the same number.
    if (ValueCell* given = EvaluatedArgument(record, n);
        given != nullptr && given->Type() == TypeInteger && given->Kind() == KindInline)
        return given->GetInteger();
    FullValueCell argument;
    // The cell's own conversion makes the number; the return value is what separates a given
    // argument from the 0 of a missing one.
    int32_t value = EvaluateCallArgument(item, n, record, argument) ? argument.GetInteger() : 0;
    argument.Release();
    return value;
}

bool EvaluateCallArgumentAsText(NotationItem* item, int32_t n, NotationCallRecord& record,
                                CountedString& out) {
    // An evaluated text is taken from its cell: a copy would give the same
    // bytes.
    if (ValueCell* given = EvaluatedArgument(record, n); given != nullptr && given->Type() == TypeCharacter) {
        out.SetLength(0);
        given->FormatText(out, false);
        return true;
    }
    FullValueCell argument;
    bool given = EvaluateCallArgument(item, n, record, argument);
    // Emptied before the check, so that a missing argument leaves no earlier text of the caller in
    // out.
    out.SetLength(0);
    if (given)
        argument.FormatText(out, false);
    argument.Release();
    return given;
}

std::string EvaluateCallArgumentAsString(NotationItem* item, int32_t n, NotationCallRecord& record) {
    FullValueCell argument;
    std::string text;
    if (EvaluateCallArgument(item, n, record, argument)) {
        // Numbers and other types become characters first, because GetText is then asked for the
        // bytes of a text.
        argument.ConvertToCharacter(0, false);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        argument.GetText(bytes, length, false);
        text.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    }
    argument.Release();
    return text;
}

int32_t GetCallArgumentCount(const NotationCallRecord& record) {
    if (record.arguments == nullptr)
        return 0;
    // Evaluated cells carry their count in the record, so -3 gives 3 directly; token arguments
    // have to be walked to be counted.
    if (record.argumentCount < 0)
        return -record.argumentCount;
    return MethodAccess().countSubParameters(static_cast<const uint8_t*>(record.arguments),
                                             record.argumentCount, 0);
}

// An empty text is no error: it gives 0 and an emptied reference. Other text is parsed relative to
// caller, and the error positions the parser reports are dropped.
int16_t EvaluateCallArgumentAsReference(NotationItem* item, int32_t n, NotationCallRecord& record,
                                        const ItemAddress& caller, VariableReference& out) {
    FullValueCell text;
    ArgumentText(item, n, record, text);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    text.GetText(bytes, length, false);
    int16_t error = 0;
    if (length == 0) {
        // Only a reference with a live owner object is cleared as a whole; otherwise just the
        // group, field and data file are reset and the other members of out stay as they were.
        if (out.HasLiveOwnerObject()) {
            out.Clear();
        } else {
            out.m_group = 0;
            out.m_field = 0;
            out.m_dataFile = nullptr;
        }
    } else {
        ScopedCallItem call(item);
        int32_t errorStart = 0, errorEnd = 0;
        error = out.ParseText(caller, bytes, length, errorStart, errorEnd, false, 0);
    }
    // Released only after the parse, which reads the bytes the cell handed out.
    text.Release();
    return error;
}

namespace {

// The argument's text is not part of the comparison, so an entry is right only while the record's
// arguments stay the same. For example, bytes kept for a non-empty text with allowEmpty false also
// serve a request with it true, while those kept for an empty text do not.
bool IsKeptFor(const KeptCompiledArgument& kept, const NotationItem* item, int32_t n,
               const ItemAddress& scope, int16_t kind, bool allowEmpty) {
    // Whether an empty text is compiled makes no difference to a text that
    // is not empty.
    return kept.held && kept.item == item && kept.n == n && kept.kind == kind &&
           (kept.allowEmpty == allowEmpty || !kept.emptyText) && kept.scopeLibrary == scope.m_library &&
           kept.scopeWord1 == scope.m_word1 && kept.scopeWord2 == scope.m_word2;
}

// The text's bytes compiled into out (emptied when they do not compile).
int16_t CompileTextBytes(NotationItem* item, const ItemAddress& caller, int16_t kind, const uint8_t* bytes,
                         int32_t length, MemoryBlock& out, bool allowEmpty, bool* emptyText) {
    // Noted before compiling, since IsKeptFor later needs to know whether allowEmpty had any
    // influence on the result.
    if (emptyText != nullptr)
        *emptyText = length == 0;
    int16_t error = 0;
    if (length > 0 || allowEmpty) {
        ScopedCallItem call(item);
        int32_t errorStart = 0, errorEnd = 0;
        error = MethodAccess().compileParameter(CurrentDataContext(), caller, kind, bytes, length, out,
                                                errorStart, errorEnd);
        // Bytes produced before the error are thrown away, so a caller that overlooks the error
        // finds an empty block and not half a parameter.
        if (error != 0)
            out.Resize(0);
    } else {
        out.Resize(0);
    }
    return error;
}

// Gets the text by the cheapest way, from the evaluated cell or through a converted copy, and
// hands it to CompileTextBytes. A converted copy has to live until the compiler has read its
// bytes.
int16_t CompileArgumentText(NotationItem* item, int32_t n, NotationCallRecord& record,
                            const ItemAddress& caller, int16_t kind, MemoryBlock& out, bool allowEmpty,
                            bool* emptyText = nullptr) {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    // An evaluated argument that is text already is read where it is.
    if (ValueCell* argument = EvaluatedArgument(record, n);
        argument != nullptr && argument->Type() == TypeCharacter) {
        argument->GetText(bytes, length, false);
        return CompileTextBytes(item, caller, kind, bytes, length, out, allowEmpty, emptyText);
    }
    FullValueCell text;
    ArgumentText(item, n, record, text);
    text.GetText(bytes, length, false);
    const int16_t error = CompileTextBytes(item, caller, kind, bytes, length, out, allowEmpty, emptyText);
    text.Release();
    return error;
}

} // namespace

ScopedArgumentCompilation::ScopedArgumentCompilation(NotationCallRecord& record)
    : m_record(record), m_previous(record.compiled) {
    // The record now points into this object, so the record must outlive it. A nested scope starts
    // with an empty entry of its own and hides the outer one until it ends, which requires scopes
    // to end in reverse order.
    record.compiled = &m_kept;
}

ScopedArgumentCompilation::~ScopedArgumentCompilation() {
    m_record.compiled = m_previous;
}

// The reference returned is either scratch or the kept block. There is one kept block for each
// scope, so a request for another argument, kind or caller overwrites the bytes an earlier call
// returned.
const MemoryBlock& CompiledCallArgument(NotationItem* item, int32_t n, NotationCallRecord& record,
                                        const ItemAddress& caller, int16_t kind, bool allowEmpty,
                                        MemoryBlock& scratch, int16_t& error) {
    KeptCompiledArgument* kept = record.compiled;
    if (kept == nullptr) {
        error = CompileArgumentText(item, n, record, caller, kind, scratch, allowEmpty);
        return scratch;
    }
    if (!IsKeptFor(*kept, item, n, caller, kind, allowEmpty)) {
        // While the block is rewritten it belongs to no request; held is set again only after all
        // the key fields match the new bytes.
        kept->held = false;
        // A failure is kept too: asking again for the same argument returns the same error and the
        // empty block without a second compilation.
        kept->error =
            CompileArgumentText(item, n, record, caller, kind, kept->bytes, allowEmpty, &kept->emptyText);
        kept->item = item;
        kept->n = n;
        kept->kind = kind;
        kept->allowEmpty = allowEmpty;
        kept->scopeLibrary = caller.m_library;
        kept->scopeWord1 = caller.m_word1;
        kept->scopeWord2 = caller.m_word2;
        kept->held = true;
    }
    error = kept->error;
    return kept->bytes;
}

int16_t CompileCallArgument(NotationItem* item, int32_t n, NotationCallRecord& record,
                            const ItemAddress& caller, int16_t kind, MemoryBlock& out, bool allowEmpty) {
    int16_t error = 0;
    const MemoryBlock& bytes = CompiledCallArgument(item, n, record, caller, kind, allowEmpty, out, error);
    // Without a kept block the text was compiled straight into out, and the two addresses are
    // equal. A copy is needed only when the bytes came from the kept block.
    if (&bytes != &out && !out.CopyFrom(bytes))
        FatalOutOfMemory();
    return error;
}

bool CompileCallArgumentAsName(NotationItem* item, int32_t n, NotationCallRecord& record,
                               const ItemAddress& caller, CountedString& name) {
    constexpr int32_t LongestName = 255;
    MemoryBlock compiled;
    // Empty text is allowed here, so it goes to the compiler too, and whether it makes a name is
    // decided by the compiler's error.
    if (CompileCallArgument(item, n, record, caller, EntryName, compiled, true) != 0)
        return false;
    name.SetBytes(compiled.Data(), std::min<int32_t>(compiled.Length(), LongestName));
    return true;
}

// True does not promise a usable reference. A cell that holds no object and a token argument that
// is empty both give true with out cleared, while a missing argument, an object cell without an
// item or a token that does not decode gives false.
bool EvaluateCallArgumentAsReferenceRecord(NotationItem*, int32_t n, NotationCallRecord& record,
                                           VariableReference& out) {
    out.Clear();
    if (record.arguments != nullptr && record.argumentCount < 0) {
        ValueCell* argument = EvaluatedArgument(record, n);
        if (argument == nullptr)
            return false;
        if (argument->Type() != TypeObject)
            return true;
        auto* object = HeldItem(*argument);
        if (object == nullptr)
            return false;
        // The cell keeps its item: the reference owns a copy.
        out.AttachOwnerObject(*record.caller, object, false, true);
        return true;
    }
    int32_t start = 0, end = 0;
    uint8_t kind = 0;
    if (!TokenArgument(record, n, start, end, kind))
        return false;
    if (end <= start)
        return true;
    const auto* bytes = static_cast<const uint8_t*>(record.arguments);
    int32_t tokenEnd = end;
    // The token must fill the whole argument. If the argument spans 10 to 20 and the decoded token
    // ends at 14, something follows the reference, so it is refused and the partly filled out is
    // cleared.
    if (!out.DecodeToken(*record.caller, bytes, start, tokenEnd) || tokenEnd != end) {
        out.Clear();
        return false;
    }
    return true;
}

bool IsTypeQuestion(int16_t code) {
    return code == PropertyType || code == PropertySubtype || code == PropertyLength;
}

void SetTextResult(ValueCell& result, const CountedString& text) {
    result.SetData(TypeCharacter, text.Text(), text.Length(), 0);
}

int16_t SetIntegerAnswer(ValueCell& result, int32_t value) {
    result.SetInteger(value);
    return 0;
}

void DescribeDataTypeAttribute(int32_t attribute, int32_t type, int32_t subtype, int32_t length,
                               ValueCell& result) {
    switch (attribute) {
    case 4:
    case 441:
    case 630:
        result.SetConstantOrInteger(30, 49, type);
        return;
    case 5:
    case 600:
    case 631:
        switch (type) {
        case TypeCharacter:
            result.SetConstantOrInteger(50, 54, subtype);
            return;
        case 23:
            // Type 23 packs two things into its subtype: the low three bits, and a length above
            // them. When the low bits are 4 the answer is 1000 whatever the length; subtype 84 is
            // 10 * 8 + 4, so it gives 1000 here and its length 10 through the length attribute.
            result.SetConstantOrInteger(80, 99, (subtype & 7) == 4 ? 1000 : subtype);
            return;
        case 25:
            result.SetConstantOrInteger(60, 79, subtype);
            return;
        case TypeInteger:
            result.SetConstantOrInteger(55, 59, subtype);
            return;
        case TypeObject:
            result.SetInteger(subtype);
            return;
        default:
            result.SetInteger(0);
            return;
        }
    case 6:
    case 601:
    case 632:
        // The length argument counts only for characters and type 28; type 23 takes its length out
        // of the subtype, and the other types answer 0.
        if (type == TypeCharacter || type == 28)
            result.SetInteger(length);
        else if (type == 23)
            result.SetInteger(subtype >> 3);
        else
            result.SetInteger(0);
        return;
    default:
        result.SetInteger(0);
        return;
    }
}

// Returns 0 both for a value that is no number and for a type without subtypes here, so a caller
// cannot tell these from a real subtype 0.
uint16_t ParseSubtypeConstant(int32_t type, ValueCell& value) {
    bool ok = false;
    if (type == TypeCharacter || type == 25 || type == TypeInteger) {
        int32_t n = value.ToInteger(ok);
        return ok ? static_cast<uint16_t>(n) : 0;
    }
    if (type != 23)
        return 0;
    int32_t n = value.ToInteger(ok);
    if (!ok)
        return 0;
    // Given as text or as a constant, 1000 becomes 4, the low bits with length 0; other numbers
    // are taken as stored subtypes without a range check.
    if (value.Type() == TypeCharacter || value.Type() == TypeConstant)
        return n == 1000 ? 4 : static_cast<uint16_t>(n);
    if (n >= 0 && n <= 255)
        return static_cast<uint16_t>(n);
    // The inverse of the packing for type 23: 1010 becomes 10 * 8 + 4 = 84, and the largest, 1030,
    // becomes 244. Numbers outside both ranges give 0.
    if (n >= 1000 && n <= 1030)
        return static_cast<uint16_t>((n - 1000) * 8 + 4);
    return 0;
}

int16_t AnswerGroupAttribute(NotationItem* item, int32_t memberKind, int32_t argumentCountWord,
                             bool available, int32_t descriptionText, int16_t code1, int16_t code2,
                             int16_t code3, NotationCallRecord& record, ValueCell& result) {
    int16_t c = code1, m = code2, h = code3;
    // Moves the codes to the right until the last place is filled, and puts the item's own code in
    // from the left. Codes (44, 7, 0) become h = 7 and m = 44 after one shift; (4, 0, 0) needs
    // two, giving h = 4 with m the item's code.
    for (int shifts = 0; shifts < 2 && h == 0; ++shifts) {
        h = m;
        m = c;
        c = item->Code();
    }
    switch (h) {
    case 2:
        if (m >= 40 && m <= 49 && descriptionText != 0) {
            CountedText<255> text;
            GetPropertyDescriptionText(descriptionText, text);
            result.SetData(TypeCharacter, text.Text(), text.Length(), 0);
            return 0;
        }
        break;
    case 4:
    case 5:
    case 6:
        // Without a member code the question is about the group itself, an object of subtype 0;
        // for codes 40 to 48 the subtype is memberKind instead. Code 49 goes on to the base class.
        if (m == 0) {
            DescribeDataTypeAttribute(h, TypeObject, 0, 0, result);
            return 0;
        }
        if (m >= 40 && m <= 48) {
            DescribeDataTypeAttribute(h, TypeObject, memberKind, 0, result);
            return 0;
        }
        break;
    case 7:
    case 8:
        if (m >= 44 && m <= 46) {
            // A word of 256 or more holds two counts: 0x0301 gives 1 for attribute 7 and 3 for
            // attribute 8. A smaller word is one count that serves both. Codes 45 and 46 take one
            // argument more than 44, so 1 is added for them.
            int32_t g = argumentCountWord >= 256
                            ? (h == 7 ? argumentCountWord & 0xFF : argumentCountWord >> 8)
                            : argumentCountWord;
            result.SetInteger(g + (m == 45 || m == 46 ? 1 : 0));
            return 0;
        }
        break;
    case 11:
        if (m >= 40 && m <= 49) {
            result.SetInteger(available ? 1 : 0);
            return 0;
        }
        break;
    default:
        break;
    }
    // The qualified call runs the base class's own handler even when the item's class overrides
    // it, so an override may call this function without coming back to itself. It gets the codes
    // as they were passed, not the shifted ones.
    return item->NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

// Code 50 gives a list with a line for each member and a column for each argument; code 53 only
// counts. With three members and two arguments, 50 gives three lines of two columns and 53 gives
// 3.
int16_t BuildPropertyList(NotationItem* x, int16_t code, NotationCallRecord& record, ValueCell& result) {
    ListObject* list = nullptr;
    if (code == 50) {
        int16_t error = 0;
        ContainerOperations& lists = ValueContainers().lists;
        // The list operations are a table that may not be filled in; then, or when no list can be
        // made, the answer is an empty list result and not an error.
        list = lists.makeEmpty.Installed() ? static_cast<ListObject*>(lists.makeEmpty(&error)) : nullptr;
        if (list == nullptr) {
            result.SetList(nullptr, true);
            return 0;
        }
    } else if (code != 53) {
        // Appending to and inserting into the list a variable holds need the
        // variable's list handle, which the notation does not reach yet.
        result.SetInteger(0);
        return 0;
    }
    int32_t firstArgument = 1;
    int32_t arguments = GetCallArgumentCount(record) - firstArgument + 1;
    if (arguments < 0)
        arguments = 0;
    int32_t count = 0;
    FullValueCell member;
    x->Invoke(MemberFirst, 0, 0, *record.caller, NotationAnyType, NotationAnySubtype, nullptr, 0, member,
              record.flag);
    // The walk stops at an empty member or at the plain tail, which is not counted. The item is
    // fetched from the member cell again after each step, because the cell's contents have been
    // replaced by then.
    for (NotationItem* item = HeldItem(member); item != nullptr && !item->IsPlainTail();
         item = HeldItem(member)) {
        ++count;
        if (list != nullptr) {
            // The first member's values fix the column types for the whole list, so its arguments
            // are evaluated twice, once for the columns and once for its line. A group without
            // members gives a list without columns.
            if (count == 1) {
                for (int32_t j = 0; j < arguments; ++j) {
                    FullValueCell value;
                    EvaluateCallArgument(item, firstArgument + j, record, value);
                    FieldType type;
                    // Objects and constants get a character column with subtype 0; other values
                    // keep their own type and subtype.
                    bool asText = value.Type() == TypeObject || value.Type() == TypeConstant;
                    type.valueType = asText ? TypeCharacter : value.Type();
                    type.subtype = asText ? 0 : value.Subtype();
                    type.length = 255;
                    int16_t column = 0;
                    list->DefineColumn(column, nullptr, type);
                    value.Release();
                }
            }
            int32_t line = 0;
            // When no line can be added the walk ends, and the lines stored so far are still
            // returned as the result.
            if (list->AddLine(line) != 0)
                break;
            for (int32_t j = 0; j < arguments; ++j) {
                FullValueCell value;
                // Evaluated with the member, not x, as the call item, so token arguments can give
                // a different value on each line. Columns count from 1, hence j + 1 below.
                EvaluateCallArgument(item, firstArgument + j, record, value);
                list->StoreCellAtLine(line, static_cast<int16_t>(j + 1), value);
                value.Release();
            }
        }
        // The present member is the input of the step to the next one, so the answer goes into a
        // second cell and replaces member only afterwards.
        FullValueCell next;
        x->InvokeWithValue(MemberNext, 0, 0, *record.caller, member, next, record.flag);
        member.Assign(next);
        next.Release();
    }
    member.Release();
    if (list != nullptr)
        result.SetList(list, true);
    else
        result.SetInteger(count);
    return 0;
}
