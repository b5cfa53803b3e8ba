/*
 * Takes a user-interface event from the object that should hear of it, through the application's
 * event processing, to its built-in effect. Run offers the event to an object and then to the
 * application; when neither takes it, CarryOut produces the effect, often as a follow-up action
 * that runs at once. On the way RetypeAction can move an event's type into its subtype, so that it
 * is offered under a new type first, and ResolveSubType later brings the old type back.
 * GetEventInfo and SetEventCode convert between these types and the kinds and codes of the method
 * language, and both may change the event. Targets and windows are plain pointers with an optional
 * serial, so they are checked for being live before use. The current field is shared state: it
 * steers delivery, and CarryOut moves it.
 */
#include "shell/native_windows/event_object.h"

#include "core/host/action_result.h"
#include "core/host/program_state.h"
#include "core/text/key_code.h"
#include "data/context/variable_reference.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/window_placement.h"
#include "shell/events/event_hooks.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"
#include "shell/native_windows/window_events.h"
#include "shell/native_windows/window_message_action.h"
#include "shell/native_windows/window_services.h"

namespace {

// The command a command action keeps as itself when re-labelled, and the
// wrapped command that reaches no method.
constexpr int32_t CommandNotRelabelled = 65;
constexpr int32_t CommandWithoutEvent = 60;
// Action kinds that a wrapping event answers for by kind.
constexpr int16_t PendingActionKind8 = 8;

// Event kinds and codes of the translation.
constexpr int32_t KindWindowEntered = 3;
// This kind and the next replace the kind GetEventInfo chose when the target is itself a top
// object; they go with the codes 33 and 34 and field number 0.
constexpr int32_t KindLeaveWithoutParent = 6;
constexpr int32_t KindEnterWithoutParent = 7;
constexpr int32_t KindWrappedVariableChange = 8;
// TranslateSubType hands this value out as a code, not as a kind.
constexpr int32_t KindDocked = 14;
constexpr int32_t CodeOther = 99;

bool IsButton(const VisualObject* object) {
    return object != nullptr &&
           (object->m_kindCode == ObjectKindTextButton || object->m_kindCode == ObjectKindButtonControl);
}

// Whether two objects are radio buttons of one group: buttons of one kind
// in radio mode, siblings, with nothing but such buttons between them. Of
// two such buttons the pressed flags are cleared and the first one met is
// shown pressed.
bool OfOneButtonGroup(VisualObject* a, VisualObject* b) {
    if (a == nullptr || b == nullptr || a == b || !IsButton(a) || a->m_kindCode != b->m_kindCode)
        return false;
    if (a->ButtonMode() != ButtonModeRadio || b->ButtonMode() != ButtonModeRadio)
        return false;
    const VisualObject* parent = a->m_parent;
    if (parent == nullptr || parent != b->m_parent)
        return false;
    VisualObject* first = nullptr;
    // Any child that is not a radio button of a's kind restarts the search, so a and b match only
    // when no such child lies between them. With the children radio 1, radio 2, label, radio 3,
    // the pair 1 and 2 matches, while 2 and 3 do not.
    for (VisualObject* child = parent->NextChild(nullptr); child != nullptr;
         child = parent->NextChild(child)) {
        bool member = child->m_kindCode == a->m_kindCode && child->ButtonMode() == ButtonModeRadio;
        if (!member) {
            first = nullptr;
            continue;
        }
        if (child == a || child == b) {
            if (first != nullptr) {
                // The first one met is a or b itself, so both are cleared before it is pressed;
                // the other way round it would end up cleared. Other buttons of the group are left
                // as they are. Callers that merely ask the question get this change too.
                a->SetPressed(false);
                b->SetPressed(false);
                first->SetPressed(true);
                return true;
            }
            first = child;
        }
    }
    return false;
}

bool WindowIsDocked(const NativeWindow* window) {
    // The live check comes before the member is read, because the pointer may have outlived its
    // window.
    return window != nullptr && NativeWindow::IsLive(window) && IsDockedWindow(window->m_window);
}

uint32_t PresentModifiers() {
    KeyCode modifiers;
    CurrentModifiersKeyCode(modifiers);
    return modifiers.code;
}

// Translates an object's answer into the three states Run distinguishes: handled with nothing more
// to do gives the shared null action, an answering action is handed over to be run, and no answer
// leaves the result untouched, so that the event goes on to the next stage.
void Deliver(VisualObject* object, PendingAction& event, std::unique_ptr<PendingAction>& result) {
    ActionResult slot;
    object->HandleEvent(event, slot);
    if (slot.IsHandled())
        result.reset(SharedNullAction());
    else if (slot.Action() != nullptr)
        result = slot.Take();
}

// A slot that may hold the shared null action, which is never deleted.
class ResultSlot {
public:
    ~ResultSlot() { Clear(); }
    std::unique_ptr<PendingAction>& Get() { return m_action; }
    bool IsSet() const { return m_action != nullptr; }
    bool IsNull() const { return m_action.get() == SharedNullAction(); }
    void Clear() {
        // The shared null action belongs to no slot; releasing it first keeps the reset below from
        // deleting it.
        if (IsNull())
            (void)m_action.release();
        m_action.reset();
    }
    // Runs what the slot holds, unless it is the shared null action.
    void RunResult() {
        if (!IsSet() || IsNull()) {
            Clear();
            return;
        }
        // The action is moved out before it runs, so the slot is already empty while the action
        // does its work, and the action is deleted when this scope ends.
        std::unique_ptr<PendingAction> action = std::move(m_action);
        action->Run();
    }

private:
    std::unique_ptr<PendingAction> m_action;
};

} // namespace

Point PresentMousePoint() {
    platform::POINT point{0, 0};
    platform::GetCursorPos(&point);
    // Without a main window the point stays in screen coordinates.
    if (platform::HWND main = ProgramMainWindow())
        platform::ScreenToClient(main, &point);
    return Point{static_cast<int16_t>(point.x), static_cast<int16_t>(point.y)};
}

// Reads the modifier keys at the moment the event is made; by the time it runs they may have
// changed.
EventObject::EventObject(int32_t type)
    : PendingAction(PendingActionEvent), m_type(type), m_value2(PresentModifiers()) {}

// Records no serials: target and window are then checked by pointer alone. Callers that want the
// stricter check follow up with SetTarget or SetWindow.
EventObject::EventObject(int32_t type, int32_t value, uint32_t value2, VisualObject* target,
                         NativeWindow* window)
    : PendingAction(PendingActionEvent), m_type(type), m_value(value), m_value2(value2), m_target(target),
      m_window(window) {}

EventObject::~EventObject() = default;

std::unique_ptr<PendingAction> EventObject::TakeCopy() {
    // The wrapped action is taken out before cloning, so Clone does not copy it as well, and the
    // original itself goes into the copy. Afterwards this event no longer has a wrapped action.
    std::unique_ptr<PendingAction> wrapped = std::move(m_wrapped);
    std::unique_ptr<PendingAction> copy = Clone();
    static_cast<EventObject&>(*copy).m_wrapped = std::move(wrapped);
    return copy;
}

std::unique_ptr<PendingAction> EventObject::Clone() const {
    // The constructor leaves the serials at their defaults, so they are carried over by hand
    // below. A field added to the class has to be added here too, or re-labelled events lose it on
    // their way through TakeCopy.
    auto copy = std::make_unique<EventObject>(m_type, m_value, m_value2, m_target, m_window);
    copy->m_subType = m_subType;
    copy->m_targetSerial = m_targetSerial;
    copy->m_windowSerial = m_windowSerial;
    copy->m_extra = m_extra;
    copy->m_skip = m_skip;
    copy->m_direct = m_direct;
    if (m_wrapped)
        copy->m_wrapped = m_wrapped->Clone();
    return copy;
}

// The point shares m_value with the plain value of the event, packed into its 32 bits, so setting
// one overwrites the other.
Point EventObject::GetPoint() const {
    Point point;
    point.SetPacked(static_cast<uint32_t>(m_value));
    return point;
}

void EventObject::SetPoint(Point point) {
    m_value = static_cast<int32_t>(point.Packed());
}

void EventObject::SetTarget(VisualObject* target, bool recordSerial) {
    m_target = target;
    // A serial of 0 means that none was recorded, and TargetIsLive then goes by the pointer alone.
    m_targetSerial = recordSerial && target != nullptr ? target->Serial() : 0;
}

void EventObject::SetWindow(NativeWindow* window, bool recordSerial) {
    m_window = window;
    m_windowSerial = recordSerial && window != nullptr ? static_cast<uint32_t>(window->m_serial) : 0;
}

bool EventObject::TargetIsLive() const {
    if (m_target == nullptr)
        return false;
    // With a recorded serial the check covers both pointer and serial, so that a different object
    // living at the same address is not mistaken for the target.
    return m_targetSerial != 0 ? VisualObject::IsVisualObject(m_target, m_targetSerial)
                               : VisualObject::IsVisualObject(m_target);
}

std::unique_ptr<EventObject> NewFieldEvent22(VisualObject* target, int32_t detail) {
    return NewFieldEvent22WithValue(target, detail, PresentModifiers());
}

std::unique_ptr<EventObject> NewFieldEvent22WithValue(VisualObject* target, int32_t detail, uint32_t value) {
    // The detail becomes the subtype, from which GetEventInfo later derives the kind. The serial
    // is recorded because the target may be gone before the event runs.
    auto event = std::make_unique<EventObject>(EventField);
    event->SetTarget(target, true);
    event->SetSubType(detail);
    event->SetValue2(value);
    // The observer of user-interface events, while it is switched on, hears
    // of every field event as it is made, the detail as its event code.
    if (EventHookManager* hooks = ActiveEventHookManager())
        hooks->ReportEvent(target, static_cast<int16_t>(detail), value, 0, 0, false, -1);
    return event;
}

int32_t FieldNumberOf(const VisualObject* object) {
    if (object == nullptr)
        return 0;
    // A field of a window instance is known by its order number in the
    // window's class; its ident (1000 and above) would read as another
    // event's code once added to a code's base.
    const VisualObject* top = object;
    // Climbs to the top object, which knows the order numbers. The top object itself, and a field
    // it has no positive number for, fall back to m_fieldId at the end.
    while (top->m_parent != nullptr && VisualObject::IsVisualObject(top->m_parent))
        top = top->m_parent;
    if (top != object)
        if (int32_t number = top->FieldNumberOfChild(*object); number > 0)
            return number;
    return object->m_fieldId;
}

// ---- Re-labelling ----

std::unique_ptr<PendingAction> EventObject::NewButtonAnswer(VisualObject* button, bool isDefault,
                                                            uint32_t key) {
    auto event = std::make_unique<EventObject>(isDefault ? EventDefaultButton : EventCancelButton, 0, key,
                                               nullptr, nullptr);
    // Normally the answer goes to the current field, as Run does for events that are not direct.
    // When there is none, or it sits in another window, it would reach the wrong place, so the
    // button becomes the direct target.
    VisualObject* current = CurrentField();
    if (current == nullptr || current->m_nativeWindow != button->m_nativeWindow) {
        event->SetTarget(button, true);
        event->SetDirect(true);
    }
    std::unique_ptr<PendingAction> answer = std::move(event);
    RetypeAction(EventRelabelledMessage, answer);
    return answer;
}

// Puts a new type on the action in the slot while keeping what it was: an event's old type moves
// to its subtype, a command is taken apart into an event's values, and another action is wrapped
// whole. ResolveSubType is the way back. Empty slots and the shared null action stay as they are.
void EventObject::RetypeAction(int32_t newType, std::unique_ptr<PendingAction>& slot) {
    PendingAction* action = slot.get();
    if (action == nullptr || action == SharedNullAction())
        return;
    if (action->Kind() == PendingActionEvent) {
        // A drag's event is of the event kind too; it is left as it is.
        auto* event = dynamic_cast<EventObject*>(action);
        if (event == nullptr)
            return;
        // Types up to EventField are not offered under this label and keep their own type.
        if (newType == EventRelabelledMessage && event->m_type <= EventField)
            return;
        // Re-labelling with the same type would overwrite the subtype with the label itself, and
        // the type to return to would be lost.
        if (event->m_type == newType)
            return;
        event->m_subType = event->m_type;
        event->m_type = newType;
        return;
    }
    auto event = std::make_unique<EventObject>(newType);
    // Other classes of the command kind (the shell's queued commands) carry
    // no values to hand on; they are wrapped as they are.
    if (auto* command = dynamic_cast<CommandAction*>(action)) {
        if (command->Command() == CommandNotRelabelled)
            return;
        // The command's number and value are copied out before the slot is replaced, since that
        // assignment deletes the command. ResolveSubType builds a new command from the two.
        event->m_subType = EventWrappedCommand;
        event->m_extra = command->Command();
        event->m_value2 = static_cast<uint32_t>(command->Value());
        slot = std::move(event);
        return;
    }
    event->m_subType = EventWrappedAction;
    // The action moves into the event before the event takes over the slot; in the other order the
    // slot would no longer hold it.
    event->m_wrapped = std::move(slot);
    slot = std::move(event);
}

// Undoes RetypeAction once nobody took the re-labelled event: the subtype becomes the type again,
// and the next run treats the event as what it originally was.
void EventObject::ResolveSubType(std::unique_ptr<PendingAction>& slot) {
    if (slot == nullptr || slot.get() == SharedNullAction() || slot->Kind() != PendingActionEvent)
        return;
    auto* event = dynamic_cast<EventObject*>(slot.get());
    if (event == nullptr)
        return;
    int32_t sub = event->m_subType;
    if (sub >= EventNcClickOnWindow && sub <= EventDoubleClickInWindow) {
        // A window event of an undocked window takes one more round: it is first offered as
        // EventWindowNotDocked with its subtype kept, and the next call, finding that type,
        // restores the original. For a docked window the original type returns at once.
        if (event->m_type != EventWindowNotDocked && !WindowIsDocked(event->m_window)) {
            event->m_type = EventWindowNotDocked;
        } else {
            event->m_type = sub;
            event->m_subType = 0;
        }
        return;
    }
    if (sub == EventWrappedCommand) {
        slot = std::make_unique<CommandAction>(event->m_extra, static_cast<int32_t>(event->m_value2));
        return;
    }
    // From here on the event goes to its own target instead of the current field.
    if (sub == EventDirectSubType)
        event->m_direct = 1;
    event->m_type = sub;
    event->m_subType = 0;
}

// ---- Translation for the method language ----

bool EventObject::GetEventInfo(VisualObject* source, int32_t& kind, int32_t& code, int32_t& fieldNumber,
                               int32_t& value) {
    // Describes the event for a method: kind and code say what happened, fieldNumber and value say
    // where and with what. False means that the method language hears nothing of it; the output
    // values may have been written by then all the same. The call has effects: it marks the source
    // as entered for some types, and TranslateSubType may change the event.
    value = static_cast<int32_t>(m_value2);
    fieldNumber = source != nullptr ? FieldNumberOf(source) : 0;
    // The target, climbed to the highest ancestor below the window object;
    // a field inside a repeating-row field stays itself.
    bool bySubType =
        (m_type >= EventRelabelledMessage && m_type <= EventNavigationResult && m_type != EventFocusMoved) ||
        m_type == EventRelabelled72 || m_type == EventOwnTranslation;
    // A wrapped event of its own translation answers for itself.
    if (bySubType && m_subType == EventWrappedAction && m_wrapped != nullptr &&
        m_wrapped->Kind() == PendingActionEvent && dynamic_cast<EventObject*>(m_wrapped.get()) != nullptr &&
        static_cast<EventObject*>(m_wrapped.get())->m_type == EventOwnTranslation)
        return m_wrapped->GetEventInfo(source, kind, code, fieldNumber, value);
    VisualObject* target = TargetIsLive() ? m_target : nullptr;
    while (target != nullptr && target->m_parent != nullptr) {
        VisualObject* parent = target->m_parent;
        // A dead parent is cut off, so the target counts as an object without a parent from here
        // on.
        if (!VisualObject::IsVisualObject(parent)) {
            target->m_parent = nullptr;
            break;
        }
        // A parent without a parent is the window object, so the climb ends just below it. With
        // the nesting window, group, button, a click on the button is reported for the group.
        if (parent->m_parent == nullptr || parent->m_kindCode == ObjectKindRepeatingRows)
            break;
        target = parent;
    }
    switch (m_type) {
    case EventRelabelledMessage:
    case EventRelabelled72:
        kind = KindWindowEntered;
        if (source != nullptr)
            source->m_entered = 1;
        return TranslateSubType(source, target, kind, code, fieldNumber);
    case EventFirstActivation:
        kind = 11;
        return TranslateSubType(source, target, kind, code, fieldNumber);
    case EventReactivation:
        kind = 12;
        if (source != nullptr)
            source->m_entered = 1;
        return TranslateSubType(source, target, kind, code, fieldNumber);
    case EventWindowNotDocked:
        kind = 10;
        return TranslateSubType(source, target, kind, code, fieldNumber);
    case EventNavigationResult:
        kind = 13;
        return TranslateSubType(source, target, kind, code, fieldNumber);
    case EventOwnTranslation:
        return TranslateSubType(source, target, kind, code, fieldNumber);
    case EventFocusMoved:
    case EventGoToCell:
    case 77: {
        // Moving to a radio button that is already pressed is no news to a method.
        if (target != nullptr && IsButton(target) && target->ButtonMode() == ButtonModeRadio &&
            target->IsPressedOrChecked())
            return false;
        // The entered mark set by the re-labelled types above decides here: kind 2 once the source
        // has been entered, kind 1 before.
        kind = source != nullptr && source->m_entered ? 2 : 1;
        // A key on a button counts as a click and gives code 3; other ways of getting here give
        // code 1.
        bool click = m_subType == EventClickOnObject || m_subType == EventDoubleClickOnObject ||
                     m_subType == 70 || (m_subType == EventKey && IsButton(target));
        code = click ? 3 : 1;
        return true;
    }
    case EventField:
        switch (m_subType) {
        case FieldEventClick:
            kind = 4;
            break;
        case FieldEventDoubleClick:
            kind = 5;
            break;
        case EventClickNotEnterable:
            kind = 6;
            break;
        case EventDoubleClickNotEnterable:
            kind = 7;
            break;
        default:
            kind = 1;
            break;
        }
        code = 1;
        return true;
    case EventWrappedVariableChange:
        kind = KindWrappedVariableChange;
        code = 1;
        fieldNumber = 0;
        return true;
    case 86:
        kind = 13;
        code = CodeOther;
        return true;
    default:
        break;
    }
    // Consecutive types map onto consecutive codes, and SetEventCode maps them back: type 55 gives
    // 15 + 4 = 19, and code 19 gives subtype 51 + 4 = 55.
    if (m_type >= 51 && m_type <= 62) {
        kind = 13;
        code = 15 + (m_type - 51);
        return true;
    }
    // The second such run: type 66 gives 27 + 2 = 29.
    if (m_type >= 64 && m_type <= 69) {
        kind = 13;
        code = 27 + (m_type - 64);
        return true;
    }
    if (m_type >= 80 && m_type <= 83) {
        kind = m_type == 80 ? 14 : m_type == 81 ? 15 : 16;
        code = 29;
        return true;
    }
    return false;
}

// Derives the code from the subtype, which is what the event was before it was re-labelled. Codes
// from 1000 on carry the target's number, with the thousands telling what was done to it: for
// field 12, 1012 is going to it, 2012 a click, 3012 and 4012 a click and a double click where it
// cannot be entered. The kind set by the caller stays unless the target has no parent.
bool EventObject::TranslateSubType(VisualObject* source, VisualObject* target, int32_t& kind, int32_t& code,
                                   int32_t& fieldNumber) {
    // Without a target the number is 0, so the codes below come out as their bare base, such as
    // 1000.
    int32_t targetNumber = FieldNumberOf(target);
    bool targetWithoutParent = target != nullptr && target->m_parent == nullptr;
    switch (m_subType) {
    case 24:
    case 74:
        code = 4;
        return true;
    case 25:
    case 75:
        code = 5;
        return true;
    case 26:
        code = 11;
        return true;
    case 27:
        code = 12;
        return true;
    case 28:
        code = 6;
        return true;
    case 29:
        code = 7;
        return true;
    case 30:
    case 31:
    case 71:
        code = 1000 + targetNumber;
        return true;
    case 32:
    case 70:
        // The default and cancel buttons answer with their own events.
        if (target != nullptr && target->m_parent != nullptr &&
            target->m_parent->IsDefaultOrCancelButton(target))
            return false;
        // The order matters: for a target that wants no click events the group check is skipped,
        // and with it the change it makes to the pressed flags.
        if (target != nullptr && (target->m_noClickEvents || OfOneButtonGroup(source, target)))
            return false;
        if (targetWithoutParent) {
            kind = KindLeaveWithoutParent;
            code = 33;
            fieldNumber = 0;
            return true;
        }
        code = 2000 + targetNumber;
        return true;
    case 33: {
        // A text edit reports code 3 only when it has a data reference; for one without, the key
        // is no event at all.
        if (source != nullptr && source->m_kindCode == ObjectKindTextEdit) {
            VariableReference reference;
            if (!source->GetDataReference(reference))
                return false;
            code = 3;
            return true;
        }
        if (!targetWithoutParent)
            return false;
        kind = KindEnterWithoutParent;
        code = 34;
        fieldNumber = 0;
        return true;
    }
    case 34:
        if (OfOneButtonGroup(source, target))
            return false;
        // A check or radio button hears nothing of this subtype when it is itself the target.
        if (source != nullptr && source == target && IsButton(source) &&
            (source->ButtonMode() == ButtonModeCheck || source->ButtonMode() == ButtonModeRadio))
            return false;
        code = CodeOther;
        return true;
    case EventNcClickOnWindow:
    case EventNcDoubleClickOnWindow:
    case EventActivateWindow:
    case EventClickInWindow:
    case EventDoubleClickInWindow:
        if (m_window != nullptr && NativeWindow::IsLive(m_window) &&
            m_window->m_windowKind == WindowKindWithoutEvents)
            return false;
        if (WindowIsDocked(m_window)) {
            // The event is changed here as well as described: with the subtype set to 0, a later
            // ResolveSubType no longer turns it back into the non-client click, so that click's
            // activation is not carried out.
            code = KindDocked;
            if (m_subType == EventNcClickOnWindow || m_subType == EventNcDoubleClickOnWindow)
                m_subType = 0;
        } else if (m_type == EventRelabelledMessage || m_type == EventRelabelled72) {
            code = 13;
        } else {
            code = 9;
        }
        return true;
    case EventClickNotEnterable:
    case EventDoubleClickNotEnterable: {
        bool dbl = m_subType == EventDoubleClickNotEnterable;
        if (targetWithoutParent) {
            kind = dbl ? KindEnterWithoutParent : KindLeaveWithoutParent;
            code = dbl ? 34 : 33;
            fieldNumber = 0;
            return true;
        }
        code = (dbl ? 4000 : 3000) + targetNumber;
        return true;
    }
    case EventCloseRequest:
        code = 10;
        return true;
    case EventWrappedAction:
        code = CodeOther;
        if (m_wrapped != nullptr && m_wrapped->Kind() == PendingActionKind8)
            code = 14;
        else if (m_wrapped != nullptr && m_wrapped->Kind() == PendingActionVariableChange)
            code = 8;
        return true;
    case EventWrappedCommand:
        if (m_extra == CommandWithoutEvent)
            return false;
        // Command 21 gives 11021, which SetEventCode turns back into subtype EventWrappedCommand
        // with 21 in m_extra.
        code = 11000 + m_extra;
        return true;
    default:
        code = CodeOther;
        return true;
    }
}

// The reverse of GetEventInfo: a method assigns a code, and the event is rewritten so that
// carrying it out has that effect. Where the event already stands for the code, its point and
// value are mostly kept; otherwise they are filled in afresh. Codes with no meaning here set the
// subtype to 0.
void EventObject::SetEventCode(int32_t code) {
    bool keepsType = (m_type >= EventRelabelledMessage && m_type <= EventNavigationResult) ||
                     m_type == EventRelabelled72 || m_type == EventGoToCell;
    // An event whose type does not go by its subtype gets one that does; otherwise the subtype
    // chosen below would not take effect.
    if (!keepsType)
        m_type = EventNavigationResult;
    // Aims the event at field n of the current window as if the mouse had acted on it now: present
    // mouse position, no modifier keys.
    auto setField = [this](int32_t subType, int32_t n) {
        VisualObject* field = CurrentWindowObject(n);
        SetTarget(field, true);
        m_subType = subType;
        SetPoint(PresentMousePoint());
        m_value2 = 0;
    };
    if (code >= 0 && code <= 2) {
        m_subType = 0;
    } else if (code == 3) {
        if (m_subType != 3) {
            m_subType = 3;
            SetPoint(PresentMousePoint());
            m_value2 = 0;
        }
    } else if (code >= 4 && code <= 7) {
        // Indexed by code minus 4, so code 6 gives 28; these are the pairs TranslateSubType reads
        // the other way.
        static constexpr int32_t subTypes[] = {24, 25, 28, 29};
        m_subType = subTypes[code - 4];
    } else if (code == 8 || code == 14 || code == CodeOther) {
        // unchanged
    } else if (code == 9 || code == 13) {
        // Code 9 stands for a window that is not docked. A docked window, or code 13, gets the
        // general label, which TranslateSubType reports as 14 or 13.
        m_type = code == 9 && !WindowIsDocked(m_window) ? EventWindowNotDocked : EventRelabelledMessage;
        if (m_window == nullptr) {
            m_subType = 0;
        } else if (m_subType < EventNcClickOnWindow || m_subType > EventDoubleClickInWindow) {
            // An event that was not about a window becomes a non-client click on it. The old
            // target is dropped, since it has no part in the activation.
            m_subType = EventNcClickOnWindow;
            SetTarget(nullptr, false);
            SetPoint(PresentMousePoint());
        }
    } else if (code >= 10 && code <= 12) {
        static constexpr int32_t subTypes[] = {EventCloseRequest, 26, 27};
        m_subType = subTypes[code - 10];
    } else if (code >= 15 && code <= 26) {
        m_subType = 51 + (code - 15);
    } else if (code >= 27 && code <= 32) {
        m_subType = 64 + (code - 27);
    } else if (code < 1000) {
        // Takes the codes up to 999 not handled above, negative ones included.
        m_subType = 0;
    } else if (code < 2000) {
        VisualObject* field = CurrentWindowObject(code - 1000);
        // A cell of a repeating-row field is reached through the row field.
        if (field != nullptr && field->m_parent != nullptr &&
            field->m_parent->m_kindCode == ObjectKindRepeatingRows)
            field = field->m_parent;
        SetTarget(field, true);
        m_subType = EventGoToField;
    } else if (code < 3000) {
        int32_t n = code - 2000;
        VisualObject* field = CurrentWindowObject(n);
        // If the event already is this click on this field, its original point and modifiers are
        // worth keeping and nothing changes.
        if (!(m_subType == EventClickOnField && m_target == field && field != nullptr))
            setField(EventClickOnField, n);
    } else if (code < 4000) {
        setField(EventClickNotEnterable, code - 3000);
    } else if (code < 5000) {
        setField(EventDoubleClickNotEnterable, code - 4000);
    } else if (code >= 11000 && code < 12000) {
        int32_t command = code - 11000;
        // Setting the same command again keeps its value; a different command starts with value 0.
        if (!(m_subType == EventWrappedCommand && m_extra == command)) {
            m_subType = EventWrappedCommand;
            m_extra = command;
            m_value2 = 0;
        }
    } else {
        m_subType = 0;
    }
}

// ---- Running ----

void EventObject::Run() {
    // Runs in two stages: delivery first, and the built-in effect only if nobody answered. Any
    // answer, even the shared null action, ends the matter before CarryOut.
    if (m_type == EventNothing)
        return;
    ResultSlot result;
    bool deliver = true;
    // The skip mark holds for one run: it is cleared here and the event goes straight to CarryOut.
    // EventGoDelivered is delivered regardless.
    if (m_skip && m_type != EventGoDelivered) {
        m_skip = 0;
        deliver = false;
    }
    if (deliver) {
        if (m_type == EventField) {
            if (TargetIsLive())
                Deliver(m_target, *this, result.Get());
        } else if (m_direct) {
            // A direct event whose target is gone is dropped by the null action. A field event in
            // the same position stays unanswered instead and goes on to the application.
            if (TargetIsLive())
                Deliver(m_target, *this, result.Get());
            else
                result.Get().reset(SharedNullAction());
        } else if (VisualObject* field = CurrentField()) {
            Deliver(field, *this, result.Get());
        }
        // What no object took goes to the application's event processing.
        if (!result.IsSet())
            ProgramState().application.processQueuedEvent(*this, result.Get());
    }
    if (result.IsSet()) {
        result.RunResult();
        return;
    }
    // The follow-up action runs within this call, not through the queue, so a chain of re-labelled
    // events is worked off before Run returns.
    CarryOut(result.Get());
    result.RunResult();
}

// Puts the effect of the event into result for Run to run; an empty result means that nothing more
// follows.
void EventObject::CarryOut(std::unique_ptr<PendingAction>& result) {
    switch (m_type) {
    case EventClickNotEnterable:
    case EventDoubleClickNotEnterable:
        // Turns into a field event for the target, with this event's type as the detail.
        if (TargetIsLive())
            result = NewFieldEvent22WithValue(m_target, m_type, m_value2);
        return;
    case EventWrappedAction: {
        std::unique_ptr<PendingAction> wrapped = std::move(m_wrapped);
        if (wrapped == nullptr)
            return;
        if (wrapped->Kind() == PendingActionVariableChange) {
            // The copy is taken before the change runs, so the event announcing it carries the
            // change in the state it had beforehand.
            std::unique_ptr<PendingAction> copy = wrapped->Clone();
            wrapped->Run();
            auto event = std::make_unique<EventObject>(EventWrappedVariableChange);
            event->m_wrapped = std::move(copy);
            result = std::move(event);
            return;
        }
        result = std::move(wrapped);
        return;
    }
    case EventWrappedVariableChange:
        // The change itself has already run; this event merely announced it, so its copy is
        // discarded without running.
        m_wrapped.reset();
        return;
    case EventRelabelledMessage:
    case EventFocusMoved:
    case EventFirstActivation:
    case EventReactivation:
    case EventWindowNotDocked:
    case EventNavigationResult:
    case EventRelabelled62:
    case EventRelabelled69:
    case EventRelabelled72:
    case EventGoToCell: {
        // Nobody took the event under its label, so it runs again as what it was. It gets there as
        // a copy, which takes the wrapped action along.
        std::unique_ptr<PendingAction> copy = TakeCopy();
        ResolveSubType(copy);
        result = std::move(copy);
        return;
    }
    case EventNcClickOnWindow:
    case EventNcDoubleClickOnWindow:
    case EventActivateWindow:
    case EventClickInWindow:
    case EventDoubleClickInWindow:
        CarryOutWindowActivation(result);
        return;
    case EventGiveCurrentField:
    case EventGoToField:
    case EventClickOnField:
    case EventDoubleClickOnField:
    case EventMnemonic:
        CarryOutTargetHandling(result);
        return;
    default:
        return;
    }
}

// Gives the focus to the target and passes on what brought it there. The types that aim at a field
// become the types an object handles, and EventGiveCurrentField becomes EventNothing, as it has no
// effect beyond the focus.
void EventObject::CarryOutTargetHandling(std::unique_ptr<PendingAction>& result) {
    if (!TargetIsLive())
        return;
    VisualObject* target = m_target;
    switch (m_type) {
    case EventGoToField:
        m_type = EventGoDelivered;
        break;
    case EventClickOnField:
        m_type = EventClickOnObject;
        break;
    case EventDoubleClickOnField:
        m_type = EventDoubleClickOnObject;
        break;
    case EventMnemonic:
        m_type = EventKey;
        break;
    default:
        m_type = EventNothing;
        break;
    }
    if (target != CurrentField() || m_type == EventNothing) {
        if (target->AcceptsEvent(*this)) {
            // The target handles the going before it becomes the current field. The type is then
            // emptied, so the event does not come back a second time when the focus label is
            // resolved.
            if (m_type == EventGoDelivered) {
                ActionResult ignored;
                target->HandleEvent(*this, ignored);
                m_type = EventNothing;
            }
            std::unique_ptr<PendingAction> copy = TakeCopy();
            // The new field first hears that the focus moved to it. If it does not take that,
            // ResolveSubType restores the click or key, which then reaches it as the current
            // field.
            RetypeAction(EventFocusMoved, copy);
            result = std::move(copy);
            // The current field changes before Run runs the result, because the re-labelled event
            // is delivered to whichever field is current then.
            SetCurrentField(target);
            return;
        }
    }
    // The target is already current or does not accept the focus; it still gets the click or key
    // directly.
    if (m_type != EventNothing)
        Deliver(target, *this, result);
}

// Brings the window to the front, gives one of its fields the focus and sees to it that the mouse
// message behind the event arrives afterwards. The main window just gets the message, and a window
// already in front with the focus in it needs no activation.
void EventObject::CarryOutWindowActivation(std::unique_ptr<PendingAction>& result) {
    NativeWindow* window = m_window;
    if (window == nullptr || !NativeWindow::IsLive(window))
        return;
    // A differing serial means that the pointer now leads to a later window; the event was not for
    // that one.
    if (m_windowSerial != 0 && static_cast<uint32_t>(window->m_serial) != m_windowSerial)
        return;
    // The message each activation event stands for (none for 37).
    static constexpr int32_t codes[] = {WindowEventNcButtonDown, WindowEventNcDoubleClick, 0,
                                        WindowEventButtonDown, WindowEventDoubleClick};
    // The index relies on the five window event types being consecutive, in the order of this
    // table.
    int32_t code = codes[m_type - EventNcClickOnWindow];
    std::unique_ptr<WindowMessageAction> message;
    if (code != 0)
        message = std::make_unique<WindowMessageAction>(code, window, GetPoint(), m_value2);
    VisualObject* owner = window->m_ownerObject;
    if (window->m_window == ProgramMainWindow()) {
        // The message goes directly to the main window's owner and its answer is not used; result
        // stays empty.
        if (message != nullptr && owner != nullptr && VisualObject::IsVisualObject(owner)) {
            ActionResult ignored;
            owner->HandleEvent(*message, ignored);
        }
        return;
    }
    // A window put in front by the program (a window a method or the
    // debugger opened) is not active yet while the current field is still
    // in the window that was: the message would go back to that field,
    // which hands it on as this same activation. It is activated first.
    VisualObject* current = CurrentField();
    bool fieldElsewhere = current != nullptr && VisualObject::IsVisualObject(current) &&
                          current->m_nativeWindow != window && !window->IsInFloatingLayer();
    if (window == NativeWindow::FrontWindow() && !fieldElsewhere) {
        if (message != nullptr) {
            result = std::move(message);
        } else {
            auto event =
                std::make_unique<EventObject>(EventGiveCurrentField, m_value, m_value2, nullptr, nullptr);
            // Records a serial only if this event had one, so the check of the target gets no
            // stricter than it was.
            event->SetTarget(m_target, m_targetSerial != 0);
            result = std::move(event);
        }
        return;
    }
    // Must be read before BringToFront, which changes the order of the windows it asks about.
    bool wasInFront = window == NativeWindow::FirstNormalWindow() ||
                      window == NativeWindow::FirstFloatingWindow() || WindowIsDocked(window);
    window->BringToFront(true);
    // A plain activation names the field to enter; a click returns to the field the window last
    // had.
    VisualObject* field = m_type == EventActivateWindow ? m_target : window->m_currentField;
    if (field != nullptr && !VisualObject::IsVisualObject(field))
        field = nullptr;
    // A window never entered before enters its first field when it takes
    // over from another window's field.
    if (field == nullptr && !fieldElsewhere)
        return;
    // A missing or unwilling field is replaced by one the owner finds for the focus.
    if (field == nullptr || !field->AcceptsEvent(*this))
        field = owner != nullptr && VisualObject::IsVisualObject(owner) ? owner->FindFocusTarget(true, false)
                                                                        : nullptr;
    if (field == nullptr)
        return;
    // Set before the result runs, so that the activation event is delivered to the newly entered
    // field.
    SetCurrentField(field);
    auto event = std::make_unique<EventObject>(EventGiveCurrentField, m_value, m_value2, nullptr, nullptr);
    event->SetTarget(field, true);
    bool newlyActivated = false;
    if (window == NativeWindow::FirstNormalWindow() && window != LastActivatedWindow()) {
        SetLastActivatedWindow(window);
        newlyActivated = true;
    }
    // Read before the mark is set on the next line; it separates a window's first activation from
    // later ones.
    bool first = window->m_activated == 0;
    window->m_activated = 1;
    std::unique_ptr<PendingAction> relabelled = std::move(event);
    // A window's first activation takes precedence over a return to it. A window that was already
    // in front and is not newly activated gets neither label, and the event just gives the focus.
    if (first)
        RetypeAction(EventFirstActivation, relabelled);
    else if (newlyActivated || !wasInFront)
        RetypeAction(EventReactivation, relabelled);
    result = std::move(relabelled);
    NotifyAllWindows(NotifyActivationChanged, 0, 0);
    // The message waits until the method queue is idle.
    if (message != nullptr)
        if (ActionQueue* main = QueueEntry(QueueEntryMain)) {
            // Both go to the head of the queue, so the one pushed last runs first: the wait, then
            // the message. The activation in result runs before either, directly from Run.
            main->PushFront(std::move(message));
            main->PushFront(std::make_unique<WaitAction>(WaitAfterCycle));
        }
}
