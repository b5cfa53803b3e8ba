/*
 * Keeps the pointer to the installed icon store in one function-local static; installing another
 * deletes nothing.
 */
#include "shell/drawing/icon_store.h"

namespace {

struct IconStoreSlot {
    IconStore* store = nullptr;
};

IconStoreSlot& InstalledIconStore() {
    static IconStoreSlot slot;
    return slot;
}

} // namespace

IconStore* TheIconStore() {
    return InstalledIconStore().store;
}

void InstallIconStore(IconStore* store) {
    InstalledIconStore().store = store;
}
