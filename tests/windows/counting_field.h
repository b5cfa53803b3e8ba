// A field for tests of keys, navigation and window messages: it notes the
// events it is handed (and may consume one type), is found by a click on
// it and answers its mnemonic character.
#pragma once

#include <ostream>
#include <vector>

#include "core/host/action_result.h"
#include "core/text/key_code.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/visual_object.h"
#include "windows/container_object.h"
#include "windows/navigation.h"

namespace navigation_test {

// One event as a field saw it.
struct Seen {
    int32_t type;
    int32_t subType;
    int32_t target; // the target's identifier; -1 for none
    bool operator==(const Seen& other) const {
        return type == other.type && subType == other.subType && target == other.target;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    return out << "{" << seen.type << "/" << seen.subType << " -> " << seen.target << "}";
}

// The action as an event object; null for any other action.
inline EventObject* AsEvent(PendingAction& action) {
    return action.Kind() == PendingActionEvent ? dynamic_cast<EventObject*>(&action) : nullptr;
}
inline const EventObject* AsEvent(const PendingAction& action) {
    return action.Kind() == PendingActionEvent ? dynamic_cast<const EventObject*>(&action) : nullptr;
}

inline Seen NoteOf(const EventObject& event) {
    return Seen{event.Type(), event.SubType(), event.Target() != nullptr ? event.Target()->m_fieldId : -1};
}

class CountingField : public VisualObject {
public:
    CountingField(int32_t ident, ContainerObject& window, Rect rect) : VisualObject(1, ident, nullptr, rect) {
        window.LinkChild(this, nullptr);
        SetRect(rect);
    }
    void HandleEvent(PendingAction& action, ActionResult& result) override {
        if (EventObject* event = AsEvent(action)) {
            seen.push_back(NoteOf(*event));
            points.push_back(event->GetPoint());
            if (event->Type() == consumes) {
                result.SetHandled();
                return;
            }
        }
        HandleObjectEvent(*this, action, result);
    }
    VisualObject* FindTargetByUse(Point, int16_t) override { return m_visible ? this : nullptr; }
    VisualObject* FindKeyTarget(uint32_t key) override {
        KeyCode code{key};
        uint8_t character = static_cast<uint8_t>(code.CharacterPart() & 0xFF);
        if (character >= 'a' && character <= 'z')
            character = static_cast<uint8_t>(character - 'a' + 'A');
        return mnemonic != 0 && code.IsCharacter() && character == mnemonic ? this : nullptr;
    }
    std::vector<int32_t> Types() const {
        std::vector<int32_t> types;
        for (const Seen& s : seen)
            types.push_back(s.type);
        return types;
    }

    std::vector<Seen> seen;
    std::vector<Point> points; // each event's point, as seen
    int32_t consumes = -1;
    uint8_t mnemonic = 0;
};

} // namespace navigation_test
