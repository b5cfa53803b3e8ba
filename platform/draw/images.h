// Bitmaps, icons and cursors that come from modules' resources, and the
// standard ones of the system.
//
// The drawing layer takes images as pixels; by default they come from the
// resource tables of modules (PNG images), and tests may put another source
// in place with SetResourceImageLoader.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/draw/gdi_types.h"

namespace platform {

// An image as pixels: 0xAARRGGBB, row after row; monochrome images use only
// black and white (and for icons and cursors alpha 0 for transparent).
struct ImagePixels {
    int width = 0;
    int height = 0;
    bool monochrome = false;
    int hotspotX = 0; // cursors
    int hotspotY = 0;
    std::vector<uint32_t> pixels;
};

enum class ImageKind { Bitmap, Icon, Cursor };
// Finds an image resource of a module by number; false when there is none.
// The module is a platform::HMODULE (null: the program itself).
using ResourceImageLoader = bool (*)(void* module, ImageKind kind, int id, ImagePixels& out);
// Replaces the loader; null puts back the one that reads the modules'
// resource tables.
void SetResourceImageLoader(ResourceImageLoader loader);
// The loader over the modules' resource tables (PNG images).
bool ModuleImageLoader(void* module, ImageKind kind, int id, ImagePixels& out);
// Decodes PNG data; an opaque image of only black and white pixels is
// monochrome.
bool DecodePngImage(const uint8_t* png, uint32_t size, ImagePixels& out);

// A bitmap made from pixels (monochrome when the image says so).
HBITMAP CreateBitmapFromPixels(const ImagePixels& image);
// A bitmap resource of the module; with a null module the system bitmaps
// (32761, the size grip, among them). Null when there is none.
HBITMAP LoadBitmap(void* module, int id);

// Icons. An icon is an image with transparency; the standard icons (module
// null, IDI_ numbers) are drawn by the system.
constexpr int IDI_APPLICATION = 32512;
constexpr int IDI_HAND = 32513;
constexpr int IDI_QUESTION = 32514;
constexpr int IDI_EXCLAMATION = 32515;
constexpr int IDI_ASTERISK = 32516;
constexpr int IDI_WINLOGO = 32517;
constexpr int IDI_WARNING = IDI_EXCLAMATION;
constexpr int IDI_ERROR = IDI_HAND;
constexpr int IDI_INFORMATION = IDI_ASTERISK;
constexpr int OBM_SIZE_GRIP = 32761;

HICON CreateIconFromPixels(const ImagePixels& image);
HICON LoadIcon(void* module, int id);
HCURSOR LoadCursorImage(void* module, int id); // the image of a cursor resource
BOOL DestroyIcon(HICON icon);
// The pixels of an icon or cursor (for the window manager's pointer).
const ImagePixels* IconPixels(HICON icon);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height);

} // namespace platform
