// The printing interface's structures and numbers: the job set-up block
// (DEVMODE), the document description, escapes and the answers of the page
// calls, with their Windows values.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/draw/gdi_types.h"

namespace platform {

// Job set-up block: the 156-byte DEVMODE of a printer, stored byte for byte
// by report classes (little-endian, as the block is laid out in memory).
//
//   OFFSET SIZE FIELD
//        0   32 dmDeviceName      printer name, zero-terminated unless 32 long
//       32    2 dmSpecVersion     0x0400
//       34    2 dmDriverVersion
//       36    2 dmSize            size of the public part: 156
//       38    2 dmDriverExtra     driver bytes after the block: 0 here
//       40    4 dmFields          DM_* bits of the fields that are set
//       44    2 dmOrientation     1 portrait, 2 landscape
//       46    2 dmPaperSize       DMPAPER_*
//       48    2 dmPaperLength     tenths of a millimetre
//       50    2 dmPaperWidth      tenths of a millimetre
//       52    2 dmScale           percent
//       54    2 dmCopies
//       56    2 dmDefaultSource
//       58    2 dmPrintQuality    dots per inch when positive
//       60    2 dmColor           1 monochrome, 2 colour
//       62    2 dmDuplex
//       64    2 dmYResolution
//       66    2 dmTTOption
//       68    2 dmCollate
//       70   32 dmFormName
//      102    2 dmLogPixels
//      104    4 dmBitsPerPel
//      108    4 dmPelsWidth
//      112    4 dmPelsHeight
//      116    4 dmDisplayFlags
//      120    4 dmDisplayFrequency
//      124    4 dmICMMethod
//      128    4 dmICMIntent
//      132    4 dmMediaType
//      136    4 dmDitherType
//      140    4 dmReserved1
//      144    4 dmReserved2
//      148    4 dmPanningWidth
//      152    4 dmPanningHeight
struct DEVMODE {
    char dmDeviceName[32];
    uint16_t dmSpecVersion;
    uint16_t dmDriverVersion;
    int16_t dmSize;
    uint16_t dmDriverExtra;
    uint32_t dmFields;
    int16_t dmOrientation;
    int16_t dmPaperSize;
    int16_t dmPaperLength;
    int16_t dmPaperWidth;
    int16_t dmScale;
    int16_t dmCopies;
    int16_t dmDefaultSource;
    int16_t dmPrintQuality;
    int16_t dmColor;
    int16_t dmDuplex;
    int16_t dmYResolution;
    int16_t dmTTOption;
    int16_t dmCollate;
    char dmFormName[32];
    uint16_t dmLogPixels;
    uint32_t dmBitsPerPel;
    uint32_t dmPelsWidth;
    uint32_t dmPelsHeight;
    uint32_t dmDisplayFlags;
    uint32_t dmDisplayFrequency;
    uint32_t dmICMMethod;
    uint32_t dmICMIntent;
    uint32_t dmMediaType;
    uint32_t dmDitherType;
    uint32_t dmReserved1;
    uint32_t dmReserved2;
    uint32_t dmPanningWidth;
    uint32_t dmPanningHeight;
};
static_assert(sizeof(DEVMODE) == 156);
static_assert(offsetof(DEVMODE, dmSize) == 36);
static_assert(offsetof(DEVMODE, dmFields) == 40);
static_assert(offsetof(DEVMODE, dmOrientation) == 44);
static_assert(offsetof(DEVMODE, dmColor) == 60);
static_assert(offsetof(DEVMODE, dmFormName) == 70);
static_assert(offsetof(DEVMODE, dmLogPixels) == 102);
static_assert(offsetof(DEVMODE, dmBitsPerPel) == 104);
static_assert(offsetof(DEVMODE, dmPanningHeight) == 152);
static_assert(std::endian::native == std::endian::little, "the block is stored as laid out in memory");

constexpr int16_t DevModeSize = 156;
constexpr uint16_t DM_SPECVERSION = 0x0400;

constexpr uint32_t DM_ORIENTATION = 0x00000001;
constexpr uint32_t DM_PAPERSIZE = 0x00000002;
constexpr uint32_t DM_PAPERLENGTH = 0x00000004;
constexpr uint32_t DM_PAPERWIDTH = 0x00000008;
constexpr uint32_t DM_SCALE = 0x00000010;
constexpr uint32_t DM_COPIES = 0x00000100;
constexpr uint32_t DM_PRINTQUALITY = 0x00000400;
constexpr uint32_t DM_COLOR = 0x00000800;
constexpr uint32_t DM_YRESOLUTION = 0x00002000;
constexpr uint32_t DM_COLLATE = 0x00008000;

constexpr int16_t DMORIENT_PORTRAIT = 1;
constexpr int16_t DMORIENT_LANDSCAPE = 2;
constexpr int16_t DMPAPER_LETTER = 1;
constexpr int16_t DMPAPER_LEGAL = 5;
constexpr int16_t DMPAPER_A3 = 8;
constexpr int16_t DMPAPER_A4 = 9;
constexpr int16_t DMPAPER_A5 = 11;
constexpr int16_t DMCOLOR_MONOCHROME = 1;
constexpr int16_t DMCOLOR_COLOR = 2;

// DocumentProperties modes and its answers.
constexpr DWORD DM_OUT_BUFFER = 2;
constexpr DWORD DM_IN_PROMPT = 4;
constexpr DWORD DM_IN_BUFFER = 8;
constexpr int IDOK_PROPERTIES = 1;

// Escapes.
constexpr int NEXTBAND = 3;
constexpr int QUERYESCSUPPORT = 8;
constexpr int GETPHYSPAGESIZE = 12;
constexpr int GETPRINTINGOFFSET = 13;

// Answers of the page calls.
constexpr int SP_ERROR = -1;
constexpr int SP_APPABORT = -2;

struct DOCINFO {
    int cbSize;
    const char* lpszDocName;
    const char* lpszOutput; // null: the printer's own destination
    const char* lpszDatatype;
    DWORD fwType;
};

// Called during printing with the context and 0; answering false aborts.
using ABORTPROC = BOOL (*)(HDC dc, int error);

using HPRINTER = struct PrinterHandle*;

} // namespace platform
