/*
 * Points two entries of the class store's object table at functions that each return a new
 * ClassObjectIterator as an item handle.
 */
#include "fields/class_object_access.h"

#include "library/store/class_store_services.h"
#include "shell/native_windows/class_objects.h"

void InstallClassObjectAccess() {
    ClassObjectOperations& objects = ClassStoreServices().classObjects;
    objects.open = [](Library* library, int32_t item, bool report, int16_t& error) -> ItemHandle* {
        // Cleared first, so error is 0 unless the constructor sets it.
        error = 0;
        return new ClassObjectIterator(library, item, report, &error);
    };
    objects.openNew = [](MemoryBlock*& block, Library* owner, bool report, int16_t& error) -> ItemHandle* {
        error = 0;
        return new ClassObjectIterator(block, owner, report, &error);
    };
}
