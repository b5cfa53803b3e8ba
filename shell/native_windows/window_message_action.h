// A window message turned into an action for the window objects.
//
// The window procedures turn every Windows message into one of these, with
// an event code, the target native window (none for a system event), a
// point (main-window or window coordinates as the code says), a key code and
// a 16-bit value (the menu item of a menu selection), and run it at once.
// Delivery has one result slot, and each handler acts only while it is
// empty: the current field first (it passes what it does not take up its
// parent chain; without a current field the window's owner is offered it),
// or for a toolbar window the window's owner; then the native window's own
// handling; then, for every message with a window or without, the layers of
// the application record, in the order the order flag chooses. A result
// left at the end is run: a built-in command 1 to 6 as the event it stands
// for, any other action that is not itself a window message re-labelled as
// the result of a window message (event 16).
#pragma once

#include <cstdint>
#include <memory>

#include "core/host/action_queue.h"
#include "core/memory/allocation.h"
#include "shell/drawing/geometry.h"

class ActionResult;
class NativeWindow;

class WindowMessageAction : public PendingAction {
public:
    ZERVA_ALLOCATED_CLASS

    // The second form: code and target, point and key code 0.
    WindowMessageAction(int32_t code, NativeWindow* target);
    WindowMessageAction(int32_t code, NativeWindow* target, Point point, uint32_t keyCode);
    // The third form, for menu selections: a value (the menu item) and no
    // target.
    WindowMessageAction(int32_t code, int16_t value, Point point, uint32_t keyCode);

    void Run() override;
    // A copy of every field, the menu item included.
    std::unique_ptr<PendingAction> Clone() const override;
    uint32_t EventKeyWord() const override { return m_keyCode; }
    // Delivers the action with a result slot of the caller's.
    void Deliver(ActionResult& result);

    int32_t Code() const { return m_code; }
    NativeWindow* Target() const { return m_target; }
    void SetTarget(NativeWindow* target) { m_target = target; }
    Point GetPoint() const { return m_point; }
    void SetPoint(Point point) { m_point = point; }
    uint32_t KeyCodeValue() const { return m_keyCode; }
    void SetKeyCode(uint32_t keyCode) { m_keyCode = keyCode; }
    int16_t Value() const { return m_value; }
    // Set: the application-wide handlers see the message in the reverse
    // order.
    bool OrderFlag() const { return m_orderFlag != 0; }
    void SetOrderFlag(bool on) { m_orderFlag = on ? 1 : 0; }

private:
    int32_t m_code;
    NativeWindow* m_target;
    Point m_point;
    uint32_t m_keyCode;
    int16_t m_value;
    uint8_t m_orderFlag = 0;
};

// How many system events (actions without a target) have been run, and the
// code of the last one; the application's layers read these until they
// receive system events themselves.
int32_t SystemEventsRun();
int16_t LastSystemEventCode();

// The system event the application's layers are being offered while they
// are (null otherwise), so that a layer can read its key code and values.
WindowMessageAction* SystemEventInDelivery();
// A layer replaces the system event in delivery: the replacement takes its
// place in the delivery's result slot, and running the event delivers the
// replacement after it. Outside a delivery nothing happens.
void ReplaceSystemEventInDelivery(std::unique_ptr<PendingAction> replacement);
