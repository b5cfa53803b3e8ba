// The installation of the running program's values into the host
// interfaces of core/host/ (program_state.h, screen_values.h,
// main_loop_values.h, program_menus.h, system_sources.h): the application
// record, the settings store, the program's files, the start-up measures,
// the default fonts, the caret, the main loop and the menus answer the lower
// layers through them, and the system values and the cursor start from the
// core's own answers.
#pragma once

void InstallProgramState();
