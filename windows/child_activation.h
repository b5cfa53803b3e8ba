// Making a child of a window current by its identifier.
//
// Tool windows use it to put the user on one of their fields: the child is
// looked for among the window's children and, depth first, in their nested
// containers, and made current in its container, which leads the chain of
// current children from the window to it.
#pragma once

#include <cstdint>

class ContainerObject;

// Nothing when no child carries the identifier.
void FindChildAndActivate(ContainerObject& window, int32_t ident);
