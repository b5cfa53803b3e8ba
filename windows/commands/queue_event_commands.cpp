#include "windows/commands/queue_event_commands.h"

#include <iterator>
#include <memory>
#include <vector>

#include "core/host/action_queue.h"
#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/text/key_code.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_session.h"
#include "method/method_services.h"
#include "method/run/method_queue.h"
#include "method/run/run_state.h"
#include "method/store/parameter_access.h"
#include "method/stored_method_line.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/mouse_tracking.h"
#include "shell/native_windows/visual_object.h"
#include "shell/native_windows/window_message_action.h"
#include "windows/container_object.h"
#include "windows/window_fields.h"

namespace {

// The evaluation kinds of an item list: its element count, and element n
// at kind 127 plus n.
constexpr int16_t KindElementCount = 127;
constexpr int16_t KindFirstElement = 128;

// The special keys the commands queue.
constexpr uint8_t CancelKey = KeyEscape;
constexpr uint8_t OkKey = KeyEnter;
constexpr uint8_t TabKey = KeyTab;

// The key word characters of the events of 401, 402 and 405.
constexpr uint8_t PressFirstCharacter = 1;
constexpr uint8_t PressSecondCharacter = 2;
constexpr uint8_t ClickCharacter = 0;

// The scroll keys of 405 by the line's first number (23 to 26): with
// option 4, then without.
struct ScrollKeys {
    uint8_t withOption4;
    uint8_t without;
};
// The keys that scroll a page to the left and to the right.
constexpr uint8_t KeyPageLeft = 23, KeyPageRight = 24;
constexpr int32_t FirstScrollChoice = 23;
constexpr ScrollKeys ScrollKeysByChoice[] = {
    {KeyPageLeft, KeyLeft},
    {KeyPageRight, KeyRight},
    {KeyPageUp, KeyUp},
    {KeyPageDown, KeyDown},
};

void Append(std::unique_ptr<PendingAction> action) {
    if (MethodQueue* queue = TheMethodQueue())
        queue->Append(std::move(action));
}

void AppendRunEnd() {
    Append(std::make_unique<WaitAction>(WaitEndsRun));
}

// A key message of the key, marked as queued by a method.
void AppendKey(KeyCode key) {
    key.SetFlag21();
    Append(std::make_unique<WindowMessageAction>(QueuedKeyMessageCode, nullptr, Point{0, 0}, key.code));
}

void AppendSpecialKey(uint8_t keyNumber, bool shift) {
    KeyCode key;
    MakeSpecialKeyCode(key, keyNumber, shift, false, false);
    AppendKey(key);
}

// An event on the field (none: no target) with its serial, in the field's
// window as the field's own input is: a control takes a simulated click in
// its own window only.
void AppendFieldEvent(int32_t type, int32_t value, const KeyCode& key, VisualObject* field) {
    auto event = std::make_unique<EventObject>(type, value, key.code, nullptr,
                                               field != nullptr ? field->m_nativeWindow : nullptr);
    event->SetTarget(field, true);
    Append(std::move(event));
}

// Parameter 0 read as an item list: its element count and elements 1 to 3
// as they come.
class ElementList {
public:
    ElementList(CommandLine& line, const ItemAddress& address) : m_address(address) {
        int16_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        line.GetParameter(0, kind, bytes, length, false);
        if (bytes != nullptr && length > 0)
            m_bytes.assign(bytes, bytes + length);
        if (!m_bytes.empty())
            m_count = Evaluate(KindElementCount).GetInteger();
    }

    int32_t Count() const { return m_count; }
    void Text(int32_t n, CountedString& out) {
        out.SetLength(0);
        if (n <= m_count)
            Evaluate(static_cast<int16_t>(KindFirstElement + n - 1)).FormatText(out, false);
    }
    int32_t Integer(int32_t n) {
        return n <= m_count ? Evaluate(static_cast<int16_t>(KindFirstElement + n - 1)).GetInteger() : 0;
    }

private:
    FullValueCell& Evaluate(int16_t kind) {
        EvaluateParameter(CurrentDataSession(), m_address, kind, m_bytes.data(),
                          static_cast<int32_t>(m_bytes.size()), TypeAsStored, SubtypeNotGiven, m_value);
        return m_value;
    }

    const ItemAddress& m_address;
    std::vector<uint8_t> m_bytes;
    int32_t m_count = 0;
    FullValueCell m_value;
};

// 401 and 402: the presses of elements 2 and 3, the click, and for 402 the
// double click, all on the field element 1 names.
void QueueClick(CommandLine& line, const ItemAddress& address, bool doubleClick) {
    ElementList elements(line, address);
    if (elements.Count() < 1)
        return;
    String255 name;
    elements.Text(1, name);
    VisualObject* field = QueueFieldFocusEvents(address, name);
    bool shift = line.TestOption(1), control = line.TestOption(3);
    KeyCode key;
    if (elements.Count() >= 2) {
        MakeCharacterKeyCode(key, PressFirstCharacter, shift, false, control);
        AppendFieldEvent(EventSimulatedPress, elements.Integer(2), key, field);
    }
    if (elements.Count() >= 3) {
        MakeCharacterKeyCode(key, PressSecondCharacter, true, false, false);
        AppendFieldEvent(EventSimulatedPress, elements.Integer(3), key, field);
    }
    MakeCharacterKeyCode(key, ClickCharacter, shift, false, control);
    AppendFieldEvent(EventSimulatedClick, 0, key, field);
    if (doubleClick)
        AppendFieldEvent(EventSimulatedDoubleClick, 0, key, field);
}

// 403: the keys of parameter 0's text, two bytes each; an odd last byte is
// no key. After a Tab the run ends, so that the focus has moved before the
// next key is handled.
void QueueKeys(CommandLine& line, const ItemAddress& address) {
    FullValueCell value;
    GetParameterValue(line, 0, address, value, false);
    const uint8_t* text = nullptr;
    int32_t length = 0;
    value.GetText(text, length, false);
    std::vector<uint8_t> keys(text, text + (text != nullptr && length > 0 ? length : 0));
    for (size_t at = 0; at + 1 < keys.size(); at += 2) {
        KeyCode key;
        KeyCodeFromText(keys.data() + at, key);
        AppendKey(key);
        if (key.IsSpecial() && key.KeyNumber() == KeyTab)
            AppendRunEnd();
    }
}

// 405: the scroll event on the field element 1 names, its value element 2
// (1 without), its key by the line's first number. A first number outside
// 23 to 26 chooses no key: the event carries key code 0.
void QueueScroll(CommandLine& line, const ItemAddress& address) {
    ElementList elements(line, address);
    if (elements.Count() < 1)
        return;
    String255 name;
    elements.Text(1, name);
    VisualObject* field = QueueFieldFocusEvents(address, name);
    int32_t value = elements.Count() >= 2 ? elements.Integer(2) : 1;
    KeyCode key;
    int32_t choice = line.GetFirstNumber(address) - FirstScrollChoice;
    if (choice >= 0 && choice < static_cast<int32_t>(std::size(ScrollKeysByChoice))) {
        const ScrollKeys& keys = ScrollKeysByChoice[choice];
        MakeSpecialKeyCode(key, line.TestOption(4) ? keys.withOption4 : keys.without, false, false, false);
    }
    AppendFieldEvent(EventSimulatedScroll, value, key, field);
}

} // namespace

void QueueFocusEvent(VisualObject* field, bool cellForm) {
    auto event = std::make_unique<EventObject>(cellForm ? EventRelabelled72 : EventRelabelledMessage);
    event->SetSubType(cellForm ? CellFocusEventSubType : FocusEventSubType);
    event->SetPoint(MouseTracking().lastMousePoint);
    KeyCode key;
    CurrentModifiersKeyCode(key);
    key.SetFlag21();
    event->SetValue2(key.code);
    event->SetTarget(field, true);
    Append(std::move(event));
    AppendRunEnd();
    // The event is the program's click at the last mouse point, for the field.
    RememberPendingClick(field);
}

VisualObject* QueueFieldFocusEvents(const ItemAddress&, const CountedString& fieldName) {
    WindowInstance* window = nullptr;
    VisualObject* field = nullptr;
    if (!FindFieldByNameOrNumber(fieldName, false, window, field, true) || field == nullptr)
        return nullptr;
    if (field->FindFocusTarget(true, false) == nullptr)
        return nullptr;
    ContainerObject* own = field->m_kindCode == ObjectKindRepeatingRows ? AsContainer(field) : nullptr;
    if (VisualObject* rows = FindRepeatingRowAncestor(*field)) {
        QueueFocusEvent(rows, false);
        QueueFocusEvent(field, true);
    } else if (own != nullptr && own->EntersCells()) {
        // Rows entered by cells: the rows' focus event, then the cell form.
        QueueFocusEvent(field, false);
        QueueFocusEvent(field, true);
    } else {
        QueueFocusEvent(field, false);
    }
    return field;
}

int16_t ExecuteQueueEventCommands(CommandLine& line, const ItemAddress& address) {
    AppendRunEnd();
    switch (line.Command()) {
    case CommandQueueCancel:
        AppendSpecialKey(CancelKey, false);
        break;
    case CommandQueueFocus: {
        String255 name;
        GetParameterText(line, address, name, false);
        QueueFieldFocusEvents(address, name);
        break;
    }
    case CommandQueueClick:
    case CommandQueueDoubleClick:
        QueueClick(line, address, line.Command() == CommandQueueDoubleClick);
        break;
    case CommandQueueKeys:
        QueueKeys(line, address);
        break;
    case CommandQueueOk:
        AppendSpecialKey(OkKey, false);
        break;
    case CommandQueueScroll:
        QueueScroll(line, address);
        break;
    case CommandQueueTab:
        AppendSpecialKey(TabKey, line.TestOption(1));
        AppendRunEnd();
        break;
    case CommandQueueQuit:
        Append(std::make_unique<CommandAction>(QueuedQuitCommand));
        break;
    default:
        break;
    }
    return 0;
}
