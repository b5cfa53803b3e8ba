/*
 * Connects variable references to the notation: InstallOwnerObjectAccess stores functions in the
 * shared OwnerObjects() table, through which a reference works on its chain without knowing the
 * item classes. Most entries only forward to a method of the chain or to a free function of the
 * notation. ParsePath adds rules of its own and turns a partly used text or a missing chain into
 * an error.
 */
#include "notation/core/owner_object_installer.h"

#include "core/memory/counted_string.h"
#include "data/context/owner_object_access.h"
#include "data/context/variable_reference.h"
#include "data/data_errors.h"
#include "notation/core/notation_errors.h"
#include "notation/core/notation_item.h"
#include "notation/core/notation_path.h"
#include "notation/core/notation_resolve.h"
#include "notation/core/notation_token.h"

namespace {

// The whole text as a notation path: what is left over after the path, or
// no path at all, is an error, and an error leaves no chain.
int16_t ParsePath(const ItemAddress& caller, const uint8_t* text, int32_t length, bool namesTried,
                  NotationItem*& chain, int32_t& errorStart, int32_t& errorEnd) {
    chain = nullptr;
    int32_t consumed = length;
    // consumed goes in as the text length and comes back as the position where the path stopped.
    int16_t error = ParseNotationPath(nullptr, chain, caller, text, 0, consumed, nullptr, errorStart,
                                      errorEnd, namesTried, false);
    // With 10 bytes of text and a path that stops after 7, the error range becomes 7 to 10.
    if (error == 0 && consumed < length) {
        error = ErrorTextLeftOver;
        errorStart = consumed;
        errorEnd = length;
    }
    if (error == 0 && chain == nullptr) {
        error = NotationErrorNoPath;
        errorStart = 0;
        errorEnd = length;
    }
    // The chain may already be built when left-over text is found, so it is deleted here; the
    // caller gets either error 0 with a chain or an error with null.
    if (error != 0) {
        delete chain;
        chain = nullptr;
    }
    return error;
}

} // namespace

void InstallOwnerObjectAccess() {
    OwnerObjectOperations& owners = OwnerObjects();
    // Of the lambdas here, destroy alone accepts a null chain, since delete ignores null; the
    // others call through the pointer untested.
    owners.destroy = [](NotationItem* chain) { delete chain; };
    owners.clone = [](const NotationItem* chain) { return chain->CloneChain(); };
    owners.id = [](const NotationItem* item) { return item->Id(); };
    owners.isChainEnd = IsChainEnd;
    owners.equals = [](const NotationItem* chain, const VariableReference* caller,
                       const NotationItem* other) { return chain->Equals(caller, other); };
    owners.writeTokens = [](const NotationItem* chain, const ItemAddress& caller, int32_t room, uint8_t* out,
                            int32_t& length) {
        return const_cast<NotationItem*>(chain)->WriteChainTokens(caller, room, out, length, true);
    };
    owners.asReference = [](NotationItem* chain, bool mode1, bool mode2, ItemAddress& address, int32_t& group,
                            int16_t& field) {
        return chain->GetAsReference(mode1, mode2, address, group, field);
    };
    // The null list of length 0 evaluates the chain without arguments;
    // CallArgumentsItem::ResolveChild passes its stored list in the same place.
    owners.evaluate = [](NotationItem* chain, const ItemAddress& caller, int32_t type, uint8_t subtype,
                         ValueCell& out) { chain->Evaluate(caller, type, subtype, nullptr, 0, out, 0, false); };
    owners.assign = [](NotationItem* chain, const ItemAddress& caller, ValueCell& value) {
        return chain->AssignValue(caller, value, 0, false);
    };
    owners.makeForReference = MakeNotationItemForReference;
    owners.resolveChain = ResolveChainWithError;
    owners.buildFromTokens = BuildNotationChainFromTokens;
    owners.parsePath = ParsePath;
    owners.resolveMember = ResolveNameAsOwnerMember;
}
