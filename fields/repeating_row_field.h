// The repeating-row field, in its least form: a list field of kind code
// 1035 that shows the lines of its list variable, one text line each,
// without the rows of child fields that the full field repeats for every
// line. The fields the window class places in it are still its children
// (the list-line fields of its rows ask it for their line), but they are
// neither painted nor hit: the field answers clicks itself. A child whose
// disabled or visible state was applied tells the field, which counts it.
#pragma once

#include <cstdint>

#include "fields/field_binding.h"
#include "fields/list_field_base.h"

class RepeatingRowField : public ListFieldBase {
public:
    RepeatingRowField(int16_t identifier, VisualObject* parent, Rect rect)
        : ListFieldBase(identifier, parent, rect, ObjectKindRepeatingRows) {}

    FieldBinding& Binding() { return m_binding; }
    bool GetDataReference(VariableReference& out) const override {
        return m_binding.CopyDataName(out, false);
    }

    // Shows the list of the list variable (an empty list when the field is
    // unbound or the variable holds none).
    void OnDataChanged(bool full) override;
    // The lines only: the children have no rows here.
    void PaintContents(const ViewCursor& cursor, int32_t horizontal, int32_t vertical, Rect piece,
                       Rect clip) override {
        ListFieldBase::PaintContents(cursor, horizontal, vertical, piece, clip);
    }
    VisualObject* FindTargetByUse(Point point, int16_t use) override {
        return VisualObject::FindTargetByUse(point, use);
    }
    // A child's state changed.
    void NoticeObject(VisualObject*) override { ++m_childStateChanges; }
    int32_t ChildStateChanges() const { return m_childStateChanges; }

private:
    FieldBinding m_binding;
    int32_t m_childStateChanges = 0;
};
