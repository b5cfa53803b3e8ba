#include "notation/core/notation_state.h"

#include "core/host/screen_values.h"
#include "data/context/variable_reference.h"
#include "notation/core/chain_references.h"
#include "notation/core/notation_item.h"
#include "notation/items/class_items.h"
#include "notation/items/class_member_item.h"
#include "notation/items/index_items.h"
#include "notation/items/library_item.h"
#include "notation/items/method_item.h"
#include "notation/items/variable_items.h"

NotationState& Notation() {
    static NotationState state;
    return state;
}

void LoadNotationSeparators() {
    const NationalCharacters& characters = *ScreenValues().nationalCharacters();
    NotationState& state = Notation();
    if (characters.separator4 != 0)
        state.pathSeparator = characters.separator4;
    const std::string& quote = characters.rest;
    if (quote.empty())
        state.nameQuoteText.AssignCText("\"");
    else
        state.nameQuoteText.SetBytes(quote.data(), static_cast<int32_t>(quote.size() > 5 ? 5 : quote.size()));
}

namespace {

// The owners of variables, made without a parent: each hangs from its own
// default chain (a library from the open libraries, a class from its
// library's class group, a method or an index from its class's group).
void InstallVariableOwnerMakers() {
    VariableOwnerMakers& makers = VariableOwners();
    makers.library = [](Library* library) { return MakeLibraryItem(ItemAddress{}, library, nullptr, 0); };
    makers.classItem = [](Library* library, int32_t item, int32_t classType) {
        return MakeClassItem(ItemAddress{}, library, item, classType, nullptr, 0);
    };
    makers.method = [](Library* library, int32_t classItem, int32_t method) {
        return MakeMethodItem(ItemAddress{}, library, classItem, static_cast<int16_t>(method), nullptr, 0);
    };
    makers.fileIndex = [](Library* library, int32_t classItem, int32_t index) {
        return MakeFileIndexItem(ItemAddress{}, library, classItem, static_cast<int16_t>(index), nullptr, 0);
    };
}

bool IdentifyMethodItem(const NotationItem* item, Library*& library, int32_t& classNumber, int32_t& method) {
    if (item == nullptr || item->Kind() != NotationMethodItem)
        return false;
    const auto* held = static_cast<const MethodItem*>(item);
    library = held->GetLibrary();
    classNumber = held->ClassItem();
    method = held->MethodNumber();
    return true;
}

} // namespace

void StartNotation() {
    LoadNotationSeparators();
    InstallNotationObjectOperations();
    InstallSearchLineOfObject();
    InstallVariableOwnerMakers();
    MethodItemIdentity().identity = IdentifyMethodItem;
}
