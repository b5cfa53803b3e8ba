/*
 * Formats a service's dotted name into one static buffer, cutting it at 159 characters.
 */
#include "core/host/missing_service.h"

#include <cstdio>

const char* MissingServiceName(const char* group, const char* name) {
    static char text[160];
    std::snprintf(text, sizeof text, "%s.%s", group, name);
    return text;
}
