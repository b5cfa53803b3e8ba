/*
 * Turns one class method, named by a class address and a method number, into something that can be
 * run, edited, described or recognised as a plain command. Run settles the Shift gesture first;
 * for other gestures it checks the method against the class's table and queues an execution
 * context rather than calling the method itself. ShowHelp and GetDirectCommand load the same
 * method code but only read it. Each call opens its own method table, so nothing loaded is kept
 * between calls.
 */
#include "shell/native_windows/deferred_context_action.h"

#include "core/host/command_state.h"
#include "core/memory/counted_string.h"
#include "core/text/key_code.h"
#include "data/context/variable_reference.h"
#include "method/method_code.h"
#include "method/run/execution_context.h"
#include "method/store/class_method_table.h"
#include "shell/native_windows/help_bar.h"

namespace {

// Returned by reference so that SetClassManagementEntry can assign through it; it stays null until
// an entry is set.
ClassManagementEntry& ClassManagement() {
    static ClassManagementEntry entry = nullptr;
    return entry;
}

// The function keys F1 to F16 are key numbers 1 to 16.
constexpr uint8_t LastFunctionKeyNumber = 16;

bool IsFunctionKey(const KeyCode& key) {
    uint8_t number = key.KeyNumber();
    return key.IsSpecial() && number >= 1 && number <= LastFunctionKeyNumber;
}

ItemAddress AddressOf(const ClassAddress& classAddress) {
    ItemAddress address;
    address.SetFromLibraryItem(classAddress.library, classAddress.item);
    return address;
}

} // namespace

ClassManagementEntry SetClassManagementEntry(ClassManagementEntry entry) {
    ClassManagementEntry previous = ClassManagement();
    ClassManagement() = entry;
    return previous;
}

DeferredContextAction::DeferredContextAction(ClassAddress classAddress, int16_t methodNumber)
    : PendingAction(PendingActionDeferredCall), m_class(classAddress), m_methodNumber(methodNumber) {}

std::unique_ptr<PendingAction> DeferredContextAction::Clone() const {
    auto copy = std::make_unique<DeferredContextAction>(m_class, m_methodNumber);
    copy->m_keyCode = m_keyCode;
    copy->m_cancelled = m_cancelled;
    return copy;
}

// Shift with F5 is no editing gesture, because IsFunctionKey holds for special key number 5, so
// the method runs. Shift with Control or Alt runs it too.
bool DeferredContextAction::IsEditingGesture() const {
    KeyCode key{m_keyCode};
    return key.HasShift() && !key.HasControl() && !key.HasAlt() && !IsFunctionKey(key);
}

void DeferredContextAction::Run() {
    if (IsEditingGesture()) {
        // Shift opens the method for editing instead; without the
        // development environment nothing happens.
        if (HasClass() && ClassManagement() != nullptr)
            ClassManagement()(m_class, ManageClassEditMethod, m_methodNumber >= 0 ? m_methodNumber : -1);
        // Returns even when no editor was opened, so a Shift gesture never falls through to
        // running the method.
        return;
    }
    if (m_cancelled || !HasClass() || m_methodNumber < 0)
        return;
    int16_t error = 0;
    ClassMethodTable table(m_class.library, m_class.item, error);
    // Method numbers count from 0: in a class with 3 methods, 0 to 2 pass and 3 is refused.
    if (error != 0 || !table.IsOpen() || m_methodNumber >= table.GetMethodCount())
        return;
    MethodCode method;
    bool loaded = table.LoadMethodCodeOnly(m_methodNumber, method);
    ActionQueue* events = QueueEntry(QueueEntryMethods);
    if (events == nullptr)
        return;
    // The queue must be emptied before the push below, or the new context would be deleted with
    // the rest.
    if (loaded && (method.MethodNumber() & MethodFlagClearsEventQueue) != 0)
        events->DeleteAll();
    events->PushFront(std::make_unique<ExecutionContext>(m_class.library, m_class.item, m_methodNumber));
}

void DeferredContextAction::ShowHelp(uint32_t flags, int32_t value1, int32_t value2) {
    HelpBar* bar = TheHelpBar();
    if (bar == nullptr)
        return;
    String255 line;
    bool found = false;
    if (HasClass() && m_methodNumber >= 0) {
        int16_t error = 0;
        ClassMethodTable table(m_class.library, m_class.item, error);
        MethodCode method;
        found = error == 0 && table.LoadMethodCodeOnly(m_methodNumber, method) &&
                method.FindBestMatchLine(flags, line);
    }
    if (!found) {
        bar->Clear();
        return;
    }
    MethodHelpLine help;
    help.library = m_class.library;
    help.classItem = m_class.item;
    help.method = m_methodNumber;
    help.calculation = line.Text();
    help.length = line.Length();
    bar->ShowObjectReference(HelpReferenceMethod, value1, value2, 0, 0, 0, &help);
}

bool DeferredContextAction::GetDirectCommand(int32_t& command) const {
    KeyCode key{m_keyCode};
    // Narrower than the test in Run: Control with Shift and a letter runs the method there, but is
    // not plain here.
    bool plain = !key.HasShift() || IsFunctionKey(key);
    if (!plain || m_cancelled || !HasClass() || m_methodNumber < 0)
        return false;
    int16_t error = 0;
    ClassMethodTable table(m_class.library, m_class.item, error);
    MethodCode method;
    if (error != 0 || !table.LoadMethodCodeOnly(m_methodNumber, method))
        return false;
    int32_t number = 0;
    if (!method.GetSoleBuiltInCall(AddressOf(m_class), number))
        return false;
    // The out parameter is written only from here on. The earlier false returns leave it
    // untouched, so a caller can tell a disabled command from no command only by presetting it to
    // a nonzero value.
    if (GetCommandState(number) != CommandState::Enabled) {
        command = 0;
        return false;
    }
    command = number;
    return true;
}
