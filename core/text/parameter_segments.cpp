/*
 * Holds the one service table, built on the first call and shared by its callers.
 */
#include "core/text/parameter_segments.h"

ParameterSegmentServiceTable& ParameterSegments() {
    static ParameterSegmentServiceTable services;
    return services;
}
