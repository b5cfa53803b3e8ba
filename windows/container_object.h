// The container: a window object that holds other window objects.
//
// Every window and built-in dialog window is a container of its fields.
// The container owns its children (deleted with it), keeps them in order,
// finds one by its identifier (also inside child containers) and paints
// them in order over its own background. It names its default and its
// cancel button when it has them.
#pragma once

#include <cstdint>

#include "shell/native_windows/visual_object.h"

// A child a container was asked for by identifier was not there.
constexpr int32_t ErrorMissingChild = 1210;

class ContainerObject : public VisualObject {
public:
    explicit ContainerObject(int32_t kindCode);
    ~ContainerObject() override;

    // Children in order: the one after (before) the given child; null
    // starts (from the end) and ends.
    VisualObject* NextChild(VisualObject* child) const override;
    VisualObject* PreviousChild(VisualObject* child) const;
    // Links a child made in code (the container owns it from now on)
    // before the given one; null appends.
    void LinkChild(VisualObject* child, VisualObject* before);
    // Takes a child out of the list (it is no longer owned); other objects
    // are ignored.
    void UnlinkChild(VisualObject* child) override;
    // The child with the identifier, searched also in child containers, or
    // null; with report a missing child is FatalError 1210.
    VisualObject* FindChild(int16_t identifier, bool report) const;
    int32_t ChildCount() const;

    // Fills the area with the back colour and paints the children over it.
    void RepaintArea(Rect area) override;
    // Paints the visible children that meet the area, in order.
    void PaintChildren(Rect area);

    VisualObject* m_defaultButton = nullptr;
    VisualObject* m_cancelButton = nullptr;

private:
    // The children, linked through their sibling links; owned.
    VisualObject* m_firstChild = nullptr;
    VisualObject* m_lastChild = nullptr;
};
