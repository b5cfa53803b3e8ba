// The service entry every component call hands to the component.
//
// The component calls it with a service number (its low 16 bits count) and
// five argument words to reach the program while it runs: to read and write
// values, to run built-in commands, to show messages. The services are a
// table of 61 slots, numbers 10 to 70; a number outside the table, 15 to
// 21, and a service not served answer 0 and do nothing. Arguments marked
// "pair" in the protocol point at two words, read as two arguments.
#pragma once

#include "externals/components/common/component_protocol.h"

int16_t HostCallback(ComponentWord service, ComponentWord a1, ComponentWord a2, ComponentWord a3,
                     ComponentWord a4, ComponentWord a5);

// The first and last service numbers of the table.
constexpr int32_t FirstHostService = 10;
constexpr int32_t LastHostService = 70;
