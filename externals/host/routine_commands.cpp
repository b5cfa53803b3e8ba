/*
 * Runs external routines for method commands and for function calls by name or by id. A routine
 * text is looked up among the registered entries and, when the request allows it, registered on
 * the spot from its library and export names. Function ids are tried against a table of kept
 * routines before any search. Both ways end in a call of the entry found, whose call information
 * must be set first. Results pass back as numbers, which ExecuteRoutineCommand turns into the
 * command flag or an error.
 */
#include "externals/host/routine_commands.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "data/context/variable_reference.h"
#include "externals/host/component_kinds.h"
#include "externals/host/external_call_state.h"
#include "externals/host/external_manager.h"
#include "externals/host/module_format.h"
#include "method/run/execution_context.h"
#include "method/run/run_state.h"
#include "method/store/parameter_access.h"
#include "method/stored_method_line.h"

namespace {

// The commands.
constexpr uint16_t CommandLoadEventHandler = 52;
constexpr uint16_t CommandReleaseEventHandler = 53;
constexpr uint16_t CommandLoadRoutineLibrary = 54;
constexpr uint16_t CommandReleaseRoutineLibrary = 55;
constexpr uint16_t CommandCallRoutineWithResult = 78;
constexpr uint16_t CommandExternalEntry = 510;

// An entry name is compared with this many characters of a routine text.
constexpr int32_t EntryNameLength = 80;
// Answers from this number up are errors.
constexpr int16_t FirstError = 100;

uint8_t Upper(uint8_t c) {
    return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

bool SameIgnoringCase(const CountedString& name, const uint8_t* text, int32_t length) {
    if (name.Length() != length)
        return false;
    const uint8_t* bytes = name.Text();
    for (int32_t i = 0; i < length; ++i)
        if (Upper(bytes[i]) != Upper(text[i]))
            return false;
    return true;
}

// The tags "7FNC" to "7OBJ" of the component kinds; the functions' first,
// which the calls of functions meet.
bool IsComponentTag(uint32_t tag) {
    if (tag == KindTag7FNC)
        return true;
    switch (tag) {
    case KindTag7FNC:
    case KindTag7CMD:
    case KindTag7EXT:
    case KindTag7EVH:
    case KindTag7FLD:
    case KindTag7OBJ:
        return true;
    default:
        return false;
    }
}

// Undoes a load of command 52 or 54: the routine is sent message 2.
int16_t ReleaseLoadedRoutine(const ItemAddress& address, int32_t command, intptr_t, const uint8_t* data,
                             int32_t length) {
    ExternalManager* manager = CurrentExternalManager();
    if (manager == nullptr)
        return 0;
    RoutineCallRequest request;
    // The data is the routine text kept by the reversal record of the load, so the release looks
    // for the same routine. It does not ask for registration, so a routine that is no longer
    // registered is left alone.
    request.routineText.SetBytes(data, length);
    request.message = ComponentMessageRelease;
    request.context = &address;
    ExternalCallFrame fresh;
    request.callInfo = &fresh;
    request.kind = command == CommandLoadEventHandler ? EntryKindEventHandler : EntryKindFunction;
    manager->CallRoutineByReference(request);
    return 0;
}

} // namespace

// ---- Calls by text ----

ExternalEntry* ExternalManager::FindRoutine(const uint8_t* text, int32_t length) const {
    // Only the entry name is compared with a cut text: a text of 100 characters matches an entry
    // name of exactly 80 that equals its first 80. An entry without an entry name is matched by
    // its export name against the full text. The first match in list order wins.
    int32_t nameLength = std::min(length, EntryNameLength);
    for (ExternalEntry* entry = m_entries; entry != nullptr; entry = entry->m_next) {
        if (entry->m_libraryPath.IsEmpty())
            continue;
        if (!entry->m_entryName.IsEmpty() ? SameIgnoringCase(entry->m_entryName, text, nameLength)
                                          : SameIgnoringCase(entry->m_exportName, text, length))
            return entry;
    }
    return nullptr;
}

int16_t ExternalManager::CallRoutineByReference(const RoutineCallRequest& request) {
    const uint8_t* text = request.routineText.Text();
    int32_t length = request.routineText.Length();
    ExternalEntry* entry = FindRoutine(text, length);
    // For "LIB/FUNC" the function part is "FUNC" and the library "LIB". Only the first "/" splits;
    // without one the whole text is the function and the library is empty.
    const auto* slash = static_cast<const uint8_t*>(std::memchr(text, '/', static_cast<size_t>(length)));
    const uint8_t* function = slash != nullptr ? slash + 1 : text;
    int32_t functionLength = static_cast<int32_t>(text + length - function);
    // A routine registered from a library name and an export name is found
    // by its export name, also by the calls that never register (the
    // release of what a reversible block loaded).
    if (entry == nullptr && slash != nullptr && functionLength > 0)
        entry = FindRoutine(function, functionLength);
    if (entry == nullptr && request.registerRoutine) {
        if (functionLength == 0)
            return 1;
        std::string library(reinterpret_cast<const char*>(text), slash != nullptr ? slash - text : 0);
        std::string exportName(reinterpret_cast<const char*>(function), static_cast<size_t>(functionLength));
        platform::HMODULE module = nullptr;
        void* entryPoint = nullptr;
        int16_t formatFlags = FormatFlagsUnknown;
        // A trial load: it shows that the library and the export can be found, and yields the
        // format flags for the registration, before an entry is added for them. The module is let
        // go at once, since the entry point found here is not used.
        if (LoadLibraryEntryPoint(module, library, exportName.c_str(), 0, entryPoint, formatFlags, true) != 0)
            return 1;
        platform::FreeLibrary(module);
        EntryRegistration registration;
        registration.exportName = exportName;
        registration.libraryPath = library;
        registration.kindTag = KindTagK7ER;
        registration.formatFlags = formatFlags;
        // RegisterEntry reports the new entry through this pointer, so the call at the end goes on
        // with it in the same pass; if it stays null the answer is 1.
        registration.made = &entry;
        if (int16_t error = RegisterEntry(registration); error != 0)
            return error;
        if (entry == nullptr)
            return 1;
    }
    if (entry == nullptr)
        return 1;
    return CallRoutineEntry(*entry, request.message, request.context, request.callInfo, request.kind,
                            request.request);
}

int16_t ExternalManager::CallRoutineEntry(ExternalEntry& entry, ComponentWord message,
                                          const ItemAddress* context, ExternalCallFrame* callInfo,
                                          int16_t kind, ComponentWord* request) {
    // The steps below write the function number into the caller's frame, so a missing frame is
    // replaced by a local one, which lives until the nested call returns.
    if (callInfo == nullptr) {
        ExternalCallFrame none;
        return CallRoutineEntry(entry, message, context, &none, kind, request);
    }
    int16_t position = 0;
    // A component entry is known by its position and keeps its kind; for other entries the
    // position stays 0 and the kind is taken from the request, unless that says to leave it.
    if (IsComponentTag(entry.m_kindTag))
        position = entry.m_position;
    else if (kind != RoutineKindUnchanged)
        entry.m_kind = kind;

    ExternalCallFrame& caller = *callInfo;
    caller.functionId = position;
    // A component not loaded yet must get the loaded message before the one asked for. A nonzero
    // answer to it ends the call there, and the second message is not sent.
    if (position != 0 && entry.m_loadState != EntryLoaded) {
        if (entry.Load() == 0)
            return 1;
        entry.m_callInfo = caller;
        entry.m_callInfo.entry = &entry;
        if (int16_t result = entry.Call(*this, ComponentMessageLoaded, context, nullptr); result != 0)
            return result;
    }
    // Filled again because the loaded message may have run with the same member in between. The
    // copy replaces the entry pointer too, so that is set after it.
    entry.m_callInfo = caller;
    entry.m_callInfo.entry = &entry;
    return entry.Call(*this, message, context, request);
}

namespace {

// CallFunctionEntry's call of a component's entry not loaded, which is
// loaded and sent message 0 first: apart, so that the call of an entry
// loaded pays nothing for it.
[[gnu::noinline]] int16_t CallFunctionEntryNotLoaded(ExternalManager& manager, ExternalEntry& entry,
                                                     const ItemAddress& context) {
    ExternalCallFrame none;
    return manager.CallRoutineEntry(entry, ComponentMessageCall, &context, &none, EntryKindFunction, nullptr);
}

// CallFunctionRoutine, also in the call of a function by its id.
[[gnu::always_inline]] inline int16_t CallFunctionEntry(ExternalManager& manager, ExternalEntry& entry,
                                                        const ItemAddress& context) {
    bool component = IsComponentTag(entry.m_kindTag);
    if (component && entry.m_position != 0 && entry.m_loadState != EntryLoaded)
        return CallFunctionEntryNotLoaded(manager, entry, context);
    if (!component)
        entry.m_kind = EntryKindFunction;
    // The call information CallRoutineEntry copies from an empty one of the
    // caller's, set in place; the call gives it the context.
    ExternalCallFrame& own = entry.m_callInfo;
    own.functionId = component ? entry.m_position : int16_t{0};
    own.entry = &entry;
    // A command's call may have left pointers here to its line and result variable; the result
    // variable ends with that command, so neither must reach this call.
    own.commandLine = nullptr;
    own.resultVariable = nullptr;
    return entry.Call(manager, ComponentMessageCall, &context, nullptr);
}

} // namespace

int16_t ExternalManager::CallFunctionRoutine(ExternalEntry& entry, const ItemAddress& context) {
    return CallFunctionEntry(*this, entry, context);
}

ExternalEntry* ExternalManager::FindFunctionRoutine(uint32_t entryId) {
    // An id has one slot, given by its remainder, so two ids with the same remainder push each
    // other out.
    KeptFunctionRoutine& kept = m_keptFunctionRoutines[entryId % KeptFunctionRoutines];
    ExternalEntry* named = FindEntryById(entryId, KeySpaceFunctions);
    if (named == nullptr || named->m_entryName.IsEmpty())
        return nullptr;
    // The id leads to an entry that supplies a name; the name is then searched like any routine
    // text and may lead to another entry.
    ExternalEntry* routine = FindRoutine(named->m_entryName.Text(), named->m_entryName.Length());
    // A failed search is not kept, so an id whose routine is registered later can still be found
    // then.
    if (routine != nullptr)
        kept = KeptFunctionRoutine{entryId, m_entriesStamp, routine};
    return routine;
}

// ---- The commands ----

int16_t ExecuteRoutineCommand(CommandLine& line, const ItemAddress& address) {
    ExternalManager* manager = CurrentExternalManager();
    uint16_t command = line.Command();
    ExternalCallFrame info;
    info.context.Copy(address);
    info.commandLine = &line;
    VariableReference returned;
    returned.Init();
    // Stands for failure until a call or release succeeds, so without a manager the command ends
    // with its flag at 0 and no error.
    int16_t result = 1;
    if (command == CommandExternalEntry) {
        GetParameterReference(line, address, returned);
        info.resultVariable = &returned;
        uint32_t id = static_cast<uint32_t>(GetExternalCommandNumber(line, address));
        if (manager != nullptr)
            result = manager->CallEntryById(id, ComponentMessageCall, &address, &info, nullptr);
    } else {
        RoutineCallRequest request;
        GetParameterText(line, address, request.routineText, false);
        // The search, a registration and the reversal record all get this upper-cased text.
        request.routineText.UpperCase();
        request.context = &address;
        request.callInfo = &info;
        request.registerRoutine = true;
        bool named = !request.routineText.IsEmpty();
        switch (command) {
        case CommandCallRoutineWithResult:
            GetParameterReference(line, address, returned);
            info.resultVariable = &returned;
            [[fallthrough]];
        case CommandCallRoutine:
            request.message = ComponentMessageCall;
            request.kind = EntryKindFunction;
            break;
        case CommandLoadEventHandler:
            request.message = ComponentMessageLoaded;
            request.kind = EntryKindEventHandler;
            break;
        case CommandReleaseEventHandler:
            request.message = ComponentMessageRelease;
            request.kind = EntryKindEventHandler;
            // With no name the release goes to ReleaseEntries instead of one routine, and the call
            // by text further down is skipped because it needs a name.
            if (!named && manager != nullptr) {
                manager->ReleaseEntries(&address, &info, false, true, false);
                result = 0;
            }
            break;
        case CommandLoadRoutineLibrary:
            request.message = ComponentMessageLoaded;
            request.kind = EntryKindFunction;
            break;
        case CommandReleaseRoutineLibrary:
            request.message = ComponentMessageRelease;
            request.kind = EntryKindFunction;
            if (!named && manager != nullptr) {
                manager->ReleaseEntries(&address, &info, true, false, false);
                result = 0;
            }
            break;
        default:
            break;
        }
        if (named && manager != nullptr)
            result = manager->CallRoutineByReference(request);
        if (result == 0 && command == CommandLoadEventHandler)
            ExternalCalls().eventHandlersActive = true;
        // A load that worked is recorded with its command number and text, which is what
        // ReleaseLoadedRoutine needs to undo it. A failed load leaves nothing to undo, and without
        // an execution context nothing is recorded.
        if (result == 0 && (command == CommandLoadEventHandler || command == CommandLoadRoutineLibrary)) {
            if (ExecutionContext* context = ExecutionContext::FromAddress(address)) {
                int16_t error =
                    context->AddReversalRecord(ReleaseLoadedRoutine, command, 0, request.routineText.Text(),
                                               request.routineText.Length(), false, nullptr);
                if (error != 0) {
                    // This way out skips the common ending, so the result reference has to be
                    // cleared here too; the command flag is not set.
                    returned.Clear();
                    return error;
                }
            }
        }
    }
    returned.Clear();
    // Result 0 sets the flag to 1 and a result such as 1 sets it to 0, both without an error; 100
    // and above go back to the caller and leave the flag alone.
    if (result >= FirstError)
        return result;
    RunState().commandFlag = result == 0 ? 1 : 0;
    return 0;
}

// Registration is allowed, so a name such as "LIB/FUNC" that was not met before can still be
// called. The result goes back as it is, without the flag handling of ExecuteRoutineCommand.
int16_t CallExternalFunction(const ItemAddress& address, const CountedString& name) {
    ExternalManager* manager = CurrentExternalManager();
    if (manager == nullptr)
        return 1;
    RoutineCallRequest request;
    request.routineText.Copy(name);
    request.message = ComponentMessageCall;
    request.context = &address;
    ExternalCallFrame info;
    info.context.Copy(address);
    request.callInfo = &info;
    request.registerRoutine = true;
    request.kind = EntryKindFunction;
    return manager->CallRoutineByReference(request);
}

namespace {

// The call of an id whose entry name finds no routine: by its name, as a
// routine text may register what it names. Apart, so that the call of a
// routine found pays nothing for it.
[[gnu::noinline]] int16_t CallExternalFunctionByEntryName(ExternalManager& manager,
                                                          const ItemAddress& address, uint32_t entryId) {
    std::string name = manager.EntryNameById(entryId, KeySpaceFunctions);
    if (name.empty())
        return 1;
    CountedText<255> text;
    text.AssignCText(name.c_str());
    return CallExternalFunction(address, text);
}

// CallExternalFunctionById for an id whose routine is not kept: the search,
// then the call. Apart, so that the call of a kept routine saves nothing.
[[gnu::noinline]] int16_t CallExternalFunctionNotKept(ExternalManager& manager, const ItemAddress& address,
                                                      uint32_t entryId) {
    ExternalEntry* routine = manager.FunctionRoutineById(entryId);
    if (routine == nullptr)
        return CallExternalFunctionByEntryName(manager, address, entryId);
    return CallFunctionEntry(manager, *routine, address);
}

} // namespace

// Tries three ways in order: the kept routine, a search by id, and a call by the entry's name,
// which may register the routine.
int16_t CallExternalFunctionById(const ItemAddress& address, uint32_t entryId) {
    ExternalManager* manager = CurrentExternalManager();
    if (manager == nullptr)
        return 1;
    ExternalEntry* routine = manager->KeptFunctionRoutineById(entryId);
    if (routine == nullptr)
        return CallExternalFunctionNotKept(*manager, address, entryId);
    return CallFunctionEntry(*manager, *routine, address);
}

int16_t CallExternalRoutineByName(const ItemAddress* context, const char* name, ComponentWord message,
                                  void* callInformation) {
    // Set before the checks, so the call information is replaced even when there is no manager or
    // name and no call is made.
    ExternalCalls().callInformation = reinterpret_cast<ComponentWord>(callInformation);
    ExternalManager* manager = CurrentExternalManager();
    if (manager == nullptr || name == nullptr)
        return 1;
    RoutineCallRequest request;
    // Registration is not asked for, so the name has to belong to a routine registered before;
    // otherwise the answer is 1.
    request.routineText.AssignCText(name);
    request.message = message;
    request.context = context;
    ExternalCallFrame info;
    if (context != nullptr)
        info.context.Copy(*context);
    request.callInfo = &info;
    request.kind = EntryKindExtension;
    return manager->CallRoutineByReference(request);
}
