#include "core/host/command_state.h"

namespace {

CommandStateSource& Source() {
    static CommandStateSource source = nullptr;
    return source;
}

} // namespace

CommandState GetCommandState(int32_t command) {
    CommandStateSource source = Source();
    return source != nullptr ? source(command) : CommandState::Enabled;
}

CommandStateSource SetCommandStateSource(CommandStateSource source) {
    CommandStateSource previous = Source();
    Source() = source;
    return previous;
}
