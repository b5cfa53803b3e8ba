#include "sql/searched_groups.h"

bool IsSearchedGroupCode(int32_t code) {
    switch (code) {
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
    default:
        // The class groups 109 to 112 and 153 count only while class names
        // are resolved, which nothing does through the notation yet.
        return false;
    }
}
