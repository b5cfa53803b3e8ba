/*
 * Reports user interface events to an EventObserver by filling a UiEventRecord with the field,
 * type, values and window name and handing it over. Connect and Disconnect keep m_connected and
 * the program-wide hooks flag in step, and ActiveEventHookManager gives out the manager only while
 * that flag is on. Between calls the manager remembers the last reported list line, to leave out
 * repeats, and a stored value that a contained list's next report uses up. FindWindowForRecord
 * works the other way, from a record to a window.
 */
#include "shell/events/event_hooks.h"

#include "core/host/program_menus.h"
#include "core/host/program_state.h"
#include "core/text/key_code.h"
#include "core/text/resource_text.h"
#include "method/store/class_method_table.h"
#include "platform/draw/system_metrics.h"
#include "platform/gui/window_placement.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"
#include "shell/native_windows/window_services.h"

namespace {

// Window kinds whose content's class names the window when it has no title.
bool NamedByClass(int32_t windowKind) {
    return windowKind == 400 || windowKind == 500 || windowKind == DocumentWindowKind;
}

// Answers 0 for null, so a parent's kind can be asked for without testing the parent first.
int16_t KindOf(const VisualObject* object) {
    return object != nullptr ? object->m_kindCode : 0;
}

// The search starts at the field itself and climbs through the parents. Null means no native
// window was found, which FillWindowInfo accepts and answers with false.
NativeWindow* WindowOf(const VisualObject* field) {
    for (const VisualObject* o = field; o != nullptr; o = o->m_parent)
        if (o->m_nativeWindow != nullptr)
            return o->m_nativeWindow;
    return nullptr;
}

// The field's identifier; a list inside a list or grid container reports
// the container's.
int32_t FieldIdentifierOf(const VisualObject* field) {
    int16_t parentKind = KindOf(field->m_parent);
    if (field->m_kindCode == HookKindContainedList &&
        (parentKind == HookKindListContainer || parentKind == HookKindGridContainer))
        return field->m_parent->m_fieldId;
    return field->m_fieldId;
}

struct ManagerSlot {
    std::unique_ptr<EventHookManager> manager;
};

ManagerSlot& Slot() {
    static ManagerSlot slot;
    return slot;
}

} // namespace

EventHookManager::EventHookManager()
    : m_captionHeight(static_cast<int16_t>(platform::GetSystemMetrics(platform::SM_CYCAPTION))) {}

std::unique_ptr<EventHookManager> EventHookManager::Create() {
    return std::make_unique<EventHookManager>();
}

// Null is replaced by a plain EventObserver, so m_observer can be called without a test
// afterwards.
void EventHookManager::SetObserver(std::unique_ptr<EventObserver> observer) {
    m_observer = observer != nullptr ? std::move(observer) : std::make_unique<EventObserver>();
}

void EventHookManager::ConnectionText(CountedString& out) const {
    String255 text;
    LoadResourceText(TextHookConnection, text);
    CountedText<ShortVersionTextLength> version;
    ProgramState().files.versionNumberText(version);
    // Takes the first and third characters and skips the one between: "7.1" adds "71". They are
    // added before the cut to 15 characters, so a long resource text can push them out.
    if (version.Length() >= 1)
        text.AppendChar(version.Text()[0]);
    if (version.Length() >= 3)
        text.AppendChar(version.Text()[2]);
    CountedText<15> cut;
    AssignString15(cut, text);
    out.Copy(cut);
}

bool EventHookManager::Connect(CountedString& answer) {
    String255 ask;
    LoadResourceText(TextHookAskObserver, ask);
    if (!ask.IsEmpty()) {
        CountedText<15> connection;
        ConnectionText(connection);
        m_observer->Connect(connection, answer);
    } else {
        LoadResourceText(TextHookNoObserver, answer);
    }
    // An empty answer is the sign of success; text left in it counts as a refusal and turns the
    // hooks off.
    m_connected = answer.IsEmpty();
    SetEventHooksOn(m_connected);
    return m_connected;
}

// Asks the same question as Connect but leaves m_connected and the hooks flag as they were.
void EventHookManager::CheckConnect(CountedString& answer) {
    String255 ask;
    LoadResourceText(TextHookAskObserver, ask);
    if (ask.IsEmpty()) {
        LoadResourceText(TextHookNoObserver, answer);
        return;
    }
    CountedText<15> connection;
    ConnectionText(connection);
    m_observer->CheckConnect(connection, answer);
}

// Null means connected. Otherwise the text lies in m_answer, so it has to be used or copied before
// the next call of this overload.
const char* EventHookManager::Connect() {
    return Connect(m_answer) ? nullptr : m_answer.CText();
}

void EventHookManager::Disconnect() {
    if (!m_connected)
        return;
    m_observer->Disconnect();
    m_connected = false;
    SetEventHooksOn(false);
}

int32_t EventHookManager::QueryWindowMessage(int32_t message, int32_t value) {
    if (!EventHooksOn())
        return 0;
    NativeWindow* front = NativeWindow::FrontWindow();
    bool workingMessageInFront = front != nullptr && front->m_windowKind == 800;
    // The message is cut to its low 16 bits: 0x10012 reaches the observer as 0x0012.
    return m_observer->QueryWindowMessage(static_cast<uint16_t>(message), value, workingMessageInFront);
}

int16_t EventHookManager::CaptionHeight(NativeWindow*) const {
    return m_captionHeight;
}

int16_t EventHookManager::TitleCorrection(NativeWindow* window) {
    return static_cast<int16_t>(m_observer->TitleOffset(window) - CaptionHeight(window));
}

// The count of 2 means points must hold at least two entries; both are converted in place.
int32_t EventHookManager::MapMainToScreen(platform::POINT* points) const {
    return platform::MapWindowPoints(ProgramMainWindow(), nullptr, points, 2);
}

bool EventHookManager::FillWindowInfo(NativeWindow* window, UiEventRecord& record) {
    if (window == nullptr)
        return false;
    record.windowKind = window->m_windowKind;
    String255 name;
    // The observer's name comes first, then the window title, then the class name, each tried only
    // while the name is still empty. The window kind is filled in even when no name is found and
    // the answer is false.
    m_observer->GetWindowName(window, name);
    if (name.IsEmpty())
        window->GetTitle(name);
    if (name.IsEmpty() && NamedByClass(window->m_windowKind) && window->m_content != nullptr) {
        ClassAddress address;
        window->m_content->GetClassAddress(address);
        if (address.library != nullptr || address.item != 0)
            ClassMethodTable::ClassNameOf(address.library, address.item, name);
    }
    record.SetName(name);
    return !name.IsEmpty();
}

void EventHookManager::ReportWindowEvent(NativeWindow* window, int32_t type, int32_t value1, int32_t value2) {
    UiEventRecord record;
    record.type = type;
    record.subtype = 255;
    if (type == 15 || type == 16) {
        record.values[0] = value1;
        record.values[1] = value2;
        record.valueCount = 2;
    }
    // A window without a name from any of the sources is not reported at all, unlike field events,
    // which ignore this answer.
    if (FillWindowInfo(window, record))
        m_observer->ReportWindowEvent(record);
}

bool EventHookManager::ReportFieldEvent(VisualObject* field, uint32_t keyCode, int32_t type,
                                        int16_t valueCount, int32_t value1, int32_t value2) {
    UiEventRecord record;
    // A null field still gives a report, just without a field identifier or window details.
    if (field != nullptr) {
        record.fieldId = FieldIdentifierOf(field);
        FillWindowInfo(WindowOf(field), record);
    }
    record.type = type;
    record.valueCount = valueCount;
    record.values[0] = value1;
    record.values[1] = value2;
    record.alt = KeyCode{keyCode}.HasAlt() ? 1 : 0;
    m_observer->ReportEvent(record);
    return record.alt != 0;
}

void EventHookManager::ReportListLine(VisualObject* reportList) {
    if (reportList == nullptr)
        return;
    int32_t line = reportList->CurrentLine();
    if (reportList == m_lastListField && line == m_lastListLine)
        return;
    UiEventRecord record;
    record.fieldId = reportList->m_fieldId;
    record.type = HookTypeReportLine;
    record.subtype = 255;
    record.values[0] = line;
    record.valueCount = 1;
    FillWindowInfo(WindowOf(reportList), record);
    m_observer->ReportEvent(record);
    m_lastListField = reportList;
    m_lastListLine = line;
}

// The kind of report is chosen in order: the explicit flag, then a type other than -1, then the
// field's kind code. The answer is 0 except for a popup list, which gives its current line and
// sends no report.
int32_t EventHookManager::ReportEvent(VisualObject* field, int16_t eventCode, uint32_t keyCode,
                                      int32_t value1, int32_t value2, bool explicitFlag, int32_t type) {
    if (field == nullptr)
        return 0;
    UiEventRecord record;
    KeyCode key{keyCode};
    record.fieldId = FieldIdentifierOf(field);
    record.itemKind = eventCode;
    record.alt = key.HasAlt() ? 1 : 0;
    FillWindowInfo(WindowOf(field), record);
    int16_t parentKind = KindOf(field->m_parent);
    // This has to come after FillWindowInfo, which would otherwise put the window name back.
    if (parentKind == HookKindNoNameContainer) {
        record.name[0] = 0;
        record.itemKind = HookKindNoNameContainer;
    }
    auto one = [&](int32_t value) {
        record.values[0] = value;
        record.valueCount = 1;
    };
    if (explicitFlag) {
        record.type = record.fieldId != 0 ? HookTypeExplicitField : HookTypeExplicitOther;
        record.subtype = value2 != 0 ? 8 : 7;
        one(value1);
    } else if (type != -1) {
        record.type = type;
        record.subtype = value2;
        one(value1);
    } else {
        // The parent list's line goes out first, so the observer knows the line before it gets the
        // event of the field in it.
        if (parentKind == HookKindReportList)
            ReportListLine(field->m_parent);
        switch (field->m_kindCode) {
        case HookKindButton:
        case HookKindPictureButton: {
            int16_t mode = field->ButtonMode();
            // Mode 2 becomes type 3 and mode 3 becomes type 2. A checked button of mode 2 thus
            // reports type 3 with subtype 1, an unchecked one subtype 2.
            record.type = mode == 2 ? 3 : mode == 3 ? 2 : mode == 8 ? 4 : 1;
            record.subtype = mode == 2                  ? (field->IsPressedOrChecked() ? 1 : 2)
                             : (mode == 3 || mode == 8) ? 0
                                                        : 255;
            break;
        }
        case HookKindContainedList:
            record.type = parentKind == HookKindListContainer   ? 9
                          : parentKind == HookKindGridContainer ? 10
                                                                : 5;
            // Shift is tested before Control, so with both held the Shift subtype is used; the
            // list cases below follow the same order.
            record.subtype = key.HasShift() ? 9 : key.HasControl() ? 10 : 4;
            // The value comes from m_storedValue, not from value1, and is cleared so that it is
            // reported once.
            one(m_storedValue);
            m_storedValue = 0;
            break;
        case HookKindSubWindow:
            record.type = 11;
            record.subtype = 4;
            break;
        case HookKindListContainer:
        case HookKindGridContainer:
            // Containers report only event code 3 with value1 -1; other combinations end here
            // without a report.
            if (eventCode != 3 || value1 != -1)
                return 0;
            record.type = 33;
            record.subtype = 255;
            break;
        case HookKindMenu: {
            record.type = 8;
            record.subtype = 4;
            MenuRef menu;
            String255 text;
            menu.GetLineText(value1, text);
            record.SetName(text);
            record.textFlag = 1;
            break;
        }
        case HookKindPopupList:
            return field->CurrentLine();
        case HookKindReportList:
            // ReportListLine builds and sends its own record, so the one prepared here is dropped.
            ReportListLine(field);
            return 0;
        case HookKindScrollField:
            record.type = 12;
            record.subtype = 6;
            record.values[0] = value1;
            record.values[1] = value2;
            record.valueCount = 2;
            break;
        case HookKindList:
            // Inside a grid container the list reports one value, elsewhere two. With Shift held
            // the subtype is 13 in the grid and 11 outside it.
            if (parentKind == HookKindGridContainer) {
                record.type = 10;
                record.subtype = key.HasShift() ? 13 : key.HasControl() ? 14 : 5;
                one(value1);
            } else {
                record.type = 6;
                record.subtype = key.HasShift() ? 11 : key.HasControl() ? 12 : 3;
                record.values[0] = value1;
                record.values[1] = value2;
                record.valueCount = 2;
            }
            break;
        case HookKindComponent:
            record.type = 27;
            record.subtype = 4;
            break;
        default:
            record.type = field->m_kindCode;
            record.subtype = eventCode;
            break;
        }
    }
    m_observer->ReportEvent(record);
    return 0;
}

// The first window with content that the observer accepts wins, and its details are written into
// the record. The answer is 0 when one was found, else the error code.
int16_t EventHookManager::FindWindowForRecord(UiEventRecord& record) {
    NativeWindow* cursor = nullptr;
    while (NativeWindow::NextWindow(cursor)) {
        if (cursor->m_content != nullptr && m_observer->IsRecordForWindow(record, cursor)) {
            FillWindowInfo(cursor, record);
            return 0;
        }
    }
    return ErrorNoWindowForRecord;
}

// Copies at most 15 characters, or fewer when the destination holds less: 20 characters into a
// capacity of 10 leave 10. The destination is emptied first, so it must not be the source as well.
CountedString& AssignString15(CountedString& destination, const CountedString& source) {
    destination.SetLength(0);
    const uint8_t* text = source.Text();
    for (int32_t i = 0; i < source.Length() && i < 15 && destination.Length() < destination.Capacity(); ++i)
        destination.AppendChar(text[i]);
    return destination;
}

EventHookManager* CurrentEventHookManager() {
    return Slot().manager.get();
}

// Null while the hooks are off, even when a manager is set, so callers have to test the pointer.
EventHookManager* ActiveEventHookManager() {
    return EventHooksOn() ? Slot().manager.get() : nullptr;
}

// The slot takes ownership and destroys the manager it held before, so pointers obtained from the
// two functions above must not be kept across this call.
void SetCurrentEventHookManager(std::unique_ptr<EventHookManager> manager) {
    Slot().manager = std::move(manager);
}
