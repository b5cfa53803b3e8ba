#include "externals/host/external_binding.h"

void ExternalRoutineTable::Register(const std::string& routineText, ExternalRoutine routine) {
    m_routines[routineText] = std::move(routine);
}

void ExternalRoutineTable::Unregister(const std::string& routineText) {
    m_routines.erase(routineText);
}

const ExternalRoutine* ExternalRoutineTable::Find(const std::string& routineText) const {
    auto found = m_routines.find(routineText);
    return found != m_routines.end() ? &found->second : nullptr;
}

ExternalRoutineTable& ExternalRoutines() {
    static ExternalRoutineTable table;
    return table;
}

void ExternalBinding::Init(const CountedString& text) {
    m_library.SetLength(0);
    m_routine.SetLength(0);
    const uint8_t* bytes = text.Text();
    int16_t length = text.Length();
    int16_t slash = -1;
    for (int16_t i = 0; i < length; ++i)
        if (bytes[i] == '/') {
            slash = i;
            break;
        }
    if (slash < 0) {
        m_routine.Copy(text);
        return;
    }
    m_library.AssignSubstring(text, 1, slash);
    m_routine.AssignSubstring(text, slash + 2, length - slash - 1);
}

void ExternalBinding::Update(VisualObject* field, const CountedString& className) {
    m_field = field;
    m_class.Copy(className);
}

int32_t ExternalBinding::Call(VisualObject& field, int32_t message, ExternalMessageBlock& block) {
    m_field = &field;
    if (m_routine.IsEmpty())
        return 0;
    std::string key;
    if (!m_library.IsEmpty())
        key.append(reinterpret_cast<const char*>(m_library.Text()), m_library.Length()).append("/");
    key.append(reinterpret_cast<const char*>(m_routine.Text()), m_routine.Length());
    const ExternalRoutine* routine = ExternalRoutines().Find(key);
    return routine != nullptr ? (*routine)(field, message, block) : 0;
}
