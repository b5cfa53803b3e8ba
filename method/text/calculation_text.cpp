/*
 * Turns the text of a calculation into stored token bytes and turns such bytes back into text.
 * Compiling is one pass from left to right: the Run loop takes an operand or an operator at a
 * time, checks that the two alternate, and appends tokens in the order of the text, so the stored
 * form stays infix with its brackets. A stack of levels tracks what each open bracket still
 * expects. A name is tried as a function call or a variable first and goes to the notation parser
 * when that fails. CalculationToText walks the bytes the same way and either writes text or, in
 * map mode, marks what each run of bytes is.
 */
#include "method/text/calculation_text.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/host/program_state.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/text/number_text.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "method/method_errors.h"
#include "method/text/calculation_words.h"
#include "method/text/parameter_kinds.h"
#include "notation/core/notation_item.h"
#include "notation/core/notation_path.h"
#include "notation/core/notation_token.h"

namespace {

// Counts plain brackets and function calls together. The level array has one entry more, because
// entry 0 stands for the text outside all brackets.
constexpr int MaximumDepth = 8;
// Bounds numbers as well as names, because both are copied into strings that hold 255 characters.
constexpr int32_t NameLimit = 255;
// A stop set holding this byte makes two periods in a row end the calculation outside brackets;
// one period alone does not.
constexpr uint8_t StopTwoPeriods = 31;

// The values are the bytes written to the stored form. Their order matters too: the comparison
// check in Operator() relies on 7 to 12 being the comparisons, and OperatorText() uses 1 to 14 as
// indexes into its table.
enum Operator : uint8_t {
    OpPlus = 1,
    OpMinus = 2,
    OpTimes = 3,
    OpDivide = 4,
    OpOpen = 5,
    OpClose = 6,
    OpGreater = 7,
    OpLess = 8,
    OpNotEqual = 9,
    OpEqual = 10,
    OpGreaterEqual = 11,
    OpLessEqual = 12,
    OpAnd = 13,
    OpOr = 14,
    OpSeparator = 19,
    OpUnaryMinus = 25,
};

// This is the apostrophe, and it bounds a stored string whichever quote the text used. A string
// typed with double quotes has DoubleQuoteMark right after the opening apostrophe.
constexpr uint8_t StringMark = 39;
constexpr uint8_t DoubleQuoteMark = 1;

bool InStops(const StopSet* stops, uint8_t c) {
    return stops != nullptr && stops->find(static_cast<char>(c)) != std::string::npos;
}

bool StopsAtTwoPeriods(const StopSet* stops) {
    return InStops(stops, StopTwoPeriods);
}

// The operator a character begins, 0 for none.
uint8_t OperatorOf(uint8_t c, uint8_t separator) {
    // The separator comes from the method words, so it is tested first and wins if it equals one
    // of the operator characters below.
    if (c == separator)
        return OpSeparator;
    switch (c) {
    case '+':
        return OpPlus;
    case '-':
        return OpMinus;
    case '*':
        return OpTimes;
    case '/':
        return OpDivide;
    case '(':
        return OpOpen;
    case ')':
        return OpClose;
    case '>':
        return OpGreater;
    case '<':
        return OpLess;
    case '=':
        return OpEqual;
    case '&':
        return OpAnd;
    case '|':
        return OpOr;
    default:
        return 0;
    }
}

// The characters that end a name: the operators, ")" and the separator.
bool EndsName(uint8_t c, uint8_t separator) {
    // strchr also matches the terminating zero, so a zero byte ends a name too. The opening
    // bracket is missing from the list because NameEnd() tests for it itself.
    return c == separator || std::strchr("+-*/><=&|)", c) != nullptr;
}

// One open bracket. A code of 0 is a plain bracket, any other is the function being called. The
// required field counts the separators still to come, so it goes down by one at each separator and
// a plain bracket, starting at 0, accepts none.
struct Level {
    int16_t code = 0;
    int16_t required = 0;
    // Tells whether the latest operand of this level was a variable or a notation path.
    // CloseLevel() needs it for functions that want a name as their argument.
    bool lastWasName = false;
};

// Works for a single run, since position, depth and flags are set only on construction. It keeps
// references to the caller's scope, end, error range and output, so those must outlive it.
class CalculationCompiler {
public:
    CalculationCompiler(const ItemAddress& scope, const uint8_t* text, int32_t start, int32_t& end,
                        const StopSet* stops, int32_t& errorStart, int32_t& errorEnd, TokenOutput& out,
                        bool allowClassItem)
        : m_scope(scope), m_text(text), m_at(start), m_end(end), m_endOut(end), m_stops(stops),
          m_errorStart(errorStart), m_errorEnd(errorEnd), m_out(out), m_allowClassItem(allowClassItem),
          m_words(MethodWords::Get()) {}

    int16_t Run();

private:
    // Stretches a reversed range to an empty one, so the reported end is not before the start. The
    // code is handed back for the caller to return at once.
    int16_t Fail(int16_t error, int32_t from, int32_t to) {
        m_errorStart = from;
        m_errorEnd = to < from ? from : to;
        return error;
    }
    Level& Top() { return m_levels[m_depth]; }
    // Inside brackets the stop characters belong to the calculation: with a comma as a stop, the
    // comma in a call's argument list does not end it. The position must lie before m_end, as the
    // byte there is read unchecked.
    bool AtDepthZeroStop(int32_t at) const {
        if (m_depth != 0)
            return false;
        if (InStops(m_stops, m_text[at]))
            return true;
        return StopsAtTwoPeriods(m_stops) && m_text[at] == '.' && at + 1 < m_end && m_text[at + 1] == '.';
    }
    bool StartsNameQuote(int32_t at) const {
        const std::string& quote = m_words.NameQuote();
        return !quote.empty() && at + static_cast<int32_t>(quote.size()) <= m_end &&
               std::memcmp(m_text + at, quote.data(), quote.size()) == 0;
    }
    // The separator between the number of an external function and its first argument is held back
    // until an argument really begins. X12(3) is stored as the code, 12, a separator and 3;
    // without the separator the digits would run together as 123. For X12() nothing is written
    // between.
    void WritePendingSeparator() {
        if (m_pendingSeparator)
            AppendTokenByte(OpSeparator, m_out);
        m_pendingSeparator = false;
    }
    // A calculation may not end with an operator that still wants its
    // operand.
    int16_t EndAfterOperand() {
        // Text without any operator passes, so an empty calculation is accepted and stores
        // nothing. For "a+" the range reported is that of the plus sign.
        if (m_operatorFrom >= 0 && !m_operand)
            return Fail(ErrorOperandOrOperator, m_operatorFrom, m_operatorTo);
        return 0;
    }
    int16_t Operator(uint8_t op);
    int16_t CloseLevel(int32_t at);
    int16_t String();
    int16_t Number();
    int16_t Name();
    int16_t Call(int32_t nameEnd, const std::string& name);
    int16_t Notation(int32_t nameEnd);
    int32_t NameEnd(int32_t from) const;

    const ItemAddress& m_scope;
    const uint8_t* m_text;
    int32_t m_at;
    int32_t m_end;
    // The same variable as the end passed in, whose value m_end has already copied. It is changed
    // only when a stop is met, so after text used to its limit the caller still finds the limit
    // there.
    int32_t& m_endOut;
    const StopSet* m_stops;
    int32_t& m_errorStart;
    int32_t& m_errorEnd;
    TokenOutput& m_out;
    bool m_allowClassItem;
    const MethodWords& m_words;
    int m_depth = 0;
    Level m_levels[MaximumDepth + 1];
    // True when an operand is complete and an operator must follow; false at the start, after an
    // opening bracket and after other operators.
    bool m_operand = false;
    bool m_pendingSeparator = false;
    // The last item was a call's opening.
    bool m_opened = false;
    // The text of the last operator written, while no operand followed it.
    int32_t m_operatorFrom = -1;
    int32_t m_operatorTo = -1;
};

// Each pass handles one item and moves m_at past it. The first error ends the run, and tokens
// written before it stay in the output.
int16_t CalculationCompiler::Run() {
    for (;;) {
        if (m_at >= m_end) {
            if (m_depth > 0)
                return Fail(ErrorUnclosedBracket, m_end, m_end);
            return EndAfterOperand();
        }
        // Tested before the operators, so a stop character that is also an operator, such as "=",
        // ends the calculation outside brackets instead of being compiled.
        if (AtDepthZeroStop(m_at)) {
            m_endOut = m_at;
            return EndAfterOperand();
        }
        uint8_t c = m_text[m_at];
        if (c == ' ') {
            ++m_at;
            continue;
        }
        int16_t error = 0;
        // Comes before operators and strings, so a name quote that starts like one of those still
        // opens a quoted name.
        if (StartsNameQuote(m_at)) {
            WritePendingSeparator();
            if (m_operand)
                return Fail(ErrorOperandOrOperator, m_at, NameEnd(m_at));
            error = Notation(NameEnd(m_at));
        } else if (uint8_t op = OperatorOf(c, m_words.Separator()); op != 0) {
            error = Operator(op);
        } else {
            WritePendingSeparator();
            // Two operands in a row, as in "1 2", fail here, and the range reported is that of the
            // second.
            if (m_operand)
                return Fail(ErrorOperandOrOperator, m_at, NameEnd(m_at));
            if (c == '\'' || c == '"')
                error = String();
            else if (std::isdigit(c) || c == '.' || c == m_words.DecimalSeparator())
                error = Number();
            else
                error = Name();
        }
        if (error != 0)
            return error;
    }
}

int16_t CalculationCompiler::Operator(uint8_t op) {
    int32_t from = m_at;
    int32_t width = 1;
    // Joins two characters only when they stand side by side: "> =" gives a lone ">" and then
    // fails at "=" for want of an operand. The test for zero is needed because strchr finds the
    // terminator as well. Pairs outside the three accepted ones, such as "==" or "=>", are bad
    // comparisons.
    if (op >= OpGreater && op <= OpLessEqual && m_at + 1 < m_end && std::strchr("><=", m_text[m_at + 1]) &&
        m_text[m_at + 1] != 0) {
        uint8_t a = m_text[m_at], b = m_text[m_at + 1];
        if (a == '<' && b == '>')
            op = OpNotEqual;
        else if (a == '>' && b == '=')
            op = OpGreaterEqual;
        else if (a == '<' && b == '=')
            op = OpLessEqual;
        else
            return Fail(ErrorBadComparison, from, from + 2);
        width = 2;
    }
    // A held-back separator goes in front of whatever starts the argument, for instance the minus
    // in X5(-1), but is dropped when the bracket closes at once.
    if (op != OpClose)
        WritePendingSeparator();
    m_pendingSeparator = false;
    // A minus with no operand before it is a sign. So "2*-3" stores 2, times, unary minus, 3,
    // while after a closing bracket the minus is a subtraction.
    if (op == OpMinus && !m_operand) {
        op = OpUnaryMinus;
    } else if (op == OpClose) {
        // ")" closes an operand, or the empty argument list of a call.
        if (!m_operand && !(m_depth > 0 && Top().code != 0 && m_opened))
            return Fail(ErrorOperandOrOperator, from, from + 1);
        if (int16_t error = CloseLevel(from); error != 0)
            return error;
    } else if (op == OpOpen) {
        if (m_operand)
            return Fail(ErrorOperandOrOperator, from, from + 1);
        // Keeps the index below within the level array; Call() makes the same test for its own
        // level.
        if (m_depth >= MaximumDepth)
            return Fail(ErrorNestedTooDeep, from, from + 1);
        m_levels[++m_depth] = Level{};
    } else if (op == OpSeparator) {
        if (!m_operand)
            return Fail(ErrorOperandOrOperator, from, from + 1);
        // Rejects a separator outside brackets, in a plain bracket, and beyond the number the
        // function takes.
        if (m_depth == 0 || Top().required == 0)
            return Fail(ErrorSeparatorOutOfPlace, from, from + 1);
        --Top().required;
    } else if (!m_operand) {
        return Fail(ErrorOperandOrOperator, from, from + width);
    }
    AppendTokenByte(op, m_out);
    // A closed bracket is itself an operand, so an operator may follow it but another operand may
    // not.
    m_operand = op == OpClose;
    m_opened = false;
    m_operatorFrom = m_operand ? -1 : from;
    m_operatorTo = from + width;
    m_at = from + width;
    return 0;
}

// Checks the arguments by the function's code before the level is dropped. A case either returns
// an error, clears the remaining count to excuse missing arguments, or leaves the count to the
// common test below.
int16_t CalculationCompiler::CloseLevel(int32_t at) {
    if (m_depth == 0)
        return Fail(ErrorNoOpenBracket, at, at + 1);
    Level& level = Top();
    switch (level.code) {
    case 20:
    case 35:
    case 77:
    case 78:
    case 79:
        if (level.required == 1)
            level.required = 0; // the last argument is optional
        break;
    case 75:
    case 83:
        // A call's level starts with this flag set, so an empty argument list is not refused here
        // but is left to the test for missing arguments.
        if (!level.lastWasName)
            return Fail(ErrorNameArgumentExpected, at, at + 1);
        break;
    case 40:
    case 41:
        if (!level.lastWasName)
            return Fail(ErrorListColumnExpected, at, at + 1);
        level.required = 0;
        break;
    case 38:
        // A remainder of 3 fails here as a broken pair; a remainder of 4 passes and is then
        // refused below as missing arguments.
        if (level.required % 2 != 0)
            return Fail(ErrorArgumentPairs, at, at + 1);
        break;
    case 80:
        level.required = 0;
        break;
    default:
        break;
    }
    // Only remainders from 1 to 9 count as missing. A function whose count is still 10 or more at
    // the bracket may close there.
    if (level.required >= 1 && level.required <= 9)
        return Fail(ErrorMissingArguments, at, at + 1);
    --m_depth;
    // After the step down, Top() is the surrounding level, for which the bracket is an operand but
    // not a name. An argument "(a)" therefore fails where a name is demanded.
    Top().lastWasName = false;
    return 0;
}

// Stores the string between apostrophes and doubles each apostrophe inside. Both 'it''s' and
// "it's" keep their inner apostrophe as two bytes; the second form also has the double quote mark
// after the opening one.
int16_t CalculationCompiler::String() {
    uint8_t quote = m_text[m_at];
    AppendTokenByte(StringMark, m_out);
    if (quote == '"')
        AppendTokenByte(DoubleQuoteMark, m_out);
    int32_t first = m_at + 1;
    int32_t at = first;
    for (;;) {
        if (at >= m_end)
            return Fail(ErrorUnclosedString, first, m_end);
        uint8_t c = m_text[at];
        if (c == quote) {
            // A doubled quote stands for one character of the string and does not close it. A
            // doubled double quote is stored once, as it has no special meaning between
            // apostrophes.
            if (at + 1 < m_end && m_text[at + 1] == quote) {
                if (quote == '\'')
                    AppendTokenText("''", m_out);
                else
                    AppendTokenByte('"', m_out);
                at += 2;
                continue;
            }
            break;
        }
        // A lone apostrophe is allowed between double quotes, but in the stored form it would end
        // the string, so it is doubled.
        if (quote == '"' && c == '\'')
            AppendTokenText("''", m_out);
        else
            AppendTokenByte(c, m_out);
        ++at;
    }
    AppendTokenByte(StringMark, m_out);
    m_at = at + 1;
    m_operand = true;
    Top().lastWasName = false;
    return 0;
}

// Collects everything up to an operator, a space or a stop, and leaves it to TextToNumber to judge
// whether that is a number.
int16_t CalculationCompiler::Number() {
    uint8_t separator = m_words.Separator();
    int32_t at = m_at;
    while (at < m_end) {
        uint8_t c = m_text[at];
        // Keeps the sign of an exponent with its number: in "1e-5" the minus follows an e and does
        // not split the text. The position test keeps the look back from reading before the
        // number.
        bool exponentSign =
            (c == '+' || c == '-') && at > m_at && (m_text[at - 1] == 'e' || m_text[at - 1] == 'E');
        if (!exponentSign && (OperatorOf(c, separator) != 0 || c == ' '))
            break;
        // With the two-period stop, "1..5" outside brackets ends the number after the 1.
        if (AtDepthZeroStop(at))
            break;
        ++at;
    }
    int32_t length = at - m_at;
    if (length > NameLimit)
        return Fail(ErrorBadNumber, m_at, at);
    String255 number;
    number.SetLength(0);
    for (int32_t i = m_at; i < at; ++i) {
        uint8_t c = m_text[i];
        // The stored form uses a small e and a period whatever the settings say, so with a decimal
        // comma "1,50E2" is stored as "1.50e2".
        if (c == 'E')
            c = 'e';
        else if (c == m_words.DecimalSeparator())
            c = '.';
        number.AppendChar(c);
    }
    double value = 0;
    int16_t decimals = 0;
    // The conversion serves only as a check. The value is dropped and the digits are stored as
    // typed, so closing zeros survive.
    if (!TextToNumber(number, value, decimals))
        return Fail(ErrorBadNumber, m_at, at);
    AppendTokenBytes(number.Text(), number.Length(), 0, m_out);
    m_at = at;
    m_operand = true;
    Top().lastWasName = false;
    return 0;
}

// Does not stop at spaces, so names may contain them and Name() trims those at the end. Run() also
// uses it to find how far to mark a misplaced operand.
int32_t CalculationCompiler::NameEnd(int32_t from) const {
    uint8_t separator = m_words.Separator();
    int32_t at = from;
    while (at < m_end) {
        uint8_t c = m_text[at];
        if (c == '(' || EndsName(c, separator) || AtDepthZeroStop(at))
            break;
        ++at;
    }
    return at;
}

// Tries a function call if a bracket follows, otherwise a variable of the data context, and falls
// back to a notation path. Because the name is trimmed first, "abs (1)" is a call as much as
// "abs(1)".
int16_t CalculationCompiler::Name() {
    int32_t nameEnd = NameEnd(m_at);
    int32_t trimmed = nameEnd;
    while (trimmed > m_at && m_text[trimmed - 1] == ' ')
        --trimmed;
    int32_t length = trimmed - m_at;
    bool call = nameEnd < m_end && m_text[nameEnd] == '(';
    if (length > 0 && length <= NameLimit) {
        if (call) {
            std::string name(reinterpret_cast<const char*>(m_text + m_at), static_cast<size_t>(length));
            // Zero is success and a positive value an error, both final; -1 means no such
            // function, and the notation parser gets the text.
            if (int16_t error = Call(nameEnd, name); error >= 0)
                return error;
        } else if (DataContext* context = CurrentDataContext()) {
            CountedText<255> name;
            name.SetBytes(m_text + m_at, length);
            VariableReference reference;
            reference.Init();
            if (context->ResolveNameText(m_scope, name, reference, false, m_allowClassItem)) {
                uint8_t token[TokenRoom];
                int32_t tokenLength = 0;
                // The token is copied to the local array, so the reference can be cleared before
                // the result is looked at. A reference that cannot be encoded in this room goes on
                // to the notation parser.
                bool written = reference.EncodeToken(TokenRoom, token, tokenLength);
                reference.Clear();
                if (written) {
                    AppendTokenBytes(token, tokenLength, 0, m_out);
                    m_at = nameEnd;
                    m_operand = true;
                    Top().lastWasName = true;
                    return 0;
                }
            }
        }
    }
    return Notation(nameEnd);
}

// A call of a built-in or external function; -1 when the name is none.
int16_t CalculationCompiler::Call(int32_t nameEnd, const std::string& name) {
    std::string upper;
    for (char c : name)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Built-in names are looked up in capitals and come first, so the X form and the library
    // entries are considered only for names that are not built in.
    int16_t code = m_words.FunctionCode(upper);
    std::string digits;
    if (code == 0 && upper.size() > 1 && upper[0] == 'X') {
        bool allDigits = true;
        for (size_t i = 1; i < upper.size(); ++i)
            allDigits = allDigits && std::isdigit(static_cast<unsigned char>(upper[i]));
        if (allDigits) {
            code = ExternalFunctionCode;
            // Drops leading zeros but keeps one digit: X007 gives 7 and X000 gives 0.
            size_t first = upper.find_first_not_of('0', 1);
            digits = first == std::string::npos ? "0" : upper.substr(first);
        }
    }
    if (code == 0) {
        // A function of a component library is stored by its entry id.
        CountedText<255> wanted(name.c_str());
        uint32_t id = ProgramState().externals.entryIdByName(wanted, ExternalFunctionKeySpace);
        if (id != 0) {
            code = ExternalFunctionCode;
            digits = std::to_string(id);
        }
    }
    if (code == 0)
        return -1;
    // Tested before anything is written or the level is opened.
    if (m_depth >= MaximumDepth)
        return Fail(ErrorNestedTooDeep, m_at, nameEnd + 1);
    m_levels[++m_depth] = Level{code, FunctionSeparatorCount(code), true};
    AppendTokenByte(static_cast<uint8_t>(code), m_out);
    m_at = nameEnd + 1;
    m_operand = false;
    m_opened = true;
    if (code == ExternalFunctionCode) {
        AppendTokenBytes(digits.data(), static_cast<int32_t>(digits.size()), 0, m_out);
        m_pendingSeparator = true;
    }
    // The list is compiled here as a whole, because its items follow their own syntax and not that
    // of a calculation.
    if (IsListFunction(code)) {
        // The argument is an item list up to the ")" that closes the call.
        int32_t listEnd = m_at;
        int depth = 0;
        uint8_t quote = 0;
        // Looks for the bracket that closes the call, skipping nested pairs and brackets inside
        // quotes. A doubled quote closes and reopens the string, which comes to the same. If none
        // is found the list runs to m_end, and Run() then reports the unclosed bracket.
        for (; listEnd < m_end; ++listEnd) {
            uint8_t c = m_text[listEnd];
            if (quote != 0) {
                if (c == quote)
                    quote = 0;
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')') {
                if (depth == 0)
                    break;
                --depth;
            }
        }
        int16_t kind = code == 90 ? 61 : (code == StoredCodeOf91 ? 10 : 60);
        int32_t countAt = m_out.Length();
        int32_t itemsEnd = listEnd;
        if (int16_t error = CompileItemList(m_scope, kind, m_text, m_at, itemsEnd, nullptr, m_errorStart,
                                            m_errorEnd, m_out);
            error != 0)
            return error;
        // An empty list still has its count byte, so that the byte after
        // the code is always a count.
        if (m_out.Length() == countAt)
            AppendTokenByte(0, m_out);
        // Leaves the closing bracket to Operator(). With m_operand false and m_opened still set,
        // it passes there as the end of an empty argument list.
        m_at = listEnd;
    }
    return 0;
}

// Hands the operand to the notation parser with the characters that end it. The opening bracket is
// not among them, so a path may contain brackets, and the caller's stops are added only outside
// brackets, as in AtDepthZeroStop().
int16_t CalculationCompiler::Notation(int32_t nameEnd) {
    StopSet stops = "+-*/><=&|)";
    stops += static_cast<char>(m_words.Separator());
    if (m_depth == 0 && m_stops != nullptr)
        stops += *m_stops;
    int32_t end = m_end;
    if (int16_t error =
            CompileNotationOperand(m_scope, m_text, m_at, end, &stops, m_errorStart, m_errorEnd, m_out);
        error != 0) {
        // An error range outside the operand is replaced by the name itself, so that the caller
        // marks text that belongs to it.
        if (m_errorStart < m_at || m_errorStart > m_end) {
            m_errorStart = m_at;
            m_errorEnd = nameEnd;
        }
        if (m_errorEnd > m_end)
            m_errorEnd = m_end;
        return error;
    }
    // If the parser reports no progress, the end found by NameEnd() is taken instead.
    m_at = end > m_at ? end : nameEnd;
    m_operand = true;
    Top().lastWasName = true;
    return 0;
}

// ---- Text ----

// The characters of an operator code.
const char* OperatorText(uint8_t op) {
    // The texts stand in the order of the Operator values. The separator and the unary minus lie
    // beyond the table and give an empty text, so the caller writes those itself.
    static const char* const texts[] = {"",  "+",  "-", "*",  "/",  "(", ")", ">",
                                        "<", "<>", "=", ">=", "<=", "&", "|"};
    return op < sizeof texts / sizeof texts[0] ? texts[op] : "";
}

void Write(TokenOutput& out, const std::string& text) {
    AppendTokenBytes(text.data(), static_cast<int32_t>(text.size()), 0, out);
}

} // namespace

// On entry end is the limit of the text; on success it is where the calculation stopped. After an
// error the output may already hold the tokens compiled so far, so the caller must not take it as
// a complete calculation.
int16_t CompileCalculation(const ItemAddress& scope, const uint8_t* text, int32_t start, int32_t& end,
                           const StopSet* stops, int32_t& errorStart, int32_t& errorEnd, TokenOutput& out,
                           bool allowClassItem) {
    CalculationCompiler compiler(scope, text, start, end, stops, errorStart, errorEnd, out, allowClassItem);
    return compiler.Run();
}

// Parses one notation path and writes its tokens. The chain of items belongs to this function and
// is deleted on every way out; end is moved only on success.
int16_t CompileNotationOperand(const ItemAddress& scope, const uint8_t* text, int32_t start, int32_t& end,
                               const StopSet* stops, int32_t& errorStart, int32_t& errorEnd,
                               TokenOutput& out) {
    NotationItem* chain = nullptr;
    // A copy carries the limit in and the position reached out, so the caller's end stays
    // untouched if a later step fails.
    int32_t stop = end;
    int16_t error =
        ParseNotationPath(nullptr, chain, scope, text, start, stop, stops, errorStart, errorEnd, true, false);
    int32_t consumed = stop - start;
    if (error == 0 && chain == nullptr)
        error = ErrorNameNotFound;
    if (error != 0) {
        delete chain;
        return error;
    }
    // Measured first, so that a long token goes through a block of its own.
    int32_t length = 0;
    uint8_t small[TokenRoom];
    bool written = chain->WriteChainTokens(scope, TokenRoom, small, length, true);
    if (written) {
        AppendTokenBytes(small, length, 0, out);
    } else {
        // Used when the chain does not fit into the small array. If 30000 bytes are not enough
        // either, the path is reported as not found over all the text it took.
        MemoryBlock temporary;
        if (!temporary.Resize(30000))
            FatalOutOfMemory();
        length = 0;
        written = chain->WriteChainTokens(scope, 30000, temporary.Data(), length, true);
        if (written)
            AppendTokenBytes(temporary.Data(), length, 0, out);
    }
    delete chain;
    if (!written) {
        errorStart = start;
        errorEnd = start + consumed;
        return ErrorNameNotFound;
    }
    end = start + consumed;
    return 0;
}

// Writes or marks one reference token. On entry end is the limit, on return the position after the
// token; position must lie within the bytes, as the first one is read at once.
void ReferenceTokenToText(ConvertMode mode, const ItemAddress& scope, const uint8_t* bytes, int32_t position,
                          int32_t& end, TokenOutput& out) {
    int32_t limit = end;
    if (bytes[position] == TokenNotationReference) {
        end = NotationTokenToText(mode == ConvertMode::Map, scope, bytes, position, limit, out);
        return;
    }
    VariableReference reference;
    reference.Init();
    int32_t tokenEnd = limit;
    bool decoded = reference.DecodeToken(scope, bytes, position, tokenEnd);
    // A token that cannot be decoded, or whose end makes no sense, gets the length its leading
    // byte implies, so the walk can go on behind it. The result is then cut to the limit.
    if (!decoded || tokenEnd <= position || tokenEnd > limit)
        tokenEnd = limit > position
                       ? (bytes[position] == TokenLongReference ? position + LongReferenceLength
                                                                : position + ShortReferenceLength)
                       : position + 1;
    if (tokenEnd > limit)
        tokenEnd = limit;
    if (mode == ConvertMode::Map) {
        MarkRunAt(position, tokenEnd - position, RunReference, out);
    } else {
        CountedText<255> name;
        // Without a data context, or for a token that was not decoded, the placeholder below is
        // shown instead of a name.
        if (DataContext* context = CurrentDataContext(); context != nullptr && decoded)
            context->GetReferenceName(reference, LibraryRequiresFileClassPrefix(scope.m_library), false,
                                      name);
        else
            name.AssignCText("#???");
        AppendTokenBytes(name.Text(), name.Length(), 0, out);
    }
    reference.Clear();
    end = tokenEnd;
}

// Both modes step through the bytes alike, differing only in whether they write characters or mark
// runs. The walk ends at a closing square bracket between items, or at the limit, and end tells
// which position that was.
void CalculationToText(ConvertMode mode, const ItemAddress& scope, const uint8_t* bytes, int32_t start,
                       int32_t& end, TokenOutput& out) {
    const MethodWords& words = MethodWords::Get();
    bool map = mode == ConvertMode::Map;
    int32_t at = start;
    int32_t limit = end;
    while (at < limit) {
        uint8_t b = bytes[at];
        // Seen only between items: a square bracket within a string is consumed by the string
        // branch and does not end the calculation.
        if (b == ']') {
            end = at;
            return;
        }
        if (b == StringMark) {
            bool doubleQuoted = at + 1 < limit && bytes[at + 1] == DoubleQuoteMark;
            int32_t open = doubleQuoted ? 2 : 1;
            if (map)
                MarkRunAt(at, open, RunStructure, out);
            else
                AppendTokenByte(doubleQuoted ? '"' : '\'', out);
            at += open;
            int32_t first = at;
            bool closed = false;
            while (at < limit) {
                uint8_t c = bytes[at];
                if (c == StringMark) {
                    // Two apostrophes are one character of the string. They print as one between
                    // double quotes and as two between apostrophes, undoing what String() did.
                    if (at + 1 < limit && bytes[at + 1] == StringMark) {
                        if (!map)
                            AppendTokenText(doubleQuoted ? "'" : "''", out);
                        at += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                if (!map) {
                    if (doubleQuoted && c == '"')
                        AppendTokenText("\"\"", out);
                    else
                        AppendTokenByte(c, out);
                }
                ++at;
            }
            if (map && at > first)
                MarkRunAt(first, at - first, RunLiteral, out);
            // A string cut off by the limit gets no closing quote in the text and no closing mark
            // in the map.
            if (closed) {
                if (map)
                    MarkRunAt(at, 1, RunStructure, out);
                else
                    AppendTokenByte(doubleQuoted ? '"' : '\'', out);
                ++at;
            }
            continue;
        }
        if (std::isdigit(b) || b == '.') {
            int32_t first = at;
            // Operators are stored as codes below 33, so they end the number, while the sign in
            // "1e-5" is an ordinary character and stays in it.
            while (at < limit && bytes[at] >= 33 && bytes[at] != ']' && bytes[at] < TokenNotationReference) {
                if (!map)
                    AppendTokenByte(bytes[at] == '.' ? words.DecimalSeparator() : bytes[at], out);
                ++at;
            }
            if (map)
                MarkRunAt(first, at - first, RunLiteral, out);
            continue;
        }
        if (b >= TokenNotationReference) {
            int32_t tokenEnd = limit;
            ReferenceTokenToText(mode, scope, bytes, at, tokenEnd, out);
            // Moves on by at least one byte, so the loop cannot stand still on a token that
            // reports no length.
            at = tokenEnd > at ? tokenEnd : at + 1;
            continue;
        }
        if ((b >= OpPlus && b <= OpOr) || b == OpSeparator || b == OpUnaryMinus) {
            if (map) {
                MarkRunAt(at, 1, RunStructure, out);
            } else if (b == OpSeparator) {
                AppendTokenByte(words.Separator(), out);
            } else {
                AppendTokenText(b == OpUnaryMinus ? "-" : OperatorText(b), out);
            }
            ++at;
            continue;
        }
        if (b == ExternalFunctionCode) {
            if (map)
                MarkRunAt(at, 1, RunFunctionCode, out);
            ++at;
            int32_t first = at;
            while (at < limit && std::isdigit(bytes[at]))
                ++at;
            if (map) {
                if (at > first)
                    MarkRunAt(first, at - first, RunLiteral, out);
            } else {
                // An entry shows by its name; an id no entry has as "X" and
                // the id.
                std::string id(reinterpret_cast<const char*>(bytes + first), static_cast<size_t>(at - first));
                String255 entryName;
                // The digits after the code are the entry's id. With no entry of id 7 the text
                // becomes "X7(", a form that Call() reads back.
                ProgramState().externals.entryNameById(static_cast<uint32_t>(std::strtoul(id.c_str(), nullptr, 10)),
                                                       ExternalFunctionKeySpace, entryName);
                if (entryName.IsEmpty())
                    Write(out, "X" + id + "(");
                else
                    Write(out, std::string(reinterpret_cast<const char*>(entryName.Text()), entryName.Length()) + "(");
            }
            // This separator only divides the id from the first argument, so it is marked in the
            // map but not printed. It is absent when the call has no arguments.
            if (at < limit && bytes[at] == OpSeparator) {
                if (map)
                    MarkRunAt(at, 1, RunStructure, out);
                ++at;
            }
            continue;
        }
        std::string name = b >= 15 ? words.FunctionName(b) : std::string();
        if (!name.empty()) {
            if (map) {
                MarkRunAt(at, 1, RunFunctionCode, out);
            } else {
                // The name is cut to 14 characters and written in small letters. The opening
                // bracket is added here because the function code stands for it in the stored
                // form, whereas the closing one has a byte of its own.
                if (name.size() > 14)
                    name.resize(14);
                for (char& c : name)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                Write(out, name + "(");
            }
            ++at;
            if (IsListFunction(b) && at < limit) {
                // Relies on a count byte following the code, which Call() writes even for an empty
                // list.
                int32_t listEnd = at + GetCompoundLength(bytes, at, limit);
                if (listEnd > limit)
                    listEnd = limit;
                int32_t itemsEnd = listEnd;
                ItemListToText(mode, scope, 3, bytes, at, itemsEnd, out);
                at = listEnd;
                // Handled here and not in the operator branch so that the map can tell the end of
                // a list from an ordinary bracket.
                if (at < limit && bytes[at] == OpClose) {
                    if (map)
                        MarkRunAt(at, 1, RunListClose, out);
                    else
                        AppendTokenByte(')', out);
                    ++at;
                }
            }
            continue;
        }
        // A byte that begins no item: kept as a character when it is one.
        if (map)
            MarkRunAt(at, 1, b >= 33 ? RunLiteral : RunStructure, out);
        else if (b >= 33)
            AppendTokenByte(b, out);
        ++at;
    }
    end = limit;
}

// True when the bytes are one reference token and nothing else. A token followed by an operator
// decodes, but ends before the given length and so fails.
bool IsSingleReferenceToken(const ItemAddress& scope, const uint8_t* bytes, int32_t length) {
    if (bytes == nullptr || length < 2 || bytes[0] < TokenNotationReference)
        return false;
    VariableReference reference;
    reference.Init();
    int32_t end = length;
    bool decoded = reference.DecodeToken(scope, bytes, 0, end);
    reference.Clear();
    return decoded && end == length;
}
