#include "notation/core/item_group_property.h"

#include "notation/core/chain_references.h"

bool IsItemGroupProperty(int32_t property) {
    switch (property) {
    case 60:
    case 64:
    case 68:
    case 69:
    case 71:
    case 72:
    case 106:
    case 108:
    case 146:
    case 149:
    case 491:
        return true;
    case 109:
    case 110:
    case 111:
    case 112:
    case 153:
        // The class groups count only while a path is resolved to a class.
        return IsClassResolutionActive();
    default:
        return false;
    }
}
