// Faces and glyphs behind logical fonts: the private fontconfig
// configuration, the mapping of Windows face names, FreeType faces at a
// pixel size with their metrics, and a cache of rendered glyphs. Internal to
// platform/draw.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/draw/gdi_types.h"

typedef struct FT_FaceRec_* FT_Face;
typedef struct _cairo_font_face cairo_font_face_t;

namespace platform {

struct Glyph {
    bool loaded = false;
    unsigned index = 0;      // the glyph of the face that the character maps to
    int advance = 0;         // whole pixels
    double exactAdvance = 0; // in pixels, as the outline has it before hinting
    int left = 0;            // bitmap position relative to the pen on the baseline
    int top = 0;             // rows above the baseline
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bits; // one byte per pixel, 1 = ink
};

struct FontInstance {
    ~FontInstance();
    FT_Face face = nullptr;
    // The face vector output draws with, made from the file on first use and
    // kept: Cairo sets the size of the faces it draws with, so it has one of
    // its own, and one face for the run lets a PDF embed the font once
    // rather than resolve and subset it again for every text.
    cairo_font_face_t* vectorFace = nullptr;
    std::string file;
    std::string family;
    int em = 0;
    int ascent = 0;
    int descent = 0;
    int height = 0;
    int internalLeading = 0;
    int externalLeading = 0;
    int aveCharWidth = 0;
    int maxCharWidth = 0;
    int weight = FW_NORMAL;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    bool fixedPitch = false;
    BYTE charSet = ANSI_CHARSET;
    BYTE pitchAndFamily = 0;
    int underlinePosition = 0; // rows below the baseline
    int underlineThickness = 1;
    Glyph glyphs[256];

    const Glyph& GlyphOf(uint8_t character);
    int Advance(uint8_t character) { return GlyphOf(character).advance; }
    int TextWidth(const char* text, int count);
    // The width of the em for drawing outlines (vector output): the em for
    // most faces; for a fixed-pitch face, the em scaled across so that each
    // glyph is as wide as the whole-pixel cell the text is laid out in, so
    // that the glyphs fill their cells as on the screen.
    double OutlineEmWidth();
};

// The instance that a logical font maps onto (shared between equal fonts);
// null only when no font at all can be opened.
std::shared_ptr<FontInstance> MakeFontInstance(const LOGFONT& font);

// The faces the enumeration reports: the Windows names the program knows and
// the families of the private configuration.
std::vector<std::string> EnumerableFaces();
// Whether a face (Windows or real name) is known.
bool IsKnownFace(const char* face);

} // namespace platform
