// Variable reference items: the items by which a chain stands for one
// variable or field (a hash variable, a library, class or local variable, a
// field of a file class, or a built-in constant), and the group items that
// list such variables.
#pragma once

#include <cstdint>

#include "core/memory/service.h"
#include "notation/core/notation_item.h"

class Library;

// Codes of the values groups and of the definitions groups of variables.
constexpr int16_t GroupPropertyConstants = 71;
constexpr int16_t GroupPropertyHashValues = 72;
constexpr int16_t GroupPropertyHashDefinitions = 73;
constexpr int16_t GroupPropertyLibraryValues = 106;
constexpr int16_t GroupPropertyLibraryDefinitions = 107;
constexpr int16_t GroupPropertyClassValues = 146;
constexpr int16_t GroupPropertyClassDefinitions = 147;
constexpr int16_t GroupPropertyFileClassValues = 149;
constexpr int16_t GroupPropertyFileClassDefinitions = 151;
constexpr int16_t GroupPropertyMethodValues = 491;
constexpr int16_t GroupPropertyMethodDefinitions = 492;

// Item-reference levels are followed at most this far.
constexpr int32_t ItemReferenceLevelLimit = 20;

// The code of the values group (definitions: the definitions group) that
// lists variables of the reference group.
int16_t ValuesGroupProperty(int32_t group);
int16_t DefinitionsGroupProperty(int32_t group);

// A new variable item; without a parent the values group item of the
// variable becomes its parent.
NotationItem* MakeVariableReferenceItem(const ItemAddress& address, int32_t group, int16_t field,
                                        NotationItem* parent, int16_t code);
// The values group item holding variables of the group (marked hidden); an
// empty root item when none can be made.
NotationItem* MakeVariableGroupItem(const ItemAddress& address, int32_t group);

// The items of the objects that hold variables (libraries, classes and
// methods), installed by the kinds that stand for them. While one is not
// installed, a request for such an owner is passed on as one the variable
// item does not answer.
struct VariableOwnerMakers {
    Service<NotationItem*(Library* library)> library{"VariableOwners", "library"};
    // The class item, made with the class type the library reports.
    Service<NotationItem*(Library* library, int32_t item, int32_t classType)> classItem{"VariableOwners",
                                                                                        "classItem"};
    Service<NotationItem*(Library* library, int32_t classItem, int32_t method)> method{"VariableOwners",
                                                                                       "method"};
    // Index n (1-based) of a file class.
    Service<NotationItem*(Library* library, int32_t classItem, int32_t index)> fileIndex{"VariableOwners",
                                                                                         "fileIndex"};
};
VariableOwnerMakers& VariableOwners();

// Properties 18, 20 and 21 of an object that stands for a variable or its
// definition: the method (locals only), class or library item that holds
// it, made by the installed maker and put into the result as an owned
// object. False when there is no such owner or no maker for it.
bool AnswerVariableOwnerItem(int16_t property, int32_t group, Library* library, int32_t item, int32_t method,
                             ValueCell& result);

// The library and class item that hold the variables of a group at the
// address (class 0 for library variables; the running method's class for
// locals, whose method number is given too). False when the group has no
// such owner or its library is not a library object.
bool FindVariableOwner(const ItemAddress& address, int32_t group, Library*& library, int32_t& item,
                       int32_t& method);
