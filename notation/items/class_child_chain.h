// What the items that stand for parts of a class (its methods, search
// lines, indexes and their segments, toolbar classes and their items) share:
// whether their class can be reached, and the chain they hang from when they
// are made without a parent.
//
// The default chain of such an item is its class item and the class item's
// child of the group code (153 methods, 151 objects and lines, 230 the
// toolbar class); the indexes (581) and connected files (582) of a file
// class hang from the class item's file-class view (150).
#pragma once

#include <cstdint>

#include "notation/core/notation_item.h"

class Library;

// Group codes of a class item.
constexpr int16_t ClassGroupObjects = 151;
constexpr int16_t ClassGroupMethods = 153;
constexpr int16_t ClassChildToolbar = 230;
constexpr int16_t ClassGroupIndexes = 581;
constexpr int16_t ClassGroupConnectedFiles = 582;

// The class is not 0 and its library is open.
bool IsLiveClass(Library* library, int32_t classItem);
// The class type the library reports (0 when the library is not open).
int32_t ClassTypeOf(Library* library, int32_t classItem);
// Bit 0 of the class's item flags: the class may not be changed.
bool IsProtectedClass(Library* library, int32_t classItem);

// The chain of the class item of (library, class, type) (out of memory is
// fatal).
NotationItem* MakeClassChain(const ItemAddress& caller, Library* library, int32_t classItem,
                             int32_t classType);
// The chain of the class item of (library, class, type) and its child of the
// code (out of memory is fatal).
NotationItem* MakeClassChildChain(const ItemAddress& caller, Library* library, int32_t classItem,
                                  int32_t classType, int16_t code);
