/*
 * Tells from a calculation's stored bytes whether its value can be worked out once or depends on
 * the record being read. CalculationElementEnd steps over the bytes element by element, and
 * IsStableReference judges the references met on the way; IsConstantCalculation and
 * IsPerRecordField build their answers on these two. Values themselves come from one evaluator
 * shared through a static pointer, which a SearchCalculationsInstall object sets for its lifetime,
 * so one must be installed before a value is asked for.
 */
#include "data/search/search_calculations.h"

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_session.h"
#include "data/context/stored_calculation.h"
#include "data/context/variable_reference.h"
#include "data/data_errors.h"

namespace {

// The "#" variable numbers whose value changes on every read (the current
// tick and the record count of the current list).
constexpr int16_t HashTickField = 63;
constexpr int16_t HashCounterField = 100;

SearchCalculations*& InstalledPointer() {
    static SearchCalculations* installed = nullptr;
    return installed;
}

// Two separate ranges count. A number between them, zero or a negative one is no file class, and
// IsStableReference then asks for no storage mode.
bool IsFileClassGroup(int32_t group) {
    return (group >= 1 && group <= GroupLastFileClass) ||
           (group >= GroupFirstLibraryFileClass && group <= GroupLastRuntimeFileClass);
}

bool IsDigitOrPoint(uint8_t byte) {
    return (byte >= '0' && byte <= '9') || byte == '.';
}

} // namespace

SearchCalculations& InstalledSearchCalculations() {
    SearchCalculations* installed = InstalledPointer();
    if (installed == nullptr) {
        FatalError(MessageUnknownError, nullptr);
        // FatalError returns only when no recovery point is armed; the caller
        // must not go on with a value nobody worked out.
        throw FatalUnwind{MessageUnknownError};
    }
    return *installed;
}

bool SearchCalculationsInstalled() {
    return InstalledPointer() != nullptr;
}

// The previous pointer is saved before the body overwrites it, so installs can nest. They must end
// in reverse order, or an evaluator already replaced comes back.
SearchCalculationsInstall::SearchCalculationsInstall(SearchCalculations* calculations)
    : m_previous(InstalledPointer()) {
    InstalledPointer() = calculations;
}

SearchCalculationsInstall::~SearchCalculationsInstall() {
    InstalledPointer() = m_previous;
}

// Gives the position just after the element. It lies beyond the start whenever the start is before
// length, which is what ends the callers' loops.
int32_t CalculationElementEnd(const uint8_t* bytes, int32_t length, int32_t position) {
    if (position >= length)
        return length;
    uint8_t first = bytes[position];
    if (first == CalculationQuote) {
        int32_t at = position + 1;
        while (at < length) {
            if (bytes[at] == CalculationQuote) {
                // A doubled quote is a quote inside the text. For quote, a, quote, quote, b, quote
                // from position 0, the pair at 2 and 3 is skipped and the quote at 5 closes: the
                // result is 6.
                if (at + 1 < length && bytes[at + 1] == CalculationQuote) {
                    at += 2;
                    continue;
                }
                return at + 1;
            }
            ++at;
        }
        return length;
    }
    if (IsDigitOrPoint(first)) {
        int32_t at = position + 1;
        while (at < length && IsDigitOrPoint(bytes[at]))
            ++at;
        return at;
    }
    // Only the token's length is wanted, so an empty scope will do. When decoding fails, the
    // length follows from the token's kind, cut to the end of the bytes.
    if (first >= CalculationFirstReference) {
        VariableReference probe;
        probe.Init();
        ItemAddress scope;
        int32_t end = length;
        if (probe.DecodeToken(scope, bytes, position, end) && end > position && end <= length)
            return end;
        if (first >= TokenShortReference)
            return position + ShortReferenceLength <= length ? position + ShortReferenceLength : length;
        if (first == TokenLongReference)
            return position + LongReferenceLength <= length ? position + LongReferenceLength : length;
        return length;
    }
    return position + 1;
}

bool IsStableReference(DataSession* session, VariableReference& reference, bool keepLive) {
    if (keepLive)
        return false;
    int32_t group = reference.m_group;
    if (IsHashGroup(group))
        return reference.m_field != HashTickField && reference.m_field != HashCounterField;
    if (IsFileClassGroup(group)) {
        int32_t mode = StorageModeUnknown;
        // Without a session or a known storage mode the reference counts as changing, so no value
        // is wrongly kept.
        if (session == nullptr || !session->GetStorageMode(reference, group, mode))
            return false;
        return mode == StorageModeMemory || mode == StorageModeUnavailable;
    }
    return true;
}

// With keepLive a calculation holding any reference is refused, while one of plain constants still
// passes. Empty input is not constant.
bool IsConstantCalculation(DataSession* session, const ItemAddress& scope, const uint8_t* bytes,
                           int32_t length, bool keepLive, ValueCell* value) {
    if (bytes == nullptr || length <= 0)
        return false;
    for (int32_t at = 0; at < length;) {
        uint8_t byte = bytes[at];
        int32_t end = CalculationElementEnd(bytes, length, at);
        if (byte >= CalculationFirstReference) {
            VariableReference reference;
            reference.Init();
            int32_t tokenEnd = length;
            if (!reference.DecodeToken(scope, bytes, at, tokenEnd))
                return false;
            bool stable = IsStableReference(session, reference, keepLive);
            reference.Clear();
            if (!stable)
                return false;
        } else if (byte != CalculationQuote && !IsDigitOrPoint(byte) &&
                   (byte == FunctionFieldByName || byte == FunctionConditionText ||
                    byte == FunctionConditionTextOf)) {
            // These functions are refused whatever their argument; IsPerRecordField takes up the
            // field-by-name case. The same byte inside quoted text does no harm, since the walk
            // steps over the text whole.
            return false;
        }
        at = end;
    }
    // Reached only once every element has passed. A null value just asks the question and needs no
    // evaluator.
    if (value != nullptr)
        InstalledSearchCalculations().EvaluateParameter(session, scope, SearchValueCalculation, bytes, length,
                                                        CalculationStoredType, SubtypeNotGiven, *value);
    return true;
}

// On true, out holds the field's reference; one that turns out stable is cleared and gives false.
bool IsPerRecordField(DataSession* session, const ItemAddress& scope, const uint8_t* bytes, int32_t length,
                      bool keepLive, VariableReference& out) {
    out.Init();
    if (bytes == nullptr || length <= 0)
        return false;
    if (bytes[0] >= CalculationFirstReference) {
        // The reference must fill all the bytes: a field with anything after it is no plain field.
        if (CalculationElementEnd(bytes, length, 0) != length)
            return false;
        int32_t end = length;
        if (!out.DecodeToken(scope, bytes, 0, end))
            return false;
        if (IsStableReference(session, out, keepLive)) {
            out.Clear();
            return false;
        }
        return true;
    }
    // The field named by a constant text: function 33 around a constant
    // argument, closed by the last byte.
    if (bytes[0] != FunctionFieldByName || length < 2 || bytes[length - 1] != CalculationCloseBracket)
        return false;
    // Leaves out the function byte and the closing bracket: of 10 bytes, the 8 from position 1.
    // With length 2 nothing remains, and the empty argument is refused.
    if (!IsConstantCalculation(session, scope, bytes + 1, length - 2, keepLive, nullptr))
        return false;
    FullValueCell name;
    InstalledSearchCalculations().EvaluateParameter(session, scope, SearchValueCalculation, bytes + 1,
                                                    length - 2, TypeCharacter, 0, name);
    const uint8_t* text = nullptr;
    int32_t textLength = 0;
    name.GetText(text, textLength, false);
    String255 nameText;
    nameText.SetBytes(text, textLength > 255 ? 255 : textLength);
    if (session == nullptr || session->Context() == nullptr ||
        session->Context()->ResolveName(scope, nameText, out, 0) == 0)
        return false;
    if (IsStableReference(session, out, keepLive)) {
        out.Clear();
        return false;
    }
    return true;
}
