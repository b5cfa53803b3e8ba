// Conversions of a picture block between its pixel kinds.
//
// A device-independent bitmap picture (kind 4) can be held as a bitmap
// picture, and a colour pixel map (kind 5) turned into a device-independent
// bitmap. Neither conversion is made yet: both answer that the picture
// cannot be converted and leave it as it is, so a caller keeps the kind it
// has (a set keeps kind 4, a kind 5 picture gives no bitmap).
#pragma once

class MemoryBlock;

namespace PictureBlock {

// A kind 4 picture as a bitmap picture; false, the picture unchanged.
bool ConvertToBitmap(MemoryBlock& picture);
// A kind 5 picture as a kind 4 one; false, the picture unchanged.
bool FromDeviceIndependentBitmap(MemoryBlock& picture);

} // namespace PictureBlock
