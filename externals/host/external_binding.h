// The binding of a window field to an external routine: the field names the
// routine by a text ("library/routine"), and each happening of the field
// (realising, painting, focus, keys, the mouse, data changes) is handed to
// the routine as a numbered message with a parameter block that describes
// the field and carries the routine's answers back.
//
// A routine registered in this process under its routine text
// (ExternalRoutines()) is called directly. Any other routine is an object
// library's export: the binding's record (ComponentObjectBinding) goes to
// it in the instance slot, refreshed from the field before each event, and
// the parameters written after the routine's name in the routine text are
// read as a routine call's parameters.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "core/memory/counted_string.h"
#include "externals/components/common/component_protocol.h"
#include "shell/drawing/geometry.h"

class VisualObject;

// The parameter block of a message: what the routine learns of the field
// and what it answers.
struct ExternalMessageBlock {
    // The reference number of the bound variable (0 for none).
    int32_t referenceNumber = 0;
    // The field's current Rect.
    Rect rect{0, 0, 0, 0};
    // The last paint: the piece, its update area and the scrolled positions.
    Rect paintPiece{0, 0, 0, 0};
    Rect updateRect{0, 0, 0, 0};
    int32_t horizontal = 0;
    int32_t vertical = 0;
    // The key of a key message, the point and keys of a mouse message.
    uint32_t key = 0;
    Point point{0, 0};
    // The routine's answers: whether the field takes input, the cursor
    // (0 unchanged, 1 to 16 the cursor kinds), whether a change of the
    // field's Rect redraws all of it.
    uint8_t acceptsInput = 1;
    int16_t cursorIndex = 0;
    uint8_t redrawAll = 0;
};

// A routine: answers a message of a field.
using ExternalRoutine =
    std::function<int32_t(VisualObject& field, int32_t message, ExternalMessageBlock& block)>;

// The routines of this process by their routine text.
class ExternalRoutineTable {
public:
    void Register(const std::string& routineText, ExternalRoutine routine);
    void Unregister(const std::string& routineText);
    const ExternalRoutine* Find(const std::string& routineText) const;

private:
    std::map<std::string, ExternalRoutine> m_routines;
};

ExternalRoutineTable& ExternalRoutines();

class ExternalBinding {
public:
    // Binds to the routine the text names ("library/routine", or the routine
    // alone); an empty text leaves the binding clear.
    void Init(const CountedString& text);
    // Prepares the binding for a call about the field, in the class the call
    // belongs to (empty: the current library): the record gets the field's
    // ident, its window, its drawing port's context and font, and the
    // routine text, and names the field.
    void Update(VisualObject* field, const CountedString& className);
    // Sends a message to the routine; 0 when the binding names none or no
    // such routine is found. An object library's routine gets the message
    // with the record, and its answer comes back.
    int32_t Call(VisualObject& field, int32_t message, ExternalMessageBlock& block);
    // The record an object library reads, and its second text (service 55).
    ComponentObjectBinding& Record() { return m_record; }
    void SetSecondText(const CountedString& text);
    // The binding a record belongs to, from the record's address (services
    // 55 and 66); null for null.
    static ExternalBinding* FromRecord(ComponentWord address);
    bool IsBound() const { return !m_routine.IsEmpty(); }
    const String255& Library() const { return m_library; }
    const String255& Routine() const { return m_routine; }
    const String255& CallClass() const { return m_class; }

private:
    String255 m_library;
    String255 m_routine;
    String255 m_class;
    String255 m_text;
    VisualObject* m_field = nullptr;
    ComponentObjectBinding m_record{};
};

// The window field a binding belongs to, from the binding's record
// address; null when there is none.
VisualObject* BindingField(ComponentWord record);
