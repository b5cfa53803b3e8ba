/*
 * Turns window messages and event objects into the next step for fields, containers and windows: a
 * follow-up event, a queued report to the methods, or nothing more to do. The outcome travels in
 * the ActionResult; once it is set, by SetHandled or Replace, most later steps leave it alone. An
 * object's own rule runs first in HandleObjectEvent, then the action climbs from parent to parent
 * through HandleNavigation and reaches the window's owner object through PassToWindowOwner.
 * NavigationFlags, the hovered field and the methods and main queues hold what must last between
 * messages, such as the window that a first press activated.
 */
#include "windows/navigation.h"

#include "core/host/action_result.h"
#include "core/host/program_state.h"
#include "core/text/key_code.h"
#include "library/class_access.h"
#include "platform/draw/system_metrics.h"
#include "platform/gui/focus.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/drag_state.h"
#include "shell/native_windows/help_bar.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/scroll_view.h"
#include "shell/native_windows/visual_object.h"
#include "shell/native_windows/window_activation.h"
#include "shell/native_windows/window_events.h"
#include "shell/native_windows/window_layers.h"
#include "shell/native_windows/window_message_action.h"
#include "shell/native_windows/window_services.h"
#include "sql/query_document.h"
#include "windows/button_strip_part.h"
#include "windows/container_object.h"
#include "windows/window_parts.h"

namespace {

// The action as an event object; null for any other action.
EventObject* AsEvent(PendingAction& action) {
    return action.Kind() == PendingActionEvent ? dynamic_cast<EventObject*>(&action) : nullptr;
}

// An event of the type for the target (its serial recorded; null: the
// current field), with the point and the key word.
std::unique_ptr<EventObject> NewEvent(int32_t type, VisualObject* target, Point point, uint32_t value2) {
    auto event = std::make_unique<EventObject>(type, 0, value2, nullptr, nullptr);
    event->SetTarget(target, true);
    event->SetPoint(point);
    return event;
}

// The event re-labelled with the type (its own type kept as the sub type).
std::unique_ptr<PendingAction> Relabelled(std::unique_ptr<EventObject> event, int32_t type) {
    // RetypeAction works on an owning slot of the base type, so the event is moved there first and
    // the slot, not the old pointer, is returned.
    std::unique_ptr<PendingAction> slot = std::move(event);
    EventObject::RetypeAction(type, slot);
    return slot;
}

// Takes a pointer that may be stale. Callers ask again after tracking or an event has run, before
// they read the object's members.
bool IsLiveObject(const VisualObject* object) {
    return object != nullptr && VisualObject::IsVisualObject(object);
}

// Null for an object without a window, and also when the window it names no longer exists; the
// existence test must come before m_ownerObject is read.
VisualObject* WindowOwnerOf(const VisualObject& object) {
    NativeWindow* window = object.m_nativeWindow;
    if (window == nullptr || !NativeWindow::Exists(window))
        return nullptr;
    return window->m_ownerObject;
}

// The null test matters: without it an object that has no window would count as being in front
// whenever no window is in front.
bool IsFrontWindow(const NativeWindow* window) {
    return window != nullptr && Layers().front == window;
}

// Null is accepted, so that an answer of ButtonFor can be tested directly.
bool IsButtonKind(const VisualObject* object) {
    return object != nullptr &&
           (object->m_kindCode == ObjectKindTextButton || object->m_kindCode == ObjectKindButtonControl);
}

// The button of a role for a key: the container's own when the object is
// one, else that of the focus object when it is a repeating-row field, else
// the parent's.
VisualObject* ButtonFor(VisualObject& object, VisualObject* ContainerObject::*role) {
    // The first container found decides, even when its role is empty: a container without a
    // default button answers null and its parent is not asked. The role is a member pointer, so
    // one search serves the default, cancel and focused buttons.
    if (ContainerObject* container = AsContainer(&object))
        return container->*role;
    VisualObject* focus = FocusObject();
    if (focus != nullptr && focus->m_kindCode == ObjectKindRepeatingRows)
        if (ContainerObject* rows = AsContainer(focus))
            return rows->*role;
    if (ContainerObject* parent = AsContainer(object.m_parent))
        return parent->*role;
    return nullptr;
}

// The action goes to the front of the queue, so of several pushed in a row the last one lies
// first. Without a methods queue it is dropped.
void PushToMethods(std::unique_ptr<PendingAction> action) {
    if (ActionQueue* methods = QueueEntry(QueueEntryMethods))
        methods->PushFront(std::move(action));
}

// The front rule of PushToMethods holds here too: what must lie first is pushed last.
void PushToMain(std::unique_ptr<PendingAction> action) {
    if (ActionQueue* main = QueueEntry(QueueEntryMain))
        main->PushFront(std::move(action));
}

// Runs an event at once, direct to its target.
void RunDirect(int32_t type, VisualObject* target, Point point, uint32_t value2) {
    // The event has run by the time this returns, so the target may be gone; callers that go on
    // with the object test it with IsLiveObject.
    std::unique_ptr<EventObject> event = NewEvent(type, target, point, value2);
    event->SetDirect(true);
    event->Run();
}

// The key rule of HandleObjectEvent.
void HandleKey(VisualObject& object, WindowMessageAction& message, ActionResult& result) {
    // Picks an event type for the key and puts that event in the result at the end. Branches that
    // act by themselves return early, either with the result set or, when the key is left to
    // others, with it unset.
    KeyCode key{message.KeyCodeValue()};
    bool instance = DrawsInWindowInstance(object);
    int32_t type = EventNothing;
    if (key.IsSpecial()) {
        uint8_t number = key.KeyNumber();
        // The range test relies on the numbers of the arrow and paging keys lying together between
        // KeyUp and KeyEnd.
        if ((number >= KeyUp && number <= KeyEnd) || number == KeyBackspace) {
            type = EventKey;
        } else if (number == KeyTab) {
            type = key.HasShift() ? EventPreviousField : EventNextField;
        } else if (number == KeyReturn || number == KeyEnter) {
            // In a window instance the host can switch Return and Enter off; the result then stays
            // unset and the key travels on to the parent.
            if (instance && !NavigationHost().returnKeyOption())
                return;
            VisualObject* defaultButton = ButtonFor(object, &ContainerObject::m_defaultButton);
            // In the 3-D look the button with the focus takes the key before the default button
            // does. Flag 21 on the key skips this and goes straight to the default button.
            if (GraphicsSettings().threeDLook && !key.HasFlag21()) {
                VisualObject* focused = ButtonFor(object, &ContainerObject::m_focusedButton);
                if (focused != nullptr && focused != defaultButton) {
                    // A focused object that is no button swallows the key: nothing is pressed, and
                    // the default button does not get it either.
                    if (!IsButtonKind(focused)) {
                        result.SetHandled();
                        return;
                    }
                    focused->SetPressed(true);
                    // When the focused button is also the cancel button, the cancel event goes out
                    // instead of a click, just as Escape would send it.
                    if (focused == ButtonFor(object, &ContainerObject::m_cancelButton)) {
                        result.Replace(NewEvent(EventCancelButton, nullptr, Point{0, 0}, key.code));
                        return;
                    }
                    // The click is reported with a space as its key, not with the Return or Enter
                    // that caused it.
                    KeyCode space{};
                    MakeCharacterKeyCode(space, ' ', false, false, false);
                    focused->RaiseClick(FieldEventClick, space.code);
                    result.SetHandled();
                    return;
                }
            }
            // Only a real button is shown pressed, but the default button event is sent even when
            // there is none.
            if (IsButtonKind(defaultButton))
                defaultButton->SetPressed(true);
            // Both flags are written at each press, so a value from an earlier key cannot linger:
            // Return gives enterPressed false and returnPressed true, Enter the reverse.
            NavigationFlags().enterPressed = number == KeyEnter;
            NavigationFlags().returnPressed = number == KeyReturn;
            type = EventDefaultButton;
        } else if (number == 31) {
            // With the key events setting the key is queued for the methods and marked handled
            // here; otherwise it falls through to the replacement at the end.
            if (instance && LibrarySettingOn(object, LibrarySettingKeyEvents)) {
                PostKeyEventToMethods(nullptr, EventKeyTwelve, key.code, result);
                return;
            }
            type = EventKeyTwelve;
        } else if (number == KeyEscape) {
            // Escape obeys the same host option as Return, and is left unset for the parent when
            // the option is off.
            if (instance && !NavigationHost().returnKeyOption())
                return;
            VisualObject* cancelButton = ButtonFor(object, &ContainerObject::m_cancelButton);
            if (IsButtonKind(cancelButton))
                cancelButton->SetPressed(true);
            type = EventCancelButton;
        } else if (number == KeyDelete) {
            // Delete with a selection is the text control's own.
            if (object.m_kindCode == ObjectKindTextEdit && !object.HasTextSelection())
                type = EventKey;
        } else if (number == KeyInsert) {
            // Insert is reported only in a window instance with the key events setting. Elsewhere
            // the type stays EventNothing and the key is left alone.
            if (instance && LibrarySettingOn(object, LibrarySettingKeyEvents)) {
                PostKeyEventToMethods(nullptr, EventKey, key.code, result);
                return;
            }
        }
    } else if (key.IsCharacter()) {
        // Control alone is a shortcut, not a field key; Control with Alt is
        // AltGr.
        if (key.HasControl() == key.HasAlt())
            type = EventKey;
    }
    // An unset result is the sign that the key was not used; HandleObjectEvent then passes it on
    // upwards.
    if (type == EventNothing)
        return;
    // A plain key in a window instance is offered in a fixed order: first to a selection that can
    // be nudged, then as an announced key when the setting asks for it, and last as a single event
    // on the methods queue. It does not replace the result as it does outside an instance.
    if (type == EventKey && instance) {
        if (object.WindowHasSelection() && object.NudgeSelection(key.code)) {
            result.SetHandled();
            return;
        }
        if (LibrarySettingOn(object, LibrarySettingKeyEvents)) {
            PostKeyEventToMethods(nullptr, EventKey, key.code, result);
            return;
        }
        PushToMethods(NewEvent(EventKey, nullptr, Point{0, 0}, key.code));
        result.SetHandled();
        return;
    }
    // The target is null, so the event is meant for the field that is current when it is carried
    // out.
    result.Replace(NewEvent(type, nullptr, Point{0, 0}, key.code));
}

// Simulated input of the method language for the object (types 48 to 50).
void HandleSimulatedInput(VisualObject& object, EventObject& event, ActionResult& result) {
    // The event may name another object, which gets it while it is live. A serial of 0 fits any
    // object at the address; another serial must equal the object's own, so that a new object at
    // an old address is not taken for the target.
    VisualObject* target = event.Target();
    bool forObject =
        target == &object && (event.TargetSerial() == 0 || event.TargetSerial() == object.Serial());
    if (!forObject) {
        if (target != nullptr && event.TargetIsLive())
            target->HandleEvent(event, result);
        return;
    }
    // The object acts only as the current field, or as the current child of a parent that is the
    // current field, such as a cell of a row field. For any other object the input is marked
    // handled without effect.
    VisualObject* current = CurrentField();
    bool handled = current == &object;
    if (!handled && object.m_parent != nullptr && object.m_parent == current)
        if (ContainerObject* parent = AsContainer(object.m_parent))
            handled = parent->CurrentChild() == &object;
    if (handled && event.Type() == EventSimulatedScroll) {
        ScrollView* view = object.PrimaryScrollView();
        KeyCode key{event.Value2()};
        uint8_t number = key.KeyNumber();
        // A count of 0 scrolls once.
        int32_t times = event.Extra() > 0 ? event.Extra() : 1;
        if (view != nullptr) {
            int32_t h = view->Offset(false);
            int32_t v = view->Offset(true);
            // The steps are added up and the view scrolls once at the end. With a vertical page of
            // 20, an offset of 100 and a count of 3, KeyDown gives 160. The arrows move by a full
            // page, as the page keys do, and no limit is applied to the sum here.
            for (int32_t i = 0; i < times; ++i) {
                switch (number) {
                case KeyUp:
                    v -= object.m_verticalPage;
                    break;
                case KeyDown:
                    v += object.m_verticalPage;
                    break;
                case KeyLeft:
                    h -= object.m_horizontalPage;
                    break;
                case KeyRight:
                    h += object.m_horizontalPage;
                    break;
                case KeyPageUp:
                    v -= object.m_verticalPage;
                    break;
                case KeyPageDown:
                    v += object.m_verticalPage;
                    break;
                case 23:
                    h -= object.m_horizontalPage;
                    break;
                case 24:
                    h += object.m_horizontalPage;
                    break;
                default:
                    break;
                }
            }
            view->ScrollTo(h, v, 0);
        }
    } else if (handled) {
        // A combo gets detail 89 for both kinds of click, so its detail does not tell a click from
        // a double click.
        int32_t detail = event.Type() == EventSimulatedClick ? FieldEventClick : FieldEventDoubleClick;
        if (object.m_kindCode == ObjectKindCombo)
            detail = 89;
        result.Replace(NewFieldEvent22WithValue(&object, detail, event.Value2()));
        return;
    }
    // Reached after a scroll, also when there was no view to scroll, and for an object that is not
    // current. The input ends here in each case.
    result.SetHandled();
}

} // namespace

// --- State ---

NavigationState& NavigationFlags() {
    // One state for the whole program, made at the first call. Callers get a reference, so a
    // change made through it is seen by the next message.
    static NavigationState state;
    return state;
}

NavigationHostServices& NavigationHost() {
    // One shared set, as for NavigationFlags; the returned reference lets the host put its own
    // services in place.
    static NavigationHostServices services;
    return services;
}

NavigationQueryServices& NavigationQueries() {
    static NavigationQueryServices services;
    return services;
}

namespace {

// Whether a right press in the container is a context press: not in a
// window instance whose library leaves the right button to its methods,
// nor in a query window over an SQL session.
bool TakesContextPress(const ContainerObject& container) {
    if (DrawsInWindowInstance(container) && LibrarySettingOn(container, LibrarySettingRightButton))
        return false;
    // Only the container that is the query window's own content is asked about its query; other
    // containers in that window take the context press.
    const NativeWindow* window = container.m_nativeWindow;
    if (window != nullptr && window->m_windowKind == QueryWindowKind && window->m_content == &container)
        return NavigationQueries().isNativeQuery(container);
    return true;
}

} // namespace

// False for an object without a window as well, so an object not yet shown in a window counts as
// outside any instance.
bool DrawsInWindowInstance(const VisualObject& object) {
    VisualObject* owner = WindowOwnerOf(object);
    return owner != nullptr && owner->m_kindCode == ObjectKindWindowInstance;
}

// An object without a library reads every setting as off; any byte other than 0 counts as on.
bool LibrarySettingOn(const VisualObject& object, int setting) {
    Library* library = object.OwningLibrary(nullptr);
    return library != nullptr && CachedSettingByte(library, setting) != 0;
}

// --- The shared rule ---

void HandleObjectEvent(VisualObject& object, PendingAction& action, ActionResult& result) {
    // The object's own rule applies only while no result is set, but the climb to the parent below
    // happens either way, as long as the object is still live.
    if (!result.IsSet()) {
        if (action.Kind() == PendingActionWindowMessage) {
            auto& message = static_cast<WindowMessageAction&>(action);
            if (message.Code() == WindowEventKey) {
                HandleKey(object, message, result);
            } else if (message.Code() == WindowEventHelpObject) {
                // Help mode ends with the one object it was asked for.
                object.ShowHelpAtPoint(nullptr, message.GetPoint());
                SetContextHelpMode(nullptr);
                result.SetHandled();
            }
        } else if (EventObject* event = AsEvent(action)) {
            KeyCode keys{event->Value2()};
            switch (event->Type()) {
            case EventClickOnObject:
            case EventDoubleClickOnObject:
                // The tracking loop runs until the press is over and may set the result itself. If
                // it does not, the press is marked handled so that it is not acted on again
                // further up.
                object.ModalTrackingLoop(event->Type() == EventClickOnObject ? TrackPress : TrackDoublePress,
                                         event->GetPoint(), event->Value2(), result);
                if (!result.IsSet())
                    result.SetHandled();
                break;
            case EventClickNotEnterable:
            case EventDoubleClickNotEnterable:
                // A right press reaches methods only with library setting 10;
                // the drag of an object component is its own.
                if (keys.HasAlt() && !LibrarySettingOn(object, LibrarySettingRightButton))
                    break;
                // The event's target may have gone since the event was made; the object itself
                // then stands in for it. The second argument is true for the left button.
                DragState::TrackDrag(event->TargetIsLive() ? event->Target() : &object, !keys.HasAlt(),
                                     event->GetPoint());
                // The drag may have removed the object, so it is tested for life before its kind
                // is read.
                if (IsLiveObject(&object) && object.m_kindCode == ObjectKindComponent)
                    result.SetHandled();
                break;
            case EventSimulatedClick:
            case EventSimulatedDoubleClick:
            case EventSimulatedScroll:
                HandleSimulatedInput(object, *event, result);
                break;
            default:
                // These types are only forwarded. The test against the object itself keeps it from
                // handing the event back to itself without end.
                if ((event->Type() >= 52 && event->Type() <= 61) || event->Type() == 67 ||
                    event->Type() == 68) {
                    VisualObject* target = event->Target();
                    if (target != nullptr && target != &object && event->TargetIsLive())
                        target->HandleEvent(*event, result);
                }
                break;
            }
        }
    }
    // Any of the handlers above may have ended the object's life, and its parent can then no
    // longer be read.
    if (!IsLiveObject(&object))
        return;
    if (object.m_parent != nullptr)
        object.m_parent->HandleNavigation(&object, action, result);
    else
        PassToWindowOwner(object, action, result);
}

// A window message goes to the owner whatever the result says, and the owner's HandleMessage looks
// at the result itself. Of the events only an unanswered close request passes; the others end
// here.
void PassToWindowOwner(VisualObject& object, PendingAction& action, ActionResult& result) {
    VisualObject* owner = WindowOwnerOf(object);
    if (!IsLiveObject(owner))
        return;
    if (action.Kind() == PendingActionWindowMessage) {
        owner->HandleMessage(static_cast<WindowMessageAction&>(action), result);
        return;
    }
    EventObject* event = AsEvent(action);
    if (event != nullptr && event->Type() == EventCloseRequest && !result.IsSet())
        if (ContainerObject* container = AsContainer(owner))
            container->HandleCloseRequest(action, result);
}

// --- Reports ---

void PostKeyEventToMethods(VisualObject* target, int32_t eventType, uint32_t key, ActionResult& result) {
    // Three pushes to the front, so the queue reads in reverse: the announcing event, then the
    // command, then the key event itself. Changing the order of the pushes would announce the key
    // after its event. Only the key event carries the target.
    PushToMethods(NewEvent(eventType, target, Point{0, 0}, key));
    PushToMethods(std::make_unique<CommandAction>(CommandKeyAnnounced));
    PushToMethods(NewEvent(EventKeyAnnounced, nullptr, Point{0, 0}, key));
    result.SetHandled();
}

// The message is marked handled even for a window that is no instance and gets no report.
void ReportWindowEvent(ActionResult& result, int32_t eventType, VisualObject& window) {
    result.SetHandled();
    if (!DrawsInWindowInstance(window))
        return;
    std::unique_ptr<EventObject> event = NewEvent(eventType, &window, Point{0, 0}, 0);
    NativeWindow* native = window.m_nativeWindow;
    // A visible window hears of the change at once. For a hidden one, or one without a system
    // window, the event waits on the main queue.
    if (native != nullptr && native->m_window != nullptr && platform::IsWindowVisible(native->m_window))
        event->Run();
    else
        PushToMain(std::move(event));
}

namespace {

// Hover and band reports are made for the front window of a window
// instance while the no-hover switch is off.
bool ReportsHover(const VisualObject& object) {
    return !NavigationFlags().noHover && DrawsInWindowInstance(object) &&
           IsFrontWindow(object.m_nativeWindow);
}

} // namespace

// The move is marked handled before the setting is read, so a field whose library has hover events
// off is not recorded, and the next move over it comes here again.
void MouseEnteredField(VisualObject* object, ActionResult& result) {
    if (object == nullptr || object == HoveredField() || !ReportsHover(*object))
        return;
    result.SetHandled();
    if (!LibrarySettingOn(*object, LibrarySettingHoverEvents))
        return;
    // Recorded before the event runs, so that a mouse move handled during the event finds the
    // field already entered and does not report it twice.
    SetHoveredField(object);
    RunDirect(EventMouseEntered, object, Point{0, 0}, 0);
}

// The field is forgotten even when the leaving is not reported, for instance because its window is
// no longer in front. While the no-hover switch is on nothing changes and the field stays
// recorded.
void MouseLeftField(ActionResult& result) {
    VisualObject* hovered = HoveredField();
    if (hovered == nullptr || NavigationFlags().noHover)
        return;
    result.SetHandled();
    if (LibrarySettingOn(*hovered, LibrarySettingHoverEvents) && DrawsInWindowInstance(*hovered) &&
        IsFrontWindow(hovered->m_nativeWindow))
        RunDirect(EventMouseLeft, hovered, Point{0, 0}, 0);
    SetHoveredField(nullptr);
}

// Reports a press or release by its point against two rectangles. The event runs before this
// returns, so callers must test the object again if they go on with it.
void ReportMouseOutsideBand(VisualObject* object, bool released, bool rightButton, Point point) {
    if (object == nullptr || !object->m_enterable || !ReportsHover(*object))
        return;
    // A repeating-row field stands for its current cell.
    if (object->m_kindCode == ObjectKindRepeatingRows)
        if (ContainerObject* rows = AsContainer(object); rows != nullptr && rows->CurrentChild() != nullptr)
            object = rows->CurrentChild();
    Rect rect, inner;
    object->GetRect(rect);
    object->GetInnerRect(inner);
    // The band is the part of the outer rectangle outside the inner one. With an outer width of 0
    // to 100 and an inner one of 2 to 98, a point at 1 is in the band and ends here; a point at
    // 50, or one outside both, is reported.
    if (rect.ContainsPoint(point) && !inner.ContainsPoint(point))
        return;
    int32_t type;
    // The two buttons hang on different settings: the left one on hover events, the right one on
    // the right button setting.
    if (!rightButton) {
        if (!LibrarySettingOn(*object, LibrarySettingHoverEvents))
            return;
        type = released ? EventReleasedOutsideBand : EventPressedOutsideBand;
    } else {
        if (!LibrarySettingOn(*object, LibrarySettingRightButton))
            return;
        type = released ? EventRightReleasedOutsideBand : EventRightPressedOutsideBand;
    }
    RunDirect(type, object, point, 0);
}

// --- The container's handling ---

bool ContainerObject::AcceptsEvent(const PendingAction& action) {
    // A container with children refuses the two presses on an object, whatever the base class
    // would say; an empty container leaves them to the base rule.
    const EventObject* event =
        action.Kind() == PendingActionEvent ? dynamic_cast<const EventObject*>(&action) : nullptr;
    if (event != nullptr && m_firstChild != nullptr &&
        (event->Type() == EventClickOnObject || event->Type() == EventDoubleClickOnObject))
        return false;
    return VisualObject::AcceptsEvent(action);
}

// A step to the next or previous field looks inside this container first. When a field is found
// the result is set, so HandleObjectEvent only passes the action up. With Alt held, or when the
// search finds the container itself, the step is left to the parent's search.
void ContainerObject::HandleEvent(PendingAction& action, ActionResult& result) {
    EventObject* event = AsEvent(action);
    if (event != nullptr && !result.IsSet() &&
        (event->Type() == EventNextField || event->Type() == EventPreviousField) &&
        !KeyCode{event->Value2()}.HasAlt()) {
        VisualObject* target = FindFocusTarget(true, event->Type() == EventPreviousField);
        if (target != nullptr && target != this)
            result.Replace(NewEvent(EventGoToField, target, Point{0, 0}, event->Value2()));
    }
    HandleObjectEvent(*this, action, result);
}

// Looks for the next field among the siblings of the source. With children A and B, a step from A
// goes to B. A step from B finds no sibling, so B is made current and a wrapping event is sent;
// when that comes back to a top-level container, the search starts at the first child and finds A.
void ContainerObject::HandleNavigation(VisualObject* source, PendingAction& action, ActionResult& result) {
    EventObject* event = AsEvent(action);
    int32_t type = event != nullptr ? event->Type() : EventNothing;
    // The range test holds only while the four step types, plain and wrapping, have neighbouring
    // numbers.
    if (!result.IsSet() && type >= EventNextField && type <= EventPreviousFieldWrapping) {
        bool backwards = type == EventPreviousField || type == EventPreviousFieldWrapping;
        bool wrapping = type == EventNextFieldWrapping || type == EventPreviousFieldWrapping;
        bool alt = KeyCode{event->Value2()}.HasAlt();
        VisualObject* child;
        if (!wrapping) {
            // Tab with Alt leaves a container that is the current field.
            if (alt && m_parent != nullptr && CurrentField() == this) {
                m_parent->HandleNavigation(this, action, result);
                return;
            }
            // A source that is no direct child gives no starting point, so the search finds
            // nothing and goes on to the wrap.
            child = source != nullptr && source->m_parent == this
                        ? (backwards ? source->m_previousSibling : source->m_nextSibling)
                        : nullptr;
        } else {
            // Wrapping is the top-level container's: an inner one goes on
            // after itself in its parent.
            if (m_parent != nullptr) {
                // The step is made anew as a plain one, so the parent first tries its own
                // remaining children and wraps only after those. The climb to the window owner is
                // left to the parent.
                auto step = NewEvent(backwards ? EventPreviousField : EventNextField, nullptr,
                                     event->GetPoint(), event->Value2());
                m_parent->HandleNavigation(this, *step, result);
                return;
            }
            child = backwards ? m_lastChild : m_firstChild;
        }
        VisualObject* found = nullptr;
        // The child pointer has already moved on when the loop sees a hit, so only found may be
        // used afterwards.
        for (; child != nullptr && found == nullptr;
             child = backwards ? child->m_previousSibling : child->m_nextSibling)
            found = child->FindFocusTarget(!alt, backwards);
        // A wrapping search without a hit sends no further event, so a container in which nothing
        // can take the focus does not wrap for ever. When the only hit is already the current
        // field, the result stays unset too.
        if (found != nullptr) {
            if (found != CurrentField())
                result.Replace(NewEvent(EventGoToField, found, Point{0, 0}, event->Value2()));
        } else if (!wrapping) {
            // The method language sees the leaving of the last (first) field
            // before the wrap happens.
            if (source != nullptr && source != CurrentField())
                SetCurrentField(source);
            auto wrap = NewEvent(backwards ? EventPreviousFieldWrapping : EventNextFieldWrapping, nullptr,
                                 event->GetPoint(), event->Value2());
            // The re-labelled event waits as a navigation result and keeps the wrapping type as
            // its sub type, which is needed to carry on the step later.
            result.Replace(Relabelled(std::move(wrap), EventNavigationResult));
        }
    }
    PassToWindowOwner(*this, action, result);
}

// Looks for the key's target from the given child, only for a key with Alt and while no result is
// set. A window that holds its focus lets no mnemonic through, as in HandleMessage.
void ContainerObject::HandleMnemonicKey(VisualObject* child, WindowMessageAction& action,
                                        ActionResult& result) {
    KeyCode key{action.KeyCodeValue()};
    if (result.IsSet() || action.Code() != WindowEventKey || !key.HasAlt() || child == nullptr)
        return;
    if (m_nativeWindow != nullptr && m_nativeWindow->m_focusHeld)
        return;
    if (VisualObject* target = child->FindKeyTarget(key.code))
        result.Replace(NewEvent(EventMnemonic, target, Point{0, 0}, key.code));
}

// A request may name another window, and then goes to that window's owner. The test against this
// container stops the hand-over from looping when the named window's owner is attached to a
// different window. A request without a window means this container's own.
void ContainerObject::HandleCloseRequest(PendingAction& action, ActionResult& result) {
    EventObject* event = AsEvent(action);
    if (event == nullptr || result.IsSet())
        return;
    NativeWindow* named = event->Window();
    if (named != nullptr && named != m_nativeWindow) {
        if (NativeWindow::Exists(named) && IsLiveObject(named->m_ownerObject) && named->m_ownerObject != this)
            if (ContainerObject* owner = AsContainer(named->m_ownerObject))
                owner->HandleCloseRequest(action, result);
        return;
    }
    // Marked before the close, so that nothing of the container is touched once Close has run. A
    // container that does not own its window only marks the request and closes nothing.
    result.SetHandled();
    if (m_nativeWindow != nullptr && m_nativeWindow->m_ownerObject == this)
        m_nativeWindow->Close(false);
}

namespace {

// The help bar names the object under the pointer while it shows and the
// container's window is visible and holds the focus, or, while it is
// hidden, for a window that is not floating whose button strip has a help
// pane (the pane shows what the bar would); null otherwise.
HelpBar* HelpBarReporting(const ContainerObject& container) {
    HelpBar* bar = ProgramState().application.helpBar();
    if (bar == nullptr)
        return nullptr;
    const NativeWindow* window = container.m_nativeWindow;
    if (window == nullptr || window->m_window == nullptr || !platform::IsWindowVisible(window->m_window))
        return nullptr;
    const auto* strip = static_cast<const ButtonStripPart*>(container.m_stripPart);
    // Asked before the bar's own state: a window with a help pane reports without the bar being
    // shown and without holding the focus. It must still be visible.
    if (strip != nullptr && strip->HelpPane() >= 1 && !window->IsInFloatingLayer())
        return bar;
    if (!bar->IsShown())
        return nullptr;
    // The focus may sit in a child window of the container's window, which counts as well.
    platform::HWND focus = platform::GetFocus();
    if (focus != window->m_window && !platform::IsChild(window->m_window, focus))
        return nullptr;
    return bar;
}

} // namespace

// Works in a fixed order: the point is recorded, then the help text, the cursor and the hover
// reports follow. Help and cursor come first because the hover events run at once and could remove
// the target.
void ContainerObject::HandlePointerMove(Point point, ActionResult& result) {
    RecordMousePoint(point);
    VisualObject* target = FindTargetByUse(point, TargetUses::DropTarget);
    if (HelpBar* bar = HelpBarReporting(*this)) {
        // An object is told by its parent, which knows it as a part of
        // itself; nothing under the pointer empties the bar. A part of the
        // window tells its own.
        if (ShowPartHelpAtPoint(point)) {
            // Told by the part.
        } else if (target == nullptr) {
            bar->ShowObjectReference(0, 0, 0, 0, 0, 0);
        } else if (target->m_parent != nullptr) {
            target->m_parent->ShowHelpAtPoint(target, point);
        } else {
            target->ShowHelpAtPoint(nullptr, point);
        }
    }
    // While an object is being tracked the cursor is left to the tracking.
    if (!m_tracking) {
        // The size box of a top-level container in the 3-D look sizes the
        // window.
        bool onSizeBox = false;
        if (m_parent == nullptr && ShowsSizeBox(this)) {
            // The width of a vertical scroll bar is used for both sides of the box. With 17 and a
            // rectangle ending at 400 and 300, the box covers x from 383 to 399 and y from 283 to
            // 299.
            int32_t square = platform::GetSystemMetrics(platform::SM_CXVSCROLL);
            onSizeBox = point.x >= m_rect.right - square && point.x < m_rect.right &&
                        point.y >= m_rect.bottom - square && point.y < m_rect.bottom;
        }
        if (onSizeBox)
            SetStandardCursor(platform::HTBOTTOMRIGHT);
        else if (target != nullptr)
            target->UpdateCursor(point);
        else
            SetStandardCursor(platform::HTCLIENT);
    }
    // One move does one half of a change. Going from field A to field B, the first move leaves A
    // and the next one enters B. With nothing under the pointer the hovered field stays as it is.
    if (target != nullptr && target != HoveredField()) {
        if (HoveredField() != nullptr)
            MouseLeftField(result);
        else
            MouseEnteredField(target, result);
    }
    result.SetHandled();
}

// Only a top-level container can answer true. Each part is tested for null before its rectangle is
// asked for, and a point on either part is enough.
bool ContainerObject::OnMenuBarOrStrip(Point point) const {
    if (m_parent != nullptr)
        return false;
    Rect rect;
    if (m_menuBarPart != nullptr) {
        GetPartRect(PartMenuBar, rect);
        if (rect.ContainsPoint(point))
            return true;
    }
    if (m_stripPart != nullptr) {
        GetPartRect(PartButtonStrip, rect);
        if (rect.ContainsPoint(point))
            return true;
    }
    return false;
}

// Each case either sets the result or leaves it unset, and every path ends in the base class's
// handling, also when the result was set on entry.
void ContainerObject::HandleMessage(WindowMessageAction& action, ActionResult& result) {
    if (result.IsSet()) {
        VisualObject::HandleMessage(action, result);
        return;
    }
    NavigationState& flags = NavigationFlags();
    int32_t code = action.Code();
    NativeWindow* window = action.Target();
    // The null test is needed because a message without a window would otherwise match a container
    // that has none.
    bool own = window != nullptr && window == m_nativeWindow;
    Point point = action.GetPoint();
    KeyCode keys{action.KeyCodeValue()};
    // The Alt bit of a press marks the right button.
    bool right = keys.HasAlt();
    switch (code) {
    case WindowEventKey: {
        // While the window holds its focus, a mnemonic must not move it.
        if (m_nativeWindow != nullptr && m_nativeWindow->m_focusHeld)
            break;
        VisualObject* target = FindKeyTarget(keys.code);
        if (target == nullptr)
            break;
        // In an instance with key events the methods get the mnemonic through the queue, with its
        // target; elsewhere it directly replaces the message.
        if (DrawsInWindowInstance(*this) && LibrarySettingOn(*this, LibrarySettingKeyEvents)) {
            PostKeyEventToMethods(target, EventMnemonic, keys.code, result);
            break;
        }
        result.Replace(NewEvent(EventMnemonic, target, Point{0, 0}, keys.code));
        break;
    }
    case WindowEventNcButtonDown:
    case WindowEventNcDoubleClick: {
        // A press on the frame of the own window is left unset for the base class.
        if (own || window == nullptr)
            break;
        VisualObject* owner = window->m_ownerObject;
        // A window whose owner has no object at the point gets no event, and the press ends here.
        if (owner == nullptr || owner->FindTargetByUse(point, TargetUses::AnyObject) == nullptr) {
            result.SetHandled();
            break;
        }
        auto event =
            NewEvent(code == WindowEventNcButtonDown ? EventNcClickOnWindow : EventNcDoubleClickOnWindow,
                     nullptr, point, keys.code);
        event->SetWindow(window, true);
        result.Replace(std::move(event));
        break;
    }
    case WindowEventNcButtonUp:
        if (!own)
            result.SetHandled();
        break;
    case WindowEventButtonDown:
    case WindowEventDoubleClick: {
        bool doubleClick = code == WindowEventDoubleClick;
        // 1. The context press.
        if (!doubleClick && right && TakesContextPress(*this)) {
            // Tracking that leaves the result unset did not use the press, which then goes through
            // the later steps as an ordinary one.
            if (VisualObject* target = FindTargetByUse(point, TargetUses::ContextPress)) {
                target->ModalTrackingLoop(TrackContextPress, point, keys.code, result);
                if (result.IsSet())
                    break;
            }
        }
        if (!own) {
            // A press in another window activates it.
            VisualObject* owner = window != nullptr ? window->m_ownerObject : nullptr;
            if (owner == nullptr || owner->FindTargetByUse(point, TargetUses::AnyObject) == nullptr) {
                result.SetHandled();
                break;
            }
            // A floating window is known by the layer list it belongs to, a docked one by its
            // system window. Both get the click itself, while any other window is first activated
            // by the non-client click.
            bool floating = window->m_layerFirst == &Layers().floatingFirst ||
                            (window->m_window != nullptr && IsDockedWindow(window->m_window));
            std::unique_ptr<EventObject> event;
            if (floating) {
                event = NewEvent(doubleClick ? EventDoubleClickInWindow : EventClickInWindow, nullptr, point,
                                 keys.code);
            } else {
                // Made with where the mouse is now: the press's own point is
                // in the pressed window's client area, which the activation
                // would read as the main window's, taking a press near the
                // window's top for its caption.
                event = NewEvent(EventNcClickOnWindow, nullptr, PresentMousePoint(), keys.code);
                // The second press of a double click then reaches this window as its own, and the
                // remembered pair lets it be recognised below. The serial tells the window from a
                // later one at the same address.
                flags.rememberedWindow = window;
                flags.rememberedWindowSerial = window->m_serial;
            }
            event->SetWindow(window, true);
            result.Replace(std::move(event));
            break;
        }
        // 2. The caption-less window's corners, and the double click of a
        // window the press of the pair activated.
        if (flags.captionlessWindow == m_nativeWindow && right && keys.HasControl() && !doubleClick) {
            if (point.y < m_rect.top + CaptionlessEdgeDistance) {
                result.Replace(
                    std::make_unique<WindowMessageAction>(CaptionlessTopMessage, window, point, keys.code));
                break;
            }
            if (point.x > m_rect.right - CaptionlessEdgeDistance &&
                point.y > m_rect.bottom - CaptionlessEdgeDistance) {
                result.Replace(std::make_unique<WindowMessageAction>(CaptionlessCornerMessage, window, point,
                                                                     keys.code));
                break;
            }
        }
        // The window is the container's own at this point, so m_nativeWindow is not null and its
        // serial can be read.
        if (doubleClick && flags.rememberedWindow == m_nativeWindow &&
            flags.rememberedWindowSerial == m_nativeWindow->m_serial) {
            // Taken as a press now, and as the double click again once the
            // methods the press started have run.
            doubleClick = false;
            // The wait is pushed after the double click and so lies in front of it. In the other
            // order the double click would come before the wait.
            PushToMain(
                std::make_unique<WindowMessageAction>(WindowEventDoubleClick, window, point, keys.code));
            PushToMain(std::make_unique<WaitAction>(WaitAfterCycle));
        }
        // Forgotten at each press in the own window, so the double click that comes back from the
        // queue is taken as a real one and is not split again.
        flags.rememberedWindow = nullptr;
        flags.rememberedWindowSerial = 0;
        // 3. An object that cannot be entered.
        VisualObject* target =
            FindTargetByUse(point, doubleClick ? TargetUses::DoublePress : TargetUses::Press);
        // Remembers that the press has been told once, so that step 4 does not report it a second
        // time.
        bool reported = false;
        // Only when the press falls to the container itself is there a search for an object under
        // the point that cannot be entered.
        if (target == this) {
            VisualObject* other = FindTargetByUse(point, doubleClick ? TargetUses::DoublePressNotEnterable
                                                                     : TargetUses::PressNotEnterable);
            // A press on the container's own band counts as a press on the container and goes on
            // to step 4.
            bool onOwnBand =
                other == this && m_rect.ContainsPoint(point) && !m_innerRect.ContainsPoint(point);
            if (other != nullptr && other->m_enterable && !onOwnBand) {
                // A double click is reported as a left press even when its Alt bit is set.
                ReportMouseOutsideBand(other, false, right && !doubleClick, point);
                reported = true;
                // The report has run its event at once, so the object may be gone; the press is
                // then finished.
                if (!IsLiveObject(other)) {
                    result.SetHandled();
                    break;
                }
                // A container of this kind that finds itself here skips the not-enterable event
                // and is handled in step 4 instead.
                if (!(other == this && m_kindCode == ObjectKindNoSelfClick)) {
                    auto event = NewEvent(doubleClick ? EventDoubleClickNotEnterable : EventClickNotEnterable,
                                          other, point, keys.code);
                    result.Replace(Relabelled(std::move(event), EventNavigationResult));
                    break;
                }
            }
        }
        // 4. The container itself or another enterable object.
        if (target != nullptr && target->m_enterable) {
            if (!reported)
                ReportMouseOutsideBand(target, false, right && !doubleClick, point);
            // The same test as in step 3, needed again because this report may have run methods as
            // well.
            if (!IsLiveObject(target)) {
                result.SetHandled();
                break;
            }
            if (target == this) {
                // Without a target the click is meant for the current field, which the menu bar
                // and strip case below overrides.
                auto event =
                    NewEvent(doubleClick ? EventDoubleClickOnObject : EventClickOnObject, nullptr, point, keys.code);
                // A press on the menu bar or the strip is the container's
                // own (its tracking offers it to the part), not the current
                // field's.
                if (OnMenuBarOrStrip(point)) {
                    event->SetTarget(this, true);
                    event->SetDirect(true);
                }
                result.Replace(std::move(event));
            } else
                result.Replace(NewEvent(doubleClick ? EventDoubleClickOnField : EventClickOnField, target,
                                        point, keys.code));
        }
        // When no enterable object was found the result is still unset, and the base class gets
        // the press.
        break;
    }
    case WindowEventButtonUp: {
        if (own) {
            // The object that takes a press is preferred. The search for one that cannot be
            // entered helps out when that is the container itself or nothing.
            VisualObject* target = FindTargetByUse(point, TargetUses::Press);
            if (target == this || target == nullptr)
                if (VisualObject* other = FindTargetByUse(point, TargetUses::PressNotEnterable))
                    target = other;
            // In the 3-D look the object that took the press also gets the release, wherever the
            // pointer is by then, and is marked so that its tracking can see it.
            VisualObject* tracked = TrackedObject();
            if (GraphicsSettings().threeDLook && IsLiveObject(tracked)) {
                target = tracked;
                target->m_releaseMarked = 1;
            }
            ReportMouseOutsideBand(target != nullptr ? target : this, true, right, point);
        }
        // A release in another window is marked handled too, but not reported.
        result.SetHandled();
        break;
    }
    case WindowEventHelpClick:
    case WindowEventHelpNcClick: {
        if (!own)
            break;
        // Context help of the object at the point, told by its parent.
        VisualObject* target = FindTargetByUse(point, TargetUses::ContextHelp);
        if (ShowPartHelpAtPoint(point)) {
            // Told by the part.
        } else if (target != nullptr && target->m_parent != nullptr) {
            target->m_parent->ShowHelpAtPoint(target, point);
        } else {
            (target != nullptr ? target : this)->ShowHelpAtPoint(nullptr, point);
        }
        // Help mode is switched off first; the pointer move then sets the cursor and the help text
        // for the same point again and marks the message handled.
        SetContextHelpMode(nullptr);
        HandlePointerMove(point, result);
        break;
    }
    case WindowEventMouseMove:
        if (own)
            HandlePointerMove(point, result);
        break;
    case WindowEventClose: {
        // The event names the message's window even when it is another one; HandleCloseRequest
        // finds the owner from it.
        auto event = NewEvent(EventCloseRequest, nullptr, point, keys.code);
        event->SetWindow(window, true);
        result.Replace(std::move(event));
        break;
    }
    case WindowEventResized:
    case WindowEventMaximized:
    case WindowEventRestoredFromMaximized: {
        // Another window's size (the current field may be in another
        // window) is left for that window.
        if (!own)
            break;
        // The point carries the change of the size.
        if (code == WindowEventResized && point.x == 0 && point.y == 0) {
            result.SetHandled();
            break;
        }
        // With the size reaction off the message is swallowed, and the container is not resized
        // either.
        if (!flags.sizeReaction) {
            result.SetHandled();
            break;
        }
        // A window that became 30 wider and 10 lower in height sends (30, -10), which is passed on
        // unchanged. Maximising or restoring without a change of size is still reported, but
        // resizes nothing.
        if (point.x != 0 || point.y != 0)
            ResizeBy(point.x, point.y);
        int32_t type = code == WindowEventResized     ? EventWindowResized
                       : code == WindowEventMaximized ? EventWindowMaximised
                                                      : EventWindowRestored;
        ReportWindowEvent(result, type, *this);
        break;
    }
    case WindowEventMoved:
        // The flag swallows exactly one move, the next one to arrive, whichever window it belongs
        // to, and is then cleared. Later moves are reported only for the own window and while the
        // move reaction is on.
        if (flags.windowCommandRan) {
            flags.windowCommandRan = false;
            result.SetHandled();
        } else if (flags.moveReaction && own) {
            ReportWindowEvent(result, EventWindowMoved, *this);
        }
        break;
    case WindowEventMinimized:
    case WindowEventRestoredFromMinimized:
        // Another window's message stays unset, so that its own container can still report it.
        if (own)
            ReportWindowEvent(result,
                              code == WindowEventMinimized ? EventWindowMinimised
                                                           : EventWindowRestoredFromMinimised,
                              *this);
        break;
    default:
        break;
    }
    VisualObject::HandleMessage(action, result);
}
