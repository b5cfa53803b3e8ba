/*
 * Puts the group and name into one message, leaving out the dot when the name is empty, and raises
 * it through FatalError.
 */
#include "core/memory/service.h"

#include <cstdio>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"

void ServiceNotInstalled(const char* group, const char* name) {
    char text[200];
    std::snprintf(text, sizeof text, "The service %s%s%s was called but is not installed.", group, *name != 0 ? "." : "", name);
    CountedText<200> insert(text);
    FatalError(MessageUnknownError, &insert);
}
