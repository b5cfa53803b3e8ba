// References inside notation chains, the data file a chain refers to, and
// classes found from a path text.
//
// A chain can stand for a variable or a field of a file class through one
// of its items: a number under a variables group, a variable or field
// definition item, a file class item. Such an item's target is the pair
// (group, field) of a VariableReference that it names, given by the code
// of its parent:
//
//   PARENT CODE   GROUP, FIELD
//   71            123 (built-in constants), n
//   72            100 (hash variables), n
//   106, 107      125 (library variables), n  when the chain above reaches
//                 the caller's library first (its library item, or 64, 60)
//   108           n (a file class), no field
//   146, 147      126 (class variables), n   when the chain above reaches
//                 the caller's class first (its class item, or 63, 60)
//   149           the file class of the nearest file class item above, n
//   491, 492      127 (method variables), n  when the chain above reaches
//                 the caller's method first (its method item, or 61, 60)
//
// where n is the number the item holds (a number item's number, a file
// class item's file-class number, a variable or definition item's field).
// When classes or variables are renumbered, or one reference replaces
// another in method code, the rewriters of stored parameters hand every
// notation chain they meet to the operations here.
#pragma once

#include <cstdint>

#include "core/memory/service.h"

class IntegerMap;
class Library;
class NotationItem;
class OpenDataFile;
class VariableReference;
struct ItemAddress;

// The target of item x under its parent p; both 0 when it has none.
void DescribeNotationTarget(const ItemAddress& caller, NotationItem* x, NotationItem* p, int32_t& group,
                            int32_t& field);
// Stores a new target into x.
void SetNotationTargetNumber(const ItemAddress& caller, NotationItem* x, NotationItem* p, int32_t group,
                             int32_t field);

// Rewrites the targets of the chain through the map; the chain is replaced
// by a rewritten copy when something changed.
void RenumberNotationChain(NotationItem*& chain, const ItemAddress& caller, IntegerMap& map, bool& changed);
// Whether the chain mentions the old reference; with replace the mention
// becomes the new reference (the chain is replaced by a rewritten copy).
bool ReplaceReferenceInNotationChain(NotationItem*& chain, const ItemAddress& caller,
                                     const VariableReference& oldReference,
                                     const VariableReference& newReference, bool replace);

// The data file the chain names: the first data file item from the item
// towards the root while it is still open, the current data file for an
// item of code 65 met first; null otherwise.
OpenDataFile* DataFileOfChain(NotationItem* item);
// Makes the chain name the data file, inserting one data file item where
// it names another or none.
void SetDataFileOfChain(NotationItem* item, OpenDataFile* link);

// Finds the class or method a path text names. The pair starts as the
// default library and class 0 (method -1); true when the path evaluates to
// a class item (its type) or a method item (type 20 and its number).
bool ResolveClassByNotation(Library*& library, int32_t& classNumber, const ItemAddress& caller,
                            const uint8_t* text, int32_t length, Library* defaultLibrary, int32_t& classType,
                            int32_t& method, OpenDataFile** dataFile);
// True while ResolveClassByNotation parses its path.
bool IsClassResolutionActive();

// What a method item (kind 19) names. The method items install it; while
// none is installed no method item can exist in a chain.
struct MethodItemIdentityServices {
    Service<bool(const NotationItem* item, Library*& library, int32_t& classNumber, int32_t& method)>
        identity{"MethodItemIdentity()", "identity"};
};
MethodItemIdentityServices& MethodItemIdentity();
