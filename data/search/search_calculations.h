// Calculations inside search conditions.
//
// A search condition may hold calculations in their stored form (tokenised
// method text): a condition of its own ("the calculation is not zero"), or
// the value a field is compared with. Search code never evaluates them
// itself: it asks the calculation evaluator, which the method language
// installs as a SearchCalculations service. A search that meets a
// calculation while no evaluator is installed is a fault of the program and
// ends in FatalError, never in a silent empty value.
//
// The stored form is read here only as far as a condition needs it: the
// scan below finds the top-level connectives and comparisons, the bracket
// levels, the function calls and the references a calculation names.
//
//   BYTE          MEANING FOR THE SCAN
//   '"'           starts a quoted text; a doubled quote stands for a quote
//   '0'-'9', '.'  part of a number
//   0-4, 19, 25   operators that split nothing
//   5             opens a bracket
//   6             closes a bracket or a function call
//   7 to 12       comparisons: > < <> = >= <=
//   13, 14        connectives: & |
//   15            opens a negating bracket (a call of "not")
//   16-125        opens a call of the function of that code
//   126 and up    a reference token (variable_reference.h)
#pragma once

#include <cstdint>

class DataSession;
class ValueCell;
class VariableReference;
struct ItemAddress;

// Bytes of the stored calculation form.
constexpr uint8_t CalculationQuote = '"';
constexpr uint8_t CalculationOpenBracket = 5;
constexpr uint8_t CalculationCloseBracket = 6;
constexpr uint8_t CalculationGreater = 7;
constexpr uint8_t CalculationLess = 8;
constexpr uint8_t CalculationNotEqual = 9;
constexpr uint8_t CalculationEqual = 10;
constexpr uint8_t CalculationGreaterOrEqual = 11;
constexpr uint8_t CalculationLessOrEqual = 12;
constexpr uint8_t CalculationAnd = 13;
constexpr uint8_t CalculationOr = 14;
constexpr uint8_t CalculationNegatingBracket = 15;
constexpr uint8_t CalculationFirstFunction = 15;
constexpr uint8_t CalculationLastFunction = 125;
constexpr uint8_t CalculationFirstReference = 126;
// Functions whose value a search may not work out in advance: the field
// named by a text (33) and the two that build a condition text (82, 83).
constexpr uint8_t FunctionFieldByName = 33;
constexpr uint8_t FunctionConditionText = 82;
constexpr uint8_t FunctionConditionTextOf = 83;
// A worked-out condition text that begins with this byte is already in
// stored form.
constexpr uint8_t StoredCalculationMark = 1;

// Parameter kinds of search values.
constexpr int16_t SearchValueCalculation = 1;
constexpr int16_t SearchValueReferenceToken = 2;
constexpr int16_t SearchValueConstant = 16;
constexpr int16_t SearchValueConstantText = 17;
constexpr int16_t SearchValueConstantOther = 18;
constexpr int16_t SearchValueGroupCode = 19; // the join leaf's other file class: 4 bytes, big-endian
constexpr int16_t SearchValueCalculationOther = 20;

// The evaluator's operations a search uses.
class SearchCalculations {
public:
    virtual ~SearchCalculations() = default;
    // The value of a stored parameter in the session, converted to the type
    // and subtype (127 and 255 keep what the calculation gives).
    virtual void EvaluateParameter(DataSession* session, const ItemAddress& scope, int16_t kind,
                                   const uint8_t* bytes, int32_t length, int32_t type, uint8_t subtype,
                                   ValueCell& out) = 0;
    // Evaluates the calculation and assigns its value to the target; 0 or an
    // error code.
    virtual int16_t EvaluateAndAssign(DataSession* session, const ItemAddress& scope,
                                      VariableReference& target, int16_t kind, const uint8_t* bytes,
                                      int32_t length) = 0;
};

// The installed evaluator; FatalError when none is installed.
SearchCalculations& InstalledSearchCalculations();
bool SearchCalculationsInstalled();

// Installs an evaluator for its lifetime and puts the one before back when
// it goes.
class SearchCalculationsInstall {
public:
    explicit SearchCalculationsInstall(SearchCalculations* calculations);
    ~SearchCalculationsInstall();
    SearchCalculationsInstall(const SearchCalculationsInstall&) = delete;
    SearchCalculationsInstall& operator=(const SearchCalculationsInstall&) = delete;

private:
    SearchCalculations* m_previous;
};

// One element of a calculation found by the scan.
struct CalculationElement {
    int32_t start = 0;
    int32_t end = 0;  // the byte after the element
    uint8_t kind = 0; // the first byte
};

// The length of the element at position: a quoted text, a number, a
// reference token or one byte; never runs past length.
int32_t CalculationElementEnd(const uint8_t* bytes, int32_t length, int32_t position);

// Whether a reference's value stays the same from record to record while a
// search runs (see search_calculations.cpp).
bool IsStableReference(DataSession* session, VariableReference& reference, bool keepLive);

// Whether the calculation may be evaluated once, when the condition is
// built; when it is, the value is worked out into value (out may be null
// to ask only).
bool IsConstantCalculation(DataSession* session, const ItemAddress& scope, const uint8_t* bytes,
                           int32_t length, bool keepLive, ValueCell* value);

// Whether the calculation is exactly one field whose value changes from
// record to record; the reference then names it.
bool IsPerRecordField(DataSession* session, const ItemAddress& scope, const uint8_t* bytes, int32_t length,
                      bool keepLive, VariableReference& out);
