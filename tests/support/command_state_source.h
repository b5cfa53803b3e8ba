// A test's own answer for the states of the built-in commands.
//
// The program's rules (GetCommandState of windows/command_actions.h) sit in
// CommandStates().state; a test that needs a command greyed or hidden puts
// a plain answer of its own there for a while, and a null answer puts the
// program's rules back.
#pragma once

#include <cstdint>

#include "core/host/command_state.h"

using CommandStateSource = CommandState (*)(int32_t command);

namespace command_state_source_detail {

inline CommandStateSource& Current() {
    static CommandStateSource current = nullptr;
    return current;
}

inline void Answer(int32_t command, bool& greyed, bool& hidden, bool& checked) {
    CommandState state = Current()(command);
    greyed = state == CommandState::Disabled;
    hidden = state == CommandState::Hidden;
    checked = false;
}

} // namespace command_state_source_detail

// The answer of tests that work without a library: every command available.
inline CommandState AllAvailable(int32_t) {
    return CommandState::Enabled;
}

// Installs the answer (null: the program's rules again); gives the previous
// answer.
inline CommandStateSource SetCommandStateSource(CommandStateSource source) {
    using namespace command_state_source_detail;
    static auto rules = CommandStates().state.Installation();
    CommandStateSource previous = Current();
    if (previous == nullptr && CommandStates().state.Installation() != &Answer)
        rules = CommandStates().state.Installation();
    Current() = source;
    if (source == nullptr)
        CommandStates().state = rules;
    else
        CommandStates().state = &Answer;
    return previous;
}
