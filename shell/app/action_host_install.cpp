#include "shell/app/action_host_install.h"

#include "core/host/action_services.h"
#include "shell/app/application_record.h"
#include "windows/window_message_action.h"

namespace {

void RunSystemEvent(int32_t code) {
    WindowMessageAction action(code, nullptr);
    action.Run();
}

} // namespace

void InstallActionHost() {
    ActionServiceTable& actions = ActionServices();
    actions.runCommand = RunCommandAction;
    actions.runSystemEvent = RunSystemEvent;
}
