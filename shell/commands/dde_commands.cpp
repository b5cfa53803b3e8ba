/*
 * Runs the DDE method commands on the current session and takes the reversible ones back.
 * ExecuteDdeCommands clears the command flag, finds the session and branches on the command
 * number. Commands with something to restore leave a reversal record that names UndoDdeOption and
 * carries the command number with a saved number or saved bytes. Option changes and the clearing
 * of the item name add their record first, because it holds the state before the change. Both
 * directions share the bit helpers and OptionOf, so packing and unpacking must stay matched.
 */
#include "shell/commands/dde_commands.h"

#include <cmath>

#include "core/memory/counted_string.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "method/run/execution_context.h"
#include "method/run/run_state.h"
#include "method/store/parameter_access.h"
#include "method/stored_method_line.h"
#include "shell/dde/dde_session.h"

namespace {

// Bits of the reversal record of 308.
constexpr int32_t AcceptRequestsBit = 1;
constexpr int32_t AcceptPokesBit = 2;
constexpr int32_t AcceptAdviseBit = 4;
constexpr int32_t AcceptExecutesBit = 8;
// Bits of the reversal record of 309.
constexpr int32_t RecordChangeBit = 1;
constexpr int32_t WindowUpdateBit = 2;
constexpr int32_t VariableChangeBit = 4;

void SetFlag(bool on) {
    RunState().commandFlag = on ? 1 : 0;
}

// Without an execution context for the address no record is made and 0 is returned, so the change
// simply stays. A small value travels in saved; data and length are for bytes, such as the item
// name.
int16_t AddReversal(const ItemAddress& address, uint16_t command, intptr_t saved, const void* data = nullptr,
                    int32_t length = 0) {
    ExecutionContext* context = ExecutionContext::FromAddress(address);
    if (context == nullptr)
        return 0;
    return context->AddReversalRecord(UndoDdeOption, command, saved, data, length, false, nullptr);
}

// The single option a command of 311 to 317 sets.
uint8_t* OptionOf(DdeSession& session, int32_t command) {
    switch (command) {
    case CommandDdeAcceptPokes:
        return &session.acceptPokes;
    case CommandDdeAcceptRequests:
        return &session.acceptRequests;
    case CommandDdeAcceptAdvise:
        return &session.acceptAdvise;
    case CommandDdeAcceptExecutes:
        return &session.acceptExecutes;
    case CommandDdeAdviseOnWindowUpdate:
        return &session.adviseAfterWindowUpdate;
    case CommandDdeAdviseOnRecordChange:
        return &session.adviseAfterRecordChange;
    case CommandDdeAdviseOnVariableChange:
        return &session.adviseAfterVariableChange;
    // UndoDdeOption passes whatever number its own cases don't handle, so null has to mean "not a
    // single option".
    default:
        return nullptr;
    }
}

// Requests and advise on, the other two off, give 1 + 4 = 5.
int32_t ServerBits(const DdeSession& s) {
    return (s.acceptRequests ? AcceptRequestsBit : 0) | (s.acceptPokes ? AcceptPokesBit : 0) |
           (s.acceptAdvise ? AcceptAdviseBit : 0) | (s.acceptExecutes ? AcceptExecutesBit : 0);
}
// Writes all four options, so a clear bit turns its option off: 5 leaves pokes and executes off.
// UpdateServer comes last, when the session holds the complete new set.
void SetServerBits(DdeSession& s, int32_t bits) {
    s.acceptRequests = (bits & AcceptRequestsBit) ? 1 : 0;
    s.acceptPokes = (bits & AcceptPokesBit) ? 1 : 0;
    s.acceptAdvise = (bits & AcceptAdviseBit) ? 1 : 0;
    s.acceptExecutes = (bits & AcceptExecutesBit) ? 1 : 0;
    s.UpdateServer();
}
int32_t AdviseBits(const DdeSession& s) {
    return (s.adviseAfterRecordChange ? RecordChangeBit : 0) |
           (s.adviseAfterWindowUpdate ? WindowUpdateBit : 0) |
           (s.adviseAfterVariableChange ? VariableChangeBit : 0);
}
// Unlike the accept options, these three are set without a call of UpdateServer.
void SetAdviseBits(DdeSession& s, int32_t bits) {
    s.adviseAfterRecordChange = (bits & RecordChangeBit) ? 1 : 0;
    s.adviseAfterWindowUpdate = (bits & WindowUpdateBit) ? 1 : 0;
    s.adviseAfterVariableChange = (bits & VariableChangeBit) ? 1 : 0;
}

// Seconds as milliseconds, at most the longest time-out; a negative value
// keeps the present time-out.
int32_t TimeoutFrom(double seconds, int32_t present) {
    // NaN needs its own test: it compares false with everything, so it would pass both range
    // checks and reach the integer cast, which is undefined for it.
    if (std::isnan(seconds) || seconds < 0)
        return present;
    // The limit is compared as a double, before the cast, since casting an out-of-range double is
    // undefined. 2.5 seconds give 2500; 3000000 seconds give 3000000000, which is over the limit
    // and becomes 2147483647.
    double ms = seconds * 1000.0;
    return ms >= static_cast<double>(DdeLongestTimeout) ? DdeLongestTimeout : static_cast<int32_t>(ms);
}

// The command's variable and its item name: parameter text, or the
// variable's own name when the text is empty.
bool VariableAndItem(CommandLine& line, const ItemAddress& address, VariableReference& reference,
                     String255& item) {
    // Init runs before the first return, so callers can clear the reference whether this succeeds
    // or fails.
    reference.Init();
    if (!GetParameterReference(line, address, reference))
        return false;
    GetParameterText(line, address, item, false);
    if (item.IsEmpty())
        GetVariableName(reference, false, item, false);
    return !item.IsEmpty();
}

} // namespace

int16_t ExecuteDdeCommands(CommandLine& line, const ItemAddress& address) {
    // Cleared before anything can return, so a missing session, a bad channel number or a failed
    // transfer leaves the flag false.
    SetFlag(false);
    uint16_t command = line.Command();
    DdeSession* session = GetCurrentDdeSession();
    if (session == nullptr)
        return 0;
    switch (command) {
    case CommandDdeSetChannel: {
        FullValueCell value;
        GetParameterValue(line, 0, address, value, false);
        int32_t channel = value.GetInteger();
        // The range is checked on the full integer; after the cast to 16 bits 65537 would pass as
        // channel 1.
        if (channel < 1 || channel > DdeChannelCount)
            return 0;
        int16_t previous = session->SetChannelNumber(static_cast<int16_t>(channel));
        SetFlag(true);
        return AddReversal(address, command, previous);
    }
    case CommandDdeOpenChannel: {
        String255 text;
        GetParameterText(line, address, text, false);
        String255 service;
        String255 topic;
        // Positions count from 1, and bar starts one past the end. "Server|Topic" gives bar 7, the
        // service from 1 to 6 and the topic from 8 to 12. Without a bar the whole text is the
        // service and the topic stays empty; later bars belong to the topic.
        int32_t bar = text.Length() + 1;
        for (int32_t i = 1; i <= text.Length(); ++i)
            if (text.At(i) == '|') {
                bar = i;
                break;
            }
        for (int32_t i = 1; i < bar; ++i)
            service.AppendChar(text.At(i));
        for (int32_t i = bar + 1; i <= text.Length(); ++i)
            topic.AppendChar(text.At(i));
        bool connected = session->Connect(service, topic);
        SetFlag(connected);
        // The record keeps the number of the channel that was opened. A failed connection leaves
        // nothing to take back, so it adds none.
        return connected ? AddReversal(address, command, session->ChannelNumber()) : 0;
    }
    case CommandDdeCloseChannel:
        if (line.TestOption(1))
            session->CloseAllChannels();
        else
            session->CloseChannel(session->ChannelNumber());
        return 0;
    case CommandDdeRequest:
    case CommandDdeStartAdvise:
    case CommandDdePoke: {
        VariableReference reference;
        String255 item;
        bool done = false;
        if (VariableAndItem(line, address, reference, item)) {
            if (command == CommandDdeRequest)
                done = session->RequestInto(reference, item, false);
            else if (command == CommandDdeStartAdvise)
                done = session->StartAdvise(reference, item, 0);
            else
                done = session->PokeFrom(reference, item);
        }
        // Reached on failure too, when done is still false.
        reference.Clear();
        SetFlag(done);
        return 0;
    }
    case CommandDdeStopAdvise: {
        VariableReference reference;
        reference.Init();
        // Option 1 widens the stop from the current channel to all channels. The last argument
        // asks for links whether flagged or not.
        if (GetParameterReference(line, address, reference))
            session->StopAdvise(reference, line.TestOption(1), false);
        reference.Clear();
        return 0;
    }
    case CommandDdeExecute: {
        FullValueCell value;
        GetParameterValue(line, 0, address, value, false);
        SetFlag(session->Execute(value));
        return 0;
    }
    case CommandDdeServerOptions: {
        // The record must be made before SetServerBits overwrites the options it saves. The new
        // options are set even if adding it fails; the error is returned afterwards.
        int16_t error = AddReversal(address, command, ServerBits(*session));
        SetServerBits(*session, (line.TestOption(1) ? AcceptRequestsBit : 0) |
                                    (line.TestOption(2) ? AcceptPokesBit : 0) |
                                    (line.TestOption(3) ? AcceptAdviseBit : 0) |
                                    (line.TestOption(4) ? AcceptExecutesBit : 0));
        return error;
    }
    case CommandDdeAdviseOptions: {
        int16_t error = AddReversal(address, command, AdviseBits(*session));
        // The third bit is taken from option 4, not option 3, which isn't read.
        SetAdviseBits(*session, (line.TestOption(1) ? RecordChangeBit : 0) |
                                    (line.TestOption(2) ? WindowUpdateBit : 0) |
                                    (line.TestOption(4) ? VariableChangeBit : 0));
        return error;
    }
    case CommandDdePostAdvise:
        session->PostAdviseAll();
        return 0;
    case CommandDdeAcceptPokes:
    case CommandDdeAcceptRequests:
    case CommandDdeAcceptAdvise:
    case CommandDdeAcceptExecutes:
    case CommandDdeAdviseOnWindowUpdate:
    case CommandDdeAdviseOnRecordChange:
    case CommandDdeAdviseOnVariableChange: {
        uint8_t* option = OptionOf(*session, command);
        int16_t error = AddReversal(address, command, *option);
        *option = line.TestOption(1) ? 1 : 0;
        // The accept options are 311 to 314 and the advise options 315 to 317, so this comparison
        // picks those the server depends on. Renumbering the commands would break it here and in
        // UndoDdeOption.
        if (command <= CommandDdeAcceptExecutes)
            session->UpdateServer();
        return error;
    }
    case CommandDdeSetTimeout: {
        FullValueCell value;
        GetParameterValue(line, 0, address, value, false);
        double seconds = 0;
        int16_t decimals = 0;
        bool ok = false;
        value.GetNumber(seconds, decimals, ok);
        // A value that gives no number leaves the time-out alone, as a negative one does in
        // TimeoutFrom.
        if (ok)
            session->timeout = TimeoutFrom(seconds, session->timeout);
        return 0;
    }
    case CommandDdeClearItemName: {
        const MemoryBlock& name = session->ItemNameBlock();
        // The name's bytes are handed to the record while the block still holds them, so this must
        // precede ClearItemName.
        int16_t error = AddReversal(address, command, 0, name.Data(), name.Length());
        session->ClearItemName();
        return error;
    }
    case CommandDdeAddToItemName: {
        String255 text;
        GetParameterText(line, address, text, false);
        // Success is read from the block growing. Empty text can't make it grow, so it counts as
        // success by itself.
        int32_t before = session->ItemNameBlock().Length();
        session->SetItemName(text);
        SetFlag(text.IsEmpty() || session->ItemNameBlock().Length() > before);
        return 0;
    }
    default:
        return 0;
    }
}

int16_t UndoDdeOption(const ItemAddress&, int32_t command, intptr_t saved, const uint8_t* data,
                      int32_t length) {
    DdeSession* session = GetCurrentDdeSession();
    if (session == nullptr)
        return 0;
    switch (command) {
    case CommandDdeSetChannel:
        session->SetChannelNumber(static_cast<int16_t>(saved));
        break;
    case CommandDdeOpenChannel:
        // Closes the saved channel, not the current one, as the method may have switched channels
        // since.
        session->CloseChannel(static_cast<int16_t>(saved));
        break;
    case CommandDdeServerOptions:
        SetServerBits(*session, static_cast<int32_t>(saved));
        break;
    case CommandDdeAdviseOptions:
        SetAdviseBits(*session, static_cast<int32_t>(saved));
        break;
    case CommandDdeClearItemName: {
        // The name that was emptied comes back (it was kept with its zero).
        session->ClearItemName();
        // The length counts the closing zero: "abc" was kept as 4 bytes and gives back 3
        // characters, and a length of 1 is an empty name, which the clearing above already
        // restored. The cap of 255 is what the string can hold.
        if (data != nullptr && length > 1) {
            String255 name;
            for (int32_t i = 0; i < length - 1 && i < 255; ++i)
                name.AppendChar(data[i]);
            session->SetItemName(name);
        }
        break;
    }
    default:
        // Handles 311 to 317; a command number without an option is ignored.
        if (uint8_t* option = OptionOf(*session, command)) {
            *option = saved ? 1 : 0;
            if (command <= CommandDdeAcceptExecutes)
                session->UpdateServer();
        }
        break;
    }
    return 0;
}
