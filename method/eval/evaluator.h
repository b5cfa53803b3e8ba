// The calculation evaluator.
//
// One engine evaluates every calculation: an operator-precedence evaluator
// that walks the stored calculation bytes once, from left to right, loads
// each operand into a cell of one shared stack of 20 full value cells and
// applies operators and built-in functions as soon as precedence allows. A
// built-in function, a property or an assignment may start a nested
// evaluation, which continues on the same stack above the cells of the
// outer one; so the depth, not a fresh stack, bounds the nesting (error
// 1026 when a 21st cell or a 15th pending operator is needed).
//
// Precedence, tightest first: unary minus; * and /; + and -; the six
// comparisons; & and | together. Binary operators are left-associative. A
// stacked bracket or function stops every reduction except the one started
// by ")", the argument separator or the end.
//
// Operands of the stored (text) form:
//   39 [1] chars 39      a string (1: typed in double quotes); 39 39 inside
//                        stands for one quote
//   digits . e sign      a number as typed
//   126..255 ...         a reference or notation token
//   code n {kind len data}   the raw argument of the list functions 87-91
//                        and 100: a count byte and n entries
// An operand is followed by its code: an operator, the separator 19, a
// function code, 6 or 0 (the end); "]" also ends the calculation.
//
// Operands of the prepared form (in memory only, machine byte order; see
// parameter_evaluation.h), each followed by its code byte, 0 at the end:
//   '0' len:4 token     a notation token of len bytes
//   '1' group:4 field:2 a variable or field
//   '2' cell:pointer    a compact ValueCell holding a literal
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "core/values/value_cell.h"
#include "data/context/variable_reference.h"

class CalculationCache;
class ListObject;
class DataSession;
struct DirectValueSlot;
class SearchCalculations;
class SearchCalculationsInstall;
struct ListLineEntry;

// The cells of the shared stack and the pending operators of one evaluation.
constexpr int16_t EvaluatorCellCount = 20;
constexpr int16_t EvaluatorOperatorCount = 14;

// Operator codes of the stored calculation.
constexpr uint8_t CodeEnd = 0;
constexpr uint8_t CodeAdd = 1;
constexpr uint8_t CodeSubtract = 2;
constexpr uint8_t CodeMultiply = 3;
constexpr uint8_t CodeDivide = 4;
constexpr uint8_t CodeOpenBracket = 5;
constexpr uint8_t CodeCloseBracket = 6;
constexpr uint8_t CodeGreater = 7;
constexpr uint8_t CodeLess = 8;
constexpr uint8_t CodeNotEqual = 9;
constexpr uint8_t CodeEqual = 10;
constexpr uint8_t CodeGreaterOrEqual = 11;
constexpr uint8_t CodeLessOrEqual = 12;
constexpr uint8_t CodeAnd = 13;
constexpr uint8_t CodeOr = 14;
constexpr uint8_t CodeSeparator = 19;
constexpr uint8_t CodeUnaryMinus = 25;
constexpr uint8_t CodeQuote = 39;
constexpr uint8_t CodeEndOfEmbedded = ']';

// Operand markers of the prepared form.
constexpr uint8_t PreparedNotation = '0';
constexpr uint8_t PreparedReference = '1';
constexpr uint8_t PreparedLiteral = '2';
constexpr int32_t PreparedNotationHeader = 1 + 4;
constexpr int32_t PreparedReferenceSize = 1 + 4 + 2;
constexpr int32_t PreparedLiteralSize = 1 + static_cast<int32_t>(sizeof(void*));
// The literal cell the prepared literal marker at bytes[p] names, when the
// evaluator holds it as a literal; null otherwise.
ValueCell* PreparedLiteralAt(const uint8_t* bytes, int32_t p);

// Whether a code of a calculation calls a built-in function.
bool IsFunctionCode(uint8_t code);
// Whether a function's one argument is a raw item list (87 to 91, 100).
bool TakesRawArgument(uint8_t code);
// The bytes of the raw argument at position: a count byte and its entries
// (kind, length byte or the long header, data); never past end.
int32_t RawArgumentLength(const uint8_t* bytes, int32_t position, int32_t end);

struct OperatorEntry {
    int16_t code = 0;
    // -1 when pushed; functions keep a counter or a mode here between calls.
    int16_t state = -1;
    // Where the entry was pushed; a function that evaluates part of its
    // arguments again sets the position to return to.
    int32_t position = 0;
    // Depth + 1 at the push: the right operand, the operand of the unary
    // minus or the first argument of a function.
    int16_t firstCell = 0;
};

// The working record of one evaluation, owned by its caller.
struct EvaluationFrame {
    int16_t count = 0;
    OperatorEntry entries[EvaluatorOperatorCount + 1]; // numbered from 1
    // The list line a list total holds while it steps through a list.
    ListLineEntry* heldLine = nullptr;
    ItemAddress address;
    DataSession* session = nullptr;
    // Set by a function that asks for part of its arguments again.
    bool rescan = false;
    bool prepared = false;
    const uint8_t* bytes = nullptr;
    int32_t end = 0;

    // Back to how a new frame starts, for one operator entry: the fields
    // above but the address (the caller's to set) and entries past the
    // first, which a frame of count 1 does not read.
    void StartAgain() {
        count = 0;
        entries[1] = OperatorEntry{};
        heldLine = nullptr;
        session = nullptr;
        rescan = false;
        prepared = false;
        bytes = nullptr;
        end = 0;
    }
};

// The external function that runs: its first argument cell, its frame and
// its result cell (no frame: none runs).
struct ExternalCallContext {
    int16_t firstArgument = -1;
    int16_t argumentCount = 0;
    EvaluationFrame* frame = nullptr;
    int16_t resultCell = -1;
};

// The shared stack of the program, made by InitEvaluator.
class EvaluatorStack {
public:
    // Inline: every evaluation and every store of a line asks for it.
    static EvaluatorStack& Instance() {
        static EvaluatorStack stack;
        return stack;
    }

    bool IsMade() const { return m_made; }
    void Make();
    void Release();

    FullValueCell& Cell(int16_t index) { return m_cells[index]; }
    // The reference an operand cell was read from, or null.
    VariableReference* OperandReference(int16_t index) const {
        return index >= 0 && index < EvaluatorCellCount ? m_operandReferences[index] : nullptr;
    }
    VariableReference& ReferenceRecord(int16_t index) { return m_references[index]; }
    // Points the cell's operand reference at its record, copying the
    // reference there; null clears it.
    void SetOperandReference(int16_t index, const VariableReference* reference);
    void ClearOperandReference(int16_t index) {
        if (index >= 0 && index < EvaluatorCellCount)
            m_operandReferences[index] = nullptr;
    }

    int16_t depth = -1;
    int16_t resultDepth = -1;
    FullValueCell& EmptyResult() { return m_emptyResult; }
    // The cell through which parameters that do not come straight from the
    // stack are delivered.
    FullValueCell& ParameterResult() { return m_parameterResult; }

    // Resource text 716: the letters of format texts, by position.
    const CountedString& FormatLetters() const { return m_formatLetters; }
    // The key the scramble functions use when none is given (a setting).
    const CountedString& ScrambleKey() const { return m_scrambleKey; }
    void SetScrambleKey(const CountedString& key) { m_scrambleKey.Copy(key); }
    // The literal cells of prepared forms now alive. A prepared form is
    // only ever made in memory, but its kind can be found in stored bytes
    // too: a pointer is followed or freed only when it is one of these.
    void RegisterLiteral(const ValueCell* cell) { m_literals.insert(cell); }
    bool IsLiteral(const ValueCell* cell) const { return m_literals.count(cell) != 0; }
    bool UnregisterLiteral(const ValueCell* cell);

    // The calculations decoded for evaluation, by their bytes.
    CalculationCache& Calculations() { return *m_calculations; }

    // The external function that runs (set by function 84 around the call).
    ExternalCallContext& ExternalCall() { return m_externalCall; }

    // The evaluator as searches reach it, installed while the stack is made
    // unless another one is installed already.
    void InstallForSearches();
    void RemoveFromSearches();

    // Whether the evaluator installed the row code's evaluator services.
    bool RowServicesInstalled() const { return m_rowServices; }
    void SetRowServicesInstalled(bool on) { m_rowServices = on; }

private:
    EvaluatorStack();
    ~EvaluatorStack();

    bool m_made = false;
    bool m_rowServices = false;
    std::unordered_set<const ValueCell*> m_literals;
    std::unique_ptr<CalculationCache> m_calculations;
    ExternalCallContext m_externalCall;
    std::unique_ptr<SearchCalculations> m_searches;
    std::unique_ptr<SearchCalculationsInstall> m_searchInstall;
    FullValueCell m_cells[EvaluatorCellCount];
    VariableReference m_references[EvaluatorCellCount];
    VariableReference* m_operandReferences[EvaluatorCellCount] = {};
    FullValueCell m_emptyResult;
    FullValueCell m_parameterResult;
    String255 m_formatLetters;
    CountedText<15> m_scrambleKey;
};

// Sets the depth for a scope and puts it back when the scope ends.
class ScopedDepth {
public:
    ScopedDepth(EvaluatorStack& stack, int16_t depth) : m_stack(stack), m_previous(stack.depth) {
        stack.depth = depth;
    }
    ~ScopedDepth() { m_stack.depth = m_previous; }
    ScopedDepth(const ScopedDepth&) = delete;
    ScopedDepth& operator=(const ScopedDepth&) = delete;

private:
    EvaluatorStack& m_stack;
    int16_t m_previous;
};

// Evaluates the calculation from start (0-based) to end of bytes. End is
// given back as where the scan stopped; result points to a cell of the
// stack (valid until the next evaluation) or to the empty result; error is
// 0 or an error number. The depth is back where it was on return, also
// when a fatal error unwinds through the evaluation.
void EvaluateCalculation(EvaluationFrame& frame, DataSession* session, const ItemAddress& address,
                         const uint8_t* bytes, int32_t start, int32_t& end, ValueCell*& result,
                         int16_t& error, bool prepared);

// EvaluateCalculation of the whole of length bytes, from 0, for a caller
// that keeps no frame, where the calculation's decoded steps take it: the
// same result and result depth, with no error; false, nothing done, where
// the evaluator is to take the calculation.
bool EvaluateDecodedCalculation(DataSession* session, const ItemAddress& address, const uint8_t* bytes,
                                int32_t length, bool prepared, ValueCell*& result);
// The same for a caller that keeps the calculation decoded itself, as the
// calculation cache decodes it (DecodedCalculation::DecodeStored or Decode
// of the same bytes, with the number separators of now).
class DecodedCalculation;
bool EvaluateKeptCalculation(DecodedCalculation& decoded, DataSession* session, const ItemAddress& address,
                             ValueCell*& result);

// The reduction step for an incoming code.
int16_t ReduceOperators(EvaluationFrame& frame, uint8_t incoming, int32_t& position);

// Applies a binary operator to cells left and left + 1; the result in left.
void ApplyBinaryOperator(uint8_t code, ValueCell& left, ValueCell& right);
// Whether comparison code holds of two values whose comparison gave sign
// (below 0, 0 or above 0, as ValueCell::Compare answers).
bool ComparisonHolds(uint8_t code, int sign);
// Negates the cell in place (a null value stays).
void ApplyUnaryMinus(ValueCell& cell);
// Products and quotients are kept within this bound; x / 0 gives it.
constexpr double ProductBound = 1e100;
double ClampProduct(double value);

// What an external function reads of its call while it runs: field 201 the
// integer 0, 210 the number of arguments, 211 + n - 1 argument n (shared
// into out; with value type 240 its operand reference instead). Any other
// field, or no external function running, gives an empty text.
void GetExternalCallArgument(int32_t field, int32_t valueType, ValueCell& out, VariableReference*& reference);

// The built-in function of entry n of the frame (functions.cpp): 0 done,
// -1 evaluate again from position, or an error number.
int16_t ExecuteFunctionCode(EvaluationFrame& frame, int16_t entry, bool atEnd, int32_t& position);
// Whether a function works on its argument cells alone (functions.cpp):
// it reads no operand reference, evaluates nothing again, changes nothing
// but its result cell and the depth, and answers 0. Of these, only con()
// (code 21) acts at each argument separator, joining the argument to the
// first; the others act at their end alone.
bool IsPlainFunction(uint8_t code);
// Function 68, mod(), of two numbers, as ExecuteFunctionCode leaves it in
// its result cell: a number of the floating subtype.
double RemainderFunction(double x, double y);
constexpr uint8_t FunctionJoin = 21;
constexpr uint8_t FunctionRemainder = 68;
constexpr uint8_t FunctionExternal = 84;

// An external function (84) at its end (functions.cpp): the first cell
// holds the entry id of the function, the cells above it its arguments, and
// the result cell is the one the id came in. The function reads them and
// writes its value through the component host while the external call is
// set; the host finds it by the id's entry name (an id no entry has calls
// nothing). 0, or the component's error that ends the calculation.
int16_t RunExternalFunctionCall(EvaluationFrame& frame, int16_t first, const ItemAddress& address);

// A calculation of the prepared form decoded once into the steps that
// EvaluateCalculation takes over it: each operand read (a variable through
// a remembered way, or a literal cell of the prepared copy) and each
// operator and function applied, in the evaluator's order, on the cells of
// the shared stack that the evaluator would use. Only calculations of
// variables, literals, brackets, the arithmetic, comparison and logical
// operators, the unary minus and the plain functions (IsPlainFunction) are
// decoded, each operator with both its operands and each function with
// every argument present; any other is left to the evaluator.
class DecodedCalculation {
public:
    DecodedCalculation();
    ~DecodedCalculation();
    DecodedCalculation(const DecodedCalculation&) = delete;
    DecodedCalculation& operator=(const DecodedCalculation&) = delete;

    // False, nothing kept, when the calculation is not one of those above.
    // The literal cells must live as long as the decoded form.
    bool Decode(const uint8_t* bytes, int32_t length);
    // The same for a calculation of the stored (text) form, of short and
    // long references, numbers and texts of at most 255 characters: the
    // literals are read once, as the evaluator reads them with the number
    // separators of now, and kept in the decoded form.
    bool DecodeStored(const uint8_t* bytes, int32_t length);
    // Where the evaluator's scan of the decoded calculation stops (the end
    // that EvaluateCalculation gives back).
    int32_t ScanEnd() const { return m_scanEnd; }
    // Evaluate for EvaluateCalculation: the result is always a cell of the
    // stack, the one the evaluator leaves it in, with nothing else of the
    // stack's cells that the evaluator would leave otherwise seen from
    // outside.
    bool EvaluateOnStack(DataSession* session, const ItemAddress& address, ValueCell*& result);
    // Evaluates in the address as EvaluateCalculation does: result points
    // at the result's cell of the stack (valid until the next evaluation)
    // and the stack's result depth is set. False, nothing done, when the
    // stack has no room for it (the evaluator then reports that).
    bool Evaluate(DataSession* session, const ItemAddress& address, ValueCell*& result) {
        return Run(session, address, result, false);
    }

    // After an Evaluate that worked out the figures, the buffer it read
    // the variables of the group from (found through their ways in the
    // address evaluated in), which nothing has moved while the figures
    // were read; null after any other evaluation, or for another group.
    ListObject* FiguresBuffer(int32_t group) const {
        return m_figuresBuffer != nullptr && m_figuresGroup == group ? m_figuresBuffer : nullptr;
    }

    // The operands, in the order the steps read them: each a literal or a
    // variable.
    int16_t OperandCount() const;
    // The cell the operand is read from: its literal, or the variable's
    // cell where its buffer holds it inline (ListObject::PlainColumnCell,
    // through the operand's way); null for any other.
    ValueCell* FindOperandCell(int16_t operand, DataSession* session, const ItemAddress& address);
    // Evaluate for a caller that found the operands' cells (cells[n] for
    // operand n) with FindOperandCell and knows that nothing has moved them
    // since: the figures worked out from them, as Evaluate works them out.
    // False, nothing done, where Evaluate would not take the figures: not
    // only + - * / and operands, a cell that holds no inline number, no
    // room on the stack.
    bool EvaluateFromCells(DataSession* session, ValueCell* const* cells, ValueCell*& result);
    // Whether the calculation is only + - * / and operands, as decoded now:
    // where it is not, EvaluateFromCells never takes the figures.
    bool OnlyArithmetic() const { return m_arithmetic; }
    // The steps of the figures, for a caller that works them out itself
    // from figures it keeps, as EvaluateFromCells would work them out from
    // cells that hold them: in order, operand read into figure cell (code
    // 0), or operator code applied to figure cells cell and cell + 1, the
    // result in cell; the figures' result is in cell 1 and every cell is
    // below EvaluatorCellCount. At most most steps are given; the count,
    // or 0 (none given) where EvaluateFromCells would not take the figures
    // whatever the cells hold: not only + - * / and operands, no room on
    // the stack now, more steps.
    struct FigureStep {
        uint8_t code;
        int16_t cell;
        int16_t operand;
    };
    int16_t GetFigureSteps(FigureStep* out, int16_t most) const;

private:
    struct Operand;
    // Function: a plain function applied at its end to the arguments from
    // the cell; Join: con() joining its argument at a separator.
    enum class StepKind : uint8_t { Load, Binary, Negate, Function, Join };
    struct Step {
        StepKind kind;
        uint8_t code;
        // The cell, counted from the first above the evaluation's base.
        int16_t cell;
        // A Load's operand; a Function's count of arguments.
        int16_t operand;
    };
    bool Reduce(uint8_t incoming, int16_t& depth, int16_t& count, uint8_t* codes, int16_t* firstCells,
                const int16_t* separators);
    // Runs a Function or Join step on the stack's cells from first, as
    // the evaluator calls the function (Run takes an external function's
    // step itself).
    void RunFunction(const Step& step, int16_t first, DataSession* session, const ItemAddress& address);
    // The steps of a calculation whose operands readOperand reads: from the
    // position given, the operand (kept in m_operands, found when there is
    // one) up to the code that follows it, the position left on that code;
    // false for an operand that is not decoded.
    template <typename ReadOperand>
    bool DecodeWith(const uint8_t* bytes, int32_t length, ReadOperand readOperand);
    bool Run(DataSession* session, const ItemAddress& address, ValueCell*& result, bool onStack);
    // The arithmetic of numbers held in cells, worked out without the cells
    // of the stack; false when an operand is anything else.
    bool EvaluateFigures(DataSession* session, const ItemAddress& address, ValueCell& out);
    // The figures of the cells that cellOf gives for each operand, their
    // result set in out.
    template <typename CellOf> bool WorkOutFigures(DataSession* session, CellOf cellOf, ValueCell& out);

    std::vector<Operand> m_operands;
    std::vector<Step> m_steps;
    // The cells above the base that the evaluator's operand steps ask for.
    int16_t m_room = 0;
    // Only + - * / and operands: the figures may be worked out.
    bool m_arithmetic = false;
    // Every operator and function has figures (the arithmetic, the
    // comparisons, & and |, the unary minus and mod()) and the last step is
    // one: Evaluate works them out where the operands hold numbers.
    bool m_figures = false;
    int32_t m_scanEnd = 0;
    // The result of the figures.
    FullValueCell m_figure;
    // What FiguresBuffer answers.
    ListObject* m_figuresBuffer = nullptr;
    int32_t m_figuresGroup = 0;
};
