#include "platform/draw/font_engine.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstring>
#include <map>
#include <strings.h>
#include <tuple>

#include "platform/base/code_pages.h"

namespace platform {

namespace {

// The folders the private configuration reads: the fonts the system ships
// with, and nothing of the user's or the machine's own configuration.
const char* const FontFolders[] = {
    "/usr/share/fonts/truetype/liberation2",
    "/usr/share/fonts/truetype/liberation",
    "/usr/share/fonts/truetype/dejavu",
};

struct FaceAlias {
    const char* windowsName;
    const char* family;
    bool bold; // the Windows face is bold at every weight
    // The cell height in pixels of a Windows raster face, which comes in that
    // one size (and its whole multiples) on a screen of 96 dots an inch, and
    // the character height of that cell; 0 for a scalable face.
    int rasterCell = 0;
    int rasterCharacter = 0;
};

// Windows faces and the families that stand in for them (metric-compatible
// where one exists).
const FaceAlias Aliases[] = {
    {"System", "Liberation Sans", true, 16, 13},
    {"System Fixed", "Liberation Mono", false},
    {"Fixedsys", "Liberation Mono", false},
    {"MS Sans Serif", "Liberation Sans", false},
    {"Microsoft Sans Serif", "Liberation Sans", false},
    {"Helv", "Liberation Sans", false},
    {"Helvetica", "Liberation Sans", false},
    {"Arial", "Liberation Sans", false},
    {"MS Shell Dlg", "Liberation Sans", false},
    {"Small Fonts", "DejaVu Sans", false},
    {"Tms Rmn", "Liberation Serif", false},
    {"Times", "Liberation Serif", false},
    {"Times New Roman", "Liberation Serif", false},
    {"MS Serif", "Liberation Serif", false},
    {"Courier", "Liberation Mono", false},
    {"Courier New", "Liberation Mono", false},
    {"Terminal", "Liberation Mono", false},
};

const FaceAlias* FindAlias(const char* face) {
    for (const FaceAlias& alias : Aliases)
        if (strcasecmp(alias.windowsName, face) == 0)
            return &alias;
    return nullptr;
}

struct Engine {
    FT_Library library = nullptr;
    FcConfig* config = nullptr;
    std::vector<std::string> families;
    Engine() {
        FT_Init_FreeType(&library);
        // The configuration names only the shipped font folders and a cache
        // folder; no system or user configuration file is read.
        config = FcConfigCreate();
        std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">"
                          "<fontconfig>";
        for (const char* folder : FontFolders)
            xml += std::string("<dir>") + folder + "</dir>";
        xml += "<cachedir prefix=\"xdg\">fontconfig</cachedir></fontconfig>";
        if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()), FcFalse)) {
            for (const char* folder : FontFolders)
                FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(folder));
        }
        FcConfigBuildFonts(config);
        FcPattern* all = FcPatternCreate();
        FcObjectSet* set = FcObjectSetBuild(FC_FAMILY, nullptr);
        FcFontSet* fonts = FcFontList(config, all, set);
        if (fonts) {
            for (int i = 0; i < fonts->nfont; ++i) {
                FcChar8* family = nullptr;
                if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
                    families.emplace_back(reinterpret_cast<const char*>(family));
            }
            FcFontSetDestroy(fonts);
        }
        FcObjectSetDestroy(set);
        FcPatternDestroy(all);
        std::sort(families.begin(), families.end());
        families.erase(std::unique(families.begin(), families.end()), families.end());
    }
};

Engine& TheEngine() {
    static Engine engine;
    return engine;
}

bool HasFamily(const std::string& family) {
    for (const std::string& f : TheEngine().families)
        if (strcasecmp(f.c_str(), family.c_str()) == 0)
            return true;
    return false;
}

// The family for a requested face: the Windows name's stand-in, the family
// itself when the configuration has it, else by pitch and family.
std::string FamilyFor(const LOGFONT& font, bool& forceBold, const FaceAlias*& raster) {
    forceBold = false;
    raster = nullptr;
    if (const FaceAlias* alias = FindAlias(font.lfFaceName)) {
        forceBold = alias->bold;
        if (alias->rasterCell > 0)
            raster = alias;
        return alias->family;
    }
    if (font.lfFaceName[0] && HasFamily(font.lfFaceName))
        return font.lfFaceName;
    int family = font.lfPitchAndFamily & 0xF0;
    if ((font.lfPitchAndFamily & 3) == FIXED_PITCH || family == FF_MODERN)
        return "Liberation Mono";
    if (family == FF_ROMAN)
        return "Liberation Serif";
    return "Liberation Sans";
}

bool MatchFile(const std::string& family, bool bold, bool italic, std::string& file, int& index) {
    Engine& engine = TheEngine();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
    FcConfigSubstitute(engine.config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(engine.config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    FcChar8* path = nullptr;
    bool ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch;
    if (ok) {
        file = reinterpret_cast<const char*>(path);
        index = 0;
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
    }
    FcPatternDestroy(match);
    return ok;
}

int CeilDiv(long long a, long long b) {
    return static_cast<int>((a + b - 1) / b);
}

} // namespace

FontInstance::~FontInstance() {
    if (vectorFace)
        cairo_font_face_destroy(vectorFace);
    if (face)
        FT_Done_Face(face);
}

const Glyph& FontInstance::GlyphOf(uint8_t character) {
    Glyph& glyph = glyphs[character];
    if (glyph.loaded)
        return glyph;
    glyph.loaded = true;
    if (!face)
        return glyph;
    FT_UInt index = FT_Get_Char_Index(face, Windows1252ToUnicode(character));
    glyph.index = index;
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
        return glyph;
    FT_GlyphSlot slot = face->glyph;
    glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    glyph.exactAdvance = slot->linearHoriAdvance / 65536.0;
    const FT_Bitmap& bitmap = slot->bitmap;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = static_cast<int>(bitmap.width);
    glyph.height = static_cast<int>(bitmap.rows);
    glyph.bits.assign(static_cast<size_t>(glyph.width) * glyph.height, 0);
    for (int y = 0; y < glyph.height; ++y) {
        const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
        for (int x = 0; x < glyph.width; ++x) {
            bool ink = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? (row[x >> 3] & (0x80 >> (x & 7))) != 0
                                                               : row[x] >= 128;
            glyph.bits[static_cast<size_t>(y) * glyph.width + x] = ink ? 1 : 0;
        }
    }
    return glyph;
}

double FontInstance::OutlineEmWidth() {
    if (!fixedPitch)
        return em;
    const Glyph& cell = GlyphOf('0');
    return cell.advance > 0 && cell.exactAdvance > 0 ? em * cell.advance / cell.exactAdvance : em;
}

int FontInstance::TextWidth(const char* text, int count) {
    int width = 0;
    for (int i = 0; i < count; ++i)
        width += Advance(static_cast<uint8_t>(text[i]));
    return width;
}

std::shared_ptr<FontInstance> MakeFontInstance(const LOGFONT& font) {
    bool forceBold = false;
    const FaceAlias* raster = nullptr;
    std::string family = FamilyFor(font, forceBold, raster);
    bool bold = forceBold || font.lfWeight >= 600;
    bool italic = font.lfItalic != 0;
    std::string file;
    int index = 0;
    if (!MatchFile(family, bold, italic, file, index) &&
        !MatchFile("Liberation Sans", bold, italic, file, index) &&
        !MatchFile("DejaVu Sans", bold, italic, file, index))
        return nullptr;

    // The pixel size of the em: a negative height is the character height, a
    // positive one the cell height (character height plus internal leading).
    FT_Face face = nullptr;
    if (FT_New_Face(TheEngine().library, file.c_str(), index, &face) != 0)
        return nullptr;
    TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    long long unitsPerEm = face->units_per_EM ? face->units_per_EM : 2048;
    long long ascentUnits = os2 && os2->usWinAscent ? os2->usWinAscent : face->ascender;
    long long descentUnits = os2 && os2->usWinDescent ? os2->usWinDescent : -face->descender;
    int requested = font.lfHeight;
    int em;
    if (requested < 0)
        em = -requested;
    else if (requested > 0)
        em = static_cast<int>(
            (static_cast<long long>(requested) * unitsPerEm + (ascentUnits + descentUnits) / 2) /
            (ascentUnits + descentUnits));
    else
        em = 12;
    // A raster face is not scaled to the height asked: it comes in its one
    // size and whole multiples of it, the largest that is not higher than
    // the height asked (a negative height a character height, a positive one
    // a cell height), its one size when none is. The stand-in is drawn at
    // the largest em whose ascent and descent fit that cell.
    int rasterCell = 0, rasterCharacter = 0;
    if (raster != nullptr) {
        int size = requested < 0 ? -requested : requested;
        int one = requested < 0 ? raster->rasterCharacter : raster->rasterCell;
        int multiple = std::clamp(size / one, 1, 8);
        rasterCell = raster->rasterCell * multiple;
        rasterCharacter = raster->rasterCharacter * multiple;
        em = rasterCell;
        while (em > 1 &&
               CeilDiv(ascentUnits * em, unitsPerEm) + CeilDiv(descentUnits * em, unitsPerEm) > rasterCell)
            --em;
    }
    em = std::clamp(em, 1, 2000);

    static std::map<std::tuple<std::string, int, int, int, bool, bool, bool, bool>,
                    std::shared_ptr<FontInstance>>
        cache;
    auto key = std::make_tuple(file, index, em, rasterCell, bold, italic, font.lfUnderline != 0,
                               font.lfStrikeOut != 0);
    auto found = cache.find(key);
    if (found != cache.end()) {
        FT_Done_Face(face);
        return found->second;
    }

    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em));
    auto instance = std::make_shared<FontInstance>();
    instance->face = face;
    instance->file = file;
    instance->family = face->family_name ? face->family_name : family;
    instance->em = em;
    instance->ascent = CeilDiv(ascentUnits * em, unitsPerEm);
    instance->descent = CeilDiv(descentUnits * em, unitsPerEm);
    instance->height = instance->ascent + instance->descent;
    instance->internalLeading = std::max(instance->height - em, 0);
    // A raster face's cell and characters are as high as its size gives.
    if (rasterCell > 0) {
        instance->ascent = rasterCell - instance->descent;
        instance->height = rasterCell;
        instance->internalLeading = rasterCell - rasterCharacter;
    }
    // Windows adds as external leading what the line gap asks beyond the
    // Windows ascent and descent.
    long long gap = std::max<long long>(face->height - (ascentUnits + descentUnits), 0);
    instance->externalLeading = static_cast<int>((gap * em + unitsPerEm / 2) / unitsPerEm);
    instance->weight = bold ? FW_BOLD : FW_NORMAL;
    instance->italic = italic;
    instance->underline = font.lfUnderline != 0;
    instance->strikeOut = font.lfStrikeOut != 0;
    instance->fixedPitch = FT_IS_FIXED_WIDTH(face);
    instance->charSet = font.lfCharSet;
    instance->pitchAndFamily =
        static_cast<BYTE>((font.lfPitchAndFamily & 0xF0) | (instance->fixedPitch ? 0 : 1) | 6);
    long long avg = os2 && os2->xAvgCharWidth ? os2->xAvgCharWidth : 0;
    instance->aveCharWidth =
        avg ? static_cast<int>((avg * em + unitsPerEm / 2) / unitsPerEm) : instance->Advance('x');
    instance->maxCharWidth = static_cast<int>(
        ((face->max_advance_width) * static_cast<long long>(em) + unitsPerEm - 1) / unitsPerEm);
    long long position = -face->underline_position; // below the baseline, in units
    long long thickness = face->underline_thickness;
    instance->underlinePosition =
        std::max(1, static_cast<int>((position * em + unitsPerEm / 2) / unitsPerEm));
    instance->underlineThickness =
        std::max(1, static_cast<int>((thickness * em + unitsPerEm / 2) / unitsPerEm));
    if (instance->underlinePosition > instance->descent)
        instance->underlinePosition = std::max(instance->descent, 1);
    cache[key] = instance;
    return instance;
}

std::vector<std::string> EnumerableFaces() {
    std::vector<std::string> faces;
    for (const FaceAlias& alias : Aliases)
        faces.emplace_back(alias.windowsName);
    for (const std::string& family : TheEngine().families)
        faces.push_back(family);
    return faces;
}

bool IsKnownFace(const char* face) {
    return face && (FindAlias(face) || HasFamily(face));
}

} // namespace platform
