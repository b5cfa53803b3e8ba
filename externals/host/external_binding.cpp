/*
 * Ties a window field to a routine named by text and sends it the field's messages. Init splits
 * the text at its first slash, Update copies the field's present handles and font into the record,
 * and Call tries the routines of this process before it hands the record to the external manager.
 * The record is a member of the binding, so its address, which a component holds, leads back to
 * the binding itself.
 */
#include "externals/host/external_binding.h"

#include <cstddef>
#include <cstring>

#include "data/context/variable_reference.h"
#include "externals/host/component_kinds.h"
#include "externals/host/external_call_frame.h"
#include "externals/host/external_manager.h"
#include "externals/host/routine_commands.h"
#include "library/manage/open_libraries.h"
#include "method/stored_method_line.h"
#include "shell/drawing/device_state.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"

namespace {

// The routine text's parameters are compiled as those of a routine call.
constexpr uint8_t ParameterKindRoutineText = 4;

// The text follows two lead bytes without a terminator, so the target needs its length plus 2
// bytes. The length has one byte, which limits the text to 255.
void PutText(uint8_t* counted, const CountedString& text) {
    counted[0] = 255;
    counted[1] = static_cast<uint8_t>(text.Length());
    std::memcpy(counted + 2, text.Text(), static_cast<size_t>(text.Length()));
}

} // namespace

void ExternalRoutineTable::Register(const std::string& routineText, ExternalRoutine routine) {
    m_routines[routineText] = std::move(routine);
}

void ExternalRoutineTable::Unregister(const std::string& routineText) {
    m_routines.erase(routineText);
}

// The pointer leads into the map: other registrations leave it valid, Unregister of the same text
// does not.
const ExternalRoutine* ExternalRoutineTable::Find(const std::string& routineText) const {
    auto found = m_routines.find(routineText);
    return found != m_routines.end() ? &found->second : nullptr;
}

ExternalRoutineTable& ExternalRoutines() {
    static ExternalRoutineTable table;
    return table;
}

void ExternalBinding::Init(const CountedString& text) {
    m_text.Copy(text);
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
    // Positions count from 1. For "lib/draw" slash is 3: the library is 3 bytes from position 1,
    // the routine 8 - 3 - 1 = 4 bytes from position 5.
    m_library.AssignSubstring(text, 1, slash);
    m_routine.AssignSubstring(text, slash + 2, length - slash - 1);
}

void ExternalBinding::Update(VisualObject* field, const CountedString& className) {
    m_field = field;
    m_class.Copy(className);
    m_record.field = reinterpret_cast<uintptr_t>(field);
    PutText(m_record.routineText, m_text);
    // Without a field only the text and the null field are new; the other members keep the values
    // of the last update.
    if (field == nullptr)
        return;
    const DrawingPort& port = field->m_port;
    m_record.ident = static_cast<uint16_t>(field->m_fieldId);
    platform::HWND window = port.m_window;
    if (window == nullptr && field->m_nativeWindow != nullptr)
        window = field->m_nativeWindow->m_window;
    m_record.window = m_record.windowAgain = reinterpret_cast<uintptr_t>(window);
    m_record.deviceContext =
        port.m_deviceState != nullptr ? reinterpret_cast<uintptr_t>(port.m_deviceState->m_dc) : 0;
    m_record.zero = 0;
    // The record points to the field's own font, so it holds only while the field lives.
    m_record.font = reinterpret_cast<uintptr_t>(&port.m_font);
    m_record.pointSize = port.m_font.size;
    m_record.style = m_record.styleAgain = port.m_style;
}

void ExternalBinding::SetSecondText(const CountedString& text) {
    PutText(m_record.secondText, text);
}

ExternalBinding* ExternalBinding::FromRecord(ComponentWord address) {
    if (address == 0)
        return nullptr;
    auto* record = reinterpret_cast<ComponentObjectBinding*>(address);
    // Steps back from the member to its owner; this works only for a record that lies inside an
    // ExternalBinding.
    return reinterpret_cast<ExternalBinding*>(reinterpret_cast<uint8_t*>(record) -
                                              offsetof(ExternalBinding, m_record));
}

VisualObject* BindingField(ComponentWord record) {
    return record != 0 ? reinterpret_cast<VisualObject*>(reinterpret_cast<ComponentObjectBinding*>(record)->field)
                       : nullptr;
}

int32_t ExternalBinding::Call(VisualObject& field, int32_t message, ExternalMessageBlock& block) {
    m_field = &field;
    if (m_routine.IsEmpty())
        return 0;
    // The key keeps the case and any parameters as written, so a routine of this process must be
    // registered under exactly that text.
    std::string key;
    if (!m_library.IsEmpty())
        key.append(reinterpret_cast<const char*>(m_library.Text()), m_library.Length()).append("/");
    key.append(reinterpret_cast<const char*>(m_routine.Text()), m_routine.Length());
    if (const ExternalRoutine* routine = ExternalRoutines().Find(key))
        return (*routine)(field, message, block);
    ExternalManager* manager = CurrentExternalManager();
    if (manager == nullptr)
        return 0;
    ItemAddress scope;
    scope.SetFromLibraryItem(LibraryState().Current(), 0);
    EditableCommandLine line(CommandCallRoutine);
    line.CompileParameter(0, scope, ParameterKindRoutineText, m_text.Text(), m_text.Length());
    ExternalCallFrame info;
    info.context.Copy(scope);
    info.commandLine = &line;
    RoutineCallRequest request;
    int16_t open = 0;
    // "lib/draw(1)" stops at 8, which leaves "lib/draw" and then "LIB/DRAW" for the manager; the
    // parameters were already compiled from the full text above.
    while (open < m_text.Length() && m_text.Text()[open] != '(')
        ++open;
    request.routineText.AssignSubstring(m_text, 1, open);
    request.routineText.Trim(true, true);
    request.routineText.UpperCase();
    request.message = static_cast<ComponentWord>(message);
    request.context = &scope;
    request.callInfo = &info;
    request.registerRoutine = true;
    request.kind = EntryKindObject;
    request.request = reinterpret_cast<ComponentWord*>(&m_record);
    int16_t answer = manager->CallRoutineByReference(request);
    // A routine that could not be found answers as a missing one: 0.
    const uint8_t* name = request.routineText.Text();
    int32_t length = request.routineText.Length();
    const auto* slash = static_cast<const uint8_t*>(std::memchr(name, '/', static_cast<size_t>(length)));
    // The routine may be known by its full text or only by the part after the slash, so both must
    // fail before it counts as missing.
    const uint8_t* exportName = slash != nullptr ? slash + 1 : name;
    if (manager->FindRoutine(name, length) == nullptr &&
        manager->FindRoutine(exportName, static_cast<int32_t>(name + length - exportName)) == nullptr)
        return 0;
    return answer;
}
