#include "library/class_access.h"

bool LoadClassDefinition(Library* library, uint32_t number, RecordDefinition*& out) {
    (void)library;
    (void)number;
    out = nullptr;
    return false;
}

int32_t GetFileClassMode(Library* library, uint32_t number) {
    (void)library;
    (void)number;
    return 0;
}

uint8_t CachedSettingByte(Library* library, int setting) {
    (void)library;
    (void)setting;
    return 0;
}
