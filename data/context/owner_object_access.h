// What a variable reference asks of the notation about its owner object.
//
// A reference may name what it designates through a chain of notation items
// (its owner object): parsed from text, built from the tokens of a stored
// parameter, made for a plain variable when a member is looked up on it.
// The reference keeps the chain, copies it, deletes it, and asks it for the
// variable it stands for. The notation owns the items and installs these
// services when the program starts (InstallOwnerObjectAccess in
// notation/core/owner_object_installer.h, called by InstallApplicationHost); the
// data engine holds the items by pointer only and never includes the
// notation's headers. A call through a service nobody installed is a fatal
// error naming it.
#pragma once

#include <cstdint>

#include "core/memory/live_objects.h"
#include "core/memory/service.h"

class CountedString;
class NotationItem;
class ValueCell;
class VariableReference;
struct ItemAddress;

struct OwnerObjectOperations {
    // Deletes a chain (null is allowed).
    Service<void(NotationItem* chain)> destroy{"OwnerObjects()", "destroy"};
    // A copy of the chain; null when memory ran out.
    Service<NotationItem*(const NotationItem* chain)> clone{"OwnerObjects()", "clone"};
    // The serial number under which the item is registered as live.
    Service<LiveObjectId(const NotationItem* item)> id{"OwnerObjects()", "id"};
    // Whether the chain ends here (it designates nothing).
    Service<bool(const NotationItem* chain)> isChainEnd{"OwnerObjects()", "isChainEnd"};
    // The variable the chain stands for; false when it stands for none.
    Service<bool(NotationItem* chain, bool mode1, bool mode2, ItemAddress& address, int32_t& group,
                 int16_t& field)>
        asReference{"OwnerObjects()", "asReference"};
    // Whether two chains designate the same thing for the caller.
    Service<bool(const NotationItem* chain, const VariableReference* caller, const NotationItem* other)>
        equals{"OwnerObjects()", "equals"};
    // Writes the chain's token form into room bytes; false when they are
    // too few.
    Service<bool(const NotationItem* chain, const ItemAddress& caller, int32_t room, uint8_t* out,
                 int32_t& length)>
        writeTokens{"OwnerObjects()", "writeTokens"};
    // The chain a reference to a plain variable stands for; null when memory
    // ran out.
    Service<NotationItem*(const VariableReference& reference, int32_t group, int16_t field)> makeForReference{
        "OwnerObjects()", "makeForReference"};
    // The value of a chain that stands for no variable (a property, a
    // method's answer), of the type and subtype asked (127 and 255: as the
    // item gives it).
    Service<void(NotationItem* chain, const ItemAddress& caller, int32_t type, uint8_t subtype, ValueCell& out)>
        evaluate{"OwnerObjects()", "evaluate"};
    // Assigns value through a chain that stands for no variable; false when
    // the item takes no assignment.
    Service<bool(NotationItem* chain, const ItemAddress& caller, ValueCell& value)> assign{"OwnerObjects()",
                                                                                          "assign"};
    // The chain resolved, a failure reported as an application error; false
    // when it does not resolve.
    Service<bool(NotationItem* chain, const ItemAddress& caller, NotationItem*& resolved)> resolveChain{
        "OwnerObjects()", "resolveChain"};
    // The chain of the notation tokens at position; end is where they end.
    Service<bool(NotationItem*& chain, const ItemAddress& caller, const uint8_t* bytes, int32_t position,
                 int32_t& end)>
        buildFromTokens{"OwnerObjects()", "buildFromTokens"};
    // Parses the whole text as a notation path for the caller (names already
    // tried as plain names when namesTried): 0 and the chain, or the error
    // with the range of text it concerns (text left over, no path) and no
    // chain.
    Service<int16_t(const ItemAddress& caller, const uint8_t* text, int32_t length, bool namesTried,
                    NotationItem*& chain, int32_t& errorStart, int32_t& errorEnd)>
        parsePath{"OwnerObjects()", "parsePath"};
    // Looks the name up as a member of the owner chain, resolving the
    // reference through it; false when it names no member.
    Service<bool(NotationItem* owner, VariableReference& reference, const CountedString& text,
                 int32_t option1, int32_t option2, int32_t option3)>
        resolveMember{"OwnerObjects()", "resolveMember"};
};

OwnerObjectOperations& OwnerObjects();
