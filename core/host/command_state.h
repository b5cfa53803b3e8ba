// Whether a built-in command is available now: enabled, disabled (shown
// greyed) or hidden. Menus, toolbars and the method language ask before
// they run one.
#pragma once

#include <cstdint>

enum class CommandState { Enabled, Disabled, Hidden };

// The state of built-in command n. Until menus keep the availability of
// their lines, every command is enabled; a test may install its own answer.
CommandState GetCommandState(int32_t command);

using CommandStateSource = CommandState (*)(int32_t command);
// Replaces the answer (null restores "enabled"); gives the previous one.
CommandStateSource SetCommandStateSource(CommandStateSource source);
