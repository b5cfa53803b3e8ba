#include "notation/items/class_child_chain.h"

#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "notation/items/root_item.h"

bool IsLiveClass(Library* library, int32_t classItem) {
    return classItem != 0 && library != nullptr && OpenLibraries::Contains(library);
}

int32_t ClassTypeOf(Library* library, int32_t classItem) {
    int32_t type = 0;
    if (IsLiveClass(library, classItem))
        library->GetItemType(classItem, type);
    return type;
}

bool IsProtectedClass(Library* library, int32_t classItem) {
    return IsLiveClass(library, classItem) && (library->GetItemFlags(classItem) & ItemFlagProtected) != 0;
}

NotationItem* MakeClassChain(const ItemAddress&, Library*, int32_t, int32_t) {
    return MakeRootItem();
}

NotationItem* MakeClassChildChain(const ItemAddress& caller, Library* library, int32_t classItem,
                                  int32_t classType, int16_t code) {
    return MakePlainItem(code, MakeClassChain(caller, library, classItem, classType));
}
