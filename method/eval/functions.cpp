// The built-in functions of calculations.
//
// The evaluator pushes a function's code like a bracket and evaluates its
// arguments into the cells above: argument k is cell I + k - 1, I the
// entry's first cell, and the depth tells how many are present. The result
// always replaces cell I. The evaluator calls a function after each comma
// (only the functions that act on arguments one by one answer then) and at
// the closing bracket or the end of the calculation.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/host/main_loop_values.h"
#include "core/host/sql_values.h"
#include "core/memory/counted_string.h"
#include "core/rows/context_values.h"
#include "core/rows/list_object.h"
#include "core/text/character_table.h"
#include "core/text/number_text.h"
#include "core/text/system_values.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "library/library_errors.h"
#include "library/store/class_difference.h"
#include "method/application_error.h"
#include "method/eval/calculation_functions.h"
#include "method/eval/evaluator.h"
#include "method/eval/parameter_evaluation.h"
#include "method/method_errors.h"
#include "method/method_services.h"
#include "method/run/run_state.h"
#include "method/text/calculation_words.h"

namespace {

// Clamp pins function results to this bound on both sides, so a result that overflows is stored as
// a finite number.
constexpr double NumberBound = 1e100;
constexpr double Pi = 3.14159265358979323846;
// The built-in lists: group 100, field 230 + n for n of 1 to 8.
constexpr int32_t BuiltinListGroup = 100;
constexpr int16_t BuiltinListFieldBase = 230;
constexpr int32_t BuiltinListCount = 8;
// The list attribute of the selected-line flag.
constexpr int16_t ListAttributeSelected = 404;
// Attribute numbers up to this one are columns whose values can be added. ListTotal answers 0 for
// a higher number, except for the selected-line flag, which it counts.
constexpr int16_t ListLastColumn = 400;
// The numbered fields through which an external function reads its call.
constexpr int32_t ExternalFieldZero = 201;
constexpr int32_t ExternalFieldArgumentCount = 210;
// Argument k is read as field 210 + k. In a call with two arguments, 211 and 212 answer and 213
// gives an empty text.
constexpr int32_t ExternalFieldFirstArgument = 211;
// Passed as the value type, this asks for the reference behind an argument instead of its value.
constexpr int32_t ExternalValueReference = 240;
// The countdown of choose when it has nothing more to choose.
constexpr int16_t ChooseNone = 255;

// A view of one function's cells, not a copy. Count() and Has() follow stack.depth as it stands,
// so they change as soon as a function lowers the depth. With first 5 and depth 7 there are three
// arguments, in cells 5 to 7. Result() and At(1) are the same cell, so whatever is needed of
// argument 1 must be read before the result is written.
struct Arguments {
    EvaluatorStack& stack;
    EvaluationFrame& frame;
    OperatorEntry& entry;
    int16_t first;
    int16_t Count() const { return stack.depth >= first ? static_cast<int16_t>(stack.depth - first + 1) : 0; }
    ValueCell& Result() { return stack.Cell(first); }
    ValueCell& At(int16_t k) { return stack.Cell(static_cast<int16_t>(first + k - 1)); }
    bool Has(int16_t k) const { return stack.depth >= first + k - 1; }
};

// Gives only the value. Code that must also keep the decimals, such as ListSum, calls GetNumber
// itself.
double ReadNumber(ValueCell& cell) {
    double value;
    int16_t decimals;
    bool ok;
    cell.GetNumber(value, decimals, ok);
    return value;
}

// The first test is negated so that it also catches a value that is not a number, since every
// ordered comparison with one is false. Such a value becomes 0, while positive infinity becomes
// 1e100 and negative infinity -1e100.
double Clamp(double value) {
    if (!(value <= NumberBound))
        return value != value ? 0 : NumberBound;
    if (value < -NumberBound)
        return -NumberBound;
    return value;
}

// The setting comes from the session's data context, or from the current one when the frame has no
// session. With no context at all, angles are in degrees.
bool AnglesInRadians(DataSession* session) {
    DataContext* context = session != nullptr ? session->Context() : CurrentDataContext();
    return context != nullptr && context->m_settings.flag != 0;
}

void CellText(ValueCell& cell, const uint8_t*& bytes, int32_t& length) {
    cell.GetText(bytes, length, false);
}

// A copy of a text that a function keeps while it reads or sets cells:
// held in place up to 255 characters, so that short texts take no
// allocation, and in a string beyond.
class TextCopy {
public:
    // A text of 255 bytes stays in the object and one of 256 goes to the string. A negative length
    // counts as 0, and for length 0 the source pointer is not read, so it may be null.
    TextCopy(const uint8_t* bytes, int32_t length) : m_length(length < 0 ? 0 : length) {
        if (m_length <= static_cast<int32_t>(sizeof m_inPlace)) {
            if (m_length > 0)
                std::memcpy(m_inPlace, bytes, static_cast<size_t>(m_length));
            m_bytes = m_inPlace;
        } else {
            m_spill.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(m_length));
            m_bytes = reinterpret_cast<uint8_t*>(m_spill.data());
        }
    }
    // m_bytes points into the object itself while the text is held in place. A memberwise copy
    // would point at the buffer of the object it was copied from, so copying is ruled out.
    TextCopy(const TextCopy&) = delete;
    TextCopy& operator=(const TextCopy&) = delete;
    uint8_t* Bytes() { return m_bytes; }
    const uint8_t* Bytes() const { return m_bytes; }
    int32_t Length() const { return m_length; }
    size_t Size() const { return static_cast<size_t>(m_length); }
    uint8_t operator[](size_t i) const { return m_bytes[i]; }
    uint8_t& operator[](size_t i) { return m_bytes[i]; }

private:
    int32_t m_length;
    uint8_t* m_bytes = nullptr;
    uint8_t m_inPlace[255];
    std::string m_spill;
};

void SetText(ValueCell& cell, const uint8_t* bytes, int32_t length) {
    cell.SetData(TypeCharacter, bytes, length, 0);
}

// Function 80: (key), (table, key) or (table, key, column); the table's
// name upper-cased, the column 1 to 400 or 2.
int16_t LookupFunction(Arguments& a) {
    String255 name;
    // The key only reads its argument, which keeps its own storage: taken
    // over, a long text would go with the key and leave the argument
    // naming freed memory.
    FullValueCell key;
    // With one argument, that argument is the key and no table name is read. With more, the key
    // moves to argument 2.
    if (a.Count() == 1) {
        key.AssignShared(a.At(1));
    } else {
        a.At(1).FormatText(name, false);
        name.UpperCase();
        key.AssignShared(a.At(2));
    }
    int16_t column = 2;
    // A column outside 1 to 400, such as 0 or 401, is ignored and the lookup uses column 2.
    if (a.Has(3)) {
        int32_t given = a.At(3).GetInteger();
        if (given >= 1 && given <= 400)
            column = static_cast<int16_t>(given);
    }
    return RunState().lookupTables.LookupValue(name, key, column, a.Result());
}

// Functions 30 to 32, 58 to 68 and 74.
void MathFunction(Arguments& a, uint8_t code) {
    ValueCell& x = a.Result();
    if (x.IsNull())
        return;
    double y = 0;
    if (a.Has(2)) {
        if (a.At(2).IsNull()) {
            x.SetNullOfType(TypeCharacter, 0);
            return;
        }
        y = ReadNumber(a.At(2));
    }
    double value = ReadNumber(x);
    bool radians = AnglesInRadians(a.frame.session);
    if (code >= 61 && code <= 63 && !radians)
        value = value * Pi / 180;
    double result = EvaluateMathFunction(code, value, y);
    if (code >= 64 && code <= 67 && !radians)
        result = result * 180 / Pi;
    x.SetNumber(Clamp(result), SubtypeFloating);
}

// Function 22: whether the text lies between the bounds, character by
// character.
bool WithinRange(ValueCell& a, ValueCell& lo, ValueCell& hi) {
    const uint8_t *text, *low, *high;
    int32_t n, nl, nh;
    String255 keep1, keep2;
    CellText(a, text, n);
    TextCopy t(text, n);
    CellText(lo, low, nl);
    TextCopy l(low, nl);
    CellText(hi, high, nh);
    TextCopy h(high, nh);
    if (t.Size() == 0 && l.Size() != 0)
        return false;
    size_t compared = std::min(t.Size(), l.Size());
    for (size_t i = 0; i < compared; ++i)
        if (t[i] < l[i])
            return false;
    // A text longer than the upper bound fails here, which also keeps the loop below from reading
    // past the end of that bound.
    if (t.Size() > h.Size())
        return false;
    for (size_t i = 0; i < t.Size(); ++i)
        if (t[i] > h[i])
            return false;
    return true;
}

// Runs after each comma and once more at the end, so at most one argument waits above the running
// text in cell I. For 'a', 'b', 'c' the first comma turns 'a' into text, the second appends 'b',
// and the closing bracket appends 'c'. Lowering the depth after each append makes the next
// argument land in the same cell above. When nothing waits above cell I, only the conversion to
// text is done.
void JoinArgument(Arguments& a) {
    ValueCell& result = a.Result();
    if (a.Count() < 1)
        return;
    if (a.Count() == 1) {
        if (result.Type() != TypeCharacter)
            result.ConvertToCharacter(0, false);
        return;
    }
    if (result.Type() != TypeCharacter)
        result.ConvertToCharacter(0, false);
    ValueCell& last = a.At(a.Count());
    result.AppendValueText(last);
    a.stack.depth = a.first;
}

// Function 37: argument 1 rounded to n decimals, as text.
void RoundToText(Arguments& a) {
    ValueCell& x = a.Result();
    int32_t n = a.Has(2) ? a.At(2).GetInteger() : 0;
    if (n < 0)
        n = 0;
    if (n > 15)
        n = 15;
    double value = ReadNumber(x);
    double scale = std::pow(10.0, n);
    double rounded = RoundNumber(value * scale) / scale;
    x.SetNumber(rounded, static_cast<uint8_t>(n));
    x.ConvertToCharacter(0, false);
}

// The list named by an argument: a reference that names a list, else a
// number of a built-in list; null for none. Without an argument, the
// current list.
ListObject* ListOf(Arguments& a, int16_t k) {
    DataSession* session = a.frame.session != nullptr ? a.frame.session : CurrentDataSession();
    if (session == nullptr)
        return nullptr;
    VariableReference reference;
    reference.Init();
    bool named = false;
    if (k > 0 && a.Has(k)) {
        VariableReference* source = a.stack.OperandReference(static_cast<int16_t>(a.first + k - 1));
        if (source != nullptr) {
            VariableReference target;
            target.Init();
            // The reference may lead on to another variable, and then that one is used. If it
            // cannot be followed, the argument's own reference stands.
            if (session->DereferenceVariable(*source, target, true))
                reference.Assign(target);
            else
                reference.Assign(*source);
            target.Clear();
            named = reference.m_group != 0 || reference.m_field != 0;
        } else {
            int32_t n = a.At(k).GetInteger();
            if (n >= 1 && n <= BuiltinListCount) {
                reference.m_group = BuiltinListGroup;
                reference.m_field = static_cast<int16_t>(BuiltinListFieldBase + n);
                named = true;
            }
        }
    }
    if (!named) {
        reference.Clear();
        GetCurrentListReference(reference);
    }
    ValueCell* cell = nullptr;
    session->GetValuePointer(reference, cell, false);
    reference.Clear();
    if (cell == nullptr || cell->Type() != TypeList)
        return nullptr;
    return static_cast<ListObject*>(cell->GetList(false));
}

// The column is taken from the argument's operand reference and not from its value, so an argument
// that carries no reference gives 0, which the callers treat as no column.
int16_t ListColumnOf(Arguments& a, ListObject* list, int16_t k) {
    if (k < 1)
        return 0;
    VariableReference* column = a.stack.OperandReference(static_cast<int16_t>(a.first + k - 1));
    if (list == nullptr || column == nullptr)
        return 0;
    return list->AttributeForReference(column);
}

// The arguments count from the end: (column), (line, column) or (list, line, column). List, line
// and column are all worked out before the result is touched, because the result shares its cell
// with argument 1. Without a list or a column the answer is 0.
void ListCell(Arguments& a) {
    int16_t count = a.Count();
    ListObject* list = ListOf(a, count == 3 ? 1 : 0);
    int32_t line = count >= 2 ? a.At(count - 1).GetInteger() : 0;
    int16_t column = ListColumnOf(a, list, count);
    ValueCell& result = a.Result();
    if (list == nullptr || column == 0) {
        result.SetInteger(0);
        return;
    }
    // A missing line or one below 1 means the list's current line.
    if (line < 1)
        line = list->CurrentLine();
    // The value is fetched into a local cell that ends with this function, so the result is made
    // independent after the assignment.
    FullValueCell value;
    list->GetCellValue(line, column, TypeAsStored, SubtypeNotGiven, value, false);
    result.Assign(value);
    result.MakeIndependent();
}

// Takes (column) or (list, column) and reads the lines directly, without making any of them
// current. ListSum does make each line current, because it has to evaluate a calculation for it.
void ListTotal(Arguments& a) {
    int16_t count = a.Count();
    ListObject* list = ListOf(a, count == 2 ? 1 : 0);
    int16_t column = ListColumnOf(a, list, count);
    ValueCell& result = a.Result();
    if (list == nullptr || column == 0) {
        result.SetInteger(0);
        return;
    }
    // For the selected-line flag the answer is the number of lines whose flag is not 0, whatever
    // the flag's value is.
    if (column == ListAttributeSelected) {
        int32_t selected = 0;
        for (int32_t line = 1; line <= list->LineCount(); ++line) {
            FullValueCell flag;
            list->GetCellValue(line, column, TypeAsStored, SubtypeNotGiven, flag, false);
            if (flag.GetInteger() != 0)
                ++selected;
        }
        result.SetInteger(selected);
        return;
    }
    if (column > ListLastColumn) {
        result.SetInteger(0);
        return;
    }
    FieldType type;
    list->ColumnType(column, type);
    double total = 0;
    for (int32_t line = 1; line <= list->LineCount(); ++line) {
        FullValueCell value;
        list->GetCellValue(line, column, TypeAsStored, SubtypeNotGiven, value, false);
        total += ReadNumber(value);
    }
    // The total takes the subtype of a number column. For a column of another type it is stored as
    // floating.
    result.SetNumber(total, type.valueType == TypeNumber ? type.subtype : SubtypeFloating);
}

// Function 79: the calculation evaluated once per line of the list, with
// that line current, and the values added.
int16_t ListSum(Arguments& a, bool atEnd, int32_t& position) {
    OperatorEntry& entry = a.entry;
    DataSession* session = a.frame.session != nullptr ? a.frame.session : CurrentDataSession();
    ValueCell& total = a.Result();
    // State: -1 not begun; 1 stepping with the list in the held line; 2 the
    // next value is the one evaluated before line 1 and is dropped; 3 done.
    if (!atEnd) {
        if (entry.state == -1) {
            // Two arguments: the list is argument 1.
            ListObject* list = ListOf(a, 1);
            total.SetInteger(0);
            a.stack.depth = a.first;
            entry.position = position;
            entry.state = list != nullptr && list->LineCount() > 0 ? 2 : 3;
            if (entry.state == 2 && session != nullptr) {
                ListLineEntry* held = nullptr;
                if (session->PushListLine(list, 0, 0, held) == 0)
                    a.frame.heldLine = held;
            }
        }
        return 0;
    }
    // In state 3 the calculation may still have left a value above the total. Lowering the depth
    // drops it, so an empty list gives 0.
    if (entry.state == 3) {
        a.stack.depth = a.first;
        if (total.Type() != TypeInteger && total.Type() != TypeNumber)
            total.SetInteger(0);
        return 0;
    }
    ValueCell& value = a.stack.Cell(static_cast<int16_t>(a.first + 1));
    ListObject* list = nullptr;
    int32_t line = 0;
    if (entry.state == -1) {
        // One argument: its first value, evaluated before any line was
        // current, is dropped.
        list = ListOf(a, 0);
        total.SetInteger(0);
        if (list == nullptr || list->LineCount() < 1 || session == nullptr) {
            entry.state = 3;
            a.stack.depth = a.first;
            return 0;
        }
        ListLineEntry* held = nullptr;
        if (session->PushListLine(list, 1, 0, held) != 0) {
            entry.state = 3;
            a.stack.depth = a.first;
            return 0;
        }
        a.frame.heldLine = held;
        entry.state = 1;
        a.stack.depth = a.first;
        position = entry.position;
        return -1;
    }
    if (a.frame.heldLine == nullptr || session == nullptr) {
        entry.state = 3;
        a.stack.depth = a.first;
        return 0;
    }
    // Both are read before PopListLine below takes the held entry away.
    list = a.frame.heldLine->list;
    line = a.frame.heldLine->line;
    if (entry.state == 1 && a.stack.depth > a.first) {
        double sum, add;
        int16_t d1, d2;
        bool ok;
        total.GetNumber(sum, d1, ok);
        value.GetNumber(add, d2, ok);
        // Two integers are added in 64 bits, so the sum stays an integer while it fits: 2147483647
        // plus 1 is stored as the number 2147483648 instead of wrapping round. Otherwise the total
        // takes the larger of the two decimal counts, so 1 and 2 decimals give 2.
        if (total.Type() == TypeInteger && value.Type() == TypeInteger) {
            int64_t s = int64_t{total.GetInteger()} + value.GetInteger();
            if (s >= INT32_MIN && s <= INT32_MAX)
                total.SetInteger(static_cast<int32_t>(s));
            else
                total.SetNumber(sum + add, 0);
        } else {
            total.SetNumber(sum + add, static_cast<uint8_t>(d1 > d2 ? d1 : d2));
        }
    }
    entry.state = 1;
    a.stack.depth = a.first;
    // The old line is released before the next one is held, so this function holds at most one
    // line at a time. The line count is read again on each pass, so it follows a list that changes
    // length while it is being summed.
    session->PopListLine(a.frame.heldLine);
    a.frame.heldLine = nullptr;
    if (line + 1 <= list->LineCount()) {
        ListLineEntry* held = nullptr;
        if (session->PushListLine(list, line + 1, 0, held) == 0) {
            a.frame.heldLine = held;
            position = entry.position;
            return -1;
        }
    }
    entry.state = 3;
    return 0;
}

// Function 69: argument 1 chooses which of the others is the result.
void Choose(Arguments& a, bool atEnd) {
    OperatorEntry& entry = a.entry;
    ValueCell& result = a.Result();
    if (entry.state == -1) {
        if (atEnd && a.Count() <= 1) {
            result.SetEmptyOfType(TypeCharacter, 0);
            a.stack.depth = a.first;
            return;
        }
        int32_t n = result.GetInteger();
        // Values up to 254 fit the countdown, since 255 marks that nothing more is to be chosen. A
        // selector of -1 or 300 therefore chooses nothing.
        entry.state = (n < 0 || n > 254) ? ChooseNone : static_cast<int16_t>(n);
        result.SetEmptyOfType(TypeCharacter, 0);
        // The result must not go on referring to the variable that held the selector. It gets the
        // chosen argument's reference later, if there is one.
        a.stack.ClearOperandReference(a.first);
        a.stack.depth = a.first;
        return;
    }
    int16_t last = a.stack.depth;
    if (entry.state != ChooseNone && last > a.first) {
        if (entry.state == 0) {
            result.Assign(a.stack.Cell(last));
            a.stack.SetOperandReference(a.first, a.stack.OperandReference(last));
            entry.state = ChooseNone;
        } else {
            --entry.state;
        }
    }
    // The next argument lands in this same cell, so the reference of the one just handled is
    // removed first.
    if (last > a.first)
        a.stack.ClearOperandReference(last);
    a.stack.depth = a.first;
}

void SmallestOrLargest(Arguments& a, bool largest) {
    int16_t count = a.Count();
    for (int16_t k = 1; k <= count; ++k)
        if (a.At(k).IsNull()) {
            a.Result().SetNullOfType(TypeCharacter, 0);
            return;
        }
    int16_t best = 1;
    for (int16_t k = 2; k <= count; ++k) {
        int c = a.At(k).Compare(a.At(best));
        if (largest ? c > 0 : c < 0)
            best = k;
    }
    if (best != 1) {
        a.Result().Assign(a.At(best));
        a.stack.SetOperandReference(a.first,
                                    a.stack.OperandReference(static_cast<int16_t>(a.first + best - 1)));
    }
}

// A character is lowered when the one before it can be part of a name, and raised otherwise.
// Digits and the apostrophe count as name characters, so "o'NEIL smith" becomes "O'neil Smith" and
// "3RD" becomes "3rd".
void Capitalise(ValueCell& cell) {
    const uint8_t* bytes;
    int32_t length;
    cell.GetText(bytes, length, false);
    TextCopy text(bytes, length);
    for (size_t i = 0; i < text.Size(); ++i) {
        uint8_t c = text[i];
        bool afterName = i > 0 && IsCalculationNameCharacter(text[i - 1]);
        text[i] = afterName ? LowerCaseChar(c) : UpperCaseChar(c);
    }
    SetText(cell, text.Bytes(), text.Length());
}

void ChangeCase(ValueCell& cell, bool upper) {
    const uint8_t* bytes;
    int32_t length;
    cell.GetText(bytes, length, false);
    TextCopy text(bytes, length);
    for (size_t i = 0; i < text.Size(); ++i)
        text[i] = upper ? UpperCaseChar(text[i]) : LowerCaseChar(text[i]);
    SetText(cell, text.Bytes(), text.Length());
}

// Function 33 at its closing bracket: the joined text resolved as a name.
int16_t ValueOfName(Arguments& a) {
    ValueCell& result = a.Result();
    CountedText<255> name;
    const uint8_t* bytes;
    int32_t length;
    result.GetText(bytes, length, false);
    name.SetBytes(bytes, length > 255 ? 255 : length);
    a.stack.ClearOperandReference(a.first);
    if (name.Length() == 0) {
        result.SetInteger(0);
        return 0;
    }
    DataSession* session = a.frame.session != nullptr ? a.frame.session : CurrentDataSession();
    DataContext* context = session != nullptr ? session->Context() : CurrentDataContext();
    VariableReference reference;
    reference.Init();
    if (context == nullptr || context->ResolveName(a.frame.address, name, reference, 0) == 0) {
        reference.Clear();
        result.SetInteger(0);
        return ErrorNameNotResolved;
    }
    result.SetEmpty();
    session->GetValue(reference, TypeAsStored, SubtypeNotGiven, result);
    if (result.Kind() > 3)
        result.MakeIndependent();
    // The result now stands for the named variable itself, so a function around this one can use
    // it as a reference and not just as a value.
    a.stack.SetOperandReference(a.first, &reference);
    reference.Clear();
    return 0;
}

// Function 75: the name of what the argument refers to.
void NameOf(Arguments& a) {
    ValueCell& result = a.Result();
    VariableReference* source = a.stack.OperandReference(a.first);
    DataSession* session = a.frame.session != nullptr ? a.frame.session : CurrentDataSession();
    if (source == nullptr || session == nullptr) {
        result.SetEmptyOfType(TypeCharacter, 0);
        return;
    }
    VariableReference target;
    target.Init();
    if (!session->DereferenceVariable(*source, target, true))
        target.Assign(*source);
    String255 name;
    if (DataContext* context = session->Context())
        context->GetReferenceName(target, false, false, name);
    result.SetData(TypeCharacter, name.Text(), name.Length(), 0);
    // The result refers to the variable that was finally reached, and the caller leaves this
    // reference in place.
    a.stack.SetOperandReference(a.first, &target);
    target.Clear();
}

// Functions 102 and 103: a reversible scrambling of text by a key. This is
// no encryption: anybody who has the key, or enough scrambled texts, reads
// the text back.
void Scramble(Arguments& a, bool scramble) {
    // Each byte has a key byte added, modulo 256, and is written as two hexadecimal digits, so the
    // text doubles in length: "A" with the key "1" is 65 + 49 = 114, written "72". The way back
    // subtracts the same key byte. Only the first 15 bytes of a key are used, and the key repeats
    // along the text.
    ValueCell& result = a.Result();
    String255 key;
    if (a.Has(2)) {
        a.At(2).FormatText(key, false);
        if (key.Length() > 15)
            key.SetLength(15);
    } else {
        key.Copy(ScrambleDefaultKey());
    }
    // This must come before the loops, which take the position modulo the key length and would
    // otherwise divide by zero.
    if (key.Length() == 0) {
        result.SetData(TypeCharacter, key.Text(), 0, 0);
        return;
    }
    const uint8_t* bytes;
    int32_t length;
    result.GetText(bytes, length, false);
    std::string in(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    std::string out;
    static const char Hex[] = "0123456789abcdef";
    if (scramble) {
        for (size_t i = 0; i < in.size(); ++i) {
            uint8_t b = static_cast<uint8_t>(static_cast<uint8_t>(in[i]) + key.Text()[i % key.Length()]);
            out += Hex[b >> 4];
            out += Hex[b & 15];
        }
    } else if (in.size() % 2 == 0) {
        // Only a text of even length is read back; an odd length leaves the result empty. A
        // character that is no hexadecimal digit counts as 0.
        auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return 0;
        };
        for (size_t i = 0; i + 1 < in.size(); i += 2) {
            // Two digits make one byte, so i / 2 is the position the byte had in the plain text
            // and picks the key byte it was scrambled with.
            uint8_t b = static_cast<uint8_t>(digit(in[i]) << 4 | digit(in[i + 1]));
            out += static_cast<char>(static_cast<uint8_t>(b - key.Text()[(i / 2) % key.Length()]));
        }
    }
    result.SetData(TypeCharacter, reinterpret_cast<const uint8_t*>(out.data()),
                   static_cast<int32_t>(out.size()), 0);
}

// Functions 82 and 83: argument 1's text evaluated as a calculation.
int16_t EvaluateText(Arguments& a, bool keep) {
    ValueCell& result = a.Result();
    const uint8_t* bytes;
    int32_t length;
    result.GetText(bytes, length, false);
    if (length == 0) {
        result.SetEmptyOfType(TypeCharacter, 0);
        return 0;
    }
    DataSession* session = a.frame.session != nullptr ? a.frame.session : CurrentDataSession();
    MemoryBlock compiled;
    if (bytes[0] == 1) {
        compiled.Resize(length - 1);
        if (length > 1)
            std::memcpy(compiled.Data(), bytes + 1, static_cast<size_t>(length - 1));
        compiled.SetLength(length - 1);
    } else {
        int32_t errorStart = 0, errorEnd = 0;
        if (CompileCalculationText(a.frame.address, bytes, length, compiled, errorStart, errorEnd) != 0)
            return ErrorCalculationNotCompiled;
        VariableReference* source = a.stack.OperandReference(a.first);
        // The compiled form can be kept only when the argument refers to a variable. Ten compiled
        // bytes are stored there as eleven, with the leading 1 that lets the next call skip the
        // compilation.
        if (keep && source != nullptr && session != nullptr) {
            FullValueCell kept;
            std::vector<uint8_t> form(static_cast<size_t>(compiled.Length()) + 1);
            form[0] = 1;
            if (compiled.Length() > 0)
                std::memcpy(form.data() + 1, compiled.Data(), static_cast<size_t>(compiled.Length()));
            kept.SetData(TypeCharacter, form.data(), static_cast<int32_t>(form.size()), 0);
            session->SetValue(*source, kept);
        }
    }
    FullValueCell value;
    EvaluateParameter(session, a.frame.address, 1, compiled.Data(), compiled.Length(), TypeAsStored,
                      SubtypeNotGiven, value);
    result.Assign(value);
    result.MakeIndependent();
    return 0;
}

// Functions 85 and 86 report through the error number and never end the
// evaluation.
void ReportThroughErrorNumber(int16_t code) {
    SetApplicationErrorCodeAndText(code, nullptr);
}

// Compare (85: changed content, base) or apply (86: difference, base); the
// code is the error number, and the flag says whether it was 0. A failure
// other than "no difference" leaves an empty result.
void ClassDifferenceFunction(Arguments& a, bool apply) {
    ValueCell& x = a.Result();
    FullValueCell none;
    // A missing base is passed on as an empty local cell, so argument 2 is never read from a cell
    // the call did not fill.
    ValueCell& base = a.Has(2) ? a.At(2) : none;
    const int16_t code = apply ? ApplyClassDifference(x, x, base) : ComputeClassDifference(x, x, base);
    ReportThroughErrorNumber(code);
    RunState().commandFlag = code == 0 ? 1 : 0;
    if (code != 0 && code != ErrorClassDifferenceNone)
        x.SetEmptyOfType(TypeCharacter, 0);
}

// An external function (84) of a frame.
int16_t ExternalFunction(Arguments& a) {
    return RunExternalFunctionCall(a.frame, a.first, a.frame.address);
}

} // namespace

// Both outputs are set to their empty state first, so outside an external call, or for a field
// beyond the arguments, the caller gets an empty text and no reference. When a reference is asked
// for, out stays an empty text.
void GetExternalCallArgument(int32_t field, int32_t valueType, ValueCell& out,
                             VariableReference*& reference) {
    EvaluatorStack& stack = EvaluatorStack::Instance();
    const ExternalCallContext& call = stack.ExternalCall();
    reference = nullptr;
    out.SetEmptyOfType(TypeCharacter, 0);
    if (call.frame == nullptr)
        return;
    if (field == ExternalFieldZero) {
        out.SetInteger(0);
    } else if (field == ExternalFieldArgumentCount) {
        out.SetInteger(call.argumentCount);
    } else if (field >= ExternalFieldFirstArgument &&
               field < ExternalFieldFirstArgument + call.argumentCount) {
        int16_t cell = static_cast<int16_t>(call.firstArgument + field - ExternalFieldFirstArgument);
        if (valueType == ExternalValueReference)
            reference = stack.OperandReference(cell);
        else
            out.AssignShared(stack.Cell(cell));
    }
}

// Code 39 is the apostrophe, and every byte from 128 up is accepted whatever letter or sign it
// stands for. Capitalise uses the same rule to find where a word begins.
bool IsCalculationNameCharacter(uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
           c == 39 || c >= 128;
}

// Functions that repeat their calculation, count down their arguments or pass on a reference, such
// as 79, 69 and 33, answer false. A code moved into this list should need none of these.
bool IsPlainFunction(uint8_t code) {
    // len() (17) is left to the evaluator.
    switch (code) {
    case 15:
    case 16:
    case 18:
    case FunctionJoin:
    case 22:
    case 23:
    case 24:
    case 26:
    case 30:
    case 31:
    case 32:
    case 37:
    case 44:
    case 58:
    case 59:
    case 60:
    case 61:
    case 62:
    case 63:
    case 64:
    case 65:
    case 66:
    case 67:
    case FunctionRemainder:
    case 72:
    case 74:
    case 76:
    case 84:
    case 95:
    case 101:
        return true;
    default:
        return false;
    }
}

// Uses the same calculation and bound as MathFunction, but on numbers that have already been read,
// so no cells or nulls are involved.
double RemainderFunction(double x, double y) {
    return Clamp(EvaluateMathFunction(MathRemainder, x, y));
}

namespace {

// The functions at the end of their arguments, in the evaluator's own
// switch; apart from ExecuteFunctionCode, whose calls of an external
// function go to the component host without it. keepReference tells that
// the result keeps its cell's operand reference; over is false when the
// function's stack is left as it stands (a list sum that goes on).
[[gnu::noinline]] int16_t RunFunctionAtEnd(Arguments& a, uint8_t code, int32_t& position, bool& keepReference,
                                           bool& over) {
    ValueCell& x = a.Result();
    EvaluationFrame& frame = a.frame;
    int16_t result = 0;
    switch (code) {
    case 15:
        // Null stays null. Otherwise the value is made a number and the answer is 1 for zero and 0
        // for anything else.
        if (!x.IsNull()) {
            x.ConvertTo(TypeNumber, SubtypeNotGiven);
            bool zero = x.Type() == TypeInteger ? x.GetInteger() == 0 : [&] {
                double v;
                int16_t d;
                bool ok;
                x.GetNumber(v, d, ok);
                return NumberSign(v, 0) == 0;
            }();
            x.SetInteger(zero ? 1 : 0);
        }
        break;
    case 16:
        if (!x.IsNull()) {
            x.ConvertTo(TypeNumber, SubtypeNotGiven);
            if (x.Type() == TypeInteger) {
                int32_t v = x.GetInteger();
                // The smallest 32-bit integer has no positive counterpart of that type, so
                // -2147483648 is answered as the number 2147483648 and not negated as an integer.
                if (v < 0 && v != INT32_MIN)
                    x.SetInteger(-v);
                else if (v == INT32_MIN)
                    x.SetNumber(-static_cast<double>(v), 0);
            } else {
                double v;
                int16_t d;
                bool ok;
                x.GetNumber(v, d, ok);
                x.SetNumber(std::fabs(v), static_cast<uint8_t>(d));
            }
        }
        break;
    case 17: {
        const uint8_t* bytes;
        int32_t length;
        x.GetText(bytes, length, false);
        x.SetInteger(length);
        break;
    }
    case 18: {
        int32_t found = 0;
        // Argument 1 is the text looked for and argument 2 the text searched. The answer is 0 when
        // argument 2 is missing or the text looked for is empty.
        if (a.Has(2)) {
            const uint8_t* needle;
            int32_t n;
            x.GetText(needle, n, false);
            TextCopy what(needle, n);
            if (what.Length() > 0)
                found = a.At(2).FindBytes(what.Bytes(), what.Length());
        }
        x.SetInteger(found);
        break;
    }
    case 20:
    case 27:
    case 28:
    case 29:
    case 34:
    case 35:
    case 36:
    case 73:
        DateFunction(frame, code, a.first);
        break;
    case 21:
        JoinArgument(a);
        break;
    case 22:
        x.SetInteger(a.Has(3) && WithinRange(x, a.At(2), a.At(3)) ? 1 : 0);
        break;
    case 23:
        // An integer is whole already, and null stays null. The conversion may itself give an
        // integer, so the type is tested again before the decimals are cut off.
        if (!x.IsNull() && x.Type() != TypeInteger) {
            x.ConvertTo(TypeNumber, SubtypeNotGiven);
            if (x.Type() != TypeInteger)
                x.SetNumber(TruncateNumber(ReadNumber(x)), 0);
        }
        break;
    case 24: {
        // The start is raised to at least 1 and the count cut to what is left: 3 and 10 on
        // "abcdef" give 6 - 3 + 1 = 4 characters, "cdef". The count is compared with length -
        // start + 1 because start + count could overflow. A start past the end, or a missing
        // count, gives an empty text.
        int32_t start = a.Has(2) ? a.At(2).GetInteger() : 1;
        int32_t count = a.Has(3) ? a.At(3).GetInteger() : 0;
        if (start < 1)
            start = 1;
        x.ConvertToCharacter(0, false);
        const uint8_t* bytes;
        int32_t length;
        x.GetText(bytes, length, false);
        if (count < 0)
            count = 0;
        if (start > length)
            count = 0;
        else if (count > length - start + 1)
            count = length - start + 1;
        TextCopy kept(bytes + (count > 0 ? start - 1 : 0), count);
        SetText(x, kept.Bytes(), count);
        break;
    }
    case 26:
        ChangeCase(x, true);
        break;
    case 30:
    case 31:
    case 32:
    case 58:
    case 59:
    case 60:
    case 61:
    case 62:
    case 63:
    case 64:
    case 65:
    case 66:
    case 67:
    case 68:
    case 74:
        MathFunction(a, code);
        break;
    case 33:
        // The last argument has had no comma after it, so it is joined here before the whole text
        // is resolved. The reference is kept only if that succeeds.
        JoinArgument(a);
        result = ValueOfName(a);
        keepReference = result == 0;
        break;
    case 37:
        RoundToText(a);
        break;
    case 38:
        result = FormatPairStep(frame, a.entry, true);
        break;
    case 40:
        ListCell(a);
        break;
    case 41:
        ListTotal(a);
        break;
    case 42: {
        // The number is read before the cell it stands in is emptied for the answer.
        int32_t n = x.GetInteger();
        x.SetEmptyOfType(TypeCharacter, 0);
        if (n >= 130 && n <= 139) {
            // An attribute of the current SQL session.
            if (int16_t answer = SqlValues().attribute(static_cast<int16_t>(n), x); answer != 0) {
                RunState().commandFlag = 0;
                if (answer != 1)
                    SetApplicationErrorCodeAndText(answer, nullptr);
            }
        } else if (n < INT16_MIN || n > INT16_MAX || !GetSystemValue(static_cast<int16_t>(n), x))
            GetSystemInformationValue(frame.address.m_library, n, x);
        if (x.Type() == TypeEmpty)
            x.SetEmptyOfType(TypeCharacter, 0);
        break;
    }
    case 43: {
        std::string text;
        // Each integer from 0 to 255 adds one byte, so 72 and 105 give "Hi". Other values and
        // types add nothing. The finished text is then translated to the stored character set in
        // one go.
        for (int16_t k = 1; k <= a.Count(); ++k) {
            ValueCell& c = a.At(k);
            if (c.Type() == TypeInteger) {
                int32_t v = c.GetInteger();
                if (v >= 0 && v <= 255)
                    text += static_cast<char>(v);
            }
        }
        if (WindowsToStoredTable().IsActive() && !text.empty())
            WindowsToStoredTable().TranslateBytes(text.data(), static_cast<int32_t>(text.size()));
        SetText(x, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
        break;
    }
    case 44: {
        int32_t at = a.Has(2) ? a.At(2).GetInteger() : 1;
        const uint8_t* bytes;
        int32_t length;
        x.GetText(bytes, length, false);
        int32_t result = -1;
        // The position is 1 when not given, and one outside the text gives -1. The byte is copied
        // before it is translated, so the cell's own text stays unchanged.
        if (at >= 1 && at <= length) {
            uint8_t c = bytes[at - 1];
            if (StoredToWindowsTable().IsActive())
                StoredToWindowsTable().TranslateBytes(&c, 1);
            result = c;
        }
        x.SetInteger(result);
        break;
    }
    case 69:
        Choose(a, true);
        keepReference = true;
        break;
    case 70:
    case 71:
        SmallestOrLargest(a, code == 71);
        keepReference = true;
        break;
    case 72:
        ChangeCase(x, false);
        break;
    case 75:
        NameOf(a);
        keepReference = true;
        break;
    case 76:
        Capitalise(x);
        break;
    case 77:
    case 78:
        SolveTimeValueOfMoney(frame, code, a.first);
        break;
    case 79:
        result = ListSum(a, true, position);
        // The sum wants another pass. Clearing over keeps the caller from resetting the depth and
        // the reference before the calculation has run again.
        if (result == -1)
            over = false;
        break;
    case 80:
        result = LookupFunction(a);
        break;
    case 82:
    case 83:
        result = EvaluateText(a, code == 83);
        break;
    case 85:
    case 86:
        ClassDifferenceFunction(a, code == 86);
        break;
    case 95:
        x.SetInteger(x.IsNull() ? 1 : 0);
        break;
    case 96:
    case 98:
        // Codes 96 and 98 give the opposite answers of 97 and 99: 1 while the button is not down.
        // The argument picks the button, the same one for 96 and 97.
        x.SetInteger(MainLoopValues().isMouseButtonDown(code == 96) ? 0 : 1);
        break;
    case 97:
    case 99:
        x.SetInteger(MainLoopValues().isMouseButtonDown(code == 97) ? 1 : 0);
        break;
    case 101: {
        // All three parts are read before the result overwrites the first. Red takes the low byte,
        // so 255, 128, 0 gives 255 + 128 * 256 = 33023. Only the low 8 bits of each part count, so
        // 256 acts as 0.
        int32_t r = x.GetInteger(), g = a.Has(2) ? a.At(2).GetInteger() : 0,
                b = a.Has(3) ? a.At(3).GetInteger() : 0;
        x.SetInteger((r & 255) | (g & 255) << 8 | (b & 255) << 16);
        break;
    }
    case 102:
    case 103:
        Scramble(a, code == 102);
        break;
    case 81:
        SqlValues().connectionInfo(x);
        break;
    case 87:
    case 88:
    case 89:
    case 90:
    case 91:
    case 100:
        SqlValues().nameListText(static_cast<int16_t>(code), frame.address, x);
        break;
    default:
        // 92 answers an empty text until its service exists.
        x.SetEmptyOfType(TypeCharacter, 0);
        break;
    }
    return result;
}

} // namespace

// A return of 0 lets the evaluator go on, -1 comes with a changed position for a list sum that
// repeats, and other values are error codes. A call without arguments gets an empty text in cell
// I, but the depth is not raised for it, so Count() is still 0 while the function runs.
int16_t ExecuteFunctionCode(EvaluationFrame& frame, int16_t entryNumber, bool atEnd, int32_t& position) {
    EvaluatorStack& stack = EvaluatorStack::Instance();
    OperatorEntry& entry = frame.entries[entryNumber];
    uint8_t code = static_cast<uint8_t>(entry.code);
    // An entry whose first cell lies outside the stack is skipped, since every access through
    // Arguments starts from that cell.
    if (entry.firstCell < 0 || entry.firstCell >= EvaluatorCellCount)
        return 0;
    Arguments a{stack, frame, entry, entry.firstCell};
    if (!atEnd) {
        switch (code) {
        case 21:
        case 33:
            JoinArgument(a);
            return 0;
        case 38:
            return FormatPairStep(frame, entry, false);
        case 69:
            Choose(a, false);
            return 0;
        // These need all their arguments together, so nothing is done at a comma and the values
        // stay on the stack until the end.
        case 70:
        case 71:
            return 0;
        case 79:
            return ListSum(a, false, position);
        default:
            return 0;
        }
    }
    // A function called without arguments sees an empty text.
    if (stack.depth < a.first)
        stack.Cell(a.first).SetEmptyOfType(TypeCharacter, 0);
    bool keepReference = false;
    int16_t result = 0;
    if (code == FunctionExternal) {
        result = ExternalFunction(a);
    } else {
        bool over = true;
        result = RunFunctionAtEnd(a, code, position, keepReference, over);
        if (!over)
            return result;
    }
    stack.depth = a.first;
    if (!keepReference)
        stack.ClearOperandReference(a.first);
    return result;
}
