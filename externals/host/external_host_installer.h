// Installs the component host's answers to what the lower layers ask of it
// (ProgramState().externals, core/host/program_state.h): the names and ids
// of the registered entries for the method language, the count of calls in
// progress for the main loop, the call trace and the release of the
// libraries at library close.
#pragma once

void InstallExternalComponentHost();
