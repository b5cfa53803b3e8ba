// The object routine of the tests of external routine fields, reached by
// the library's name and the export's: it reads the field's binding from
// its instance slot, asks for the binding's second text (service 55) and
// the value the field keeps from its class (service 66), reads the first
// parameter of the routine text, and logs "BINDOBJ BINDFIELD message
// ident text answer value answer parameter".
#include <cstring>

#include "tests/externals/components/probe_component.h"

PROBE_PROTOCOL(ZervaComponentProtocolVersion)
PROBE_ENTRY("BINDOBJ", bindprobe, 0)

ZERVA_COMPONENT_EXPORT int16_t BINDFIELD(ComponentWord message, ComponentWord* slot, ComponentWord, ComponentWord,
                                         ComponentWord, HostCallbackFunction callback) {
    if (message == ComponentMessageLoaded || message == ComponentMessageRelease) {
        ProbeLog("BINDOBJ", "BINDFIELD", message);
        return 0;
    }
    ComponentWord binding = slot != nullptr ? *slot : 0;
    uint8_t text[260] = {};
    int16_t textAnswer = callback(ServiceGetBindingText, binding, reinterpret_cast<ComponentWord>(text), 0, 0, 0);
    int32_t value = -1;
    int16_t valueAnswer =
        callback(ServiceGetWindowInstanceData, binding, reinterpret_cast<ComponentWord>(&value), 0, 0, 0);
    double parameter = 0;
    callback(ServiceGetValue, ComponentFieldParameterCount + 1, ComponentValueNumber, 8,
             reinterpret_cast<ComponentWord>(&parameter), 0);
    auto* record = reinterpret_cast<const ComponentObjectBinding*>(binding);
    char line[400];
    std::snprintf(line, sizeof line, "%ld %u %.*s %d %d %d %g", static_cast<long>(message),
                  record != nullptr ? record->ident : 0, text[0], reinterpret_cast<const char*>(text + 1),
                  textAnswer, value, valueAnswer, parameter);
    const char* path = std::getenv("ZERVA_COMPONENT_LOG");
    if (std::FILE* file = path != nullptr ? std::fopen(path, "a") : nullptr) {
        std::fprintf(file, "BINDOBJ BINDFIELD %s\n", line);
        std::fclose(file);
    }
    return 0;
}
