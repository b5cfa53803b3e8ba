// The observer of user-interface events: the receiver outside the program
// to which the event hook manager reports the events of windows and fields
// as uniform records.
//
// The observer the system has is empty: connecting is always accepted,
// every report and notice is ignored, its name and number queries answer an
// empty text or 0, and a record belongs to the window whose handle its
// value 1 holds. A real observer derives from it.
//
// Besides the reports the observer is told, while it is switched on, of
// every native window made (a document window or dialog, and a child window
// the native-window layer makes) and destroyed, and of the field each of the
// manager's requests acts on with the step codes of the request.
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"
#include "platform/gui/gui_types.h"

class NativeWindow;
class VisualObject;

struct UiEventRecord {
    int32_t type = 0;
    int32_t subtype = 255; // 255: none
    int32_t values[2] = {0, 0};
    int16_t valueCount = 0;
    int16_t textFlag = 0; // 1: the name holds a menu line's text
    int32_t fieldId = 0;
    int32_t windowKind = 0;
    char name[256] = {}; // at most 255 characters, zero-terminated
    int16_t itemKind = 0;
    uint8_t alt = 0;

    void SetName(const CountedString& text);
};

class EventObserver {
public:
    virtual ~EventObserver() = default;

    // Answers the observer's refusal (empty: connected).
    virtual void Connect(const CountedString& connection, CountedString& answer) {
        (void)connection;
        answer.SetLength(0);
    }
    // Answers whether it would connect (empty: it would), connecting
    // nothing.
    virtual void CheckConnect(const CountedString& connection, CountedString& answer) {
        (void)connection;
        answer.SetLength(0);
    }
    virtual void Disconnect() {}
    virtual void ReportEvent(const UiEventRecord&) {}
    virtual void ReportWindowEvent(const UiEventRecord&) {}
    virtual void GetWindowName(NativeWindow*, CountedString& out) { out.SetLength(0); }
    // Whether the main window should let the observer handle a message.
    virtual int32_t QueryWindowMessage(int32_t, int32_t, bool) { return 0; }
    virtual bool IsRecordForWindow(const UiEventRecord& record, NativeWindow* window);

    // Right after a native window's own window or dialog was made.
    virtual void WindowCreated(NativeWindow*) {}
    // Right after the native-window layer made a child window: its handle,
    // null when making it failed.
    virtual void ChildWindowCreated(platform::HWND) {}
    // Right after a native window's own window was destroyed (once).
    virtual void WindowDestroyed(NativeWindow*) {}
    // The field a request of the observer acts on, told before it acts, and
    // the step codes of the request (15, 18, 19 or 30; follow-up codes also
    // 31).
    virtual void RequestTarget(VisualObject*) {}
    virtual void ActionCode(VisualObject*, uint8_t) {}
    virtual void FollowUpCode(VisualObject*, uint8_t) {}
    // The height by which the observer sees a window's title (the system's
    // observer: 0); the rectangle requests correct a window's rectangle by
    // it less the caption height (EventHookManager::TitleCorrection).
    virtual int16_t TitleOffset(NativeWindow*) { return 0; }
};
