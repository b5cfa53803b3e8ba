// The binding of a window field to an external routine: the field names the
// routine by a text ("library/routine"), and each happening of the field
// (realising, painting, focus, keys, the mouse, data changes) is handed to
// the routine as a numbered message with a parameter block that describes
// the field and carries the routine's answers back.
//
// Until the program loads external routine libraries, the routines are
// those registered in this process under their routine text
// (ExternalRoutines()); a binding whose routine is not registered answers
// every message with 0 and leaves the block as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "core/memory/counted_string.h"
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
    // belongs to (empty: the current library).
    void Update(VisualObject* field, const CountedString& className);
    // Sends a message to the routine; 0 when the binding names none.
    int32_t Call(VisualObject& field, int32_t message, ExternalMessageBlock& block);
    bool IsBound() const { return !m_routine.IsEmpty(); }
    const String255& Library() const { return m_library; }
    const String255& Routine() const { return m_routine; }
    const String255& CallClass() const { return m_class; }

private:
    String255 m_library;
    String255 m_routine;
    String255 m_class;
    VisualObject* m_field = nullptr;
};
