/*
 * Answers each conversion request with false and touches no picture.
 */
#include "output/picture_block.h"

namespace PictureBlock {

bool ConvertToBitmap(MemoryBlock&) {
    return false;
}

bool FromDeviceIndependentBitmap(MemoryBlock&) {
    return false;
}

} // namespace PictureBlock
