// A wait for the user in a window: entering data, a record-navigation wait,
// an import and export wait.
//
// A command that waits (entering data, a record step that lets the user
// choose, importing into a window) makes a SavedStateAction for the window
// in front and pushes it at the head of the queue it runs in. The action
// keeps a copy of the current event information and the interaction mode of
// the moment it was made, and is not ready until the wait ends: the queue
// stops at it, so the method behind it continues only then. Every close of
// the event cycle hands the event's result to the first queued wait
// (Finish): an import and export wait first lets the import into the window
// go on with it (which may turn it into OK or Cancel); a result other than
// OK (6) or Cancel (7) puts the window into
// the wait's mode; OK is refused while the record would duplicate a key of
// a unique index (data entry) or the record step fails (a record-navigation
// wait), and the wait goes on; otherwise the wait is ready. The queue then
// runs and deletes the action, which puts back the event information and
// the mode it saved.
#pragma once

#include <cstdint>
#include <memory>

#include "core/host/action_queue.h"
#include "core/memory/allocation.h"
#include "core/memory/live_objects.h"
#include "method/run/event_info.h"

class VisualObject;
struct NavigationRequest;

// The modes of a wait.
constexpr int32_t WaitModeEnterData = 1;
constexpr int32_t WaitModeRecordNavigation = 2;
constexpr int32_t WaitModeImportExport = 3;
// The event results that end a wait.
constexpr int32_t WaitResultOk = 6;
constexpr int32_t WaitResultCancel = 7;
// The result a refused OK becomes: the wait goes on.
constexpr int32_t WaitResultRefused = 1;

class SavedStateAction : public PendingAction {
public:
    ZERVA_ALLOCATED_CLASS
    // A wait in the mode (1, 2 or 3) for the window (null: whichever window
    // is in front when it ends), with a byte value the command gives.
    explicit SavedStateAction(int32_t mode, uint8_t byteValue = 0, VisualObject* window = nullptr);
    // Puts back the saved event information and interaction mode; when the
    // window of the wait is the front window instance, it applies its mode
    // again.
    ~SavedStateAction() override;

    // Nothing to do: deleting the action restores the state.
    void Run() override {}
    // Ready once the wait ended.
    bool IsReady() const override { return m_ready; }
    std::unique_ptr<PendingAction> Clone() const override;

    // Hands the event's result to the wait (see the top of this file); a
    // refused OK comes back as WaitResultRefused.
    void Finish(int32_t& code);

    // The wait's mode (the value the computed interaction mode reads).
    int32_t Value() const { return m_mode; }
    uint8_t ByteValue() const { return m_byteValue; }
    VisualObject* Window() const { return m_window; }
    // The record step an OK of a record-navigation wait runs; without one,
    // OK is refused with message MessageNoSearchForWait.
    void SetNavigation(const NavigationRequest& request);

private:
    // Whether the window of the wait is still one; without a window of its
    // own, any.
    bool IsWaitWindow(VisualObject* window) const;
    // The record-navigation wait's OK: true when the record step succeeded.
    bool StepRecord();

    int32_t m_mode;
    uint8_t m_byteValue;
    VisualObject* m_window;
    LiveObjectId m_windowId;
    EventInfo m_savedEvent;
    int32_t m_savedMode;
    std::unique_ptr<NavigationRequest> m_navigation;
    bool m_ready = false;
};

// The first wait queued in the method queue; null when none.
SavedStateAction* FirstQueuedSavedState();
