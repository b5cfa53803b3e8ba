// The entries of the test component libraries.
//
// Every test component is built from its folder: a resource manifest
// (NAME.rc) with its "J7INF" resource and entry strings, and a source that
// defines its exports with the macros below. Each entry writes one line per
// message into the file named by ZERVA_COMPONENT_LOG, "LIBRARY EXPORT
// MESSAGE", so that a test reads what each library was sent even after the
// library was unloaded.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "externals/components/common/component_protocol.h"

// The request a recursing object finds in its instance slot: the host's
// routine for the next nested call.
struct ProbeRecursion {
    int16_t (*next)(void* context);
    void* context;
};

// A list of host service calls a component makes for a test, and the
// answers it got.
struct ProbeServiceCall {
    ComponentWord service;
    ComponentWord a1, a2, a3, a4, a5;
    int16_t result;
};
struct ProbeServiceScript {
    int32_t count;
    ProbeServiceCall* calls;
};

#define PROBE_PROTOCOL(VERSION) ZERVA_COMPONENT_EXPORT const uint32_t zerva_component_protocol = VERSION;

inline void ProbeLog(const char* library, const char* entry, ComponentWord message) {
    const char* path = std::getenv("ZERVA_COMPONENT_LOG");
    if (path == nullptr)
        return;
    if (std::FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s %s %ld\n", library, entry, static_cast<long>(message));
        std::fclose(file);
    }
}

// An entry of kinds 0, 2 and 4: answers RESULT.
#define PROBE_ENTRY(LIBRARY, NAME, RESULT)                                                                   \
    ZERVA_COMPONENT_EXPORT int16_t NAME(ComponentWord message, ComponentWord*, ComponentWord, ComponentWord, \
                                        ComponentWord, HostCallbackFunction) {                               \
        ProbeLog(LIBRARY, #NAME, message);                                                                   \
        return RESULT;                                                                                       \
    }

// An event handler: with message 1 it takes the event when the request's
// wParam is not 0, and leaves lParam in the event result cell.
#define PROBE_HANDLER(LIBRARY, NAME)                                                                         \
    ZERVA_COMPONENT_EXPORT int16_t NAME(ComponentWord* request, ComponentWord* result,                       \
                                        ComponentWord message, ComponentWord*, ComponentWord, ComponentWord, \
                                        ComponentWord, HostCallbackFunction) {                               \
        ProbeLog(LIBRARY, #NAME, message);                                                                   \
        if (message != ComponentMessageCall)                                                                 \
            return 0;                                                                                        \
        auto* event = reinterpret_cast<ComponentEventRequest*>(request);                                     \
        if (event->wParam == 0)                                                                              \
            return 0;                                                                                        \
        *result = event->lParam;                                                                             \
        return 1;                                                                                            \
    }
