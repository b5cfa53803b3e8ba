// The service entry every component call hands to the component.
//
// The component calls it with a service number and five argument words to
// reach the program while it runs. No service is served yet: every number
// answers 0, as the numbers outside the service table do.
#pragma once

#include "externals/components/common/component_protocol.h"

int16_t HostCallback(ComponentWord service, ComponentWord a1, ComponentWord a2, ComponentWord a3,
                     ComponentWord a4, ComponentWord a5);
