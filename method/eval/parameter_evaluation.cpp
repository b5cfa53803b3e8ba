#include "method/eval/parameter_evaluation.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/rows/list_object.h"
#include "core/text/number_text.h"
#include "core/text/resource_text.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "method/application_error.h"
#include "method/eval/calculation_functions.h"
#include "method/eval/decoded_line.h"
#include "method/eval/evaluator.h"
#include "method/interpreter_state.h"
#include "method/method_services.h"
#include "method/text/parameter_kinds.h"
#include "notation/core/notation_item.h"
#include "notation/core/notation_token.h"

namespace {

constexpr uint8_t NameMarker = '[';
constexpr uint8_t BracketTextMarker = 31;
constexpr int16_t KindName = 0;
constexpr int16_t KindCalculation = 1;
constexpr int16_t KindReference = 2;
constexpr int16_t KindBracketText = 14;
constexpr int16_t KindRawText = 16;
constexpr int16_t KindShortcuts = 21;
constexpr int16_t KindCalculation28 = 28;
constexpr int16_t KindHeadList = 63;
constexpr int16_t KindSubParameterCount = 127;
constexpr int16_t KindFirstSubParameter = 128;
// Texts of the head options of kind 63.
constexpr int32_t TextHeadOption40 = 8210;
constexpr int32_t TextHeadOption39 = 8211;

bool IsCompoundKind(int16_t kind) {
    return (kind >= 3 && kind <= 11) || (kind >= 60 && kind <= 63);
}

bool ReadDirectReference(DataSession* session, const ItemAddress& scope, const uint8_t* bytes, int32_t length,
                         ValueCell& out) {
    VariableReference reference;
    reference.Init();
    int32_t end = length;
    bool read = false;
    if (reference.DecodeToken(scope, bytes, 0, end) && end == length) {
        if (session != nullptr)
            session->GetValue(reference, TypeAsStored, SubtypeNotGiven, out);
        if (out.Kind() > 3)
            out.MakeIndependent();
        read = true;
    }
    reference.Clear();
    return read;
}

int16_t EvaluateInto(DataSession* session, const ItemAddress& scope, const uint8_t* bytes, int32_t length,
                     bool prepared, ValueCell& out) {
    ValueCell* result = nullptr;
    int16_t error = 0;
    if (!EvaluateDecodedCalculation(session, scope, bytes, length, prepared, result)) {
        EvaluationFrame frame;
        int32_t end = length;
        EvaluateCalculation(frame, session, scope, bytes, 0, end, result, error, prepared);
    }
    if (error != 0 || result == nullptr) {
        out.SetEmptyOfType(TypeCharacter, 0);
        return error;
    }
    out.Assign(*result);
    if (out.Kind() > 3)
        out.MakeIndependent();
    return 0;
}

int16_t BracketText(DataSession* session, const ItemAddress& scope, const uint8_t* bytes, int32_t length,
                    uint8_t marker, ValueCell& out) {
    out.SetEmptyOfType(TypeCharacter, 0);
    int32_t p = 0;
    while (p < length) {
        const void* found = std::memchr(bytes + p, marker, static_cast<size_t>(length - p));
        int32_t q =
            found == nullptr ? length : static_cast<int32_t>(static_cast<const uint8_t*>(found) - bytes);
        if (q > p)
            out.AppendText(bytes + p, q - p);
        if (q >= length)
            break;
        p = q + 1;
        if (p < length && bytes[p] == '[') {
            out.AppendText("[", 1);
            ++p;
            continue;
        }
        EvaluationFrame frame;
        ValueCell* result = nullptr;
        int16_t error = 0;
        int32_t end = length;
        EvaluateCalculation(frame, session, scope, bytes, p, end, result, error, false);
        if (error != 0) {
            out.SetEmptyOfType(TypeCharacter, 0);
            return error;
        }
        out.AppendValueText(*result);
        p = end + 1;
    }
    return 0;
}

int16_t ShortcutList(DataSession* session, const ItemAddress& scope, const uint8_t* bytes, int32_t length,
                     ValueCell& out) {
    out.SetEmptyOfType(TypeCharacter, 0);
    if (length < 2)
        return 0;
    if (bytes[1] == 0) {
        out.SetData(TypeCharacter, bytes + 2, length - 2, 0);
        return 0;
    }
    FullValueCell text;
    int16_t error = EvaluateInto(session, scope, bytes + 2, length - 2, false, text);
    if (error != 0)
        return error;
    const uint8_t* chars;
    int32_t count;
    text.GetText(chars, count, false);
    MemoryBlock compiled;
    int32_t errorStart = 0, errorEnd = 0;
    error = TokeniseMethodText(scope, KindShortcuts, chars, count, compiled, errorStart, errorEnd, false);
    if (error != 0)
        return error;
    if (compiled.Length() > 2 && compiled.Data()[1] == 0)
        out.SetData(TypeCharacter, compiled.Data() + 2, compiled.Length() - 2, 0);
    return 0;
}

int16_t EvaluateKind(DataSession* session, const ItemAddress& scope, int16_t kind, const uint8_t* bytes,
                     int32_t length, ValueCell& out) {
    uint8_t headOption = 0;
    for (int guard = 0; guard < 4; ++guard) {
        if (length < 1 || bytes == nullptr)
            return 0;
        if (IsCompoundKind(kind) || kind >= KindFirstSubParameter) {
            bool optionByte = kind == KindHeadList;
            int32_t n = kind >= KindFirstSubParameter ? kind - 127 : 1;
            uint8_t entryKind = 0;
            int32_t offset = 0, dataLength = 0;
            if (!LocateSubParameter(n, bytes, length, entryKind, offset, dataLength, optionByte))
                return 0;
            if (optionByte && n == 1 && offset >= 1)
                headOption = bytes[offset - 1];
            kind = entryKind;
            bytes += offset;
            length = dataLength;
            continue;
        }
        break;
    }
    if (length < 1)
        return 0;
    switch (kind) {
    case KindName: {
        int16_t error = BracketText(session, scope, bytes, length, NameMarker, out);
        if (error == 0 && (headOption == HeadOption39 || headOption == HeadOption40)) {
            String255 option;
            LoadResourceText(headOption == HeadOption40 ? TextHeadOption40 : TextHeadOption39, option);
            out.AppendText("/", 1);
            out.AppendText(option.Text(), option.Length());
        }
        return error;
    }
    case KindCalculation:
    case KindCalculation28:
        if (IsDirectReference(bytes, length) && ReadDirectReference(session, scope, bytes, length, out))
            return 0;
        return EvaluateInto(session, scope, bytes, length, false, out);
    case PreparedCalculationKind:
        return EvaluateInto(session, scope, bytes, length, true, out);
    case KindReference:
        if (bytes[0] >= TokenNotationReference)
            ReadDirectReference(session, scope, bytes, length, out);
        return 0;
    case KindBracketText:
        return BracketText(session, scope, bytes, length, BracketTextMarker, out);
    case KindRawText:
        out.SetData(TypeCharacter, bytes, length, 0);
        return 0;
    case KindShortcuts:
        return ShortcutList(session, scope, bytes, length, out);
    case KindSubParameterCount:
        out.SetInteger(bytes[0]);
        return 0;
    default:
        return 0;
    }
}

FullValueCell& StaticResult() {
    FullValueCell& cell = EvaluatorStack::Instance().ParameterResult();
    return cell;
}

// Appends bytes to the prepared form, the block growing by what is needed
// and 100 bytes more.
void AppendPreparedBytes(MemoryBlock& out, const void* bytes, int32_t count) {
    int32_t length = out.Length();
    if (out.Capacity() < length + count) {
        if (!out.Resize(length + count + 100))
            FatalOutOfMemory();
        out.SetLength(length);
    }
    std::memcpy(out.Data() + length, bytes, static_cast<size_t>(count));
    out.SetLength(length + count);
}

void AppendLiteral(MemoryBlock& out, ValueCell* literal) {
    EvaluatorStack::Instance().RegisterLiteral(literal);
    uint8_t marker = PreparedLiteral;
    AppendPreparedBytes(out, &marker, 1);
    AppendPreparedBytes(out, &literal, static_cast<int32_t>(sizeof(literal)));
}

// The prepared form of a calculation in the text form.
void PrepareCalculation(const uint8_t* bytes, int32_t length, MemoryBlock& out) {
    ItemAddress scope;
    int32_t p = 0;
    bool rawNext = false;
    while (p <= length) {
        // One operand, the text form's rules, then its code.
        std::string text;
        bool hasValue = false, final = false, isText = false, atStart = true;
        int32_t q = p;
        uint8_t code = CodeEnd;
        for (; q < length; ++q) {
            uint8_t b = bytes[q];
            if (rawNext) {
                // The raw argument of a list function is a literal text.
                int32_t n = RawArgumentLength(bytes, q, length);
                text.append(reinterpret_cast<const char*>(bytes + q), static_cast<size_t>(n));
                isText = final = hasValue = true;
                atStart = false;
                rawNext = false;
                q += n - 1;
                continue;
            }
            if (b == CodeQuote) {
                isText = final = hasValue = true;
                atStart = false;
                if (q + 1 < length && bytes[q + 1] == 1)
                    ++q;
                for (++q; q < length; ++q) {
                    if (bytes[q] == CodeQuote) {
                        if (q + 1 < length && bytes[q + 1] == CodeQuote) {
                            text += '\'';
                            ++q;
                            continue;
                        }
                        break;
                    }
                    text += static_cast<char>(bytes[q]);
                }
                continue;
            }
            if (b <= 32) {
                code = b;
                break;
            }
            if (b >= TokenNotationReference) {
                if (b == TokenNotationReference) {
                    int32_t tokenEnd = length;
                    NotationItem* chain = nullptr;
                    BuildNotationChainFromTokens(chain, scope, bytes, q, tokenEnd);
                    delete chain;
                    if (tokenEnd <= q || tokenEnd > length)
                        tokenEnd = length;
                    uint8_t marker = PreparedNotation;
                    int32_t size = tokenEnd - q;
                    AppendPreparedBytes(out, &marker, 1);
                    AppendPreparedBytes(out, &size, 4);
                    AppendPreparedBytes(out, bytes + q, size);
                    q = tokenEnd - 1;
                } else {
                    VariableReference reference;
                    reference.Init();
                    int32_t tokenEnd = length;
                    int32_t size = b == TokenLongReference ? LongReferenceLength : ShortReferenceLength;
                    if (!reference.DecodeToken(scope, bytes, q, tokenEnd))
                        tokenEnd = q + size > length ? length : q + size;
                    int32_t group = reference.GetGroup();
                    int16_t field = reference.GetFieldNumber();
                    reference.Clear();
                    uint8_t marker = PreparedReference;
                    AppendPreparedBytes(out, &marker, 1);
                    AppendPreparedBytes(out, &group, 4);
                    AppendPreparedBytes(out, &field, 2);
                    q = tokenEnd - 1;
                }
                atStart = false;
                continue;
            }
            if (b == CodeEndOfEmbedded) {
                code = CodeEnd;
                break;
            }
            if (atStart && !(b >= '0' && b <= '9') && b != '.') {
                code = b;
                break;
            }
            atStart = false;
            if (b == '.' && DecimalSeparator() != '.') {
                text += static_cast<char>(DecimalSeparator());
                hasValue = true;
                continue;
            }
            text += static_cast<char>(b);
        }
        if (!text.empty() || isText || hasValue) {
            auto* literal = new ValueCell();
            literal->InitCompact();
            if (isText || final) {
                literal->SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
            } else {
                FullValueCell work;
                work.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
                if (text.size() == 1 && text[0] >= '0' && text[0] <= '9')
                    work.SetInteger(text[0] - '0');
                else
                    work.ConvertTextToNumber();
                literal->Assign(work);
            }
            AppendLiteral(out, literal);
        }
        if (q >= length)
            code = CodeEnd;
        AppendPreparedBytes(out, &code, 1);
        if (code == CodeEnd)
            return;
        p = q + 1;
        rawNext = TakesRawArgument(code);
    }
}

// The function code of con().
constexpr uint8_t FunctionJoin = 21;

// A variable of the prepared form at position, read for the scope.
void ReadPreparedReference(const ItemAddress& scope, const uint8_t* bytes, int32_t position,
                           VariableReference& out) {
    out.Init();
    out.SetAddress(scope);
    std::memcpy(&out.m_group, bytes + position + 1, 4);
    std::memcpy(&out.m_field, bytes + position + 5, 2);
}

// The most arguments of a con() that is appended in place.
constexpr int32_t JoinArgumentLimit = 64;

// Whether the function code may change variables as it is evaluated: the
// value of a name and the evaluation of a text, which may reach notation
// and so run a method.
bool MayChangeVariables(uint8_t code) {
    return code == 33 || code == 82 || code == 83;
}

// Whether a code of a calculation may stand in the arguments of a join
// appended in place, opens whether it opens a bracket (a function's code
// does). The codes of functions that may change variables, of raw
// arguments and of the end are not taken.
bool TakeJoinCode(uint8_t code, bool& opens) {
    opens = false;
    if (IsFunctionCode(code)) {
        if (MayChangeVariables(code) || TakesRawArgument(code))
            return false;
        opens = true;
        return true;
    }
    if (code == CodeOpenBracket) {
        opens = true;
        return true;
    }
    return code != CodeEnd && (code <= CodeOr || code == CodeSeparator || code == CodeUnaryMinus);
}

// Where the code after the operand at p of the text form is, as the
// evaluator reads the text form; -1 for an operand the join is not
// appended in place with (a notation item, which may run a method).
int32_t SkipTextOperand(const uint8_t* bytes, int32_t p, int32_t length) {
    bool inQuote = false, atStart = true;
    for (; p < length; ++p) {
        uint8_t b = bytes[p];
        if (b == CodeQuote) {
            if (!inQuote) {
                inQuote = true;
                atStart = false;
                if (p + 1 < length && bytes[p + 1] == 1)
                    ++p;
            } else if (p + 1 < length && bytes[p + 1] == CodeQuote) {
                ++p;
            } else {
                inQuote = false;
            }
            continue;
        }
        if (inQuote)
            continue;
        if (b <= 32)
            return p;
        if (b >= TokenNotationReference) {
            if (b == TokenNotationReference)
                return -1;
            p += (b == TokenLongReference ? LongReferenceLength : ShortReferenceLength) - 1;
            atStart = false;
            continue;
        }
        if ((b >= '0' && b <= '9') || b == '.') {
            atStart = false;
            continue;
        }
        if (b == CodeEndOfEmbedded)
            return -1;
        if (atStart)
            return p;
    }
    return inQuote ? -1 : length;
}

// Where the code after the operands at p of the prepared form is; -1 for
// a notation item.
int32_t SkipPreparedOperands(const uint8_t* bytes, int32_t p, int32_t length) {
    while (p < length) {
        if (bytes[p] == PreparedReference)
            p += PreparedReferenceSize;
        else if (bytes[p] == PreparedLiteral)
            p += PreparedLiteralSize;
        else if (bytes[p] == PreparedNotation)
            return -1;
        else
            return p;
    }
    return p == length ? length : -1;
}

// The arguments of a con() that makes the whole calculation, in the
// prepared form or the text form: ends[n] is where argument n stops (at its
// separator or at the closing bracket), argument 0 the first. False when
// the calculation is no such con(), an argument is empty, there are more
// than JoinArgumentLimit of them, or an argument holds what may change
// variables as it is evaluated (notation, which may run a method, or a
// function that evaluates a text): evaluated ahead of the append, such an
// argument could see or leave the target otherwise than the join would.
bool SplitJoinArguments(const uint8_t* bytes, int32_t length, bool prepared, int32_t* ends, int32_t& count) {
    count = 0;
    if (bytes == nullptr || length < 2 || bytes[0] != FunctionJoin)
        return false;
    int32_t depth = 0;
    int32_t start = 1;
    int32_t p = 1;
    while (p < length) {
        p = prepared ? SkipPreparedOperands(bytes, p, length) : SkipTextOperand(bytes, p, length);
        if (p < 0 || p >= length)
            return false;
        uint8_t b = bytes[p];
        bool opens = false;
        if (!TakeJoinCode(b, opens))
            return false;
        if (opens) {
            ++depth;
        } else if (b == CodeCloseBracket || (b == CodeSeparator && depth == 0)) {
            if (b == CodeCloseBracket && depth > 0) {
                --depth;
            } else {
                if (p == start || count >= JoinArgumentLimit)
                    return false;
                ends[count++] = p;
                start = p + 1;
                if (b == CodeCloseBracket)
                    return count >= 2 && (p + 1 >= length || bytes[p + 1] == CodeEnd);
            }
        }
        ++p;
    }
    return false;
}

// Whether the prepared calculation is con() of a variable and of further
// operands that are each one literal or one variable: a line decoded as
// such an append only reads as it appends, which a cached loop's turns
// rely on (a join of any other arguments is appended in place by
// EvaluateAndAssign, the line left to the evaluator).
bool IsJoinOfOperands(const uint8_t* bytes, int32_t length) {
    int32_t p = 1 + PreparedReferenceSize;
    if (length <= p || bytes[0] != FunctionJoin || bytes[1] != PreparedReference || bytes[p] != CodeSeparator)
        return false;
    while (p < length && bytes[p] == CodeSeparator) {
        ++p;
        if (p + PreparedLiteralSize < length && bytes[p] == PreparedLiteral) {
            ValueCell* literal = PreparedLiteralAt(bytes, p);
            if (literal == nullptr)
                return false;
            p += PreparedLiteralSize;
        } else if (p + PreparedReferenceSize < length && bytes[p] == PreparedReference) {
            p += PreparedReferenceSize;
        } else {
            return false;
        }
    }
    return p < length && bytes[p] == CodeCloseBracket && (p + 1 >= length || bytes[p + 1] == CodeEnd);
}

// Whether the reference names the plain variable target.
bool SameVariable(const VariableReference& first, const VariableReference& target) {
    return target.m_ownerObject == nullptr && target.m_dataFile == nullptr &&
           first.m_ownerObject == nullptr && first.m_dataFile == nullptr && first.m_group == target.m_group &&
           first.m_field == target.m_field && first.m_library == target.m_library &&
           first.m_word1 == target.m_word1 && first.m_word2 == target.m_word2;
}

// Whether the first argument of con() in the text form, up to end, is the
// one reference token of the plain variable target.
bool TextJoinsOntoTarget(const ItemAddress& scope, const VariableReference& target, const uint8_t* bytes,
                         int32_t end) {
    uint8_t b = bytes[1];
    if (b <= TokenNotationReference ||
        end - 1 != (b == TokenLongReference ? LongReferenceLength : ShortReferenceLength))
        return false;
    VariableReference first;
    first.Init();
    int32_t decodedEnd = end;
    bool same =
        first.DecodeToken(scope, bytes, 1, decodedEnd) && decodedEnd == end && SameVariable(first, target);
    first.Clear();
    return same;
}

// Whether the prepared calculation is con() whose first argument is the
// plain variable target itself.
bool JoinsOntoTarget(const ItemAddress& scope, const VariableReference& target, const uint8_t* bytes,
                     int32_t length) {
    int32_t p = 1 + PreparedReferenceSize;
    if (length <= p || bytes[0] != FunctionJoin || bytes[1] != PreparedReference || bytes[p] != CodeSeparator)
        return false;
    VariableReference first;
    ReadPreparedReference(scope, bytes, 1, first);
    return SameVariable(first, target);
}

// The text literal of con(V;'text') in the prepared form: null when the
// join has other arguments, its second is no text literal, or the line's
// literal is gone.
ValueCell* SoleJoinedTextLiteral(const uint8_t* bytes, int32_t length) {
    int32_t p = 1 + PreparedReferenceSize;
    int32_t q = p + 1 + PreparedLiteralSize;
    if (q >= length || bytes[p + 1] != PreparedLiteral || bytes[q] != CodeCloseBracket ||
        (q + 1 < length && bytes[q + 1] != CodeEnd))
        return nullptr;
    ValueCell* literal = PreparedLiteralAt(bytes, p + 1);
    return literal != nullptr && literal->Type() == TypeCharacter ? literal : nullptr;
}

// The bytes of a text literal where the line holds it; an empty text as no
// bytes at a valid address.
void LiteralText(ValueCell& literal, const uint8_t*& text, int32_t& count) {
    static const uint8_t nothing = 0;
    text = nullptr;
    count = 0;
    literal.GetText(text, count, false);
    if (text == nullptr || count <= 0) {
        text = &nothing;
        count = 0;
    }
}

// The assignment of con(V;...) to V itself in the prepared form: the texts
// of the other arguments are appended to V where it is held, in place of
// joining them to a copy of V and storing that again, so that a loop of
// appends costs in proportion to what it appends. The other arguments are
// evaluated first, each as the join evaluates it (above the cell of V's
// value, their texts as con() takes them), so that one that reads V sees
// it whole; V is then grown, or where its value cannot grow in place,
// given the whole join as the evaluator would store it. A failed argument
// stores an empty text and its error is recorded, as EvaluateAndAssign
// does. True when the line is done so, error its error; false, nothing
// evaluated and nothing changed, leaves the line to the evaluator.
bool AppendInPlace(DataSession* session, const ItemAddress& scope, VariableReference& target,
                   const uint8_t* bytes, int32_t length, bool prepared, DirectValueSlot* way,
                   int32_t* knownLength, int16_t& error) {
    error = 0;
    if (session == nullptr || bytes == nullptr ||
        (prepared && !JoinsOntoTarget(scope, target, bytes, length)))
        return false;
    // One text literal, the usual append, goes from where the line holds
    // it with nothing gathered.
    if (ValueCell* literal = prepared ? SoleJoinedTextLiteral(bytes, length) : nullptr) {
        const uint8_t* text = nullptr;
        int32_t count = 0;
        LiteralText(*literal, text, count);
        Interpreter().currentItemAddress.SetAddress(scope);
        return session->AppendToCharacterValue(target, text, count, way, knownLength);
    }
    int32_t ends[JoinArgumentLimit];
    int32_t count = 0;
    if (!SplitJoinArguments(bytes, length, prepared, ends, count) ||
        (prepared ? ends[0] != 1 + PreparedReferenceSize
                  : !TextJoinsOntoTarget(scope, target, bytes, ends[0])))
        return false;
    EvaluatorStack& stack = EvaluatorStack::Instance();
    if (!stack.IsMade())
        stack.Make();
    if (stack.depth + 2 >= EvaluatorCellCount)
        return false;
    Interpreter().currentItemAddress.SetAddress(scope);
    std::string added;
    {
        ScopedDepth above(stack, static_cast<int16_t>(stack.depth + 1));
        EvaluationFrame frame;
        for (int32_t n = 1; n < count && error == 0; ++n) {
            int32_t start = ends[n - 1] + 1;
            int32_t end = ends[n];
            const uint8_t* text = nullptr;
            int32_t size = 0;
            FullValueCell value;
            if (prepared && end - start == PreparedLiteralSize && bytes[start] == PreparedLiteral &&
                PreparedLiteralAt(bytes, start) != nullptr &&
                PreparedLiteralAt(bytes, start)->Type() == TypeCharacter) {
                // A text literal is read where the line holds it.
                PreparedLiteralAt(bytes, start)->GetText(text, size, false);
            } else if (prepared && end - start == PreparedReferenceSize &&
                       bytes[start] == PreparedReference) {
                VariableReference argument;
                ReadPreparedReference(scope, bytes, start, argument);
                session->GetValue(argument, TypeAsStored, SubtypeNotGiven, value);
                if (value.Kind() > 3)
                    value.MakeIndependent();
                value.GetText(text, size, false);
            } else {
                // The argument alone, by its decoded steps where they take it.
                ValueCell* result = nullptr;
                int32_t stop = end;
                if (!EvaluateDecodedCalculation(session, scope, bytes + start, end - start, prepared, result))
                    EvaluateCalculation(frame, session, scope, bytes, start, stop, result, error, prepared);
                if (error == 0 && result != nullptr)
                    result->GetText(text, size, false);
            }
            if (error == 0 && text != nullptr && size > 0)
                added.append(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
        }
    }
    if (error != 0) {
        FullValueCell& empty = StaticResult();
        empty.SetEmptyOfType(TypeCharacter, 0);
        SetApplicationErrorCodeAndText(error, nullptr);
        session->SetValue(target, empty);
        return true;
    }
    const auto* text = reinterpret_cast<const uint8_t*>(added.data());
    auto size = static_cast<int32_t>(added.size());
    if (session->AppendToCharacterValue(target, text, size, way, knownLength))
        return true;
    // V cannot grow where it is held: the join is stored whole.
    FullValueCell joined;
    session->GetValue(target, TypeAsStored, SubtypeNotGiven, joined);
    if (joined.Kind() > 3)
        joined.MakeIndependent();
    if (joined.Type() != TypeCharacter)
        joined.ConvertToCharacter(0, false);
    joined.AppendText(text, size);
    ScopedDepth keep(stack, static_cast<int16_t>(stack.depth + 1));
    session->SetValue(target, joined);
    return true;
}

} // namespace

void EvaluateParameter(DataSession* session, const ItemAddress& scope, int16_t kind, const uint8_t* bytes,
                       int32_t length, int32_t type, uint8_t subtype, ValueCell& out) {
    Interpreter().currentItemAddress.SetAddress(scope);
    if (!out.IsEmpty())
        out.SetEmpty();
    int16_t error = EvaluateKind(session, scope, kind, bytes, length, out);
    if (out.Type() == TypeEmpty)
        out.SetEmptyOfType(TypeCharacter, 0);
    if (type != TypeAsStored && out.Type() != type)
        out.ConvertTo(type, subtype);
    if (error != 0 && session != nullptr)
        session->SetError(error, true);
}

int16_t EvaluateParameterToCell(DataSession* session, const ItemAddress& scope, int16_t kind,
                                const uint8_t* bytes, int32_t length, ValueCell*& out,
                                DecodedCalculation* decoded) {
    FullValueCell& fixed = StaticResult();
    bool calculation =
        (kind == KindCalculation && !IsDirectReference(bytes, length)) || kind == PreparedCalculationKind;
    if (!calculation || length < 1 || bytes == nullptr) {
        EvaluateParameter(session, scope, kind, bytes, length, TypeAsStored, SubtypeNotGiven, fixed);
        out = &fixed;
        return 0;
    }
    Interpreter().currentItemAddress.SetAddress(scope);
    ValueCell* result = nullptr;
    int16_t error = 0;
    bool evaluated = decoded != nullptr && kind == KindCalculation
                         ? EvaluateKeptCalculation(*decoded, session, scope, result)
                         : EvaluateDecodedCalculation(session, scope, bytes, length,
                                                      kind == PreparedCalculationKind, result);
    if (!evaluated) {
        EvaluationFrame frame;
        int32_t end = length;
        EvaluateCalculation(frame, session, scope, bytes, 0, end, result, error,
                            kind == PreparedCalculationKind);
    }
    if (error != 0 || result == nullptr || result->Type() == TypeEmpty) {
        fixed.SetEmptyOfType(TypeCharacter, 0);
        out = &fixed;
        if (error != 0)
            SetApplicationErrorCodeAndText(error, nullptr);
        return error;
    }
    out = result;
    return 0;
}

void EvaluateParameterToCell(DataSession* session, const ItemAddress& scope, int16_t kind,
                             const uint8_t* bytes, int32_t length, ValueCell& out) {
    ValueCell* result = nullptr;
    EvaluateParameterToCell(session, scope, kind, bytes, length, result);
    out.Assign(*result);
    if (out.Kind() > 3)
        out.MakeIndependent();
}

namespace {

void StoreThrough(DataSession& session, VariableReference& target, DirectValueSlot* way, ValueCell& value) {
    if (way != nullptr)
        session.SetValue(target, *way, value);
    else
        session.SetValue(target, value);
}

// A calculation's result stored into the target. A target of the group the
// figures of the calculation were read from (figured, just evaluated), in
// the same address, is held by the buffer they were read from, which is not
// looked for again; any other target is stored through the way. (Made in
// line: it follows most evaluations of a loop.)
[[gnu::always_inline]] inline void StoreCalculated(DataSession& session, const ItemAddress& scope,
                                                   VariableReference& target, DirectValueSlot* way,
                                                   const DecodedCalculation* figured, ValueCell& value) {
    ListObject* held = figured != nullptr ? figured->FiguresBuffer(target.m_group) : nullptr;
    if (held != nullptr && target.m_ownerObject == nullptr && target.m_dataFile == nullptr &&
        target.m_library == scope.m_library && target.m_word1 == scope.m_word1 &&
        target.m_word2 == scope.m_word2) {
        session.SetValueInBuffer(*held, target, value);
        return;
    }
    StoreThrough(session, target, way, value);
}

} // namespace

int16_t EvaluateAndAssign(DataSession* session, const ItemAddress& scope, VariableReference& target,
                          int16_t kind, const uint8_t* bytes, int32_t length, DirectValueSlot* way,
                          DecodedCalculation* decoded) {
    EvaluatorStack& stack = EvaluatorStack::Instance();
    bool calculation =
        (kind == KindCalculation && !IsDirectReference(bytes, length)) || kind == PreparedCalculationKind;
    if (!calculation || length < 1 || bytes == nullptr) {
        FullValueCell value;
        EvaluateParameter(session, scope, kind, bytes, length, TypeAsStored, SubtypeNotGiven, value);
        if (session != nullptr)
            StoreThrough(*session, target, way, value);
        return 0;
    }
    // Of the text form, only a con() can be appended in place.
    bool prepared = kind == PreparedCalculationKind;
    int16_t appendError = 0;
    if ((prepared || (length >= 2 && bytes[0] == ::FunctionJoin)) &&
        AppendInPlace(session, scope, target, bytes, length, prepared, way, nullptr, appendError))
        return appendError;
    ValueCell* result = nullptr;
    int16_t error = EvaluateParameterToCell(session, scope, kind, bytes, length, result, decoded);
    // While the value is stored, whatever the store evaluates works above
    // the result cell.
    int16_t depth = error == 0 && result != &stack.ParameterResult() ? stack.resultDepth : stack.depth;
    {
        ScopedDepth keep(stack, depth);
        // The kept calculation was evaluated just now only for the text form.
        const DecodedCalculation* figured = error == 0 && kind == KindCalculation ? decoded : nullptr;
        if (session != nullptr)
            StoreCalculated(*session, scope, target, way, figured, *result);
    }
    return error;
}

namespace {

// ReadDirectReference through the way to the variable.
bool ReadDirectReferenceThrough(DataSession& session, const ItemAddress& scope, const uint8_t* bytes,
                                int32_t length, DirectValueSlot& way, ValueCell& out) {
    VariableReference reference;
    reference.Init();
    int32_t end = length;
    bool read = false;
    if (reference.DecodeToken(scope, bytes, 0, end) && end == length) {
        session.GetValue(reference, way, out);
        if (out.Kind() > 3)
            out.MakeIndependent();
        read = true;
    }
    reference.Clear();
    return read;
}

} // namespace

int16_t EvaluateAndAssignDecoded(DataSession* session, const ItemAddress& scope, VariableReference& target,
                                 DecodedLine& decoded, int16_t kind, const uint8_t* bytes, int32_t length) {
    if (decoded.state == DecodedUnknown) {
        if (kind == KindCalculation && bytes != nullptr && length > 0 && IsDirectReference(bytes, length))
            decoded.state = DecodedDirect;
        else if (kind != PreparedCalculationKind || bytes == nullptr)
            decoded.state = DecodedLeft;
        else if (IsJoinOfOperands(bytes, length))
            decoded.state = DecodedAppend;
        // A join onto the target is appended in place by EvaluateAndAssign,
        // at the cost of what it appends, never evaluated whole.
        else if (!JoinsOntoTarget(scope, target, bytes, length) && decoded.calculation.Decode(bytes, length))
            decoded.state = DecodedCalculated;
        else
            decoded.state = DecodedLeft;
    }
    int16_t appendError = 0;
    if (decoded.state == DecodedAppend &&
        AppendInPlace(session, scope, target, bytes, length, true, &decoded.target,
                      decoded.targetLength != DecodedLengthNotKept ? &decoded.targetLength : nullptr,
                      appendError))
        return appendError;
    // As EvaluateParameter reads a reference alone, and EvaluateAndAssign
    // stores it.
    if (decoded.state == DecodedDirect && session != nullptr) {
        Interpreter().currentItemAddress.SetAddress(scope);
        FullValueCell value;
        if (ReadDirectReferenceThrough(*session, scope, bytes, length, decoded.source, value)) {
            if (value.Type() == TypeEmpty)
                value.SetEmptyOfType(TypeCharacter, 0);
            session->SetValue(target, decoded.target, value);
            return 0;
        }
    }
    EvaluatorStack& stack = EvaluatorStack::Instance();
    ValueCell* result = nullptr;
    if (decoded.state != DecodedCalculated || bytes == nullptr || length < 1 ||
        target.m_ownerObject != nullptr)
        return EvaluateAndAssign(session, scope, target, kind, bytes, length, &decoded.target);
    Interpreter().currentItemAddress.SetAddress(scope);
    if (!decoded.calculation.Evaluate(session, scope, result))
        return EvaluateAndAssign(session, scope, target, kind, bytes, length, &decoded.target);
    // As EvaluateParameterToCell: an empty result is stored as an empty
    // text, and whatever the store evaluates works above the result.
    int16_t depth = stack.resultDepth;
    if (result->Type() == TypeEmpty) {
        stack.ParameterResult().SetEmptyOfType(TypeCharacter, 0);
        result = &stack.ParameterResult();
        depth = stack.depth;
    }
    ScopedDepth keep(stack, depth);
    if (session == nullptr)
        return 0;
    StoreCalculated(*session, scope, target, &decoded.target, &decoded.calculation, *result);
    return 0;
}

bool PrepareLiteralAppend(const ItemAddress& scope, const VariableReference& target,
                          const DecodedLine& decoded, const uint8_t* bytes, int32_t length,
                          ListObject* buffer, LiteralAppend& append) {
    append = LiteralAppend();
    if (buffer == nullptr || decoded.state != DecodedAppend || bytes == nullptr ||
        !JoinsOntoTarget(scope, target, bytes, length))
        return false;
    ValueCell* literal = SoleJoinedTextLiteral(bytes, length);
    if (literal == nullptr || target.m_field < 1 || target.m_field > buffer->RowColumnCount())
        return false;
    // A short field is stored the ordinary way at every turn.
    int32_t limit = buffer->CharacterFieldLength(target.m_field);
    if (limit > 0 && limit <= 255)
        return false;
    LiteralText(*literal, append.text, append.count);
    append.buffer = buffer;
    append.limit = limit;
    return true;
}

bool RunLiteralAppend(DataSession& session, VariableReference& target, LiteralAppend& append) {
    return session.AppendToHeldCharacterValue(*append.buffer, target, append.text, append.count,
                                              &append.limit);
}

int16_t EvaluateCalculationAt(DataSession* session, const ItemAddress& scope, const uint8_t* bytes,
                              int32_t start, int32_t& end, ValueCell& out) {
    EvaluationFrame frame;
    ValueCell* result = nullptr;
    int16_t error = 0;
    EvaluateCalculation(frame, session, scope, bytes, start, end, result, error, false);
    if (error != 0) {
        out.SetEmptyOfType(TypeCharacter, 0);
        return error;
    }
    out.Assign(*result);
    if (out.Type() == TypeEmpty)
        out.SetEmptyOfType(TypeCharacter, 0);
    return 0;
}

bool PrepareParameter(int16_t kind, const uint8_t* bytes, int32_t length, int16_t& outKind,
                      MemoryBlock& out) {
    out.Resize(0);
    outKind = kind;
    if (bytes == nullptr || length < 1)
        return false;
    if (kind == KindName) {
        if (std::memchr(bytes, NameMarker, static_cast<size_t>(length)) != nullptr)
            return false;
        AppendPreparedBytes(out, bytes, length);
        outKind = KindRawText;
        return true;
    }
    if (kind == KindCalculation || kind == KindCalculation28) {
        if (IsDirectReference(bytes, length))
            return false;
        PrepareCalculation(bytes, length, out);
        outKind = PreparedCalculationKind;
        return true;
    }
    if ((kind >= 3 && kind <= 11) || (kind >= 60 && kind <= 62)) {
        MemoryBlock copy;
        copy.Resize(length);
        std::memcpy(copy.Data(), bytes, static_cast<size_t>(length));
        copy.SetLength(length);
        bool any = false;
        int32_t count = GetSubParameterCount(bytes, length);
        for (int32_t n = 1; n <= count; ++n) {
            uint8_t entryKind = 0;
            int32_t offset = 0, dataLength = 0;
            if (!LocateSubParameter(n, copy.Data(), copy.Length(), entryKind, offset, dataLength, false))
                break;
            if (entryKind != KindCalculation && entryKind != KindCalculation28)
                continue;
            MemoryBlock prepared;
            int16_t preparedKind = 0;
            std::vector<uint8_t> data(copy.Data() + offset, copy.Data() + offset + dataLength);
            if (!PrepareParameter(entryKind, data.data(), dataLength, preparedKind, prepared))
                continue;
            if (prepared.Length() > 65535) {
                ReleasePreparedCalculation(PreparedCalculationKind, prepared.Data(), prepared.Length());
                continue;
            }
            ReplaceSubParameter(n, static_cast<uint8_t>(preparedKind), prepared.Data(), prepared.Length(),
                                copy, false);
            any = true;
        }
        if (!any)
            return false;
        AppendPreparedBytes(out, copy.Data(), copy.Length());
        return true;
    }
    return false;
}

void ReleasePreparedCalculation(int16_t kind, uint8_t* bytes, int32_t length) {
    if (bytes == nullptr || length < 1)
        return;
    if (kind == PreparedCalculationKind) {
        int32_t p = 0;
        while (p < length) {
            uint8_t b = bytes[p];
            if (b == PreparedNotation && p + PreparedNotationHeader <= length) {
                int32_t size = 0;
                std::memcpy(&size, bytes + p + 1, 4);
                if (size < 0 || size > length - p - PreparedNotationHeader)
                    return;
                p += PreparedNotationHeader + size;
            } else if (b == PreparedReference && p + PreparedReferenceSize <= length) {
                p += PreparedReferenceSize;
            } else if (b == PreparedLiteral && p + PreparedLiteralSize <= length) {
                ValueCell* literal = nullptr;
                std::memcpy(&literal, bytes + p + 1, sizeof(literal));
                if (literal != nullptr && EvaluatorStack::Instance().UnregisterLiteral(literal))
                    delete literal;
                std::memset(bytes + p + 1, 0, sizeof(literal));
                p += PreparedLiteralSize;
            } else if (b == CodeEnd) {
                return;
            } else {
                ++p;
            }
        }
        return;
    }
    if ((kind >= 3 && kind <= 11) || (kind >= 60 && kind <= 63)) {
        int32_t count = GetSubParameterCount(bytes, length);
        for (int32_t n = 1; n <= count; ++n) {
            uint8_t entryKind = 0;
            int32_t offset = 0, dataLength = 0;
            if (!LocateSubParameter(n, bytes, length, entryKind, offset, dataLength, kind == KindHeadList))
                break;
            if (entryKind == PreparedCalculationKind)
                ReleasePreparedCalculation(PreparedCalculationKind, bytes + offset, dataLength);
        }
    }
}

void ExtractPreparedOperands(bool prepare, int16_t kind, const uint8_t* bytes, int32_t length,
                             int16_t& outKind, uint8_t*& out, int32_t& outLength) {
    out = nullptr;
    outLength = 0;
    outKind = kind;
    if (bytes == nullptr || length < 1)
        return;
    MemoryBlock prepared;
    int16_t preparedKind = kind;
    const uint8_t* source = bytes;
    int32_t size = length;
    if (prepare && PrepareParameter(kind, bytes, length, preparedKind, prepared)) {
        source = prepared.Data();
        size = prepared.Length();
        outKind = preparedKind;
    }
    out = new uint8_t[static_cast<size_t>(size)];
    std::memcpy(out, source, static_cast<size_t>(size));
    outLength = size;
}

void ReleasePreparedCopy(int16_t kind, uint8_t* copy, int32_t length) {
    ReleasePreparedCalculation(kind, copy, length);
    delete[] copy;
}

int16_t CompileCalculationText(const ItemAddress& scope, const uint8_t* text, int32_t length,
                               MemoryBlock& out, int32_t& errorStart, int32_t& errorEnd) {
    return CompileParameter(scope, KindCalculation, text, length, out, errorStart, errorEnd);
}
