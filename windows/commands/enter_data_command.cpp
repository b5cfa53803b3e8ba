#include "windows/commands/enter_data_command.h"

#include "method/method_errors.h"
#include "windows/front_window.h"

int16_t ExecuteEnterDataCommand(CommandLine&, const ItemAddress&) {
    if (FrontWindowObject() == nullptr)
        return ErrorNoFrontWindow;
    return 0;
}
