#include "shell/commands/printer_commands.h"

#include <string>

#include "core/memory/counted_string.h"
#include "method/command_numbers.h"
#include "method/run/run_state.h"
#include "method/store/parameter_access.h"
#include "method/stored_method_line.h"
#include "shell/printer/printer_device.h"

namespace {

void SetCommandFlag(bool value) {
    RunState().commandFlag = value ? 1 : 0;
}

} // namespace

int16_t ExecutePrinterCommands(CommandLine& line, const ItemAddress& address) {
    SetCommandFlag(false);
    switch (line.Command()) {
    case CommandSelectPrinter: {
        // Report and listing output ends before the printer changes; the
        // report layer that runs it does not exist yet, so none is running.
        String255 text;
        GetParameterText(line, address, text, true);
        std::string name(reinterpret_cast<const char*>(text.Text()), text.Length());
        SetCommandFlag(ThePrinterDevice().SelectPrinter(name, true, line.TestOption(1)));
        return 0;
    }
    case CommandPrinterSetup:
        SetCommandFlag(ThePrinterDevice().RunSetupDialog() == 0);
        return 0;
    default:
        return 0;
    }
}
