#include "output/commands/channel_commands.h"

#include <memory>
#include <vector>

#include "core/host/action_queue.h"
#include "core/host/program_state.h"
#include "core/memory/counted_string.h"
#include "core/text/character_table.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "data/data_errors.h"
#include "data/files/shared_error_text.h"
#include "method/method_errors.h"
#include "method/run/execution_context.h"
#include "method/run/run_state.h"
#include "method/store/parameter_access.h"
#include "method/stored_method_line.h"
#include "output/channels.h"
#include "output/commands/report_commands.h"
#include "output/import_export_format.h"
#include "output/output_errors.h"

namespace {

// The channel that each opening command opens.
int16_t ChannelOf(uint16_t command) {
    switch (command) {
    case CommandOpenPort:
    case CommandChoosePort:
    case CommandClosePort:
    case CommandSetPortParameters:
    case CommandWriteToPort:
        return ChannelPort;
    case CommandOpenInputFile:
    case CommandChooseInputFile:
    case CommandCloseInputFile:
        return ChannelInputFile;
    default:
        return ChannelOutputFile;
    }
}

void SetFlag(bool on) {
    RunState().commandFlag = on ? 1 : 0;
}

// The error's text with the name of the file it concerns: the text's "$"
// stands for the name, or the name follows in brackets.
void ExplainWithName(int16_t error, const CountedString& name, String255& text) {
    LoadResourceText(error, text);
    String255 quoted;
    quoted.Copy(name);
    bool hasInsert = false;
    for (int32_t i = 1; i <= text.Length(); ++i)
        hasInsert = hasInsert || text.At(i) == '$';
    if (hasInsert) {
        text.SubstituteDollar(quoted);
        return;
    }
    if (name.IsEmpty())
        return;
    text.Append(String255(" ("));
    text.Append(quoted);
    text.AppendChar(')');
}

// Records the error as the method's, with the file's name.
void RecordFileError(int16_t error, const CountedString& name) {
    String255 text;
    ExplainWithName(error, name, text);
    ProgramState().application.setErrorCodeAndText(error, &text);
}

// Closes the channel; a failed last write of the output file clears the flag
// and becomes the method's error. Answers whether it closed cleanly.
bool CloseRecordingError(int16_t kind) {
    String255 path;
    GetChannelPath(kind, path, false);
    int16_t error = CloseChannel(kind);
    if (error == 0)
        return true;
    SetFlag(false);
    RecordFileError(error, path);
    return false;
}

// The reversal record of an opening command: closes the channel again.
int16_t CloseOnReversal(const ItemAddress&, int32_t command, intptr_t, const uint8_t*, int32_t) {
    CloseRecordingError(ChannelOf(static_cast<uint16_t>(command)));
    return 0;
}

int16_t AddCloseReversal(const ItemAddress& address, uint16_t command) {
    ExecutionContext* context = ExecutionContext::FromAddress(address);
    if (context == nullptr)
        return 0;
    return context->AddReversalRecord(CloseOnReversal, command, 0, nullptr, 0, false, nullptr);
}

// Queues a command action after the command: through the running method, or
// at the front of the main queue outside one.
int16_t QueueAction(const ItemAddress& address, int32_t action) {
    auto pending = std::make_unique<CommandAction>(action);
    if (ExecutionContext* context = ExecutionContext::FromAddress(address))
        return context->PostAction(std::move(pending), false);
    ActionQueue* main = QueueEntry(QueueEntryMain);
    if (main == nullptr)
        return ErrorChannelKindNotUsable;
    main->PushFront(std::move(pending));
    return 0;
}

// Opens the channel by the name that parameter 0 gives; the flag tells
// whether it opened, an error becomes the method's.
void OpenNamed(CommandLine& line, const ItemAddress& address, int16_t kind) {
    String255 name;
    GetParameterText(line, address, name, true);
    if (kind == ChannelPort)
        name.Trim(true, true);
    int16_t error = OpenChannel(kind, name, nullptr);
    SetFlag(error == 0);
    if (error != 0)
        RecordFileError(error, name);
}

} // namespace

int16_t ExecuteReportDestinationCommands(CommandLine& line, const ItemAddress& address) {
    const uint16_t command = line.Command();
    const int16_t kind = ChannelOf(command);
    // A report that writes to the output file or the port ends before its
    // channel closes.
    if ((kind == ChannelOutputFile || kind == ChannelPort) && command != CommandSetPortParameters)
        EndRunningReport(kind);
    switch (command) {
    case CommandCloseOutputFile:
    case CommandClosePort:
    case CommandCloseInputFile:
        CloseRecordingError(kind);
        return 0;
    case CommandSetPortParameters: {
        if (CheckChannelOpen(ChannelPort, true) != 0)
            return ErrorPortNotOpen;
        Channels::Instance().SetTranslatePortOutput(line.TestOption(1));
        String255 settings;
        GetParameterText(line, address, settings, true);
        bool unused = false;
        int16_t error = ChannelFile(ChannelPort).ConfigurePort(nullptr, unused, &settings);
        SetFlag(error == 0);
        if (error != 0)
            ProgramState().application.setErrorCodeAndText(error, nullptr);
        return 0;
    }
    default:
        break;
    }
    // The opening and choosing commands close the channel's previous use
    // first; its lost output stops them.
    if (!CloseRecordingError(kind))
        return 0;
    if (int16_t error = AddCloseReversal(address, command); error != 0)
        return error;
    switch (command) {
    case CommandChoosePort:
        return QueueAction(address, ActionPortSetup);
    case CommandChooseOutputFile:
        return QueueAction(address, ActionChooseOutputFile);
    case CommandChooseInputFile:
        return QueueAction(address, ActionChooseInputFile);
    default:
        OpenNamed(line, address, kind);
        return 0;
    }
}

int16_t ExecuteChannelWriteCommands(CommandLine& line, const ItemAddress& address) {
    const int16_t kind = ChannelOf(line.Command());
    if (int16_t error = CheckChannelOpen(kind, true); error != 0)
        return error;
    FullValueCell value;
    GetParameterValue(line, 0, address, value, true);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    value.GetText(bytes, length, false);
    // With the OEM option the text goes in the OEM code page.
    std::vector<uint8_t> converted;
    if (OemSettingOn() && bytes != nullptr && length > 0) {
        converted.assign(bytes, bytes + length);
        AnsiToOemBytes(converted.data(), length);
        bytes = converted.data();
    }
    String255 path;
    GetChannelPath(kind, path, false);
    int16_t error = WriteChannel(kind, bytes, length, line.TestOption(1));
    SetFlag(error == 0);
    if (error < FirstRunTimeError)
        return 0;
    if (error == ErrorOutputFileWrite) {
        // The file is closed now; the method learns which one it was.
        String255 text;
        ExplainWithName(error, path, text);
        SetSharedErrorText(text, error);
        return ErrorExplained;
    }
    return error;
}
