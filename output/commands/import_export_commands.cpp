/*
 * Keeps one import source open across separate commands. Opening closes the source before it,
 * resolves the format's name, opens the channel in that format and reads the header, and only then
 * makes the format the current import. Importing a record takes that current import and starts it
 * into the front window while a queued wait holds the method. A source must therefore be opened
 * before a record is imported, or the command answers ErrorNoImportSource.
 */
#include "output/commands/import_export_commands.h"

#include <memory>

#include "core/core_errors.h"
#include "core/host/action_queue.h"
#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "method/application_error.h"
#include "method/method_errors.h"
#include "method/run/event_info.h"
#include "method/run/execution_context.h"
#include "method/run/run_state.h"
#include "method/run/saved_state_action.h"
#include "method/store/parameter_access.h"
#include "method/stored_method_line.h"
#include "output/channels.h"
#include "output/import_export_format.h"
#include "output/import_export_state.h"
#include "output/import_into_window.h"
#include "windows/front_window.h"
#include "windows/window_instance.h"

namespace {

int16_t OpenImport(int16_t kind, CommandLine& line, const ItemAddress& address) {
    ImportExportState& state = ImportExportState::Instance();
    // The earlier source goes before the new name is even read, so an open that fails leaves no
    // current import behind.
    state.CloseCurrentImport(nullptr);
    String255 name;
    GetParameterText(line, address, name, false);
    int32_t type = FormatTypeOfName(name);
    if (type == 0)
        return ErrorNoImportFormatOfName;
    if (int16_t code = CheckChannelOpen(kind, false); code != 0)
        return code;
    std::unique_ptr<ImportExportFormat> format;
    if (int16_t code = CreateImportExportFormat(format, type); code != 0)
        return code;
    format->SetOptions(OptionImportInsert, nullptr);
    if (int16_t code = format->Open(kind, ChannelFile(kind), false); code != 0)
        return code;
    int16_t code = format->ReadHeader(address);
    // A header that cannot be read clears the flag and answers 0, so the method goes on; out of
    // memory alone is passed on. The format was never made current and is destroyed on the way
    // out.
    if (code != 0) {
        RunState().commandFlag = 0;
        return code == static_cast<int16_t>(ErrorOutOfMemory) ? code : 0;
    }
    state.SetCurrentImport(std::move(format));
    RunState().commandFlag = 1;
    return 0;
}

// The method waits while the record comes into the window in front: the
// wait ends as OK when values came, as Cancel when the source had none.
int16_t ImportRecord(const ItemAddress& address) {
    ImportExportFormat* format = CurrentImport();
    if (format == nullptr)
        return ErrorNoImportSource;
    // The record starts at column 0 without the error mark the record before may have left.
    format->m_currentColumn = 0;
    format->m_errorFlag = 0;
    WindowInstance* window = FrontWindowObject();
    if (window == nullptr)
        return ErrorNoImportWindow;
    auto wait = std::make_unique<SavedStateAction>(WaitModeImportExport, 0, window);
    EventInfo empty;
    empty.m_currentCode = 0;
    RunState().SetCurrentEventInfo(empty);
    ExecutionContext* running = ExecutionContext::FromAddress(address);
    // The wait belongs in the queue that runs the calling method; outside a method, or when it has
    // no queue, the queue of methods takes it.
    ActionQueue* queue = running != nullptr && running->OwningQueue() != nullptr ? running->OwningQueue()
                                                                                 : QueueEntry(QueueEntryMethods);
    if (queue != nullptr)
        queue->PushFront(std::move(wait));
    // The wait is queued before the import starts, so the import cannot end ahead of it.
    BeginImportIntoWindow(*window);
    return 0;
}

} // namespace

int32_t FormatTypeOfName(const CountedString& name) {
    String255 wanted;
    wanted.Copy(name);
    wanted.UpperCase();
    // The first empty text ends the list, so the names must be numbered without a gap. A name
    // equal to text 10003 gives 3, and an empty name gives 0 because it never equals a text that
    // is not empty.
    for (int32_t type = 1;; ++type) {
        String255 text;
        LoadResourceText(TextFormatNameBase + type, text);
        if (text.IsEmpty())
            return 0;
        text.UpperCase();
        if (text.Compare(wanted) == 0)
            return type;
    }
}

int16_t ExecuteImportExportCommands(CommandLine& line, const ItemAddress& address) {
    switch (line.Command()) {
    case CommandOpenImportFile:
        return OpenImport(ChannelInputFile, line, address);
    case CommandOpenImportPort:
        return OpenImport(ChannelPort, line, address);
    case CommandOpenImportDde:
        return OpenImport(ChannelDde, line, address);
    case CommandImportRecord:
        return ImportRecord(address);
    case CommandCloseImport:
        CloseCurrentImport(nullptr);
        return 0;
    default:
        return 0;
    }
}
