/*
 * Reads a line or one character from the input file or the port and stores it in the variable the
 * command names. The channel must be open, and a port can be emptied first. The method's flag then
 * tells whether the read gave anything.
 */
#include "output/commands/channel_read_commands.h"

#include "core/memory/memory_block.h"
#include "core/rows/field_types.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "data/files/disk_file.h"
#include "method/run/run_state.h"
#include "method/store/parameter_access.h"
#include "method/stored_method_line.h"
#include "output/channels.h"

namespace {

constexpr int16_t OneCharacterOption = 1;
constexpr int16_t KeepPositionOption = 2;
constexpr int16_t EmptyPortOption = 3;
constexpr int16_t NoWaitOption = 4;

} // namespace

int16_t ExecuteChannelReadCommands(CommandLine& line, const ItemAddress& address) {
    const int16_t kind = line.Command() == CommandReadFromPort ? ChannelPort : ChannelInputFile;
    if (int16_t error = CheckChannelOpen(kind, false); error != 0)
        return error;
    if (kind == ChannelPort && line.TestOption(EmptyPortOption))
        if (int16_t error = ChannelFile(kind).Empty(); error != 0)
            return error;
    const bool oneCharacter = line.TestOption(OneCharacterOption);
    MemoryBlock data;
    // Option 4 is inverted here, so without it the read waits.
    int16_t read = ReadChannel(kind, oneCharacter ? 1 : 0, !line.TestOption(NoWaitOption),
                               line.TestOption(KeepPositionOption), data);
    // The settings' OEM option is kept by nothing in this build: the data
    // comes as it is.
    RunState().commandFlag = read == 0 ? 1 : 0;
    VariableReference target;
    // Without a target the read has still happened and the flag is set; only the storing is
    // skipped.
    if (!GetParameterReference(line, address, target))
        return 0;
    // A failed read still stores a value, 0 or empty text, so the variable never keeps its old
    // content.
    const int32_t length = read == 0 ? data.Length() : 0;
    FullValueCell value;
    FieldType type;
    // The comma fills type before its test. Reading "A" into a number variable stores 65.
    if (oneCharacter && (CurrentDataSession()->GetFieldType(target, type), type.valueType == TypeNumber))
        value.SetNumber(length > 0 ? data.Data()[0] : 0, 0);
    else
        value.SetData(TypeCharacter, length > 0 ? data.Data() : nullptr, length, SubtypeNotGiven);
    SetVariableValue(target, value, true);
    return 0;
}
