/*
 * Tells whether a class can be reached through its library, and builds the item chains that lead
 * to a class and to its groups. The queries for type and flags go through IsLiveClass before they
 * touch the library, so a class whose library has been closed gets 0 or false. MakeClassChildChain
 * starts from the class item or its file-class view and returns the child of the group code, not
 * the owner.
 */
#include "notation/items/class_child_chain.h"

#include "core/memory/fatal_error.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "notation/items/class_items.h"

bool IsLiveClass(Library* library, int32_t classItem) {
    return classItem != 0 && library != nullptr && OpenLibraries::Contains(library);
}

int32_t ClassTypeOf(Library* library, int32_t classItem) {
    int32_t type = 0;
    if (IsLiveClass(library, classItem))
        library->GetItemType(classItem, type);
    return type;
}

// False is also the answer for a class that is not live.
bool IsProtectedClass(Library* library, int32_t classItem) {
    return IsLiveClass(library, classItem) && (library->GetItemFlags(classItem) & ItemFlagProtected) != 0;
}

NotationItem* MakeClassChain(const ItemAddress& caller, Library* library, int32_t classItem,
                             int32_t classType) {
    return MakeClassItem(caller, library, classItem, classType, nullptr, 0);
}

NotationItem* MakeClassChildChain(const ItemAddress& caller, Library* library, int32_t classItem,
                                  int32_t classType, int16_t code) {
    // The indexes and connected files of a file class are groups of the
    // class seen as a file class; the other groups are the class item's.
    NotationItem* owner =
        code == ClassGroupIndexes || code == ClassGroupConnectedFiles
            ? MakeTypedClassItem(caller, library, classItem, ClassTypeFile, nullptr, PropertyTypedClass)
            : MakeClassChain(caller, library, classItem, classType);
    NotationItem* child = owner->FindChild(caller, code, false);
    if (child == nullptr)
        FatalOutOfMemory();
    return child;
}
