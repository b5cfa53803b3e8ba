// The library item: one open library as notation reaches it, a member of
// the root's open libraries group, the current library of the application
// or the library of the running method. It answers the library's name,
// flags, file name and size, its variables, and the groups of its classes
// by class type, through which methods find, create and delete classes.
#pragma once

#include <cstdint>

#include "notation/core/kinded_item.h"
#include "notation/core/property_rows.h"

class Library;

constexpr int32_t NotationLibraryItem = 9;
// Codes of the root: the caller's library, the current library and the
// open libraries group.
constexpr int16_t PropertyCallersLibrary = 64;
constexpr int16_t PropertyApplicationLibrary = 67;
constexpr int16_t GroupPropertyLibraries = 68;
// The class groups of a library: file, window, report, menu, search
// classes and every class.
constexpr int16_t GroupPropertyFileClasses = 108;
constexpr int16_t GroupPropertyWindowClasses = 109;
constexpr int16_t GroupPropertyReportClasses = 110;
constexpr int16_t GroupPropertyMenuClasses = 111;
constexpr int16_t GroupPropertySearchClasses = 112;
constexpr int16_t GroupPropertyAllClasses = 113;
// The class type that stands for every type in the class groups.
constexpr int32_t EveryClassType = 21;

struct LibraryItemState {
    Library* m_library;
    bool operator==(const LibraryItemState&) const = default;
};

class LibraryItem : public KindedItem<LibraryItem, LibraryItemState> {
public:
    explicit LibraryItem(const LibraryItemState& state);
    explicit LibraryItem(Library* library);
    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;
    // Code 74 of a live library gives its preferences.
    NotationItem* MakeChild(const ItemAddress& caller, int16_t code) override;

    Library* GetLibrary() const { return m_library; }
    // Whether the library is one of the open libraries.
    bool IsLive() const;

private:
    static const PropertyRows<LibraryItem>& Rows();
    PropertyAnswer AnswerSpace(PropertyCall& call);
};

// A new library item; without a parent the child 68 of a new root item.
NotationItem* MakeLibraryItem(const ItemAddress& caller, Library* library, NotationItem* parent,
                              int16_t code);

// The class group of a class type under a library: type 1 code 108, 2
// code 109, 3 code 110, 4 code 112, 5 code 111, any other type 113.
int16_t ClassGroupCodeOfType(int32_t classType);
// The class type of a class group code (21 for 113); 0 for other codes.
int32_t ClassTypeOfGroupCode(int16_t code);

// The members of a class group of the library item (class type 21 for
// every class).
int16_t AnswerLibraryClasses(LibraryItem* item, int16_t groupCode, int32_t classType, int16_t member,
                             int16_t code3, NotationCallRecord& record, ValueCell& result);

// The members of the root's open libraries group (member codes 40 to 49).
int16_t AnswerOpenLibrariesGroup(NotationItem* root, int16_t code1, int16_t code2, int16_t code3,
                                 NotationCallRecord& record, ValueCell& result);

// Registers the caller's and the current library (members 64 and 67 of the
// root), the open libraries group (68) and the library items as owners of
// variables.
void RegisterLibraryItems();
