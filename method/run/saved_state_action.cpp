/*
 * Holds a method at a wait by changing shared run state for the lifetime of one queued object. The
 * constructor takes a snapshot of the event information and the interaction mode, Finish judges
 * each event result and sets m_ready once the wait is over, and the destructor writes the snapshot
 * back. Finish may be called many times before that, since a result that does not end the wait
 * only puts the wait's mode in force again. The command flag and okFlag carry the outcome to the
 * method behind the wait.
 */
#include "method/run/saved_state_action.h"

#include "core/host/user_dialogs.h"
#include "core/host/window_waits.h"
#include "method/method_errors.h"
#include "method/run/method_queue.h"
#include "method/run/record_commands.h"
#include "method/run/run_state.h"

// The snapshot is of the run state at this moment, so the action has to be made before the wait's
// own mode is set. The live object id is kept beside the window pointer because the window may be
// gone before the wait ends.
SavedStateAction::SavedStateAction(int32_t mode, uint8_t byteValue, VisualObject* window)
    : PendingAction(PendingActionSavedState), m_mode(mode), m_byteValue(byteValue), m_window(window),
      m_windowId(window != nullptr ? LiveObjectIdOf(window, LiveObjectKind::VisualObject) : 0),
      m_savedMode(RunState().interactionMode) {
    m_savedEvent.Assign(RunState().eventInfo);
}

SavedStateAction::~SavedStateAction() {
    MethodRunState& run = RunState();
    // Event information and mode go back first, so that the window's computed mode below starts
    // from the restored state.
    run.SetCurrentEventInfo(m_savedEvent);
    run.SetInteractionMode(m_savedMode);
    VisualObject* front = WindowWaits().frontWindow();
    // IsWaitWindow answers true for a wait without a window, hence the separate test of m_window.
    // With a window it adds the id check, which tells the wait's window from another at the same
    // address.
    if (front != nullptr && m_window != nullptr && front == m_window && IsWaitWindow(front))
        WindowWaits().applyMode(front, InteractionModeComputed, true, false);
}

std::unique_ptr<PendingAction> SavedStateAction::Clone() const {
    // The constructor fills the snapshot from the present run state. The next lines replace it
    // with this action's own, or the copy would later restore the state of the moment of cloning.
    auto copy = std::make_unique<SavedStateAction>(m_mode, m_byteValue, m_window);
    copy->m_savedEvent.Assign(m_savedEvent);
    copy->m_savedMode = m_savedMode;
    if (m_navigation != nullptr)
        copy->SetNavigation(*m_navigation);
    copy->m_ready = m_ready;
    return copy;
}

void SavedStateAction::SetNavigation(const NavigationRequest& request) {
    m_navigation = std::make_unique<NavigationRequest>();
    m_navigation->command = request.command;
    m_navigation->field.Init();
    m_navigation->field.CopyFrom(request.field);
    m_navigation->options = request.options;
}

bool SavedStateAction::IsWaitWindow(VisualObject* window) const {
    return m_window == nullptr ||
           (window == m_window && IsLiveObject(m_windowId, LiveObjectKind::VisualObject));
}

// A nonzero answer of the step counts as failure. Both failures tell the user why before Finish
// turns the OK into a refusal.
bool SavedStateAction::StepRecord() {
    if (m_navigation == nullptr) {
        ShowOkMessage(MessageNoSearchForWait, nullptr);
        return false;
    }
    if (StepMainFileSelection(*m_navigation) != 0) {
        ShowOkMessage(MessageNoMatchingRecord, nullptr);
        return false;
    }
    return true;
}

// The code is read and written: a refused OK leaves here as 1. The loop makes a second pass only
// after a refusal. For example, OK (6) on a duplicate value becomes 1, the next pass finds no
// ending result, applies the wait's mode to the front window and returns with m_ready still false.
void SavedStateAction::Finish(int32_t& code) {
    MethodRunState& run = RunState();
    WindowWaitServices& windows = WindowWaits();
    VisualObject* window = nullptr;
    for (;;) {
        window = windows.frontWindow();
        // This comes before the test for an ending result because the call may change the code.
        if (m_mode == WaitModeImportExport)
            windows.importExportWait(window, code);
        bool ends = code == WaitResultOk || code == WaitResultCancel;
        // Without a front window this branch is skipped, so even a result other than OK or Cancel
        // ends the wait; okFlag is then 0 and the command flag keeps its value.
        if (!ends && window != nullptr) {
            if (run.interactionMode != m_mode)
                run.SetInteractionMode(m_mode);
            if (windows.windowMode(window) != m_mode)
                windows.applyMode(window, m_mode, true, false);
            return;
        }
        if (m_mode == WaitModeEnterData) {
            if (code == WaitResultOk && window != nullptr && run.duplicateKeyTest != 0 &&
                windows.findDuplicateKey(window)) {
                ShowOkMessage(MessageDuplicateValue, nullptr);
                code = WaitResultRefused;
                continue;
            }
            break;
        }
        if (m_mode == WaitModeRecordNavigation) {
            if (code == WaitResultCancel) {
                ClearMainFileRecord();
                if (window != nullptr)
                    windows.refreshAllFields(window);
                break;
            }
            // A failed step leaves no main file record loaded, the same as Cancel, but the wait
            // goes on.
            if (code == WaitResultOk && !StepRecord()) {
                ClearMainFileRecord();
                if (window != nullptr)
                    windows.refreshAllFields(window);
                code = WaitResultRefused;
                continue;
            }
            break;
        }
        break;
    }
    run.okFlag = code == WaitResultOk ? 1 : 0;
    // The method that waited goes on with the flag telling how the wait
    // ended, true for OK and false for Cancel, whatever the methods run
    // during the wait left in it.
    if (code == WaitResultOk || code == WaitResultCancel)
        run.commandFlag = run.okFlag;
    if (window != nullptr && (code == WaitResultOk || code == WaitResultCancel))
        windows.showButtonPressed(window, code == WaitResultOk);
    if (code == WaitResultOk && m_mode == WaitModeEnterData)
        windows.postDdeAdvise();
    m_ready = true;
}

SavedStateAction* FirstQueuedSavedState() {
    MethodQueue* queue = TheMethodQueue();
    // The search ends at the first item of the saved-state kind. The queue may not exist yet,
    // which counts as no wait.
    for (PendingAction* item = queue != nullptr ? queue->Front() : nullptr; item != nullptr;
         item = item->Next())
        if (item->Kind() == PendingActionSavedState)
            return dynamic_cast<SavedStateAction*>(item);
    return nullptr;
}
