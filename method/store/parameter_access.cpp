/*
 * Reads the references, numbers and parameters of a method line, evaluates them to a text, a
 * value, a condition or a variable's new contents, and rewrites them in place. Readers that
 * evaluate take a copy of the bytes first, unless the line keeps its own, because evaluation may
 * reach the shared row. Assignments and conditions try the kept reading of parameter 0 before
 * that, which saves the copy and can reuse a decoded calculation. The rewriting methods at the end
 * work on copies too and store a result only when there is a new one.
 */
#include "method/store/parameter_access.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/rows/list_object.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "method/eval/evaluator.h"
#include "method/eval/parameter_evaluation.h"
#include "method/line_readings.h"
#include "method/method_services.h"
#include "method/store/command_templates.h"
#include "method/store/reference_renumbering.h"
#include "method/stored_method_line.h"
#include "method/text/parameter_kinds.h"

namespace {

// Passed in place of a compound or external kind, to have the bytes evaluated or shown as
// sub-parameters.
constexpr int16_t KindFirstSubParameter = 128;

// A parameter copied out of the shared row before anything is evaluated;
// the bytes of a line that keeps its own are used where they are.
// A copy of a usual calculation's size is held in the copy itself, so that
// a line read at every turn costs no allocation.
struct ParameterCopy {
    static constexpr int32_t HeldInline = 192;
    int16_t kind = AbsentParameterKind;
    // Set when the bytes stay with the line; it is borrowed and takes precedence over the copy in
    // Length and Data.
    const uint8_t* kept = nullptr;
    int32_t keptLength = 0;
    int32_t copied = 0;
    uint8_t inlineBytes[HeldInline];
    std::vector<uint8_t> longBytes;
    int32_t Length() const { return kept != nullptr ? keptLength : copied; }
    // The address is worked out at each call and not stored, because inlineBytes belongs to this
    // very object: a stored pointer would go stale when the struct is copied or moved. Null means
    // there are no bytes.
    const uint8_t* Data() const {
        if (kept != nullptr)
            return kept;
        if (copied == 0)
            return nullptr;
        return copied <= HeldInline ? inlineBytes : longBytes.data();
    }
    // 192 bytes still fit inline; 193 go to the vector. The length must not be negative, which
    // CopyParameter makes sure of.
    void Copy(const uint8_t* bytes, int32_t length) {
        copied = length;
        if (length <= HeldInline)
            std::memcpy(inlineBytes, bytes, static_cast<size_t>(length));
        else
            longBytes.assign(bytes, bytes + length);
    }
};

ParameterCopy CopyParameter(CommandLine& line, int16_t n, bool prepare) {
    ParameterCopy copy;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    line.GetParameter(n, copy.kind, bytes, length, prepare);
    // The kind may already be set here although there are no bytes, so callers test Length and not
    // the kind to learn whether the parameter is there.
    if (bytes == nullptr || length <= 0)
        return copy;
    if (line.KeepsParameterBytes(n)) {
        copy.kept = bytes;
        copy.keptLength = length;
    } else {
        copy.Copy(bytes, length);
    }
    return copy;
}

// Parameter 0 of a plain line whose reading is kept: its kind and bytes
// as the reading holds them (its own copy, which stays while the reading
// is in use, so nothing need be copied), and its calculation decoded once
// where the decoded form takes it.
struct KeptParameter {
    LineReading* reading = nullptr;
    int16_t kind = AbsentParameterKind;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    DecodedCalculation* calculation = nullptr;
};

// False means only that the line has no kept reading. An absent or empty parameter still gives
// true, with length 0, and each caller decides what that stands for.
bool ReadKeptParameter(CommandLine& line, KeptParameter& out) {
    out.reading = line.ParameterReading();
    if (out.reading == nullptr)
        return false;
    const ColumnReading& column = out.reading->columns[LineColumnParameter0];
    if (column.present && column.length > 0) {
        out.kind = column.kind;
        out.bytes = out.reading->bytes + column.offset;
        out.length = column.length;
        // Other kinds leave the calculation null and are evaluated from their bytes.
        if (out.kind == KindCalculation)
            out.calculation = ReadingCalculation(*out.reading, column.offset, column.length);
    }
    return true;
}

// Returns whether the line names a variable in the chosen place, and leaves it in out,
// dereferenced when there is a data session and as stored otherwise.
bool ReferenceOf(CommandLine& line, const ItemAddress& address, VariableReference& out, bool second) {
    out.Clear();
    VariableReference first;
    first.Init();
    if (second)
        line.GetSecondReference(address, first);
    else
        line.GetFirstReference(address, first);
    // Any one of the three is enough, so a reference with group and field 0 still counts when it
    // has an owner object.
    bool names = first.m_group != 0 || first.m_field != 0 || first.m_ownerObject != nullptr;
    if (names) {
        DataSession* session = CurrentDataSession();
        if (session != nullptr)
            session->DereferenceVariable(first, out, true);
        else
            out.Assign(first);
    } else {
        // Nothing is named: out becomes a fresh reference that carries just the address, so the
        // caller gets a defined state along with false.
        out.Init();
        out.SetAddress(address);
        out.m_dataFile = nullptr;
    }
    first.Clear();
    return names;
}

bool IsCompoundKind(int16_t kind) {
    return (kind >= 3 && kind <= 11) || (kind >= 60 && kind <= 63);
}

} // namespace

// ---- Numbers ----

void CommandLine::ReadNumberTokens(int16_t column, uint8_t& kind, const uint8_t*& bytes, int32_t& length) {
    // Cleared before the first test, so each early return reports length 0, which callers read as
    // "no tokens".
    kind = 0;
    bytes = nullptr;
    length = 0;
    if (!HasData())
        return;
    ListObject* row = DecodeParameters();
    // The row may have fewer columns than asked for, so it is widened before the cell is fetched.
    row->GrowColumns(column);
    ValueCell* cell = row->ColumnCell(column, false);
    // Another cell type means the column holds no tokens; ReadNumber then takes the column as a
    // plain number.
    if (cell == nullptr || cell->Type() != TypeReferenceToken)
        return;
    row->GetColumnTokenBytes(column, kind, bytes, length);
    if (bytes == nullptr)
        length = 0;
}

int32_t CommandLine::ReadNumber(int16_t column, const ItemAddress& address) {
    if (!HasData())
        return 0;
    uint8_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    ReadNumberTokens(column, kind, bytes, length);
    // Without tokens the stored number is the answer, and nothing is evaluated.
    if (length <= 0)
        return GetNumberColumn(column);
    // The token bytes lie in the row, which evaluation may decode anew or change, so it runs on a
    // copy.
    std::vector<uint8_t> copy(bytes, bytes + length);
    ValueCell* result = nullptr;
    EvaluateParameterToCell(CurrentDataSession(), address, kind, copy.data(), length, result);
    return result->GetInteger();
}

int32_t CommandLine::GetFirstNumber(const ItemAddress& address) {
    return ReadNumber(LineColumnFirstNumber, address);
}

int32_t CommandLine::GetSecondNumber(const ItemAddress& address) {
    return ReadNumber(LineColumnSecondNumber, address);
}

void CommandLine::GetFirstNumberTokens(uint8_t& kind, const uint8_t*& bytes, int32_t& length, bool) {
    ReadNumberTokens(LineColumnFirstNumber, kind, bytes, length);
}

void CommandLine::GetSecondNumberTokens(uint8_t& kind, const uint8_t*& bytes, int32_t& length, bool) {
    ReadNumberTokens(LineColumnSecondNumber, kind, bytes, length);
}

// ---- Parameters ----

bool GetParameterReference(CommandLine& line, const ItemAddress& address, VariableReference& out) {
    return ReferenceOf(line, address, out, false);
}

bool GetSecondParameterReference(CommandLine& line, const ItemAddress& address, VariableReference& out) {
    return ReferenceOf(line, address, out, true);
}

void GetParameterRawText(CommandLine& line, bool, CountedString& out) {
    int16_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    line.GetParameter(0, kind, bytes, length, false);
    // The text is cut to what out can hold: with room for 100 bytes, a parameter of 120 gives its
    // first 100. A negative length counts as 0.
    int32_t room = out.Capacity();
    out.SetBytes(bytes, length > room ? room : (length < 0 ? 0 : length));
}

void GetParameterText(CommandLine& line, const ItemAddress& address, CountedString& out, bool translate) {
    // Emptied first, so an absent parameter gives an empty text and not the previous one.
    out.SetLength(0);
    ParameterCopy parameter = CopyParameter(line, 0, true);
    if (parameter.Length() == 0)
        return;
    FullValueCell value;
    EvaluateCompiledCalculation(address, parameter.kind, parameter.Data(), parameter.Length(), TypeAsStored,
                                SubtypeNotGiven, value, translate);
    value.FormatText(out, false);
}

// An absent parameter gives an empty character value, so out is set on both paths.
void GetParameterValue(CommandLine& line, int16_t n, const ItemAddress& address, ValueCell& out,
                       bool convert) {
    ParameterCopy parameter = CopyParameter(line, n, true);
    if (parameter.Length() == 0) {
        out.SetData(TypeCharacter, nullptr, 0, 0);
        return;
    }
    EvaluateCompiledCalculation(address, parameter.kind, parameter.Data(), parameter.Length(), TypeAsStored,
                                SubtypeNotGiven, out, convert);
}

int16_t EvaluateParameterInto(CommandLine& line, int16_t n, const ItemAddress& address,
                              VariableReference& target, DirectValueSlot* way) {
    KeptParameter kept;
    // Only parameter 0 has a kept reading. When that reading is empty, control goes on to the copy
    // path, which assigns the empty value.
    if (n == 0 && ReadKeptParameter(line, kept) && kept.length > 0) {
        // Must stay in scope for the whole evaluation, because kept.bytes and kept.calculation
        // belong to the reading.
        ReadingInUse use(*kept.reading);
        return EvaluateAndAssign(CurrentDataSession(), address, target, kept.kind, kept.bytes, kept.length, way,
                                 kept.calculation);
    }
    ParameterCopy parameter = CopyParameter(line, n, true);
    if (parameter.Length() == 0) {
        // An absent parameter still assigns: the target is overwritten with an empty character
        // value and 0 is returned. The way is not used here.
        FullValueCell empty;
        empty.SetData(TypeCharacter, nullptr, 0, 0);
        SetVariableValue(target, empty, true);
        return 0;
    }
    return EvaluateAndAssign(CurrentDataSession(), address, target, parameter.kind, parameter.Data(),
                             parameter.Length(), way);
}

bool EvaluateParameterAsCondition(CommandLine& line, const ItemAddress& address) {
    KeptParameter kept;
    // Unlike in EvaluateParameterInto, an existing reading settles the matter even when it is
    // empty: a condition without a parameter is false, and the copy path below gives the same
    // answer.
    if (ReadKeptParameter(line, kept)) {
        if (kept.length == 0)
            return false;
        ReadingInUse use(*kept.reading);
        ValueCell* result = nullptr;
        EvaluateParameterToCell(CurrentDataSession(), address, kept.kind, kept.bytes, kept.length, result,
                                kept.calculation);
        return ResultAsCondition(*result);
    }
    ParameterCopy parameter = CopyParameter(line, 0, true);
    if (parameter.Length() == 0)
        return false;
    ValueCell* result = nullptr;
    EvaluateParameterToCell(CurrentDataSession(), address, parameter.kind, parameter.Data(),
                            parameter.Length(), result);
    return ResultAsCondition(*result);
}

// An integer is tested directly. Anything else is converted, and value alone decides, without a
// look at ok: 0.5 is true, 0 is false.
bool ResultAsCondition(ValueCell& result) {
    if (result.Type() == TypeInteger)
        return result.GetInteger() != 0;
    double value = 0;
    int16_t decimals = 0;
    bool ok = false;
    result.GetNumber(value, decimals, ok);
    return value != 0.0;
}

void GetParameterAsText(CommandLine& line, int16_t n, const ItemAddress& address, bool compoundAsList,
                        MemoryBlock& out, bool translate) {
    out.Resize(0);
    ParameterCopy parameter = CopyParameter(line, n, false);
    if (parameter.Length() == 0)
        return;
    // With compoundAsList, kind 62 is shown as kind 128, while kind 1 keeps its own; without it
    // the stored kind is used.
    int16_t kind = compoundAsList && IsCompoundKind(parameter.kind) ? KindFirstSubParameter : parameter.kind;
    DetokeniseMethodText(address, kind, parameter.Data(), parameter.Length(), out, translate);
}

bool GetMultiValueParameter(CommandLine& line, const uint8_t*& bytes, int32_t& length, bool) {
    int16_t kind = 0;
    const uint8_t* data = nullptr;
    int32_t size = 0;
    line.GetParameter(0, kind, data, size, false);
    bytes = nullptr;
    length = 0;
    // Narrower than IsCompoundKind: 3, 10, 60 and 61 are left out. At least two sub-parameters are
    // needed as well, so a list of one gives false.
    bool multi = (kind >= 4 && kind <= 9) || kind == 11 || kind == 62 || kind == 63;
    if (!multi || size < 1 || data == nullptr || GetSubParameterCount(data, size) < 2)
        return false;
    // The bytes are the line's own and are not copied, so the caller must finish with them before
    // the line changes.
    bytes = data;
    length = size;
    return true;
}

// The number stands first in an external call's parameter, so the bytes are evaluated as
// sub-parameters and the result is read as an integer. Another kind or an empty parameter gives 0.
int32_t GetExternalCommandNumber(CommandLine& line, const ItemAddress& address) {
    ParameterCopy parameter = CopyParameter(line, 0, false);
    if (parameter.kind != KindExternalCall || parameter.Length() == 0)
        return 0;
    FullValueCell value;
    EvaluateCompiledCalculation(address, KindFirstSubParameter, parameter.Data(), parameter.Length(),
                                TypeAsStored, SubtypeNotGiven, value, false);
    return value.GetInteger();
}

// ---- Rewriting lines ----

void EditableCommandLine::RenumberReferences(const ItemAddress& address, IntegerMap& map, bool& changed) {
    changed = false;
    const int16_t referenceColumns[2] = {LineColumnFirstReference, LineColumnSecondReference};
    const int16_t numberColumns[2] = {LineColumnFirstNumber, LineColumnSecondNumber};
    for (int i = 0; i < 2; ++i) {
        ValueCell* cell = m_row->ColumnCell(referenceColumns[i], false);
        bool handled = false;
        if (cell != nullptr && (cell->Type() == TypeReferenceToken || cell->Type() == TypeObject)) {
            VariableReference reference;
            reference.Init();
            ReadReference(referenceColumns[i], address, reference);
            if (reference.m_group != 0 || reference.m_field != 0 || reference.m_ownerObject != nullptr) {
                // Set even when the map leaves the reference as it is: a place that names a
                // variable is not searched for number tokens as well.
                handled = true;
                bool one = false;
                RenumberReference(address, reference, map, one);
                if (one) {
                    if (i == 0)
                        SetFirstReference(address, reference);
                    else
                        SetSecondReference(address, reference);
                    changed = true;
                }
            }
            reference.Clear();
        }
        if (handled)
            continue;
        uint8_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        ReadNumberTokens(numberColumns[i], kind, bytes, length);
        if (length <= 0)
            continue;
        // The setters below write to the row these bytes lie in, so the rewriting reads from a
        // copy.
        std::vector<uint8_t> copy(bytes, bytes + length);
        MemoryBlock rewritten;
        bool one = false;
        ReplaceReferencesInParameter(address, kind, copy.data(), length, map, one, rewritten);
        if (one) {
            if (i == 0)
                SetFirstNumberTokens(kind, rewritten.Data(), rewritten.Length());
            else
                SetSecondNumberTokens(kind, rewritten.Data(), rewritten.Length());
            changed = true;
        }
    }
    int16_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    // Read only now, after the columns may have been rewritten, so that the pointer is taken from
    // the row in its present state.
    ReadParameter(0, kind, bytes, length);
    if (length > 0) {
        std::vector<uint8_t> copy(bytes, bytes + length);
        MemoryBlock rewritten;
        bool one = false;
        ReplaceReferencesInParameter(address, static_cast<uint8_t>(kind), copy.data(), length, map, one,
                                     rewritten);
        if (one) {
            SetParameter(0, static_cast<uint8_t>(kind), rewritten.Data(), rewritten.Length());
            changed = true;
        }
    }
}

// Exchanges the number in front of the bracket and keeps the arguments, by way of text: with 7,
// "12(3,4)" becomes "(3,4)" and then "7(3,4)". A parameter that is empty or of another kind is
// replaced by "7()".
void EditableCommandLine::SetExternalCommandNumber(const ItemAddress& address, int32_t number) {
    int16_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    ReadParameter(0, kind, bytes, length);
    std::string text;
    if (kind == KindExternalCall && length > 0) {
        std::vector<uint8_t> copy(bytes, bytes + length);
        MemoryBlock shown;
        DetokeniseMethodText(address, KindExternalCall, copy.data(), length, shown, true);
        text.assign(reinterpret_cast<const char*>(shown.Data()), static_cast<size_t>(shown.Length()));
        size_t first = text.find_first_not_of(' ');
        size_t last = text.find_last_not_of(' ');
        // Outer spaces would hide the brackets from the tests below. A text of spaces alone is
        // handled apart, because substr throws when it is given npos as its start.
        text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    }
    size_t bracket = text.find('(');
    // At position 0 there is nothing in front of the bracket to remove.
    if (bracket != std::string::npos && bracket > 0)
        text.erase(0, bracket);
    if (!text.empty() && !(text.front() == '(' && text.back() == ')'))
        text = "(" + text + ")";
    if (text.empty())
        text = "()";
    text = std::to_string(number) + text;
    MemoryBlock compiled;
    int32_t errorStart = 0, errorEnd = 0;
    // A text that does not compile leaves the line as it was, and the caller is not told.
    if (TokeniseMethodText(address, KindExternalCall, reinterpret_cast<const uint8_t*>(text.data()),
                           static_cast<int32_t>(text.size()), compiled, errorStart, errorEnd, true) != 0)
        return;
    SetParameter(0, KindExternalCall, compiled.Data(), compiled.Length());
}
