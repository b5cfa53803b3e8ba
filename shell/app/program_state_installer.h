// The installation of the running program's values into the host
// interfaces of core/host/ (program_state.h, screen_values.h,
// main_loop_values.h): the application record, the settings store, the
// program's files, the start-up measures, the default fonts, the caret and
// the main loop answer the lower layers through them.
#pragma once

void InstallProgramState();
