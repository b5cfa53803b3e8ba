// Grid line objects: one object of a repeating-row field's class on one
// line of the field, as notation reaches it (481 or 484 of the field asked
// with the object and the line).
//
// Reading a property gives the value a method stored for that object on
// that line (the field's row properties), assigning one stores it there,
// and asking whether a property can be assigned tells which properties the
// object's type lets a line change. The item keeps the field, the object's
// index in the window's class (background objects above 0x4000) and the
// line; a field that is gone answers nothing of its own.
#pragma once

#include <cstdint>

#include "notation/core/kinded_item.h"

class VisualObject;
class WindowInstance;

constexpr int32_t NotationClassObjectItem = 38;
// The object or line of a grid line object names nothing.
constexpr int16_t ErrorNoGridLineObject = 25214;
// Grid lines are numbered from 1 to this.
constexpr int32_t LastGridLine = 32767;

struct ClassObjectItemState {
    VisualObject* m_container = nullptr;
    uint32_t m_serial = 0;
    int32_t m_index = 0;
    int32_t m_line = 0;
    bool operator==(const ClassObjectItemState& other) const {
        return m_container == other.m_container && m_index == other.m_index && m_line == other.m_line;
    }
};

class ClassObjectItem : public KindedItem<ClassObjectItem, ClassObjectItemState> {
public:
    explicit ClassObjectItem(const ClassObjectItemState& state);

    int16_t InvokeProperty(int16_t code1, int16_t code2, int16_t code3, NotationCallRecord& record,
                           ValueCell& result) override;

    int32_t ObjectIndex() const { return m_index; }
    int32_t Line() const { return m_line; }
    // The field while it is there, else null.
    VisualObject* LiveContainer() const;

private:
    // Whether a line may change property p of the object (op 10).
    bool LineCanChange(int16_t p) const;
};

// The item for argument 1 (the object: a name of the data a field of the
// container shows, an object number below 1001 counted among background
// objects when asked, or a field ident) and argument 2 (the line) of the
// record; null, with the parse error or ErrorNoGridLineObject as the error
// number, when either names nothing or the line lies outside 1 to 32767.
// The objects are those of the window's working copy, or of the field's
// own class when no window is given. The item hangs from a copy of the
// parent's chain (or the chain the record donates).
NotationItem* MakeClassObjectItem(WindowInstance* window, VisualObject* container, bool background,
                                  NotationItem* parent, NotationCallRecord& record, int16_t code);
