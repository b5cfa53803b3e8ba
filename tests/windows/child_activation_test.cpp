// Making a window's child current by its identifier.
#include <gtest/gtest.h>

#include "windows/child_activation.h"
#include "windows/container_object.h"

namespace {

TEST(ChildActivation, NestedChildBecomesCurrentAlongTheChain) {
    ContainerObject window(1);
    auto* first = new VisualObject(1, 3, nullptr, Rect{});
    window.LinkChild(first, nullptr);
    // The pane is given its parent in the constructor and not through LinkChild, yet the search
    // from the window must reach into it.
    auto* pane = new ContainerObject(2, 10, &window, Rect::Make(0, 0, 50, 50));
    auto* field = new VisualObject(1, 5, nullptr, Rect{});
    pane->LinkChild(field, nullptr);

    // Identifier 5 sits one level down, so each container on the way records its own direct child:
    // the window gets the pane, not the field.
    FindChildAndActivate(window, 5);
    EXPECT_EQ(pane->CurrentChild(), field);
    EXPECT_EQ(window.CurrentChild(), pane);
    FindChildAndActivate(window, 3);
    EXPECT_EQ(window.CurrentChild(), first);
    // An identifier nobody carries changes nothing.
    FindChildAndActivate(window, 77);
    EXPECT_EQ(window.CurrentChild(), first);
    // Activating 3 moved only the window's current child; the pane keeps its own.
    EXPECT_EQ(pane->CurrentChild(), field);
}

} // namespace
