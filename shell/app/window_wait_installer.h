// Installs what the waits of the method language ask of the window in front
// (core/host/window_waits.h): the window instances answer for their mode,
// their fields and their buttons, the current library's DDE server for its
// advise items.
#pragma once

void InstallWindowWaits();
