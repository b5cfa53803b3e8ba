// The picture files the desktop's clipboard carries: BMP files (a file
// header and a packed DIB) and PNG images, converted one to the other.
#pragma once

#include <string>

namespace platform {

// The PNG image of a BMP file whose DIB is uncompressed, of 1, 4, 8, 24 or
// 32 bits; empty for any other, and for one whose bytes end before its
// pixels do.
std::string PngFromBmp(const std::string& bmp);
// A BMP file of a 24-bit DIB with the PNG image's pixels (transparent parts
// on white); empty when the bytes are no PNG image.
std::string BmpFromPng(const std::string& png);

} // namespace platform
