// A library's own variables: the definition kept in column 7 of the system
// table "#LIBVARS" (class type 13), and the accessor that reads the
// references of a class of any type.
#pragma once

#include <cstdint>

class ItemHandle;
class Library;
class MemoryBlock;
class RecordDefinition;
struct ClassLocator;

// The name of the system table of the library variables.
constexpr const char* LibraryVariablesName = "#LIBVARS";

// LoadLibraryVariables (declared in library_hooks.h) gives a copy of the
// definition of "#LIBVARS", or a new empty one without it.

// Stores the definition as the library variables: 1 without a definition
// or, unless forced, when it is not marked changed; 1212 when "#LIBVARS"
// is a class of another type. The definition passes to the table when
// freeDefinition is set, and is freed on an error then. The data context
// drops its cached definition of the library variables afterwards.
int16_t SaveLibraryVariables(Library* library, RecordDefinition* definition, bool freeDefinition, bool force);

// Removes the library variables that no class of the library uses; a class
// whose references cannot be read stops it with nothing removed. 0 when
// nothing had to be saved.
int16_t PurgeUnusedLibraryVariables(Library* library);

// The accessor that knows the references of the class's type (a window or
// report class: the iterator of its objects): the caller owns it; none when
// the class cannot be opened.
ItemHandle* OpenClassAccessor(const ClassLocator& locator);

// The same accessor over a class content held in a block (a class in
// transfer), of the type given, for the owner library. The block must hold
// a content and outlive the accessor; none when it cannot be read.
ItemHandle* OpenClassAccessorOnBlock(int32_t type, MemoryBlock*& block, Library* owner);
