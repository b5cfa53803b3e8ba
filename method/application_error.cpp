/*
 * Records an application error as a number and a text in two "#" variables, and reads the pair
 * back. Setting first settles the text and the number to store, then writes the number variable,
 * then the text variable, and last leaves the stored number in the interpreter's pendingErrorCode.
 * Both directions address the variables through ErrorVariable, so they agree on library, group and
 * field.
 */
#include "method/application_error.h"

#include "core/core_errors.h"
#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "data/data_errors.h"
#include "data/files/shared_error_text.h"
#include "method/interpreter_state.h"
#include "method/method_errors.h"

namespace {

constexpr uint8_t CarriageReturn = 13;

// The reference to one of the two error variables.
void ErrorVariable(VariableReference& reference, int16_t field) {
    reference.Init();
    reference.m_library = ErrorVariablesLibrary();
    reference.m_word1 = 0;
    reference.m_word2 = 0;
    reference.m_group = GroupHashVariables;
    reference.m_field = field;
}

// Every "//" becomes one carriage return: of the first pair, the first
// slash goes and the second becomes the return.
void BreakLinesAtDoubleSlashes(CountedString& text) {
    for (int32_t i = 0; i + 1 < text.Length();) {
        if (text.Text()[i] == '/' && text.Text()[i + 1] == '/') {
            text.Delete(i + 1, 1);
            text.Text()[i] = CarriageReturn;
            // The scan restarts, but a return no longer matches, so each pass moves on to the next
            // pair: "a//b///c" ends as a, return, b, return, "/c".
            i = 0;
            continue;
        }
        ++i;
    }
}

} // namespace

Library* ErrorVariablesLibrary() {
    return nullptr;
}

int32_t ReleaseReferenceIfHeld(VariableReference& reference) {
    if (reference.m_ownerObject != nullptr)
        reference.Clear();
    return 0;
}

// A text that is given wins over the number's own, even for ErrorExplained. Number 0 without a
// text stores 0 and an empty text and sets the pending code to 0.
bool SetApplicationErrorCodeAndText(int32_t number, const CountedString* text) {
    Interpreter().executedLineCount = 0;
    String255 message;
    int32_t stored = number;
    if (text != nullptr && !text->IsEmpty()) {
        message.Copy(*text);
    } else if (number != 0) {
        // The offset is taken off to find the text and put back on the stored number: 100101 gives
        // base 101, so the shared error's number is stored plus 100000.
        bool offset = number > LineErrorOffset;
        int32_t base = offset ? number - LineErrorOffset : number;
        if (base == ErrorExplained) {
            message.Copy(SharedErrorText());
            stored = SharedFileErrorNumber() + (offset ? LineErrorOffset : 0);
        } else {
            // A base below FirstRunTimeError gets the unknown-error text, while the stored number
            // stays as it was passed.
            LoadResourceText(base < FirstRunTimeError ? MessageUnknownError : base, message);
        }
    }

    VariableReference reference;
    ErrorVariable(reference, ErrorNumberVariable);
    ValueCell value;
    value.SetInteger(stored);
    SetVariableValue(reference, value, true);
    ReleaseReferenceIfHeld(reference);

    BreakLinesAtDoubleSlashes(message);
    ErrorVariable(reference, ErrorTextVariable);
    value.SetData(TypeCharacter, message.Text(), message.Length(), SubtypeNotGiven);
    SetVariableValue(reference, value, true);
    ReleaseReferenceIfHeld(reference);

    Interpreter().pendingErrorCode = stored;
    value.Release();
    return true;
}

void GetApplicationErrorCodeAndText(int32_t& number, CountedString& text) {
    VariableReference reference;
    ErrorVariable(reference, ErrorNumberVariable);
    FullValueCell value;
    GetVariableValue(reference, TypeAsStored, SubtypeNotGiven, value, true);
    // The number is taken out now because the same cell receives the text next.
    number = value.GetInteger();
    ErrorVariable(reference, ErrorTextVariable);
    GetVariableValue(reference, TypeCharacter, SubtypeNotGiven, value, true);
    value.FormatText(text, false);
}
