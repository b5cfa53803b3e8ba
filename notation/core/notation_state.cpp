/*
 * Provides the notation state on first use, fills its separator and quote text from the national
 * characters before the object operations are installed, and reports a fatal error when the
 * interpreter address is read too early.
 */
#include "notation/core/notation_state.h"

#include "core/host/screen_values.h"
#include "core/memory/service.h"
#include "data/context/variable_reference.h"
#include "notation/core/notation_item.h"

NotationState& Notation() {
    static NotationState state;
    return state;
}

void LoadNotationSeparators() {
    const NationalCharacters& characters = *ScreenValues().nationalCharacters();
    NotationState& state = Notation();
    // A zero character keeps the default separator.
    if (characters.separator4 != 0)
        state.pathSeparator = characters.separator4;
    const std::string& quote = characters.rest;
    if (quote.empty())
        state.nameQuoteText.AssignCText("\"");
    else
        state.nameQuoteText.SetBytes(quote.data(), static_cast<int32_t>(quote.size() > 5 ? 5 : quote.size()));
}

void StartNotation() {
    LoadNotationSeparators();
    InstallNotationObjectOperations();
}

ItemAddress& InterpreterItemAddress::NotInstalled() {
    ServiceNotInstalled("Notation()", "interpreterItemAddress");
    // Reached only when no recovery point is armed.
    static ItemAddress none;
    return none;
}
