// An external command that describes its line: asked with message 4, it
// reads the record through service 49, marks it valid and changes its first
// slot, and counts down its last.
#include "tests/externals/components/probe_component.h"

PROBE_PROTOCOL(ZervaComponentProtocolVersion)

ZERVA_COMPONENT_EXPORT int16_t descmd(ComponentWord message, ComponentWord*, ComponentWord, ComponentWord,
                                      ComponentWord, HostCallbackFunction callback) {
    ProbeLog("DESCRIBE", "descmd", message);
    if (message != ComponentMessageDescribeCommand)
        return 0;
    ComponentWord record = 0;
    callback(ServiceGetCallInfo, reinterpret_cast<ComponentWord>(&record), 0, 0, 0, 0);
    auto* description = reinterpret_cast<ComponentCommandDescription*>(record);
    if (description == nullptr)
        return 0;
    description->valid = 1;
    description->slots[0] = 4321;
    description->slots[ComponentTemplateSlots - 1] -= 1;
    return 0;
}
