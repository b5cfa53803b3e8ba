/*
 * Evaluates calculations held as bytes, in a text form or a prepared form, on one shared stack of
 * value cells. EvaluateCalculation reads an operand into the next cell, then takes the code behind
 * it, which may first have pending codes reduced. A whole calculation is offered beforehand to its
 * decoded steps, which DecodeWith records by imitating those reductions without computing
 * anything. Run tries the steps on plain figures and falls back to the stack cells. Both ways have
 * to agree, so a change to how codes are reduced in one belongs in the other too. A result points
 * to a cell that a later evaluation may overwrite.
 */
#include "method/eval/evaluator.h"

#include <cstring>
#include <string>

#include "core/host/program_state.h"
#include "core/memory/byte_order.h"
#include "core/memory/scoped_value.h"
#include "core/rows/list_object.h"
#include "core/text/number_text.h"
#include "core/text/resource_text.h"
#include "core/values/value_types.h"
#include "data/context/data_session.h"
#include "data/search/search_calculations.h"
#include "method/eval/calculation_cache.h"
#include "method/eval/calculation_figure.h"
#include "method/eval/parameter_evaluation.h"
#include "method/method_errors.h"
#include "method/method_services.h"
#include "method/text/parameter_kinds.h"
#include "notation/core/notation_item.h"
#include "notation/core/notation_token.h"

// The bytes after the tag hold a pointer, copied out with memcpy because it may lie at an
// unaligned address. It is handed on only while the stack still has the cell registered as a
// literal; a null or unregistered pointer gives null.
ValueCell* PreparedLiteralAt(const uint8_t* bytes, int32_t p) {
    ValueCell* literal = nullptr;
    std::memcpy(&literal, bytes + p + 1, sizeof(literal));
    return literal != nullptr && EvaluatorStack::Instance().IsLiteral(literal) ? literal : nullptr;
}

namespace {

// Resource text of the letters of format texts.
constexpr int32_t TextFormatLetters = 716;

// The precedence sets: the stacked codes an incoming code reduces. Codes
// without a set reduce everything; the open bracket's set is empty.
constexpr uint32_t Bits(std::initializer_list<int> codes) {
    // Each code becomes one bit, so a code must be below 32 to have a place in the mask. For
    // example {3, 4, 25} gives 8 + 16 + 0x2000000 = 0x2000018.
    uint32_t set = 0;
    for (int code : codes)
        set |= 1u << code;
    return set;
}
// The four sets that follow nest: the multiplicative one lies within the additive, that within the
// comparison, and that within the logical. The larger the set, the more pending codes are worked
// out before the incoming one, so the weaker the incoming one binds. A set that holds its own
// operators makes them group from the left.
constexpr uint32_t SetAdditive = Bits({1, 2, 3, 4, 25});
constexpr uint32_t SetMultiplicative = Bits({3, 4, 25});
constexpr uint32_t SetComparison = Bits({1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 25});
constexpr uint32_t SetLogical = Bits({1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 14, 25});
// With an empty set the first pending code already stops the reduction, so everything before an
// open bracket waits until the bracket is closed.
constexpr uint32_t SetNone = 0;

// The set of an incoming code; false for the codes that reduce without a
// precedence test (the end, ")" and every code above 25).
bool PrecedenceSet(uint8_t code, uint32_t& set) {
    // On false the set is left as the caller had it; both reducers test the answer before they
    // look at the mask.
    switch (code) {
    case CodeAdd:
    case CodeSubtract:
        set = SetAdditive;
        return true;
    case CodeMultiply:
    case CodeDivide:
        set = SetMultiplicative;
        return true;
    case CodeOpenBracket:
        set = SetNone;
        return true;
    case CodeGreater:
    case CodeLess:
    case CodeNotEqual:
    case CodeEqual:
    case CodeGreaterOrEqual:
    case CodeLessOrEqual:
        set = SetComparison;
        return true;
    case CodeAnd:
    case CodeOr:
    case CodeSeparator:
        set = SetLogical;
        return true;
    default:
        return false;
    }
}

// Where a reference or notation token at position ends; never past end,
// always past position.
int32_t TokenEnd(const ItemAddress& scope, const uint8_t* bytes, int32_t position, int32_t end) {
    // A notation token has no fixed length, so its chain is built just to learn where it ends and
    // is then deleted. The check at the end keeps the caller's loop moving forward: an end at or
    // before the start, or beyond the calculation, becomes the calculation's end.
    int32_t tokenEnd = end;
    if (bytes[position] == TokenNotationReference) {
        NotationItem* chain = nullptr;
        BuildNotationChainFromTokens(chain, scope, bytes, position, tokenEnd);
        delete chain;
    } else {
        tokenEnd =
            position + (bytes[position] == TokenLongReference ? LongReferenceLength : ShortReferenceLength);
    }
    if (tokenEnd <= position || tokenEnd > end)
        tokenEnd = end;
    return tokenEnd;
}

// Puts the depth back and lets go of a held list line when the evaluation
// ends, however it ends.
class EvaluationGuard {
public:
    // The depth is noted here, before the first operand takes a cell. The held line is looked at
    // only on the way out, since a function may set it in the frame during the evaluation.
    EvaluationGuard(EvaluatorStack& stack, EvaluationFrame& frame)
        : m_stack(stack), m_frame(frame), m_depth(stack.depth) {}
    // Putting the depth back does not touch the cells. The result pointer given to the caller
    // therefore still leads to its value, in a cell that now counts as free and that a later
    // evaluation can take.
    ~EvaluationGuard() {
        m_stack.depth = m_depth;
        if (m_frame.heldLine != nullptr && m_frame.session != nullptr)
            m_frame.session->PopListLine(m_frame.heldLine);
        m_frame.heldLine = nullptr;
    }
    EvaluationGuard(const EvaluationGuard&) = delete;
    EvaluationGuard& operator=(const EvaluationGuard&) = delete;
    int16_t EntryDepth() const { return m_depth; }

private:
    EvaluatorStack& m_stack;
    EvaluationFrame& m_frame;
    int16_t m_depth;
};

// The caller has filled the reference record of depth d beforehand and sets it as the operand
// reference again afterwards. In between the cell has no reference. Without a session the cell
// stays empty. The higher kinds are made independent because the operators write their results
// into operand cells.
void ReadReferenceValue(EvaluationFrame& frame, EvaluatorStack& stack, int16_t d, FullValueCell& cell) {
    VariableReference& record = stack.ReferenceRecord(d);
    stack.SetOperandReference(d, nullptr);
    stack.ClearOperandReference(d);
    cell.SetEmpty();
    if (frame.session != nullptr)
        frame.session->GetValue(record, TypeAsStored, 255, cell);
    if (cell.Kind() > 3)
        cell.MakeIndependent();
}

// A cell of another type is emptied, not converted, so its former value is lost. A length of zero
// still leaves an empty text, which callers use to turn the cell into text.
void AppendToCell(FullValueCell& cell, const uint8_t* bytes, int32_t length) {
    if (cell.Type() != TypeCharacter)
        cell.SetEmptyOfType(TypeCharacter, 0);
    if (length > 0)
        cell.AppendText(bytes, length);
}

// Reads the operand of the text form after position into cell d; found
// tells whether there was one, code the byte that followed it.
void ReadTextOperand(EvaluationFrame& frame, EvaluatorStack& stack, int16_t d, int32_t& position,
                     bool& rawNext, bool& found, uint8_t& code) {
    const uint8_t* bytes = frame.bytes;
    const int32_t end = frame.end;
    FullValueCell& cell = stack.Cell(d);
    cell.SetEmpty();
    // The run from pending up to p is read but not yet copied. hasValue says that an operand
    // exists, final that it must not be converted to a number at the end, and atStart that nothing
    // of the operand has been met, so that the next byte may still be a function's code.
    bool inQuote = false, atStart = true, final = false, hasValue = false;
    int32_t pending = position + 1;
    int32_t p = position + 1;
    code = CodeEnd;
    for (; p < end; ++p) {
        uint8_t b = bytes[p];
        if (rawNext) {
            // The argument of a raw function is copied as it stands, without being evaluated, and
            // counts as final. The flag is cleared at once, as it covers one argument.
            int32_t n = RawArgumentLength(bytes, p, end);
            AppendToCell(cell, bytes + p, n);
            hasValue = final = true;
            rawNext = false;
            atStart = false;
            // The loop's own step adds the last byte. With a length of 0 p comes back to the same
            // byte, which is then read in the ordinary way.
            p += n - 1;
            pending = p + 1;
            continue;
        }
        if (b == CodeQuote) {
            if (!inQuote) {
                inQuote = true;
                final = true;
                atStart = false;
                // A byte of 1 directly behind the opening quote does not belong to the text and is
                // passed over. DecodeStored does the same, and the two have to agree.
                if (p + 1 < end && bytes[p + 1] == 1)
                    ++p;
                pending = p + 1;
                cell.SetEmptyOfType(TypeCharacter, 0);
                hasValue = true;
            } else if (p + 1 < end && bytes[p + 1] == CodeQuote) {
                // A doubled quote stands for one: the run is copied including the first quote and
                // the second is skipped. For 'it''s' this appends it' and later s, which gives
                // it's.
                AppendToCell(cell, bytes + pending, p + 1 - pending);
                ++p;
                pending = p + 1;
            } else {
                AppendToCell(cell, bytes + pending, p - pending);
                inQuote = false;
                pending = p + 1;
            }
            continue;
        }
        // Between quotes bytes of any value are text, also those that would be codes or reference
        // tokens outside. That is why this test comes before the tests for them.
        if (inQuote)
            continue;
        // The loop stops on the code, not behind it, so position is the code's own place and the
        // next operand starts one byte later.
        if (b <= 32) {
            code = b;
            break;
        }
        if (b >= '0' && b <= '9') {
            atStart = false;
            continue;
        }
        if (b >= TokenNotationReference) {
            VariableReference& record = stack.ReferenceRecord(d);
            // The end is worked out separately and the loop goes on from it, whatever DecodeToken
            // makes of decodedEnd. A token that cannot be decoded still has a length to step over;
            // its record is reset to the bare address before the value is read.
            int32_t tokenEnd = TokenEnd(frame.address, bytes, p, end);
            int32_t decodedEnd = end;
            record.ClearIfSet();
            if (!record.DecodeToken(frame.address, bytes, p, decodedEnd)) {
                record.Init();
                record.SetAddress(frame.address);
            }
            ReadReferenceValue(frame, stack, d, cell);
            stack.SetOperandReference(d, &record);
            final = hasValue = true;
            atStart = false;
            p = tokenEnd - 1;
            pending = tokenEnd;
            continue;
        }
        if (b == '.') {
            atStart = false;
            // Calculations are stored with a point, while the conversion of text to a number
            // expects the separator in force. With a comma, 12.5 is put together from 12, the
            // comma and 5; with a point the byte simply stays in the run.
            uint8_t separator = DecimalSeparator();
            if (separator != '.') {
                AppendToCell(cell, bytes + pending, p - pending);
                AppendToCell(cell, &separator, 1);
                hasValue = true;
                pending = p + 1;
            }
            continue;
        }
        if (b == CodeEndOfEmbedded) {
            // The bracket is reported as the end, but position stays on it, so the caller learns
            // from the returned end where the embedded calculation stopped.
            code = CodeEnd;
            break;
        }
        // A byte that got past the tests above is a function's code only when the operand has not
        // begun. After a digit or a point it stays in the pending run and becomes part of the text
        // to be converted.
        if (atStart) {
            code = b;
            break;
        }
    }
    if (p > end)
        p = end;
    position = p;
    // What follows an opening quote that is not closed is not copied: 'abc up to the end gives an
    // empty text.
    int32_t n = inQuote ? 0 : p - pending;
    if (n > 0) {
        if (hasValue) {
            AppendToCell(cell, bytes + pending, n);
        } else if (n == 1 && bytes[pending] >= '0' && bytes[pending] <= '9') {
            // One digit alone becomes an integer straight away: 7 gives the integer 7, while 12
            // goes through text and the conversion below. The special case in DecodeStored must
            // stay the same as this one.
            cell.SetInteger(bytes[pending] - '0');
            final = true;
        } else {
            cell.SetData(TypeCharacter, bytes + pending, n, 0);
        }
        hasValue = true;
    }
    // Only an operand made of digits, points and other unquoted bytes gets here without final. A
    // quoted '12' stays text, and the value of a variable keeps its type.
    if (!final && hasValue)
        cell.ConvertTextToNumber();
    found = hasValue;
}

// Reads the items of the prepared form after position into cell d.
void ReadPreparedOperand(EvaluationFrame& frame, EvaluatorStack& stack, int16_t d, int32_t& position,
                         bool& found, uint8_t& code) {
    // Several items in a row are accepted, each replacing the value in the cell, so the last one
    // counts. The first byte that is not a complete item ends the operand and is its code.
    // DecodedCalculation::Decode declines such rows and leaves them to this loop.
    const uint8_t* bytes = frame.bytes;
    const int32_t end = frame.end;
    FullValueCell& cell = stack.Cell(d);
    cell.SetEmpty();
    found = false;
    int32_t p = position + 1;
    while (p < end) {
        uint8_t b = bytes[p];
        if (b == PreparedNotation && p + PreparedNotationHeader <= end) {
            int32_t length = 0;
            std::memcpy(&length, bytes + p + 1, 4);
            int32_t tokenStart = p + PreparedNotationHeader;
            // A length that is negative or larger than what is left is cut to what is left.
            // Comparing with the difference avoids an addition that could overflow.
            if (length < 0 || length > end - tokenStart)
                length = end - tokenStart;
            VariableReference& record = stack.ReferenceRecord(d);
            int32_t tokenEnd = tokenStart + length;
            record.ClearIfSet();
            if (length == 0 || !record.DecodeToken(frame.address, bytes, tokenStart, tokenEnd)) {
                record.Init();
                record.SetAddress(frame.address);
            }
            ReadReferenceValue(frame, stack, d, cell);
            stack.SetOperandReference(d, &record);
            p = tokenStart + length;
            found = true;
        } else if (b == PreparedReference && p + PreparedReferenceSize <= end) {
            VariableReference& record = stack.ReferenceRecord(d);
            record.Clear();
            record.SetAddress(frame.address);
            // Group and field lie in the machine's own byte order here, four bytes and then two,
            // and are copied because they may be unaligned. The text form has them in big-endian
            // order and needs the conversion.
            std::memcpy(&record.m_group, bytes + p + 1, 4);
            std::memcpy(&record.m_field, bytes + p + 5, 2);
            ReadReferenceValue(frame, stack, d, cell);
            stack.SetOperandReference(d, &record);
            p += PreparedReferenceSize;
            found = true;
        } else if (b == PreparedLiteral && p + PreparedLiteralSize <= end) {
            // A literal that is no longer registered still counts as an operand: found becomes
            // true and the item is stepped over, while the cell keeps what it held before, which
            // is empty for the first item.
            if (ValueCell* literal = PreparedLiteralAt(bytes, p)) {
                cell.AssignShared(*literal);
                if (cell.Kind() > 3)
                    cell.MakeIndependent();
            }
            p += PreparedLiteralSize;
            found = true;
        } else {
            break;
        }
    }
    if (p >= end) {
        p = end;
        // There is no byte to read at the end, so the end code is supplied. A closing square
        // bracket gets no special treatment here, unlike in the text form.
        code = CodeEnd;
    } else {
        code = bytes[p];
    }
    position = p;
}

} // namespace

bool IsFunctionCode(uint8_t code) {
    // Decides how a pending code is reduced. In ReduceOperators a code refused here that is
    // neither an open bracket nor the unary minus is treated as a binary operator with a cell on
    // its left.
    if (code < 15 || code > 103)
        return false;
    switch (code) {
    case CodeSeparator:
    case CodeUnaryMinus:
    case 39:
    case 93:
    case 94:
        return false;
    default:
        return !(code >= 45 && code <= 57);
    }
}

bool TakesRawArgument(uint8_t code) {
    // For these codes the main loop sets rawNext, and the text reader then copies the next
    // argument unevaluated. The reader of the prepared form takes no such flag.
    return (code >= 87 && code <= 91) || code == 100;
}

int32_t RawArgumentLength(const uint8_t* bytes, int32_t position, int32_t end) {
    return GetCompoundLength(bytes, position, end);
}

namespace {

// Searches evaluate their calculations through the program's evaluator.
class EvaluatorSearchCalculations : public SearchCalculations {
public:
    // The leading :: in this method and the next matters: without it the name would find the
    // method itself, and the call would recurse without end.
    void EvaluateParameter(DataSession* session, const ItemAddress& scope, int16_t kind, const uint8_t* bytes,
                           int32_t length, int32_t type, uint8_t subtype, ValueCell& out) override {
        ::EvaluateParameter(session, scope, kind, bytes, length, type, subtype, out);
    }
    int16_t EvaluateAndAssign(DataSession* session, const ItemAddress& scope, VariableReference& target,
                              int16_t kind, const uint8_t* bytes, int32_t length) override {
        return ::EvaluateAndAssign(session, scope, target, kind, bytes, length);
    }
};

} // namespace

// Constructor and destructor are defined here because the unique_ptr needs the complete
// CalculationCache to create and destroy it.
EvaluatorStack::EvaluatorStack() : m_calculations(std::make_unique<CalculationCache>()) {}
EvaluatorStack::~EvaluatorStack() = default;

// The cache is told only when the cell really was registered, because decoded operands keep plain
// pointers to literals. From here on PreparedLiteralAt refuses the pointer as well. False means
// that the cell was not known.
bool EvaluatorStack::UnregisterLiteral(const ValueCell* cell) {
    if (m_literals.erase(cell) == 0)
        return false;
    m_calculations->LiteralReleased();
    return true;
}

// Does nothing when this stack has installed itself already or when other calculations are in
// place. The object is created before the install that is given its address.
void EvaluatorStack::InstallForSearches() {
    if (m_searchInstall != nullptr || SearchCalculationsInstalled())
        return;
    m_searches = std::make_unique<EvaluatorSearchCalculations>();
    m_searchInstall = std::make_unique<SearchCalculationsInstall>(m_searches.get());
}

// Takes away only an install made by this stack; without one nothing happens. The calculations
// object itself stays until the next install replaces it.
void EvaluatorStack::RemoveFromSearches() {
    m_searchInstall.reset();
}

// Repeated calls do nothing. A depth of -1 is the empty stack: the first operand goes into cell 0.
// The evaluation functions below call this themselves when the stack is not yet made, while
// DecodedCalculation's own methods just decline.
void EvaluatorStack::Make() {
    if (m_made)
        return;
    for (int16_t d = 0; d < EvaluatorCellCount; ++d) {
        m_cells[d].InitFull();
        m_references[d].Init();
        m_operandReferences[d] = nullptr;
    }
    m_emptyResult.InitFull();
    depth = -1;
    resultDepth = -1;
    LoadResourceText(TextFormatLetters, m_formatLetters);
    m_made = true;
}

// The cells are released and initialised again, so they are left in a valid empty state, and the
// next evaluation makes the stack anew because m_made is false. Pointers to earlier results mean
// nothing after this.
void EvaluatorStack::Release() {
    if (!m_made)
        return;
    for (int16_t d = EvaluatorCellCount - 1; d >= 0; --d) {
        m_references[d].Clear();
        m_operandReferences[d] = nullptr;
        m_cells[d].Release();
        m_cells[d].InitFull();
    }
    m_emptyResult.Release();
    m_emptyResult.InitFull();
    depth = -1;
    m_made = false;
}

// The stack keeps its own copy of the reference, so the caller's may go away. When the caller
// passes the record of this very index, copying is skipped: clearing it first would wipe out the
// reference to be kept.
void EvaluatorStack::SetOperandReference(int16_t index, const VariableReference* reference) {
    if (reference == nullptr) {
        m_operandReferences[index] = nullptr;
        return;
    }
    if (reference != &m_references[index]) {
        m_references[index].ClearIfSet();
        m_references[index].Assign(*reference);
    }
    m_operandReferences[index] = &m_references[index];
}

// The cache finds or makes the decoded form. False, also for null bytes, means that the
// calculation was not evaluated and the caller has to go to EvaluateCalculation. The end of the
// scan is not passed on.
bool EvaluateDecodedCalculation(DataSession* session, const ItemAddress& address, const uint8_t* bytes,
                                int32_t length, bool prepared, ValueCell*& result) {
    EvaluatorStack& stack = EvaluatorStack::Instance();
    if (!stack.IsMade())
        stack.Make();
    int32_t end = 0;
    return bytes != nullptr &&
           stack.Calculations().Evaluate(session, address, bytes, length, prepared, result, end);
}

// For a caller that holds the decoded form itself, which saves the search in the cache. False
// means that the steps could not run, for example because the calculation was not decoded or the
// stack has too little room left.
bool EvaluateKeptCalculation(DecodedCalculation& decoded, DataSession* session, const ItemAddress& address,
                             ValueCell*& result) {
    EvaluatorStack& stack = EvaluatorStack::Instance();
    if (!stack.IsMade())
        stack.Make();
    return decoded.EvaluateOnStack(session, address, result);
}

// Operands go to cells and codes to the frame's entries. With an empty stack, 2+3*4 puts 2 in cell
// 0, pushes +, puts 3 in cell 1, pushes * because + is not in its set, and puts 4 in cell 2. The
// end then reduces * into cell 1 (12) and + into cell 0 (14). The result is given even when error
// is set, so callers must look at error first.
void EvaluateCalculation(EvaluationFrame& frame, DataSession* session, const ItemAddress& address,
                         const uint8_t* bytes, int32_t start, int32_t& end, ValueCell*& result,
                         int16_t& error, bool prepared) {
    EvaluatorStack& stack = EvaluatorStack::Instance();
    if (!stack.IsMade())
        stack.Make();
    frame.address.SetAddress(address);
    frame.session = session;
    frame.count = 0;
    frame.heldLine = nullptr;
    frame.rescan = false;
    frame.prepared = prepared;
    frame.bytes = bytes;
    // Null bytes are treated as an empty calculation: end equals start, nothing is read, and the
    // result is the empty one.
    frame.end = bytes == nullptr ? start : end;
    error = 0;
    // A whole calculation goes by its decoded steps where they take it.
    if (start == 0 && bytes != nullptr &&
        stack.Calculations().Evaluate(session, address, bytes, end, prepared, result, end))
        return;
    EvaluationGuard guard(stack, frame);
    // The readers begin one byte behind position, which normally stands on the code just handled.
    // Starting one before the calculation makes the first operand begin at start.
    int32_t position = start - 1;
    bool rawNext = false;
    for (;;) {
        // The operand step.
        if (stack.depth + 1 >= EvaluatorCellCount) {
            error = ErrorEvaluatorFull;
            break;
        }
        int16_t d = ++stack.depth;
        // The next cell is taken before it is known whether an operand follows, and a reference
        // left over from earlier use must not be mistaken for this operand's.
        stack.ClearOperandReference(d);
        bool found = false;
        uint8_t code = CodeEnd;
        if (prepared)
            ReadPreparedOperand(frame, stack, d, position, found, code);
        else
            ReadTextOperand(frame, stack, d, position, rawNext, found, code);
        if (!found) {
            // With nothing in front of a closing bracket the cell is given back, but left as an
            // empty text. A function called with empty brackets then finds that in its first cell.
            if (code == CodeCloseBracket)
                stack.Cell(d).SetEmptyOfType(TypeCharacter, 0);
            --stack.depth;
        }
        // The code.
        if (code < 15) {
            // A function may ask, by answering -1, for its argument to be read again.
            // ReduceOperators then leaves its entry in place and sets this flag, and the loop
            // reads on from the position that the function has set.
            frame.rescan = false;
            if (frame.count > 0)
                error = ReduceOperators(frame, code, position);
            if (error != 0)
                break;
            if (frame.rescan)
                continue;
            if (code == CodeEnd)
                break;
            // A closing bracket is not pushed. The next pass normally finds no operand directly
            // behind it and comes to the code that follows.
            if (code == CodeCloseBracket)
                continue;
        } else if (code == CodeSeparator) {
            // The separator ends one argument: its operators are reduced down to the function,
            // whose code stops the reduction, and the function is then called with false to take
            // the argument so far. An answer of -1 is no error here. The separator itself is not
            // pushed.
            if (frame.count > 0)
                error = ReduceOperators(frame, code, position);
            if (error == 0 && frame.count > 0) {
                int16_t r = ExecuteFunctionCode(frame, frame.count, false, position);
                error = r == -1 ? 0 : r;
            }
            if (error != 0)
                break;
            continue;
        } else if (TakesRawArgument(code)) {
            rawNext = true;
        }
        if (frame.count >= EvaluatorOperatorCount) {
            error = ErrorEvaluatorFull;
            break;
        }
        // Entries are counted from 1, so a count of 0 means that nothing is pending. firstCell is
        // the cell the next operand will get: for a binary operator that is the right operand,
        // with the left one directly below, and for a function its first argument.
        OperatorEntry& entry = frame.entries[++frame.count];
        entry.code = code;
        entry.state = -1;
        entry.position = position;
        entry.firstCell = static_cast<int16_t>(stack.depth + 1);
    }
    // If the loop stops before reading anything, position is still start - 1, and the caller gets
    // start instead.
    end = position < start ? start : position;
    // Only cells above the entry depth belong to this evaluation. When none is left, as for an
    // empty calculation, the shared empty result stands in, so result is not null.
    if (stack.depth > guard.EntryDepth())
        result = &stack.Cell(stack.depth);
    else
        result = &stack.EmptyResult();
    // The guard is about to lower the depth again, so the place of the result is noted separately.
    stack.resultDepth = stack.depth;
}

// Works off the pending codes from the top until the incoming code's set stops it, and returns 0
// or a function's error. Codes without a set carry on to the bottom, except that a closing bracket
// stops at the bracket or function it closes.
int16_t ReduceOperators(EvaluationFrame& frame, uint8_t incoming, int32_t& position) {
    EvaluatorStack& stack = EvaluatorStack::Instance();
    uint32_t set = 0;
    bool hasSet = PrecedenceSet(incoming, set);
    while (frame.count > 0) {
        OperatorEntry& top = frame.entries[frame.count];
        // The comparison with 31 comes first because shifting a 32-bit value by 32 or more is
        // undefined. It also means that codes above 31 stop a reduction that has a set.
        if (hasSet && (top.code > 31 || ((set >> top.code) & 1u) == 0))
            return 0;
        if (top.code == CodeOpenBracket) {
            --frame.count;
            // A closing bracket uses up one open bracket. With the end code the loop goes on, so
            // brackets left open are dropped and (2+3 gives the same as (2+3).
            if (incoming == CodeCloseBracket)
                return 0;
            continue;
        }
        if (top.code == CodeUnaryMinus) {
            // A minus with no operand behind it is simply dropped. Otherwise the value is changed
            // in place, and it is then no longer the variable's, so the reference goes.
            if (stack.depth >= top.firstCell) {
                ApplyUnaryMinus(stack.Cell(top.firstCell));
                stack.ClearOperandReference(top.firstCell);
            }
            --frame.count;
            continue;
        }
        if (IsFunctionCode(static_cast<uint8_t>(top.code))) {
            int16_t r = ExecuteFunctionCode(frame, frame.count, true, position);
            if (r == -1) {
                frame.rescan = true;
                return 0;
            }
            if (r != 0)
                return r;
            --frame.count;
            // A function has no bracket entry of its own, so the closing bracket that ends its
            // arguments is used up here. Without this return it would go on and close an outer
            // bracket as well.
            if (incoming == CodeCloseBracket)
                return 0;
            continue;
        }
        // A binary operator; a missing right operand counts as empty text.
        int16_t right = top.firstCell;
        // The left operand is the cell directly below the right one. An operator at the bottom of
        // the stack, with no cell below, is discarded without being applied.
        int16_t left = static_cast<int16_t>(right - 1);
        if (left < 0 || right >= EvaluatorCellCount) {
            --frame.count;
            continue;
        }
        if (stack.depth < right)
            stack.Cell(right).SetEmptyOfType(TypeCharacter, 0);
        if (stack.depth < left)
            stack.Cell(left).SetEmptyOfType(TypeCharacter, 0);
        ApplyBinaryOperator(static_cast<uint8_t>(top.code), stack.Cell(left), stack.Cell(right));
        // The left cell now holds a computed value, so neither cell stands for a variable any
        // more. The depth goes down to the left cell, which frees the right one for the next
        // operand.
        stack.ClearOperandReference(right);
        stack.ClearOperandReference(left);
        stack.depth = left;
        --frame.count;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Decoded calculations

struct DecodedCalculation::Operand {
    // The literal: a cell of the prepared copy, or own's.
    ValueCell* literal = nullptr;
    // A literal of the stored form, read once.
    std::unique_ptr<ValueCell> own;
    // A text literal of the stored form, loaded as the evaluator loads it.
    bool storedText = false;
    std::string text;
    // Used when literal is null: the operand is then the variable with this group and field, and
    // way remembers how its buffer was reached, to shorten later reads.
    int32_t group = 0;
    int16_t field = 0;
    DirectValueSlot way;
};

// Defined down here because destroying the operands needs the complete Operand, which is defined
// just above.
DecodedCalculation::DecodedCalculation() = default;
DecodedCalculation::~DecodedCalculation() = default;

namespace {

// The depth at which every argument of a function pushed with its first
// cell at first is present, after separators separators: con() has
// joined the arguments before into its first cell at each.
int16_t DepthWithArguments(uint8_t code, int16_t first, int16_t separators) {
    // A function with first cell 3 and two separators has its arguments in cells 3, 4 and 5, so
    // the depth must be 5. con() has by then joined the earlier ones into cell 3 and holds the
    // newest in cell 4.
    if (code == FunctionJoin)
        return static_cast<int16_t>(first + (separators > 0 ? 1 : 0));
    return static_cast<int16_t>(first + separators);
}

} // namespace

// The reductions of ReduceOperators for the operators and functions
// decoded, on the pending codes: the steps are recorded in place of being
// taken. False for an operator short of an operand or a function short of
// an argument.
bool DecodedCalculation::Reduce(uint8_t incoming, int16_t& depth, int16_t& count, uint8_t* codes,
                                int16_t* firstCells, const int16_t* separators) {
    // Must follow ReduceOperators code for code. The difference is in calculations with gaps:
    // where that one supplies an empty text for a missing operand, this one gives up and leaves
    // the calculation to it.
    uint32_t set = 0;
    bool hasSet = PrecedenceSet(incoming, set);
    while (count > 0) {
        uint8_t code = codes[count];
        if (hasSet && (code > 31 || ((set >> code) & 1u) == 0))
            return true;
        if (code == CodeOpenBracket) {
            --count;
            if (incoming == CodeCloseBracket)
                return true;
            continue;
        }
        if (code == CodeUnaryMinus) {
            // A minus without an operand records no step, just as the evaluator drops it.
            if (depth >= firstCells[count])
                m_steps.push_back({StepKind::Negate, code, firstCells[count], 0});
            --count;
            continue;
        }
        if (IsFunctionCode(code)) {
            // An argument left out makes the depth fall short of what the separators promise, and
            // the calculation is then declined.
            if (depth != DepthWithArguments(code, firstCells[count], separators[count]))
                return false;
            // The step's operand is the count of its arguments.
            m_steps.push_back(
                {StepKind::Function, code, firstCells[count], static_cast<int16_t>(separators[count] + 1)});
            // The load of an external function's id (the last step on its
            // first cell before the call: its arguments lie above it) is
            // told apart by the function's code, which a load otherwise
            // leaves 0.
            if (code == FunctionExternal)
                for (size_t k = m_steps.size() - 1; k-- > 0;) {
                    // k starts at the step before the call just recorded. Steps on other cells
                    // belong to the arguments and are passed over; if the first step found on the
                    // id's cell is not a load, the id is a computed one and no mark is set.
                    Step& load = m_steps[k];
                    if (load.cell != firstCells[count])
                        continue;
                    if (load.kind == StepKind::Load)
                        load.code = FunctionExternal;
                    break;
                }
            depth = firstCells[count];
            --count;
            if (incoming == CodeCloseBracket)
                return true;
            continue;
        }
        int16_t right = firstCells[count];
        int16_t left = static_cast<int16_t>(right - 1);
        // Decoded cells are counted from 1, unlike the stack's, so a left cell of 0 means that the
        // operator has nothing on its left.
        if (left < 1 || depth < right)
            return false;
        m_steps.push_back({StepKind::Binary, code, left, 0});
        depth = left;
        --count;
    }
    return true;
}

// Goes through the bytes as EvaluateCalculation does, but tracks only depths and codes. 2+3*4
// becomes load 1, load 2, load 3, * on cell 2, + on cell 1. The reader moves p onto the next code
// and adds one operand when it sets found; false from it ends the attempt.
template <typename ReadOperand>
bool DecodedCalculation::DecodeWith(const uint8_t* bytes, int32_t length, ReadOperand readOperand) {
    m_operands.clear();
    m_steps.clear();
    m_room = 0;
    m_scanEnd = 0;
    uint8_t codes[EvaluatorOperatorCount + 1] = {};
    int16_t firstCells[EvaluatorOperatorCount + 1] = {};
    // For a function, the separators of its arguments met so far.
    int16_t separators[EvaluatorOperatorCount + 1] = {};
    int16_t count = 0;
    int16_t depth = 0;
    bool decoded = false;
    for (int32_t p = 0; bytes != nullptr;) {
        // The evaluator takes a cell before it knows whether an operand follows, so the room
        // needed is counted here, before the read. Run compares it with what is left on the stack.
        // In 2+3*4 it comes to 3.
        if (depth + 1 > m_room)
            m_room = static_cast<int16_t>(depth + 1);
        bool found = false;
        if (!readOperand(p, found))
            break;
        uint8_t code = p >= length ? CodeEnd : bytes[p];
        if (code == CodeEndOfEmbedded)
            code = readOperand.EndOfEmbedded();
        if (found) {
            ++depth;
            // The reader has just added the operand, so the last index is the one this load
            // belongs to.
            m_steps.push_back({StepKind::Load, 0, depth, static_cast<int16_t>(m_operands.size() - 1)});
        }
        if (code < 15) {
            if (count > 0 && !Reduce(code, depth, count, codes, firstCells, separators))
                break;
            if (code == CodeEnd) {
                // Exactly one value must remain. An empty calculation ends with a depth of 0, and
                // two values with no operator between them with 2; neither is decoded.
                decoded = depth == 1;
                m_scanEnd = p < length ? p : length;
                break;
            }
            if (code == CodeCloseBracket) {
                ++p;
                continue;
            }
        } else if (code == CodeSeparator) {
            // The evaluator reduces and then calls the function on top,
            // with every argument so far present.
            if (count == 0 || !Reduce(code, depth, count, codes, firstCells, separators) || count == 0 ||
                !IsPlainFunction(codes[count]) ||
                depth != DepthWithArguments(codes[count], firstCells[count], separators[count]))
                break;
            // con() joins at every separator, not just at the end. con(a,b,c) becomes load 1, join
            // 1, load 2, join 1, load 2 and the function on cell 1 with 3 arguments, so it does
            // not need more than two cells of its own.
            if (codes[count] == FunctionJoin) {
                m_steps.push_back({StepKind::Join, codes[count], firstCells[count], 0});
                depth = firstCells[count];
            }
            ++separators[count];
            ++p;
            continue;
        } else if (code != CodeUnaryMinus && !IsPlainFunction(code)) {
            break;
        }
        // The pending codes are held in arrays of fixed size. A calculation nested more deeply is
        // not decoded and goes to the evaluator, which reports its own error when its entries run
        // out.
        if (count >= EvaluatorOperatorCount - 1)
            break;
        ++count;
        codes[count] = code;
        firstCells[count] = static_cast<int16_t>(depth + 1);
        separators[count] = 0;
        ++p;
    }
    if (!decoded) {
        // An empty list of steps is the sign of a calculation that was not decoded; the methods
        // that run or hand out the steps decline on it.
        m_operands.clear();
        m_steps.clear();
    }
    // The figures give the result of an operator: the last step must be one.
    m_arithmetic = decoded && !m_steps.empty() && m_steps.back().kind == StepKind::Binary;
    // The comparisons, & and |, the unary minus and mod() have figures too.
    m_figures = decoded && !m_steps.empty() && m_steps.back().kind != StepKind::Load;
    // m_arithmetic is the narrower of the two flags. a+b*c has both, a>b and mod(a,b) have only
    // m_figures, and a variable alone has neither because its last step is a load.
    for (const Step& step : m_steps) {
        if (step.kind == StepKind::Negate || step.kind == StepKind::Function || step.kind == StepKind::Join ||
            (step.kind == StepKind::Binary && step.code > CodeDivide))
            m_arithmetic = false;
        // mod() of its two arguments.
        if (step.kind == StepKind::Join ||
            (step.kind == StepKind::Function && (step.code != FunctionRemainder || step.operand != 2)))
            m_figures = false;
    }
    return decoded;
}

bool DecodedCalculation::Decode(const uint8_t* bytes, int32_t length) {
    EvaluatorStack& stack = EvaluatorStack::Instance();
    struct Reader {
        DecodedCalculation& self;
        const uint8_t* bytes;
        int32_t length;
        EvaluatorStack& stack;
        bool operator()(int32_t& p, bool& found) {
            if (p < length && bytes[p] == PreparedReference && p + PreparedReferenceSize <= length) {
                Operand operand;
                std::memcpy(&operand.group, bytes + p + 1, 4);
                std::memcpy(&operand.field, bytes + p + 5, 2);
                self.m_operands.push_back(std::move(operand));
                p += PreparedReferenceSize;
                found = true;
            } else if (p < length && bytes[p] == PreparedLiteral && p + PreparedLiteralSize <= length) {
                Operand operand;
                std::memcpy(&operand.literal, bytes + p + 1, sizeof(operand.literal));
                // The operand keeps the pointer itself, not a copy of the cell, so it may be used
                // only as long as the literal stays registered. A pointer that is not registered
                // leaves the calculation to the evaluator.
                if (operand.literal == nullptr || !stack.IsLiteral(operand.literal))
                    return false;
                self.m_operands.push_back(std::move(operand));
                p += PreparedLiteralSize;
                found = true;
            }
            // One item makes one operand; a notation token is the evaluator's.
            return !(p < length && (bytes[p] == PreparedNotation || bytes[p] == PreparedReference ||
                                    bytes[p] == PreparedLiteral));
        }
        // "]" is a code like any other in the prepared form.
        uint8_t EndOfEmbedded() const { return CodeEndOfEmbedded; }
    };
    return DecodeWith(bytes, length, Reader{*this, bytes, length, stack});
}

// Takes only the plain cases of the text form and declines the rest, so that ReadTextOperand stays
// the one place that settles the unusual ones. What is accepted here has to give the same value as
// it does there.
bool DecodedCalculation::DecodeStored(const uint8_t* bytes, int32_t length) {
    struct Reader {
        DecodedCalculation& self;
        const uint8_t* bytes;
        int32_t length;
        // The operand of the text form at p, as ReadTextOperand reads it,
        // when it is one reference token, one number or one quoted text
        // standing alone before its code; p is left on the code.
        bool operator()(int32_t& p, bool& found) {
            if (p >= length)
                return true;
            uint8_t b = bytes[p];
            if (b == CodeQuote) {
                int32_t q = p + 1;
                if (q < length && bytes[q] == 1)
                    ++q;
                std::string text;
                for (;; ++q) {
                    if (q >= length)
                        return false; // an open quote runs to the end
                    if (bytes[q] != CodeQuote) {
                        text += static_cast<char>(bytes[q]);
                        continue;
                    }
                    if (q + 1 < length && bytes[q + 1] == CodeQuote) {
                        text += '\'';
                        ++q;
                        continue;
                    }
                    break;
                }
                p = q + 1;
                // A quoted text must be followed directly by a code or the end. If more of the
                // operand follows, as in 'a'5, or the text is longer than 255 bytes, the
                // calculation is declined.
                if (text.size() > 255 || !EndsOperand(p))
                    return false;
                Operand operand;
                operand.storedText = true;
                operand.own = std::make_unique<ValueCell>();
                operand.own->InitCompact();
                operand.own->SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
                // The cell lives on the heap, so this pointer stays valid when the operand is
                // moved into the list and when the list grows.
                operand.literal = operand.own.get();
                // Moved only after SetData has been given its bytes. Both forms are needed: Run
                // loads the text, while the figures and FindOperandCell use the cell.
                operand.text = std::move(text);
                self.m_operands.push_back(std::move(operand));
                found = true;
                return true;
            }
            if (b >= TokenNotationReference) {
                // Notation references need a chain to be followed, and the lead bytes between them
                // and the short references, other than the long one, are not handled here either.
                if (b == TokenNotationReference || (b < TokenShortReference && b != TokenLongReference))
                    return false;
                int32_t size = b == TokenLongReference ? LongReferenceLength : ShortReferenceLength;
                if (p + size > length || !EndsOperand(p + size))
                    return false;
                Operand operand;
                if (b == TokenLongReference) {
                    // The long form has a big-endian group of four bytes and a field of two. The
                    // short form keeps the group in the low seven bits of its first byte and the
                    // field in the second: 0x83 0x05 is group 3, field 5.
                    operand.group = static_cast<int32_t>(ReadBigEndian32(bytes + p + 1));
                    operand.field = static_cast<int16_t>(ReadBigEndian16(bytes + p + 5));
                } else {
                    operand.group = b & 0x7F;
                    operand.field = bytes[p + 1];
                }
                self.m_operands.push_back(std::move(operand));
                p += size;
                found = true;
                return true;
            }
            if (!((b >= '0' && b <= '9') || b == '.'))
                // No operand: its code, or a function's at the start.
                return b <= 32 || b == CodeEndOfEmbedded || IsPlainFunction(b);
            // A number: everything up to the code, the decimal point as the
            // separator of now.
            std::string text;
            int32_t q = p;
            for (; q < length && !EndsAt(q); ++q) {
                uint8_t c = bytes[q];
                // A quote or a reference inside the run means that the operand is put together
                // from several pieces, which is left to ReadTextOperand.
                if (c == CodeQuote || c >= TokenNotationReference)
                    return false;
                text += static_cast<char>(c == '.' ? DecimalSeparator() : c);
            }
            if (text.size() > 255)
                return false;
            FullValueCell work;
            if (text.size() == 1 && text[0] >= '0' && text[0] <= '9') {
                work.SetInteger(text[0] - '0');
            } else {
                work.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
                work.ConvertTextToNumber();
            }
            // Only a value held within the cell itself is kept. If the conversion leaves another
            // kind, the calculation is not decoded.
            if (work.Kind() != KindInline)
                return false;
            Operand operand;
            operand.own = std::make_unique<ValueCell>();
            operand.own->InitCompact();
            operand.own->Assign(work);
            operand.literal = operand.own.get();
            self.m_operands.push_back(std::move(operand));
            p = q;
            found = true;
            return true;
        }
        bool EndsAt(int32_t q) const { return bytes[q] <= 32 || bytes[q] == CodeEndOfEmbedded; }
        bool EndsOperand(int32_t q) const { return q >= length || EndsAt(q); }
        // "]" ends the calculation of the text form.
        uint8_t EndOfEmbedded() const { return CodeEnd; }
    };
    return DecodeWith(bytes, length, Reader{*this, bytes, length});
}

namespace {

// What ApplyBinaryOperator leaves in the left cell for two cells that hold
// the figures, for every operator decoded. (Made in line: it is most of
// the work of a decoded calculation.)
[[gnu::always_inline]] inline void ApplyToFigures(uint8_t code, CalculationFigure& left,
                                                  const CalculationFigure& right) {
    if (code <= CodeDivide) {
        left.Apply(code, right);
        return;
    }
    bool result = false;
    if (code == CodeAnd || code == CodeOr) {
        // As Logical: an integer is true when it is not 0, a number when it
        // is not 0 at its decimals.
        int16_t decimals = 0;
        bool a = left.integer ? left.whole != 0 : NumberSign(left.Number(decimals), decimals) != 0;
        bool b = right.integer ? right.whole != 0 : NumberSign(right.Number(decimals), decimals) != 0;
        result = code == CodeAnd ? (a && b) : (a || b);
    } else {
        // As ValueCell::Compare of two numbers.
        int c = 0;
        if (left.integer && right.integer) {
            // Two integers are compared directly: the result is exact, and a difference could
            // overflow for values far apart.
            c = left.whole < right.whole ? -1 : (left.whole > right.whole ? 1 : 0);
        } else {
            int16_t decimalsA = 0, decimalsB = 0;
            double a = left.Number(decimalsA);
            double b = right.Number(decimalsB);
            // The sign of the difference is taken at the larger number of decimals of the two, so
            // a number with 1 decimal and one with 2 are compared at 2.
            c = NumberSign(a - b, decimalsA > decimalsB ? decimalsA : decimalsB);
        }
        result = ComparisonHolds(code, c);
    }
    // The answer replaces the left figure as the integer 1 or 0, so a following operator can go on
    // calculating with it.
    left.integer = true;
    left.whole = result ? 1 : 0;
    left.subtype = 0;
}

// RemainderFunction of two integers, worked out on the integers: the
// remainder of two integers is exact, and takes the sign of x also where it
// is 0.
double RemainderOfWholes(int32_t x, int32_t y) {
    if (y == 0)
        return 0;
    // Worked out in 64 bits because the smallest 32-bit integer divided by -1 overflows in 32. -7
    // and 2 give -1, -6 and 2 give -0.0, and a divisor of 0 was answered with 0 above.
    int64_t remainder = int64_t{x} % int64_t{y};
    if (remainder == 0)
        return x < 0 ? -0.0 : 0.0;
    return static_cast<double>(remainder);
}

// What ApplyUnaryMinus leaves in a cell that holds the figure.
void NegateFigure(CalculationFigure& figure) {
    // The smallest 32-bit integer has no positive counterpart of that size, so it takes the way
    // below and becomes the number 2147483648.
    if (figure.integer && figure.whole != INT32_MIN) {
        figure.whole = -figure.whole;
        return;
    }
    int16_t decimals = 0;
    double value = figure.Number(decimals);
    figure.integer = false;
    figure.number = -value;
    figure.subtype = static_cast<uint8_t>(decimals & SubtypeDecimalsMask);
}

} // namespace

// Runs the steps on local figures and writes out only when all of them succeeded. False, for a
// cell that is missing or holds no figure, therefore leaves out as it was, and the caller can
// start again another way. The session must not be null.
template <typename CellOf>
bool DecodedCalculation::WorkOutFigures(DataSession* session, CellOf cellOf, ValueCell& out) {
    // The steps count their cells from 1, hence the extra element; the result ends up in
    // figures[1].
    CalculationFigure figures[EvaluatorCellCount + 1];
    const Step* end = m_steps.data() + m_steps.size();
    for (const Step* at = m_steps.data(); at != end; ++at) {
        const Step& step = *at;
        switch (step.kind) {
        case StepKind::Load: {
            ValueCell* cell = cellOf(step.operand);
            if (cell == nullptr || !figures[step.cell].Read(*cell))
                return false;
            break;
        }
        case StepKind::Binary:
            ApplyToFigures(step.code, figures[step.cell], figures[step.cell + 1]);
            break;
        case StepKind::Negate:
            NegateFigure(figures[step.cell]);
            break;
        default: {
            // mod(), the one function of the figures.
            CalculationFigure& x = figures[step.cell];
            const CalculationFigure& y = figures[step.cell + 1];
            int16_t decimals = 0;
            // Worked out before x.integer is cleared, as the test and both branches read x as it
            // stood before the call.
            x.number = x.integer && y.integer ? RemainderOfWholes(x.whole, y.whole)
                                              : RemainderFunction(x.Number(decimals), y.Number(decimals));
            x.integer = false;
            x.whole = 0;
            x.subtype = SubtypeFloating & SubtypeDecimalsMask;
            break;
        }
        }
    }
    const CalculationFigure& result = figures[1];
    if (result.integer)
        out.SetInteger(result.whole);
    else
        out.SetNumber(result.number, result.subtype);
    // The cells were read directly and not through the session's GetValue, so the session is made
    // current here, once the result is certain.
    session->MakeCurrentForRows();
    return true;
}

int16_t DecodedCalculation::OperandCount() const {
    return static_cast<int16_t>(m_operands.size());
}

// Gives a caller the cells to pass to EvaluateFromCells, in the order of the operand numbers. Null
// when the variable has no direct buffer or its column no plain cell. The operand number is not
// checked and must be below OperandCount().
ValueCell* DecodedCalculation::FindOperandCell(int16_t operand, DataSession* session,
                                               const ItemAddress& address) {
    Operand& found = m_operands[static_cast<size_t>(operand)];
    if (found.literal != nullptr)
        return found.literal;
    ListObject* buffer = session->DirectBuffer(address, found.group, found.way);
    return buffer != nullptr ? buffer->PlainColumnCell(found.field) : nullptr;
}

bool DecodedCalculation::EvaluateFigures(DataSession* session, const ItemAddress& address, ValueCell& out) {
    // Nothing is stored while the figures are read, so the variables of one
    // group are all in the buffer found for the first of them.
    int32_t lastGroup = 0;
    ListObject* lastBuffer = nullptr;
    auto cellOf = [&](int16_t operand) -> ValueCell* {
        Operand& found = m_operands[static_cast<size_t>(operand)];
        if (found.literal != nullptr)
            return found.literal;
        // The test for null comes first, so that the initial group number 0 is not taken for a
        // group already found. a+b with both in one group looks up the buffer once.
        if (lastBuffer == nullptr || found.group != lastGroup) {
            lastBuffer = session->DirectBuffer(address, found.group, found.way);
            lastGroup = found.group;
            if (lastBuffer == nullptr)
                return nullptr;
        }
        return lastBuffer->PlainColumnCell(found.field);
    };
    if (!WorkOutFigures(session, cellOf, out))
        return false;
    // Remembered after a success only; Run and EvaluateFromCells set the buffer to null when they
    // start. It is the buffer of the last group looked up and stays null when the operands are all
    // literals.
    m_figuresBuffer = lastBuffer;
    m_figuresGroup = lastGroup;
    return true;
}

// cells must hold one pointer for each operand, in the order of their numbers. The result is in
// m_figure and not on the stack, so the next evaluation of this calculation overwrites it. On
// false the caller has to evaluate in the ordinary way.
bool DecodedCalculation::EvaluateFromCells(DataSession* session, ValueCell* const* cells,
                                           ValueCell*& result) {
    EvaluatorStack& stack = EvaluatorStack::Instance();
    m_figuresBuffer = nullptr;
    if (!stack.IsMade() || m_steps.empty() || stack.depth + m_room >= EvaluatorCellCount || !m_arithmetic ||
        session == nullptr ||
        !WorkOutFigures(
            session, [&](int16_t operand) { return cells[operand]; }, m_figure))
        return false;
    result = &m_figure;
    stack.resultDepth = static_cast<int16_t>(stack.depth + 1);
    return true;
}

// Hands out the steps for a caller that works them out itself. a+b gives a load into cell 1, a
// load into cell 2 and + on cell 1; loads have code 0. The answer is 0 when out has too little
// room, so a partial list is not given.
int16_t DecodedCalculation::GetFigureSteps(FigureStep* out, int16_t most) const {
    EvaluatorStack& stack = EvaluatorStack::Instance();
    if (!stack.IsMade() || m_steps.empty() || stack.depth + m_room >= EvaluatorCellCount || !m_arithmetic ||
        m_steps.size() > static_cast<size_t>(most))
        return 0;
    int16_t count = 0;
    for (const Step& step : m_steps)
        out[count++] = {step.kind == StepKind::Binary ? step.code : uint8_t{0}, step.cell, step.operand};
    return count;
}

bool DecodedCalculation::EvaluateOnStack(DataSession* session, const ItemAddress& address,
                                         ValueCell*& result) {
    return Run(session, address, result, true);
}

namespace {

// The frames of the functions decoded calculations run, one for each
// function running at once (a function may run calculations of its own),
// made once: a whole frame is far larger than what a call sets of it.
constexpr int16_t KeptFunctionFrames = 16;
struct FunctionFrameStore {
    EvaluationFrame frames[KeptFunctionFrames];
    // The number of frames taken, which is also the index of the next free one. RunFunction raises
    // it for the length of a call.
    int16_t inUse = 0;
};

FunctionFrameStore& FunctionFrames() {
    static FunctionFrameStore store;
    return store;
}

// RunExternalFunctionCall, made in line in the external function's step of
// a decoded calculation.
[[gnu::always_inline]] inline int16_t CallExternalFunction(EvaluatorStack& stack, EvaluationFrame& frame,
                                                           int16_t first, const ItemAddress& address) {
    ValueCell& x = stack.Cell(first);
    // The id is an integer as a decoded calculation loads it.
    int32_t id = x.Type() == TypeInteger && x.Kind() == KindInline ? x.InlineInteger() : x.GetInteger();
    // The first cell serves for both the id and the result, so the id must be read before this.
    // The empty text is what remains when the called function sets no result.
    x.SetEmptyOfType(TypeCharacter, 0);
    // The arguments are the cells above the id: with first at 2 and the depth at 5 there are 3,
    // beginning in cell 3.
    int16_t count = stack.depth > first ? static_cast<int16_t>(stack.depth - first) : int16_t{0};
    ExternalCallContext call{static_cast<int16_t>(first + 1), count, &frame, first};
    ScopedValue<ExternalCallContext> running(stack.ExternalCall(), call);
    int16_t answer = ProgramState().externals.callFunction(address, static_cast<uint32_t>(id));
    // Only the component's errors end the calculation; a function that
    // could not be called leaves its empty value.
    return answer >= FirstRunTimeError ? answer : 0;
}

// The step of an external function at its end, on the stack's cells from
// first. It reads of its frame only that it is there (nothing reads or
// writes what it holds): ExecuteFunctionCode's end of it, without the
// frame's set-up, on the store's first frame, which a function the call
// runs meanwhile may take too.
[[gnu::always_inline]] inline void RunExternalStep(EvaluatorStack& stack, int16_t first,
                                                   const ItemAddress& address) {
    if (first < 0 || first >= EvaluatorCellCount)
        return;
    if (stack.depth < first)
        stack.Cell(first).SetEmptyOfType(TypeCharacter, 0);
    CallExternalFunction(stack, FunctionFrames().frames[0], first, address);
    // Lowered only after the call, because the call finds its arguments in the cells between first
    // and the depth.
    stack.depth = first;
    stack.ClearOperandReference(first);
}

} // namespace

int16_t RunExternalFunctionCall(EvaluationFrame& frame, int16_t first, const ItemAddress& address) {
    return CallExternalFunction(EvaluatorStack::Instance(), frame, first, address);
}

// Tries the figures first and then the cells. False means that no step has run on the stack, so
// the caller can evaluate the bytes instead. With onStack the result is in the first cell above
// the depth; without it a result from the figures is in m_figure.
bool DecodedCalculation::Run(DataSession* session, const ItemAddress& address, ValueCell*& result,
                             bool onStack) {
    EvaluatorStack& stack = EvaluatorStack::Instance();
    m_figuresBuffer = nullptr;
    if (!stack.IsMade() || m_steps.empty() || stack.depth + m_room >= EvaluatorCellCount)
        return false;
    // The steps count from 1 and are moved by the base. On an empty stack the base is -1, so step
    // cell 1 is stack cell 0.
    const int16_t base = stack.depth;
    // On the stack, the evaluator leaves the result in the first cell above
    // the base, and every cell it used without its operand reference.
    ValueCell& figureOut = onStack ? stack.Cell(static_cast<int16_t>(base + 1)) : m_figure;
    if (m_figures && session != nullptr && EvaluateFigures(session, address, figureOut)) {
        if (onStack)
            for (int16_t d = 1; d <= m_room; ++d)
                stack.ClearOperandReference(static_cast<int16_t>(base + d));
        result = &figureOut;
        stack.resultDepth = static_cast<int16_t>(base + 1);
        return true;
    }
    // The depth goes back to the base when the method ends, while the result stays readable in the
    // cell above it, as in EvaluateCalculation.
    ScopedDepth keep(stack, base);
    for (const Step& step : m_steps) {
        int16_t d = static_cast<int16_t>(base + step.cell);
        switch (step.kind) {
        case StepKind::Load: {
            // Raised before the value is read, so that this cell counts as taken while the session
            // fetches it.
            stack.depth = d;
            stack.ClearOperandReference(d);
            FullValueCell& cell = stack.Cell(d);
            Operand& operand = m_operands[static_cast<size_t>(step.operand)];
            if (step.code == FunctionExternal && operand.literal != nullptr && !operand.storedText &&
                operand.literal->Type() == TypeInteger && operand.literal->Kind() == KindInline) {
                // An external function's id, which the call reads as an
                // integer and replaces by an empty text before anything
                // else sees the cell: the figure alone.
                cell.SetInteger(operand.literal->InlineInteger());
                break;
            }
            cell.SetEmpty();
            if (operand.storedText) {
                // As the evaluator reads a quoted text.
                cell.SetEmptyOfType(TypeCharacter, 0);
                if (!operand.text.empty())
                    cell.AppendText(operand.text.data(), static_cast<int32_t>(operand.text.size()));
            } else if (operand.literal != nullptr) {
                cell.AssignShared(*operand.literal);
            } else {
                VariableReference& record = stack.ReferenceRecord(d);
                record.Clear();
                record.SetAddress(address);
                record.m_group = operand.group;
                record.m_field = operand.field;
                // The way found earlier is used and kept up to date in the operand. Without a
                // session the cell stays empty, but the reference is set all the same.
                if (session != nullptr)
                    session->GetValue(record, operand.way, cell);
                stack.SetOperandReference(d, &record);
            }
            if (cell.Kind() > 3)
                cell.MakeIndependent();
            break;
        }
        case StepKind::Binary:
            ApplyBinaryOperator(step.code, stack.Cell(d), stack.Cell(static_cast<int16_t>(d + 1)));
            stack.ClearOperandReference(static_cast<int16_t>(d + 1));
            stack.ClearOperandReference(d);
            // Frees the right cell, so that the next load or function sees the depth the decoder
            // reckoned with.
            stack.depth = d;
            break;
        case StepKind::Negate:
            ApplyUnaryMinus(stack.Cell(d));
            stack.ClearOperandReference(d);
            break;
        case StepKind::Function:
            if (step.code == FunctionExternal) {
                RunExternalStep(stack, d, address);
                break;
            }
            RunFunction(step, d, session, address);
            break;
        case StepKind::Join:
            RunFunction(step, d, session, address);
            break;
        }
    }
    result = &stack.Cell(static_cast<int16_t>(base + 1));
    stack.resultDepth = static_cast<int16_t>(base + 1);
    return true;
}

namespace {

void RunFunctionInFrame(EvaluationFrame& frame, uint8_t code, bool atEnd, int16_t first, DataSession* session,
                        const ItemAddress& address) {
    // A plain function reads of the frame only its entry, the session and
    // the address; the rest starts as a new frame has it.
    frame.StartAgain();
    frame.count = 1;
    frame.address.SetAddress(address);
    frame.session = session;
    // Entry 0 is not used, since a count of 0 means no entries; the function is therefore entry 1,
    // which is also the number passed below.
    OperatorEntry& entry = frame.entries[1];
    entry.code = code;
    entry.firstCell = first;
    int32_t position = 0;
    ExecuteFunctionCode(frame, 1, atEnd, position);
}

} // namespace

void DecodedCalculation::RunFunction(const Step& step, int16_t first, DataSession* session,
                                     const ItemAddress& address) {
    // A Join step is the call made at a separator, where the function takes one more argument; a
    // Function step is the call at the closing bracket, which completes it.
    bool atEnd = step.kind == StepKind::Function;
    FunctionFrameStore& store = FunctionFrames();
    if (store.inUse >= KeptFunctionFrames) {
        // With all kept frames taken by nested calls, a frame of its own is made for this call,
        // which costs more but sets no limit to the nesting.
        EvaluationFrame frame;
        RunFunctionInFrame(frame, step.code, atEnd, first, session, address);
        return;
    }
    // The frame is picked before the count goes up, so a calculation that this function starts
    // gets the next one and leaves this frame alone.
    EvaluationFrame& frame = store.frames[store.inUse];
    ScopedValue<int16_t> running(store.inUse, static_cast<int16_t>(store.inUse + 1));
    RunFunctionInFrame(frame, step.code, atEnd, first, session, address);
}
