/*
 * Holds one run of a method, from finding its code to undoing or releasing what it left behind.
 * PrepareMethod takes the code from the method cache, a kept load or the class itself, and
 * registers the locals under the context's address, where the parameter methods then write. Run
 * hands the context to the line interpreter, which uses the block, loop and reversal state kept
 * here. A context ends either in its destructor or in EndForNextCall, which readies the same
 * object for another call. Both give the code back and park the locals, so a later run of the same
 * code can reuse them.
 */
#include "method/run/execution_context.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "library/store/library.h"
#include "method/application_error.h"
#include "method/command_numbers.h"
#include "method/debugger.h"
#include "method/interpreter_loop.h"
#include "method/interpreter_state.h"
#include "method/method_code.h"
#include "method/method_errors.h"
#include "method/run/method_cache.h"
#include "method/run/method_window_services.h"
#include "method/run/reversal_block.h"
#include "method/run/run_services.h"
#include "method/run/run_state.h"
#include "method/store/class_method_table.h"
#include "method/store/kept_method_loads.h"
#include "method/stored_method_line.h"

namespace {

// Commands that close a block, open one resuming after their line, and open
// one resuming at their line (the while family).
bool ClosesBlock(uint16_t command) {
    // RebuildBlockStack takes one level off its stack for each of these commands, so a command
    // that ends a block has to be listed here, or the levels after it come out too deep.
    switch (command) {
    case 14:
    case 29:
    case 30:
    case 31:
    case 35:
    case 172:
    case 177:
        return true;
    default:
        return false;
    }
}
bool OpensBlockAfter(uint16_t command) {
    return command == 28 || command == 169 || command == 171 || command == 174;
}
bool OpensBlockAt(uint16_t command) {
    return command == 32 || command == 33 || command == 34;
}

// Whether the debugger lets methods be cached now.
bool CachingAllowed() {
    return !DebuggerActive();
}

// The record owns the heap reference passed in word2, made by SaveValueForReversal. This writes
// the saved characters back through it and then deletes it, so a record may run once only. A null
// reference has nothing to restore and counts as success.
int16_t RestoreSavedValue(const ItemAddress&, int32_t, intptr_t word2, const uint8_t* data, int32_t length) {
    auto* reference = reinterpret_cast<VariableReference*>(word2);
    if (reference == nullptr)
        return 0;
    ValueCell value;
    value.SetData(TypeCharacter, data, length, SubtypeNotGiven);
    SetVariableValue(*reference, value, false);
    reference->Clear();
    delete reference;
    return 0;
}

// The blocks of contexts that went, at most a few, each of a context's size
// (as Allocate gave it, 4 bytes more). It needs no destructor, so a context
// that goes while the program ends still finds it.
struct KeptContextBlocks {
    static constexpr int Limit = 8;
    void* blocks[Limit];
    int count;
};

KeptContextBlocks& KeptBlocks() {
    static KeptContextBlocks kept = {};
    return kept;
}

} // namespace

void* ExecutionContext::operator new(std::size_t size) noexcept {
    KeptContextBlocks& kept = KeptBlocks();
    // A reused block still holds the bytes of the context that left it, so it is zeroed, including
    // the 4 extra bytes. A request of another size cannot use these blocks and goes to Allocate.
    if (size == sizeof(ExecutionContext) && kept.count > 0) {
        void* block = kept.blocks[--kept.count];
        std::memset(block, 0, sizeof(ExecutionContext) + 4);
        return block;
    }
    return Allocate(static_cast<int32_t>(size));
}

void ExecutionContext::operator delete(void* block) noexcept {
    KeptContextBlocks& kept = KeptBlocks();
    // With 8 blocks already kept, the ninth goes back through Release, which bounds the memory
    // held for later contexts.
    if (block != nullptr && kept.count < KeptContextBlocks::Limit) {
        kept.blocks[kept.count++] = block;
        return;
    }
    Release(block);
}

ExecutionContext::ExecutionContext(Library* library, int32_t classItem, int32_t methodNumber)
    : PendingAction(PendingActionExecutionContext), m_entry(this, LiveObjectKind::ExecutionContext),
      m_library(library), m_classItem(classItem), m_methodNumber(methodNumber) {}

ExecutionContext::~ExecutionContext() {
    // Recording goes off first, so that what runs during the teardown adds no unforced records.
    // The reversal records run next, while the code and the locals registered under this address
    // are still in place for their callbacks.
    SetReversalRecording(false);
    EndProfiledRun();
    ReleaseCachedMethod(m_cached);
    m_cached = nullptr;
    if (m_reversals != nullptr || m_window != 0)
        RunReversalRecords();
    GiveBackPrivateCode();
    m_code = nullptr;
    if (m_localsRegistered) {
        if (DataContext* data = CurrentDataContext())
            data->ParkMethodLocals(Address(), m_localsCodeSerial);
    }
    if (m_methodEditor != nullptr)
        NotifyMethodEditorContextEnded(m_methodEditor);
    // Levels count from 1 up to the highest one ever used. A level in between may never have been
    // touched, so its reference can be null.
    for (int16_t level = 1; level <= m_allocatedLevels; ++level) {
        m_switchValues[level].reset();
        if (m_loopReferences[level] != nullptr)
            m_loopReferences[level]->Clear();
        m_loopReferences[level].reset();
    }
    if (m_errorHandlers != nullptr)
        m_errorHandlers->Clear();
    m_returnReference.Clear();
    if (m_timerForm)
        RunState().timer.running = false;
    // Forgotten last, as what ran above may have found the context.
    ForgetFound();
    // The pending-action part takes the context out of its queue.
}

// The last two contexts found are remembered, newest first, so that a caller and its callee
// calling each other do not search the live objects each time. A hit on the second swaps the pair.
// A search that succeeds pushes the older one out, and one that fails leaves both alone. Empty
// slots hold id 0, which is why 0 is excluded before comparing.
ExecutionContext* ExecutionContext::FromId(uint32_t id) {
    InterpreterState& state = Interpreter();
    if (id != 0 && id == state.foundContextIds[0])
        return state.foundContexts[0];
    if (id != 0 && id == state.foundContextIds[1]) {
        std::swap(state.foundContexts[0], state.foundContexts[1]);
        std::swap(state.foundContextIds[0], state.foundContextIds[1]);
        return state.foundContexts[0];
    }
    auto* found = static_cast<ExecutionContext*>(FindLiveObject(id, LiveObjectKind::ExecutionContext));
    if (found != nullptr) {
        state.foundContexts[1] = state.foundContexts[0];
        state.foundContextIds[1] = state.foundContextIds[0];
        state.foundContexts[0] = found;
        state.foundContextIds[0] = id;
    }
    return found;
}

// The remembered pointers are not owned, so a context has to be taken out of them before its
// memory or its identity is reused. Otherwise FromId would answer an old id with the wrong object.
void ExecutionContext::ForgetFound() {
    InterpreterState& state = Interpreter();
    for (int k = 0; k < 2; ++k)
        if (state.foundContexts[k] == this) {
            state.foundContexts[k] = nullptr;
            state.foundContextIds[k] = 0;
        }
}

RecordDefinition* ExecutionContext::GetLocalVariableDefinitions() {
    // The caller registers the method's locals under the context's address;
    // the context removes that registration when it goes.
    m_localsRegistered = true;
    // Code being edited serves until the method is prepared, and PrepareMethod drops it. The
    // registered flag set above also keeps PrepareMethod from registering the locals itself while
    // the caller is doing so.
    if (!m_prepared && m_editingCode != nullptr)
        return m_editingCode->GetLocalVariables(false);
    if (!m_prepared)
        PrepareMethod();
    if (m_code != nullptr)
        if (RecordDefinition* locals = m_code->GetLocalVariables(false))
            return locals;
    return m_locals;
}

// ---- The method's code ----

void ExecutionContext::SetMethodCode(MethodCode* code) {
    // The code passed in is borrowed: m_code points at it, but it is neither a cached method nor
    // private code, so GiveBackPrivateCode leaves it alone. Passing null leaves the context
    // unprepared, and the next PrepareMethod loads the method again.
    ReleaseMethodCode();
    m_privateCode.reset();
    m_code = code;
    m_prepared = code != nullptr;
}

void ExecutionContext::EnsurePrivateCode() {
    if (m_privateCode == nullptr) {
        m_privateCode = std::make_unique<MethodCode>();
        if (m_privateCode == nullptr)
            FatalOutOfMemory();
    }
    m_code = m_privateCode.get();
}

int16_t ExecutionContext::PrepareMethod() {
    if (m_prepared)
        return CommandContinue;
    // With neither library nor class there is no method to load. The context gets empty private
    // code and the answer tells the caller to stop. It stays unprepared, so a later call comes
    // through here again.
    if (m_library == nullptr && m_classItem == 0) {
        EnsurePrivateCode();
        m_code->Clear();
        m_privateLoadSerial = 0;
        return CommandStop;
    }
    m_cached = CachingAllowed() ? AcquireCachedMethod(m_library, m_classItem,
                                                      static_cast<int16_t>(m_methodNumber), m_mayBeCached)
                                : nullptr;
    int16_t answer = CommandContinue;
    // A method read again and again from its kept load: its locals may be
    // those its last context left, as a cached method's are.
    uint64_t loadSerial = 0;
    if (m_cached != nullptr) {
        m_privateCode.reset();
        m_privateLoadSerial = 0;
        m_code = &m_cached->Code();
        // A resume offset may have been set before the code was at hand, so the line number that
        // belongs to it is worked out now.
        if (m_nextLineOffset != 0)
            m_lineNumber = m_cached->LineForOffset(m_nextLineOffset);
    } else {
        int16_t error = 0;
        const int16_t number = static_cast<int16_t>(m_methodNumber);
        // A kept load is taken without opening the class: its stamp tells
        // that the class opens to the same content.
        std::unique_ptr<MethodCode> kept =
            m_privateCode == nullptr ? ClassMethodTable::TakeKeptLoad(m_library, m_classItem, number, loadSerial)
                                     : nullptr;
        // Kept loads are tried only when there is no private code object. One that
        // ReleaseMethodCode emptied is still there and is filled again from the class instead.
        if (kept != nullptr) {
            m_privateCode = std::move(kept);
            m_code = m_privateCode.get();
        } else {
            ClassMethodTable table(m_library, m_classItem, error);
            EnsurePrivateCode();
            if (error != 0 || !table.LoadMethodCodeOnly(number, *m_code, &loadSerial))
                m_code->Clear();
        }
        // The serial stays 0 unless a kept load or the class table supplied one. With 0 the code
        // is not given back for reuse, has no call setup and gets no locals registered here.
        m_privateLoadSerial = loadSerial;
        // A class that cannot be opened is reported, so that a handler may
        // take it; the method still runs as an empty one. A missing or
        // empty method is no error.
        if (error != 0) {
            SetApplicationErrorCodeAndText(error, nullptr);
            answer = CommandErrorRecorded;
        }
    }
    // This is set after a failed load too, so the empty code stands and the class is not opened
    // again at each later call.
    m_prepared = true;
    m_editingCode = nullptr;
    if (!m_localsRegistered && (m_cached != nullptr || loadSerial != 0))
        RegisterLocalsOfCode(m_cached != nullptr ? m_cached->Serial() : loadSerial);
    return answer;
}

void ExecutionContext::RegisterLocalsOfCode(uint64_t serial) {
    DataContext* data = CurrentDataContext();
    RecordDefinition* locals = m_code->GetLocalVariables(false);
    // The serial promises that the registered locals equal those of the code. Definitions marked
    // changed would break that promise, so they are not registered under it.
    if (data == nullptr || locals == nullptr || locals->IsChanged())
        return;
    ItemAddress address = Address();
    // Locals parked by an earlier context under the same serial are taken over first. If a run of
    // the load with serial 57 has ended, the next run with serial 57 gets its locals here, and no
    // new entry has to be built from the definitions.
    if (!data->ReuseMethodLocals(address, serial)) {
        // Locals entered for the context before (by whoever made it) are
        // not known to be a copy of this code.
        if (data->FindEntry(MethodLocalsOwner(), address.m_word1) != nullptr)
            return;
        FileClassEntry* entry = data->FindFileClassEntry(address, GroupMethodLocals);
        RecordDefinition* copied = nullptr;
        if (entry == nullptr || !entry->GetFieldDefinitions(copied))
            return;
    }
    m_localsRegistered = true;
    m_localsCodeSerial = serial;
}

void ExecutionContext::ReleaseMethodCode() {
    m_prepared = false;
    // The locals stay registered, but no longer as a copy of that code.
    m_localsCodeSerial = 0;
    ReleaseCachedMethod(m_cached);
    if (m_cached != nullptr)
        m_code = nullptr;
    m_cached = nullptr;
    // The private code is emptied but not freed, because m_code may still point at it. Cached code
    // belongs to the cache, so the pointer to it was dropped above.
    if (m_privateCode != nullptr)
        m_privateCode->Clear();
    m_privateLoadSerial = 0;
}

void ExecutionContext::GiveBackPrivateCode() {
    // Code is handed back only if it came with a load serial and is what the context is using now.
    // After SetMethodCode or a release, one of these tests fails and the reset below frees
    // whatever is left.
    if (m_privateLoadSerial != 0 && m_prepared && m_code == m_privateCode.get())
        ClassMethodTable::GiveBackKeptLoad(std::move(m_privateCode), m_privateLoadSerial);
    m_privateCode.reset();
    m_privateLoadSerial = 0;
}

void ExecutionContext::SetMayBeCached(bool on) {
    if (on) {
        if (!CachingAllowed())
            return;
        m_mayBeCached = true;
        // Code already prepared outside the cache is let go, so that the next PrepareMethod can
        // look in the cache. While the debugger is active the request is ignored and the code
        // stays.
        if (m_prepared && m_cached == nullptr)
            ReleaseMethodCode();
        return;
    }
    m_mayBeCached = false;
    InvalidateCachedMethod(m_library, m_classItem, static_cast<int16_t>(m_methodNumber));
}

std::unique_ptr<ExecutionContext> ExecutionContext::Duplicate() {
    auto copy = std::make_unique<ExecutionContext>(m_library, m_classItem, m_methodNumber);
    copy->m_mayBeCached = m_mayBeCached;
    // The copy is prepared only if this one was, and it starts from the top: position, open
    // blocks, parameters and reversal records are not carried over.
    if (m_prepared)
        copy->PrepareMethod();
    return copy;
}

// ---- Profiling ----

namespace {

// The profiled runs of methods that are open: the level of the next one's
// section in the profiler's report.
int32_t g_openProfiledRuns = 0;

// The section names of the methods run since the profiler was last reset,
// so that a method called again and again finds its name without reading
// its class's name each time (a class renamed meanwhile keeps its old name
// until the next reset).
struct MethodKey {
    Library* library;
    int32_t classItem;
    int32_t method;
    bool operator==(const MethodKey&) const = default;
};
struct MethodKeyHash {
    size_t operator()(const MethodKey& key) const {
        // For class 3 and method 5 the last two parts give 196608 and 5, together 196613, before
        // the library's hash is mixed in. Keys that collide are still told apart by the full
        // comparison.
        return std::hash<const void*>()(key.library) ^ (static_cast<size_t>(key.classItem) << 16) ^
               static_cast<size_t>(key.method);
    }
};

const std::string& SectionNameOf(Library* library, int32_t classItem, int32_t method) {
    static std::unordered_map<MethodKey, std::string, MethodKeyHash> names;
    static uint32_t generation = 0;
    // A changed generation means that the profiler was reset, so all names are dropped and read
    // afresh. A returned reference stays valid while other names are added, but not past this
    // clearing.
    if (generation != Profiler::Instance().Generation()) {
        names.clear();
        generation = Profiler::Instance().Generation();
    }
    auto [at, made] = names.try_emplace(MethodKey{library, classItem, method});
    if (made) {
        std::string& name = at->second;
        // Method 12 of a class named Orders becomes "Orders/12". Without a library or class the
        // name is just "/12".
        if (library != nullptr && classItem != 0) {
            String255 className;
            library->GetItemName(classItem, className);
            name.assign(reinterpret_cast<const char*>(className.Text()),
                        static_cast<size_t>(className.Length()));
        }
        name += '/';
        name += std::to_string(method);
    }
    return at->second;
}

} // namespace

void ExecutionContext::OpenProfiledRun() {
    if (m_profiledRun.Entry() != nullptr)
        return;
    // The level is a single byte, so with 300 runs open the section gets 255. The run is counted
    // only if Begin really gave an entry, which keeps the count in step with EndProfiledRun, where
    // a run without an entry is not subtracted.
    m_profiledRun.Begin(SectionNameOf(m_library, m_classItem, m_methodNumber),
                        static_cast<uint8_t>(std::min<int32_t>(g_openProfiledRuns, UINT8_MAX)));
    if (m_profiledRun.Entry() != nullptr)
        ++g_openProfiledRuns;
}

void ExecutionContext::EndProfiledRun() {
    if (m_profiledRun.Entry() == nullptr)
        return;
    --g_openProfiledRuns;
    m_profiledRun.End();
}

// ---- Kept for the next call ----

bool ExecutionContext::EndForNextCall() {
    // A context holding any of these needs the full teardown, so it is refused before anything has
    // changed. The tests also let the reset below leave out handlers, switch values and loop
    // references, as none can exist here.
    if (OwningQueue() != nullptr || m_reversals != nullptr || m_window != 0 || m_methodEditor != nullptr ||
        m_timerForm || m_errorHandlers != nullptr || m_allocatedLevels != 0)
        return false;
    EndProfiledRun();
    // What deleting the context does for such a context, in the same order.
    ReleaseCachedMethod(m_cached);
    m_cached = nullptr;
    // This has to come before m_code and m_prepared are cleared, since it checks both to decide
    // whether the load can be handed back.
    GiveBackPrivateCode();
    m_code = nullptr;
    if (m_localsRegistered) {
        if (DataContext* data = CurrentDataContext())
            data->ParkMethodLocals(Address(), m_localsCodeSerial);
    }
    m_returnReference.Clear();
    ForgetFound();
    m_entry.Renew();
    TakeNewSerial();
    // What a new context holds.
    m_prepared = false;
    // From here on the fields must match those of a freshly built context. A field added to the
    // class needs its start value here as well, or the next call would begin with what this one
    // left.
    m_mayBeCached = false;
    m_editingCode = nullptr;
    m_locals = nullptr;
    m_nextLineOffset = 0;
    m_currentLineOffset = 0;
    m_lineNumber = 0;
    m_localsRegistered = false;
    m_localsCodeSerial = 0;
    SetReversalRecording(false);
    m_returnReference = VariableReference();
    m_runData = nullptr;
    m_parametersAssigned = false;
    m_blockDepth = 0;
    std::memset(m_resumeOffsets, 0, sizeof m_resumeOffsets);
    std::memset(m_resumeLines, 0, sizeof m_resumeLines);
    std::memset(m_caseTaken, 0, sizeof m_caseTaken);
    std::memset(m_blockCommands, 0, sizeof m_blockCommands);
    std::memset(m_loopEnds, 0, sizeof m_loopEnds);
    std::memset(m_loopSteps, 0, sizeof m_loopSteps);
    for (DirectValueSlot& way : m_loopWays)
        way = DirectValueSlot();
    m_errorHandlerDepth = 0;
    return true;
}

// ---- Blocks ----

ValueCell& ExecutionContext::SwitchValue(int16_t level) {
    // The value and the reference of a level are created together, and LoopReference relies on
    // that. A first use at level 3 raises the allocated count to 3 while levels 1 and 2 stay null.
    // The level is not checked, so callers must keep it within the arrays.
    if (m_switchValues[level] == nullptr) {
        m_switchValues[level] = std::make_unique<ValueCell>();
        m_loopReferences[level] = std::make_unique<VariableReference>();
        m_loopReferences[level]->Init();
        if (level > m_allocatedLevels)
            m_allocatedLevels = level;
    }
    return *m_switchValues[level];
}

VariableReference& ExecutionContext::LoopReference(int16_t level) {
    SwitchValue(level);
    return *m_loopReferences[level];
}

// Works out which blocks are open at the resume position by walking the stored lines before it and
// replaying their opening and closing commands. An offset of 0 means that the run is at its start,
// where no block is open.
void ExecutionContext::RebuildBlockStack() {
    m_blockDepth = 0;
    if (m_nextLineOffset == 0)
        return;
    if (!m_prepared)
        PrepareMethod();
    if (m_code == nullptr || m_code->CodeLength() <= 1)
        return;
    const MethodCode& code = *m_code;
    int32_t limit = std::min(code.CodeLength(), m_nextLineOffset);
    int32_t offset = 0;
    while (::NextLineOffset(code.CodeStart(), code.CodeLength(), offset) && offset != 0 && offset < limit) {
        uint16_t command = 0;
        int32_t size = 0;
        // A line whose header cannot be read ends the walk, and the blocks found so far stand.
        if (!ReadStoredLineHeader(code.Code().Data() + offset, code.CodeLength() - offset, command, size))
            break;
        if (ClosesBlock(command)) {
            if (m_blockDepth > 0)
                --m_blockDepth;
        } else if (OpensBlockAfter(command)) {
            // The loop resumes behind its opening line: for one at offset 40 that is 12 bytes
            // long, 52 is stored.
            if (m_blockDepth < MaximumBlockDepth)
                m_resumeOffsets[++m_blockDepth] = offset + size;
        } else if (OpensBlockAt(command)) {
            // Here the opening line itself has to run again, and the minus sign marks this: for a
            // line at offset 40, -40 is stored. Offset 0 never gets here, so the sign is always
            // clear.
            if (m_blockDepth < MaximumBlockDepth)
                m_resumeOffsets[++m_blockDepth] = -offset;
        }
    }
}

// ---- Parameters ----

int16_t ExecutionContext::AssignCallParameters(const ItemAddress& caller, const uint8_t* parameter,
                                               int32_t length, CallValueSource* kept) {
    m_parametersAssigned = true;
    DataSession* session = CurrentDataSession();
    if (session == nullptr)
        return 0;
    if (m_cached == nullptr) {
        // Every call of a kept load gives its parameters by what was read
        // once for the load, as every call of a cached method does.
        KeptCallSetup* setup = CallSetup();
        if (setup == nullptr)
            return session->AssignParameters(Address(), GroupMethodLocals, caller, parameter, length, 0, kept);
        std::span<const ParameterDefinition> known;
        RecordDefinition* locals = m_code->GetLocalVariables(false);
        // Equal serials mean that the registered locals are a copy of this very code. A setup
        // exists only for a serial other than 0, so two unset serials cannot match by chance. If
        // the test fails, the span stays empty and no known definitions are passed.
        if (m_localsCodeSerial == m_privateLoadSerial && locals != nullptr && !locals->IsChanged()) {
            if (!setup->parametersRead) {
                setup->parametersRead = true;
                ReadParameterDefinitions(*locals, setup->parameters);
            }
            known = setup->parameters;
        }
        return session->AssignParameters(Address(), GroupMethodLocals, caller, parameter, length, 0, kept,
                                         &setup->localsWay, known);
    }
    // Locals registered as a copy of the cached code's definitions have
    // what the cached code read of those, while neither is marked changed.
    std::span<const ParameterDefinition> known;
    if (m_localsCodeSerial == m_cached->Serial())
        known = m_cached->ParameterDefinitions();
    return session->AssignParameters(Address(), GroupMethodLocals, caller, parameter, length, 0, kept,
                                     &m_cached->LocalsWay(), known);
}

KeptCallSetup* ExecutionContext::CallSetup() {
    // The setup belongs to the load and outlives this context, so it may be used only while the
    // context really runs that load's code.
    return m_privateLoadSerial != 0 && m_prepared && m_code == m_privateCode.get()
               ? ClassMethodTable::CallSetupOfLoad(m_privateLoadSerial)
               : nullptr;
}

// Gives the slot shared by the calls of the same cached method or kept load. It is null for code
// that is neither, and callers have to manage without a slot then.
DirectValueSlot* ExecutionContext::ReturnWay() {
    if (m_cached != nullptr)
        return &m_cached->ReturnWay();
    KeptCallSetup* setup = CallSetup();
    return setup != nullptr ? &setup->returnWay : nullptr;
}

int16_t ExecutionContext::AssignParameters(std::span<ValueCell> values) {
    const auto count = static_cast<int16_t>(values.size());
    m_parametersAssigned = true;
    DataContext* data = CurrentDataContext();
    RecordDefinition* definitions = nullptr;
    if (data == nullptr || !data->GetFieldDefinitions(Address(), GroupMethodLocals, definitions) ||
        definitions == nullptr)
        return 0;
    int16_t answer = 0;
    int16_t fields = definitions->FieldCount();
    for (int16_t i = 1; i <= fields; ++i) {
        int16_t high = 0;
        // Column 6 says which parameter a local takes. With two values given, the local at
        // position 2 gets values[1], one at position 3 is left as it is, and one marked for the
        // parameter count gets 2.
        int16_t position = static_cast<int16_t>(definitions->FieldColumn6(i, high) & LocalPositionMask);
        VariableReference reference;
        reference.Init();
        reference.SetAddress(Address());
        reference.m_group = GroupMethodLocals;
        reference.m_field = i;
        if (position == PositionParameterCount) {
            ValueCell value;
            value.SetInteger(count);
            SetVariableValue(reference, value, true);
        } else if (position >= 1 && position <= count) {
            FieldType type;
            definitions->FieldType(i, type);
            if (type.valueType == TypeVariableReference || type.valueType == TypeObject)
                continue; // references are not given by value; notation assignment comes later
            SetVariableValue(reference, values[position - 1], true);
        }
    }
    return answer;
}

int16_t ExecutionContext::PassErrorToHandler(int32_t number, const CountedString& text) {
    // The handler method receives the error number as its first parameter and the text as its
    // second, so its parameter count is 2.
    ValueCell values[2];
    values[0].SetInteger(number);
    values[1].SetData(TypeCharacter, text.Text(), text.Length(), SubtypeNotGiven);
    return AssignParameters(values);
}

// ---- Error handlers ----

HandlerList& ExecutionContext::ErrorHandlers() {
    // The list is made on first use, and its mere existence makes EndForNextCall refuse the
    // context, even when it holds no handler.
    if (m_errorHandlers == nullptr) {
        m_errorHandlers = std::make_unique<HandlerList>();
        if (m_errorHandlers == nullptr)
            FatalOutOfMemory();
    }
    return *m_errorHandlers;
}

// ---- Reversal records ----

int16_t ExecutionContext::AddReversalRecord(ReversalCallback callback, int32_t word1, intptr_t word2,
                                            const void* data, int32_t length, bool force,
                                            int32_t* dataOffset) {
    // With recording off, an unforced record is dropped and the answer is still 0. A caller that
    // passes ownership through word2 must therefore check whether a record was really added.
    if (!m_reversalRecording && !force)
        return 0;
    if (m_reversals == nullptr) {
        m_reversals = std::make_unique<ReversalBlock>();
        if (m_reversals == nullptr)
            return ErrorReversalMemory;
    }
    return m_reversals->Add(callback, word1, word2, data, length, dataOffset);
}

void ExecutionContext::RunReversalRecords() {
    // The block may be taken over for the window, and then its records do not run here. The
    // pointer is tested again because only a block that has really left the context may be
    // skipped.
    if (m_reversals != nullptr && HandOverReversalBlock(m_window, m_reversals) && m_reversals == nullptr)
        return;
    if (m_reversals != nullptr) {
        // The block is moved out before it runs, so a callback that records something for this
        // context starts a new block and does not change the one being worked through.
        std::unique_ptr<ReversalBlock> block = std::move(m_reversals);
        block->RunAll(Address());
    }
}

int16_t ExecutionContext::SaveValueForReversal(const VariableReference& reference) {
    VariableReference source;
    source.Assign(reference);
    ValueCell value;
    GetVariableValue(source, TypeCharacter, SubtypeNotGiven, value, true);
    auto* copy = new VariableReference;
    copy->Init();
    copy->Assign(reference);
    copy->OwnOwnerObject();
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    value.GetText(bytes, length, false);
    int32_t before = m_reversals != nullptr ? m_reversals->RecordCount() : 0;
    int16_t answer = AddReversalRecord(RestoreSavedValue, 0, reinterpret_cast<intptr_t>(copy), bytes, length,
                                       false, nullptr);
    // An answer of 0 does not prove that the record was stored, so the record counts are compared.
    // Without a new record nothing owns the copy and it is freed here; otherwise RestoreSavedValue
    // deletes it.
    if (answer != 0 || m_reversals == nullptr || m_reversals->RecordCount() == before) {
        copy->Clear();
        delete copy;
    }
    return answer;
}

// ---- Posting ahead of the context ----

void PushToQueueClearingFlag(ActionQueue* queue, std::unique_ptr<PendingAction> action) {
    if (queue == nullptr || !action)
        return;
    // The queue is tested before the push, as it would not be empty afterwards. When actions are
    // already waiting, the flag keeps its value.
    if (queue->IsEmpty())
        RunState().commandFlag = 0;
    queue->PushFront(std::move(action));
}

int16_t ExecutionContext::PostAction(std::unique_ptr<PendingAction> action, bool closeWorkingMessage) {
    MethodWindowServices().closeTransientWindows();
    if (closeWorkingMessage)
        UserDialogs().closeWorkingMessage();
    RunState().commandFlag = 0;
    ActionQueue* queue = OwningQueue();
    // The wait goes in first and the action after it, so the action ends up in front: it runs,
    // then the wait for its windows, then whatever was queued before. A context outside any queue
    // posts to the main queue without a wait.
    if (queue != nullptr)
        queue->PushFront(std::make_unique<WaitAction>(WaitForNewWindows));
    if (action) {
        ActionQueue* target = queue != nullptr ? queue : QueueEntry(QueueEntryMain);
        if (target != nullptr)
            target->PushFront(std::move(action));
    }
    return 0;
}

void ExecutionContext::Run() {
    int16_t answer = RunMethodLines(this, nullptr);
    // Answers below the first run-time error are ordinary ends of a method and are dropped. One at
    // or above it has no caller left to take it, so it is fatal.
    if (answer >= FirstRunTimeError)
        FatalError(answer, nullptr);
}
