// The application's side of the built-in commands: the handlers above the
// windows that the windows' command dispatch reaches through CommandHost()
// (core/host/command_host.h), and the dispatch itself as the run of every
// command action.
#pragma once

#include <cstdint>
#include <vector>

// Installs CommandHost(), the command dispatch and the command states.
void InstallCommandHost();

// The numbers of the command actions run so far, in order.
const std::vector<int16_t>& QueuedCommandsRun();
