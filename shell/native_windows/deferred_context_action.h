// The deferred method call: a method of a class run through the action
// queue.
//
// Menu lines, toolbar buttons and the services of external components do
// not run a class's method at once: they post a DeferredContextAction that
// names the class and the method and carries the key code of the user's
// gesture. When it runs it starts the method (an execution context at the
// front of the event queue) or, with Shift held, opens the method in the
// class editor of the development environment. The same action shows the
// method's help line on the help bar while its menu line is highlighted,
// and tells menus whether the method is just one built-in command. The
// queue that holds it deletes it after it ran.
#pragma once

#include <cstdint>
#include <memory>

#include "core/host/action_queue.h"
#include "core/memory/allocation.h"
#include "shell/native_windows/visual_object.h"

// Kind of the deferred method call.
constexpr int16_t PendingActionDeferredCall = 8;
// The class-management operation that opens a class for editing at a method
// (-1: at none).
constexpr int16_t ManageClassEditMethod = 62;

// The development environment's class management: the operation on the
// class with a value. Null while the program runs without the development
// environment.
using ClassManagementEntry = int16_t (*)(const ClassAddress& classAddress, int16_t operation, int32_t value);
ClassManagementEntry SetClassManagementEntry(ClassManagementEntry entry);

class DeferredContextAction : public PendingAction {
public:
    ZERVA_ALLOCATED_CLASS

    // Key code 0, not cancelled. A negative method number names none.
    DeferredContextAction(ClassAddress classAddress, int16_t methodNumber);

    void Run() override;
    std::unique_ptr<PendingAction> Clone() const override;
    uint32_t EventKeyWord() const override { return m_keyCode; }

    void SetMethodNumber(int16_t methodNumber) { m_methodNumber = methodNumber; }
    void SetKeyCode(uint32_t keyCode) { m_keyCode = keyCode; }
    bool Cancel() {
        m_cancelled = true;
        return true;
    }
    // Shows the method's help line that the flags let through on the help
    // bar with the two values, or clears the bar when it has none.
    void ShowHelp(uint32_t flags, int32_t value1, int32_t value2);
    // For a plain gesture on a method that is one built-in command: true
    // and the command, or 0 and false while that command is greyed or
    // hidden; false in every other case.
    bool GetDirectCommand(int32_t& command) const;

    const ClassAddress& GetClassAddress() const { return m_class; }
    int16_t MethodNumber() const { return m_methodNumber; }
    uint32_t KeyCodeValue() const { return m_keyCode; }
    bool IsCancelled() const { return m_cancelled; }

private:
    bool HasClass() const { return m_class.library != nullptr || m_class.item != 0; }
    bool IsEditingGesture() const;

    ClassAddress m_class;
    int16_t m_methodNumber;
    uint32_t m_keyCode = 0;
    bool m_cancelled = false;
};
