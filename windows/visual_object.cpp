/*
 * Gives the default piece walk, which reports no pieces at all.
 */
#include "windows/visual_object.h"

bool VisualObject::NextVisiblePiece(int32_t&, Point&, Rect&) const {
    return false;
}
