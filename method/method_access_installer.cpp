/*
 * Fills tables of callbacks held by other layers, so that those layers can run, read and edit
 * methods while knowing neither the interpreter nor the class method table. InstallMethodAccess is
 * the entry point: it runs the install helpers of the anonymous namespace, then sets the
 * parameter, name and evaluator entries itself. Most lambdas are thin adapters that find a running
 * context or open a table, pass the call on, and turn a missing context into false, null, 0 or no
 * action. The menu helpers and several run-state entries share the one object that RunState()
 * gives. State is looked up when a callback runs, not when it is installed.
 */
#include "method/method_access_installer.h"

#include <iterator>
#include <memory>

#include "core/host/program_state.h"
#include "core/rows/record_definition.h"
#include "core/text/parameter_segments.h"
#include "data/context/method_access.h"
#include "library/manage/run_time_access.h"
#include "library/store/class_store_services.h"
#include "method/application_error.h"
#include "method/command_list.h"
#include "method/eval/parameter_evaluation.h"
#include "method/evaluator_setup.h"
#include "method/interpreter_state.h"
#include "method/method_code.h"
#include "method/method_services.h"
#include "method/name_resolution.h"
#include "method/parameter_text.h"
#include "method/run/execution_context.h"
#include "method/run/hash_variables.h"
#include "method/run/installed_menus.h"
#include "method/run/method_queue.h"
#include "method/run/run_services.h"
#include "method/run/run_state.h"
#include "method/store/class_method_table.h"
#include "method/store/parameter_access.h"
#include "method/store/reference_renumbering.h"
#include "method/stored_method_line.h"
#include "method/text/calculation_text.h"
#include "method/text/calculation_words.h"
#include "method/text/class_names.h"
#include "method/text/method_text_compiler.h"
#include "method/text/old_syntax_conversion.h"
#include "method/text/parameter_kinds.h"
#include "notation/core/method_language.h"
#include "notation/core/notation_state.h"

namespace {

void InstallMenuClassOperations() {
    MenuClassOperations& menus = ClassStoreServices().menuClasses;
    // The table is handed back even when error is set, so a non-null result does not mean success.
    // The pointer comes straight from new and nothing here deletes it.
    menus.open = [](Library* library, int32_t item, int16_t& error) -> ItemHandle* {
        return new ClassMethodTable(library, item, error);
    };
    // The table starts unopened and OpenForClass fills it. The block pointer goes through by
    // reference, so the caller's own pointer can change; as with open, the table is returned
    // whatever error says.
    menus.openNew = [](MemoryBlock*& block, Library* owner, int32_t classType,
                       int16_t& error) -> ItemHandle* {
        auto* table = new ClassMethodTable();
        error = table->OpenForClass(block, owner, classType);
        return table;
    };
    // On false after a failed open, out keeps its old value; a class that opens but yields no
    // definition also gives false, with out set to null.
    menus.classVariables = [](Library* library, int32_t item, RecordDefinition*& out) {
        int16_t error = 0;
        ClassMethodTable table(library, item, error);
        if (error != 0)
            return false;
        out = table.GetClassVariables(true);
        return out != nullptr;
    };
    // The definition is consumed on failure: if the item can't be opened it is deleted here, so
    // the caller must not touch it after an error.
    menus.storeClassVariables = [](const ItemHandle& item, RecordDefinition* definition) -> int16_t {
        ClassMethodTable table;
        int16_t error = table.OpenForItem(item);
        if (error != 0) {
            delete definition;
            return error;
        }
        return table.StoreClassVariables(definition, true, true);
    };
    menus.convertOldMethodSyntax = ConvertOldClassContent;
    ClassStoreServices().parameters.appendSubParameter = AppendSubParameter;
}

bool SameClass(const ClassRef& ref, Library* library, int32_t item) {
    // Both parts must match, since item numbers are told apart by their library: item 5 of one
    // library is not item 5 of another.
    return ref.library == library && ref.classItem == item;
}

// The installed menu table of the run state.
int16_t FindInstalledMenu(Library* library, int32_t item) {
    MethodRunState& state = RunState();
    // The first match wins, so a class entered twice is found at its lower index.
    for (int16_t n = 0; n < state.installedMenuCount; ++n)
        if (SameClass(state.installedMenus[n], library, item))
            return n;
    // Index 0 is a valid entry, so absence needs a negative value; removeMenuInstances loops for
    // as long as n >= 0.
    return -1;
}

// Takes entry n of the table off, its instance off the menu bar and the
// later entries one place down.
void RemoveInstalledMenuAt(int16_t n) {
    MethodRunState& state = RunState();
    // Kept to tell afterwards whether UpdateInstalledMenus shortened the table itself.
    int16_t before = state.installedMenuCount;
    UpdateInstalledMenus(state.installedMenus[n], false);
    // A changed count means the entry is already gone. Shifting once more would drop a second,
    // unrelated menu.
    if (state.installedMenuCount != before)
        return;
    // A class that also stands for a standard menu is not taken off the
    // table by the removal above.
    for (int16_t k = n; k + 1 < state.installedMenuCount; ++k)
        state.installedMenus[k] = state.installedMenus[k + 1];
    // With three entries and n = 0, entries 1 and 2 have moved to 0 and 1, the count becomes 2,
    // and slot 2, still holding a duplicate, is cleared next.
    --state.installedMenuCount;
    state.installedMenus[state.installedMenuCount] = ClassRef{};
}

void InstallRunTimeAccess() {
    ExecutionContextOperations& contexts = RunTimeAccess().contexts;
    contexts.identify = [](const PendingAction* action, Library*& library, int32_t& classItem,
                           int32_t& line) {
        // The test has to come before the static_cast, because a PendingAction may be of another
        // kind. On false the three outputs are left untouched.
        if (!ExecutionContext::IsExecutionContext(action))
            return false;
        const auto* context = static_cast<const ExecutionContext*>(action);
        library = context->GetLibrary();
        classItem = context->ClassItem();
        line = context->LineNumber();
        return true;
    };
    // Answers for the method running at an address, where identify answers for an action object.
    // Without such a method the outputs stay as they were.
    contexts.running = [](const ItemAddress& address, Library*& library, int32_t& classItem) {
        ExecutionContext* running = ExecutionContext::FromAddress(address);
        if (running == nullptr)
            return false;
        library = running->GetLibrary();
        classItem = running->ClassItem();
        return true;
    };
    // The caller owns the new context through its base class pointer and can pass it on to post,
    // which takes the same type.
    contexts.make = [](Library* library, int32_t classItem,
                       int32_t method) -> std::unique_ptr<PendingAction> {
        return std::make_unique<ExecutionContext>(library, classItem, method);
    };
    // The action is taken by value, so if no method runs at the address it is destroyed on return
    // and is not carried out.
    contexts.post = [](const ItemAddress& address, std::unique_ptr<PendingAction> action) {
        if (ExecutionContext* running = ExecutionContext::FromAddress(address))
            running->PostAction(std::move(action), false);
    };
    // A result of 0 also covers an address with no running method, in which case no reversal
    // record is made.
    contexts.addReversal = [](const ItemAddress& address, ReversalCallback callback, int32_t word1,
                              intptr_t word2) -> int16_t {
        if (ExecutionContext* running = ExecutionContext::FromAddress(address))
            return running->AddReversalRecord(callback, word1, word2, nullptr, 0, false, nullptr);
        return 0;
    };

    CommandLineOperations& lines = RunTimeAccess().commandLines;
    lines.command = [](CommandLine& line) -> uint16_t { return line.Command(); };
    // The option is narrowed to 16 bits, so callers must keep it within the int16_t range.
    lines.option = [](CommandLine& line, int option) -> bool {
        return line.TestOption(static_cast<int16_t>(option));
    };
    lines.parameterText = [](CommandLine& line, const ItemAddress& address, CountedString& out) {
        GetParameterText(line, address, out, false);
    };
    lines.librarySeparator = []() -> uint8_t { return MethodWords::Get().LibrarySeparator(); };
    // The library and item are written whatever the outcome, so the caller has to judge by the
    // returned value. The number that ResolveClassName also reports is dropped.
    lines.resolveClassName = [](const CountedString& name, Library* classLibrary, int32_t classItem,
                                const ItemAddress& address, Library*& library, int32_t& item) -> int16_t {
        ResolvedClass resolved;
        int16_t number = 0;
        int16_t found = ResolveClassName(name, classLibrary, classItem, address, resolved, number, false,
                                         false, AnyClassKind, AnyClassKind);
        library = resolved.library;
        item = resolved.classItem;
        return found;
    };

    RunStateOperations& run = RunTimeAccess().runState;
    run.setCommandFlag = [](bool on) { RunState().commandFlag = on ? 1 : 0; };
    // Installing a menu enters it in the table and places its instance on
    // the menu bar; removing one takes the instance off the bar too.
    run.installMenu = [](Library* library, int32_t item) {
        UpdateInstalledMenus(ClassRef{library, item}, true);
    };
    // The search starts afresh after each removal because later entries move down. A class at 1
    // and 3 is taken off at 1, then found again at 2.
    run.removeMenuInstances = [](Library* library, int32_t item) {
        for (int16_t n = FindInstalledMenu(library, item); n >= 0; n = FindInstalledMenu(library, item))
            RemoveInstalledMenuAt(n);
    };
    run.removeLastMenu = []() {
        MethodRunState& state = RunState();
        // Keeps the index passed below from becoming -1; false tells the caller that there was
        // nothing to remove.
        if (state.installedMenuCount <= 0)
            return false;
        RemoveInstalledMenuAt(static_cast<int16_t>(state.installedMenuCount - 1));
        return true;
    };
    run.setSearchClass = [](Library* library, int32_t item) {
        RunState().searchClass = ClassRef{library, item};
    };
    run.isSearchClass = [](Library* library, int32_t item) {
        return SameClass(RunState().searchClass, library, item);
    };
    // Gives the address of the live member, not a copy, so the caller sees later changes to it.
    // The notation's mainFile entry hands out the same object.
    run.currentRecord = []() { return &RunState().mainFile; };
    run.setDebuggerPause = [](uint8_t paused, uint8_t clearQueue) {
        RunState().SetDebuggerPauseState(paused, clearQueue);
    };
    run.methodQueue = []() -> ActionQueue* { return TheMethodQueue(); };
    // Goes through the application's own callback at call time, so that entry has to be in place
    // before the first call, not before installation.
    run.applicationMethodQueue = [](ApplicationRecord* application) -> ActionQueue* {
        return ProgramState().application.methodQueue(application);
    };

    LibraryWindowOperations& windows = RunTimeAccess().windows;
    windows.notifyAllWindows = NotifyAllWindows;
    windows.releaseExternalLibraries = ReleaseExternalLibraries;
}

// The class method tables as the notation's class and method items hold them:
// the handles that open() gives are class method tables.
ClassMethodTable& TableOf(ItemHandle& handle) {
    // The cast is unchecked: the handle must really be a ClassMethodTable, or the behaviour is
    // undefined.
    return static_cast<ClassMethodTable&>(handle);
}
const ClassMethodTable& TableOf(const ItemHandle& handle) {
    return static_cast<const ClassMethodTable&>(handle);
}

void InstallNotationMethodTables(MethodTableOperations& tables) {
    // Unlike the menu class open, this one gives null on failure. The unique_ptr deletes a table
    // that reported an error or did not open; release() passes a good one to the caller.
    tables.open = [](Library* library, int32_t classItem) -> ItemHandle* {
        int16_t error = 0;
        std::unique_ptr<ClassMethodTable> table(new ClassMethodTable(library, classItem, error));
        if (error != 0 || !table->IsOpen())
            return nullptr;
        return table.release();
    };
    tables.methodCount = [](const ItemHandle& table) { return TableOf(table).GetMethodCount(); };
    tables.selectMethod = [](ItemHandle& table, int16_t method) { TableOf(table).SelectMethod(method); };
    tables.selectedMethod = [](const ItemHandle& table) { return TableOf(table).SelectedMethod(); };
    tables.findMethodByName = [](ItemHandle& table, const CountedString& name, bool convert) {
        return TableOf(table).FindMethodByName(name, convert);
    };
    tables.methodName = [](const ItemHandle& table, CountedString& out) {
        TableOf(table).GetMethodName(out);
    };
    tables.setMethodName = [](ItemHandle& table, const CountedString& name) {
        TableOf(table).SetMethodName(name);
    };
    tables.insertMethodRow = [](ItemHandle& table, int16_t method) {
        TableOf(table).InsertMethodRow(method);
    };
    tables.removeMethodRows = [](ItemHandle& table, int16_t method, int16_t last) {
        TableOf(table).RemoveMethodRows(method, last);
    };
    tables.classVariables = [](const ItemHandle& table) { return TableOf(table).GetClassVariables(true); };
    // The definition is not deleted here on any path, in contrast to the menu class version, and
    // the first flag is false instead of true.
    tables.storeClassVariables = [](ItemHandle& table, RecordDefinition* definition) {
        TableOf(table).StoreClassVariables(definition, false, true);
    };
    // The MethodCode is a temporary whose destructor deletes its locals, so a copy must be
    // returned; lending the pointer would leave it dangling. The result is null for a method
    // without locals.
    tables.methodLocals = [](const ItemHandle& table) {
        MethodCode code;
        TableOf(table).LoadMethod(code, true);
        return code.GetLocalVariables(true);
    };
    // Loads the whole method, swaps its locals and writes it all back. The code has to be loaded
    // first because SetLocalVariables matches parameter positions against its lines. No method
    // number is passed, so the table's own state decides which method is meant.
    tables.storeMethodLocals = [](ItemHandle& handle, const ItemAddress& address,
                                  RecordDefinition* definition) {
        ClassMethodTable& table = TableOf(handle);
        MethodCode code;
        table.LoadMethod(code, true);
        // With adopt false a copy is stored and the caller keeps its definition, though its
        // positions and changed mark may be updated. With force true it is stored even when not
        // marked as changed.
        code.SetLocalVariables(address, definition, false, true);
        table.StoreMethod(code, true);
    };
    tables.copyMethod = [](ItemHandle& table, MemoryBlock*& out) {
        return TableOf(table).CopyMethodToClipboard(out);
    };
    tables.pasteMethod = [](ItemHandle& table, MemoryBlock* data) {
        return TableOf(table).PasteMethodFromClipboard(data);
    };
    tables.methodText = [](const ItemHandle& table, Library* library, int32_t classItem, int16_t method,
                           std::string& text) {
        return MethodTextOf(TableOf(table), library, classItem, method, text);
    };
    tables.storeMethodText = [](ItemHandle& table, int16_t method, const MemoryBlock& text,
                                CountedString* errorText) {
        return StoreMethodText(TableOf(table), method, text, errorText);
    };
}

// What the notation asks of the method language (notation/core/method_language.h).
void InstallNotationMethodLanguage() {
    MethodLanguageOperations& language = MethodLanguage();
    language.compileCalculation = CompileCalculation;
    language.calculationText = CalculationToText;
    language.compileItemList = CompileItemList;
    language.itemListText = ItemListToText;
    language.evaluateCalculationAt = EvaluateCalculationAt;
    // The same lookup as the run-time running entry, with the method number added.
    language.runningMethod = [](const ItemAddress& caller, Library*& library, int32_t& classItem,
                                int32_t& method) {
        const ExecutionContext* running = ExecutionContext::FromAddress(caller);
        if (running == nullptr)
            return false;
        library = running->GetLibrary();
        classItem = running->ClassItem();
        method = running->MethodNumber();
        return true;
    };
    // Installs the address of the interpreter's field, so its current value is seen at each use.
    InterpreterItemAddress::Install(&Interpreter().currentItemAddress);
    language.setErrorCodeAndText = SetApplicationErrorCodeAndText;
    language.renumberGroupAndField = RenumberGroupAndField;
    language.replaceOneReference = ReplaceOneReferenceInParameter;
    language.mainFile = []() -> const VariableReference* { return &RunState().mainFile; };
    InstallNotationMethodTables(language.tables);
}

} // namespace

// The helpers each fill tables of their own; the entries of MethodAccess and the segment map are
// set directly below.
void InstallMethodAccess() {
    InstallCommandList();
    InstallNotationMethodLanguage();
    InstallMenuClassOperations();
    InstallRunTimeAccess();
    MethodAccessOperations& access = MethodAccess();
    access.compileParameter = CompileParameter;
    access.parameterText = ParameterToTextRange;
    access.evaluateParameter = EvaluateParameter;
    access.evaluateParameterToCell = EvaluateParameterToCell;
    access.locateSubParameter = LocateSubParameter;
    access.countSubParameters = CountSubParameters;
    access.systemFunctionState = GetSystemFunctionState;
    access.assignSystemItem = AssignSystemItem;
    access.systemInformation = GetSystemInformation;
    access.resolveName = ResolveNameInContext;
    // Works from a context id rather than an address; an id that no longer has a context gives
    // null.
    access.localVariableDefinitions = [](uint32_t contextId) -> RecordDefinition* {
        ExecutionContext* method = ExecutionContext::FromId(contextId);
        return method != nullptr ? method->GetLocalVariableDefinitions() : nullptr;
    };
    access.setUpEvaluator = InitEvaluator;
    access.releaseEvaluator = ReleaseEvaluator;
    // The caller supplies just the kind and the bytes, so both leading arguments of
    // ParameterToText are null.
    ParameterSegments().segmentMap = [](int16_t kind, const void* bytes, int32_t count, MemoryBlock& out) {
        return ParameterToText(nullptr, nullptr, kind, bytes, count, out);
    };
}
