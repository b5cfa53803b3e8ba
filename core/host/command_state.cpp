/*
 * Reduces the flags of the installed state service to one answer; the service must be installed
 * before the first query.
 */
#include "core/host/command_state.h"

CommandStateTable& CommandStates() {
    static CommandStateTable table;
    return table;
}

CommandState GetCommandState(int32_t command) {
    bool greyed = false, hidden = false, checked = false;
    CommandStates().state(command, greyed, hidden, checked);
    // Hidden outranks greyed: with both true the answer is Hidden, not Disabled. checked has no
    // influence.
    if (hidden)
        return CommandState::Hidden;
    return greyed ? CommandState::Disabled : CommandState::Enabled;
}

void InstallHeadlessCommandState() {
    CommandStates().state = [](int32_t, bool& greyed, bool& hidden, bool& checked) {
        greyed = hidden = checked = false;
    };
}
