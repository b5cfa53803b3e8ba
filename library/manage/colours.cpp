/*
 * Converts colours between RGB values, indices into a fixed palette read from resource texts, and
 * entries of a library's colour map, which point into that palette. To store a colour,
 * NearestPaletteIndex picks a palette index and a map is searched for an entry holding it; to show
 * one, the way leads back from map entry to palette. User colours are loaded first and the map
 * derives from them, so LoadLibraryColours has to run before LoadOrCreateColourMap, which falls
 * back on those colours. Tables are read in either byte order.
 */
#include "library/manage/colours.h"

#include <cstring>

#include "core/host/program_state.h"
#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "library/content/sectioned_record.h"
#include "library/manage/open_libraries.h"
#include "library/manage/system_tables.h"
#include "library/store/library.h"
#include "platform/draw/device_context.h"
#include "platform/draw/gdi_types.h"

namespace {

// The program palette, read once from the resource library.
class ProgramPalette {
public:
    static ProgramPalette& Get() {
        static ProgramPalette palette;
        if (!palette.m_loaded)
            palette.Load();
        return palette;
    }
    void Load() {
        for (int t = 0; t < ProgramPaletteSize / 8; ++t) {
            String255 text;
            LoadResourceText(TextProgramPalette + t, text);
            // Each colour takes six hex digits and only whole groups are read: a text of 20
            // characters yields three colours and leaves the other five entries unchanged.
            for (int k = 0; k < 8 && text.Length() >= 6 * (k + 1); ++k) {
                uint32_t bytes[3] = {0, 0, 0};
                bool good = true;
                for (int c = 0; c < 6 && good; ++c) {
                    int digit = HexDigit(text.Text()[6 * k + c]);
                    good = digit >= 0;
                    // A bad character gives -1 and spoils this sum, but good is then false, so the
                    // entry is not written and reading goes on with the next colour.
                    bytes[c / 2] = bytes[c / 2] * 16 + static_cast<uint32_t>(digit);
                }
                if (good) {
                    // The first digit pair goes into the low byte: FF8000 is stored as 0x000080FF.
                    m_entries[8 * t + k] = bytes[0] | bytes[1] << 8 | bytes[2] << 16;
                    // Read from the texts once any text held a colour; before
                    // the resource library is there the palette stays black.
                    m_loaded = true;
                }
            }
        }
    }
    // The index is not checked here; ProgramPaletteColour does that before calling.
    uint32_t Entry(int n) const { return m_entries[n]; }

private:
    static int HexDigit(uint8_t c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    }
    uint32_t m_entries[ProgramPaletteSize] = {};
    bool m_loaded = false;
};

const uint32_t StandardColours[LastStandardColour - FirstStandardColour + 1] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0x808080,
    0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xC0C0C0, 0xFFFFFF};

// XOR weighs differing bits, not the numeric gap: channel values 0x7F and 0x80 are one apart but
// score 255, while 0x80 and 0x81 score 1. The top byte is left out. Map entries are chosen by this
// measure, so another formula would give other indices for the same colours.
uint32_t Distance(uint32_t a, uint32_t b) {
    uint32_t x = a ^ b;
    return (x & 0xFF) + ((x >> 8) & 0xFF) + ((x >> 16) & 0xFF);
}

uint16_t Read16(const uint8_t* at) {
    uint16_t value;
    std::memcpy(&value, at, 2);
    return value;
}

void Write16(uint8_t* at, uint16_t value) {
    std::memcpy(at, &value, 2);
}

// memcpy is needed because the colours of a record start at offset 2, where a direct 32-bit read
// could be unaligned.
uint32_t Read32(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

// The default user colours of the program settings (the fresh record's
// when the program has none).
uint32_t SettingsUserColour(int n) {
    return ProgramState().settings.customColour(n);
}

const uint16_t* MapOf(Library* library) {
    return library == nullptr ? nullptr : library->m_colourMap;
}

// Where the data of a table block lies: false when the header is short, or
// the data of the size does not lie inside the block.
bool DataSpan(const uint8_t* block, int32_t length, int32_t size, SystemTableHeader& header) {
    if (!ReadSystemTableHeader(block, length, header))
        return false;
    // The sum is made in 64 bits so that a large size cannot overflow it and pass the test.
    return header.headerLength >= SectionedHeaderMinimum && size >= 0 &&
           static_cast<int64_t>(header.headerLength) + size <= length;
}

} // namespace

uint32_t ProgramPaletteColour(int n) {
    if (n < 0 || n >= ProgramPaletteSize)
        return NoColour;
    return ProgramPalette::Get().Entry(n);
}

void LoadProgramPalette() {
    ProgramPalette::Get().Load();
}

int NearestPaletteIndex(uint32_t rgb) {
    int best = 0;
    uint32_t bestDistance = 0xFFFFFFFF;
    for (int n = 0; n < ProgramPaletteSize; ++n) {
        uint32_t d = Distance(ProgramPaletteColour(n), rgb);
        // Strictly less keeps the lowest index among equals; the start value exceeds the largest
        // distance, 765, so the first entry is accepted at once.
        if (d < bestDistance) {
            best = n;
            bestDistance = d;
            if (d == 0)
                break;
        }
    }
    return best;
}

int DisplayClassOfBits(int bitsPerPixel) {
    if (bitsPerPixel == 1)
        return 1;
    if (bitsPerPixel == 4)
        return 2;
    return 3;
}

int ScreenDisplayClass() {
    return DisplayClassOfBits(platform::GetDeviceCaps(nullptr, platform::BITSPIXEL));
}

uint32_t StandardColourRGB(int32_t constant) {
    // The table is written as 0xRRGGBB; a colour reference holds red in its
    // low byte, as the program palette's entries do.
    if (constant >= FirstStandardColour && constant <= LastStandardColour) {
        // Constant 2001 takes slot 1, 0x800000, and comes back as 0x00000080: red and blue change
        // places, green stays.
        uint32_t rgb = StandardColours[constant - FirstStandardColour];
        return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
    }
    if (constant == StandardColourNone)
        return NoColour;
    return 0;
}

uint32_t PaletteColour(Library* library, int32_t index) {
    if (index < 1 || index > LastPaletteIndex)
        return NoColour;
    if (library == nullptr)
        library = LibraryState().Current();
    if (library == nullptr) {
        ColourMap map;
        BuildDefaultColourMap(map, 3);
        // The header word shifts entries by one: index 16 is read from map[17], which the default
        // map fills with palette index 0.
        return ProgramPaletteColour(map[1 + index]);
    }
    return ProgramPaletteColour(library->m_colourMap[1 + index]);
}

int32_t PaletteIndexOfColour(const uint16_t* map, int32_t constant) {
    if (constant == StandardColourNone)
        return 0;
    int p = NearestPaletteIndex(StandardColourRGB(constant));
    Library* current = LibraryState().Current();
    // A current library's map takes precedence over the one passed in, which may be null. The
    // upward search prefers user colours: if entries 2 and 24 both hold p = 8, the result is 2.
    const uint16_t* searched = current != nullptr ? MapOf(current) : map;
    if (searched != nullptr)
        for (int32_t e = 1; e <= LastPaletteIndex; ++e)
            if (searched[1 + e] == p)
                return e;
    return p;
}

int32_t MapPositionOfColour(const uint16_t* map, uint32_t rgb) {
    int p = NearestPaletteIndex(rgb);
    // Searches downwards, unlike PaletteIndexOfColour, so the palette part wins: in a built map, p
    // = 8 is found at entry 24 even if entry 2 holds it too. The map must not be null.
    for (int32_t e = LastPaletteIndex; e >= 0; --e)
        if (map[1 + e] == p)
            return e;
    return 0;
}

int32_t PaletteIndexForRGB(uint8_t red, uint8_t green, uint8_t blue, bool preferMap) {
    uint32_t rgb = red | static_cast<uint32_t>(green) << 8 | static_cast<uint32_t>(blue) << 16;
    int p = NearestPaletteIndex(rgb);
    Library* current = LibraryState().Current();
    // With preferMap set, a nonzero p is returned without a look at the map. Otherwise a match
    // gives the word position in the map array, header word counted: entry 3 gives 4.
    if ((p == 0 || !preferMap) && current != nullptr)
        for (int32_t e = 0; e <= LastPaletteIndex; ++e)
            if (current->m_colourMap[1 + e] == p)
                return e + 1;
    return p;
}

bool ReadColourRecord(const uint8_t* block, int32_t length, ColourRecord& out, bool& rewrite) {
    rewrite = false;
    // What the record holds when the data does not say otherwise.
    uint8_t raw[OlderColourRecordSize] = {};
    Write16(raw, UserColourCount);
    for (int i = 0; i < UserColourCount; ++i)
        std::memcpy(raw + 2 + 4 * i, &DefaultCustomColours[i], 4);
    bool loaded = false;
    SystemTableHeader header;
    if (ReadSystemTableHeader(block, length, header)) {
        int32_t size = header.elementArraySize & 0xFFFF;
        bool older = size == OlderColourRecordSize;
        if (size != ColourRecordSize && header.otherOrder) {
            // The defaults are swapped so that the swap below restores them.
            SwapWord16(raw);
            for (int i = 0; i < UserColourCount; ++i)
                SwapWord32(raw + 2 + 4 * i);
        }
        // Only bytes the block holds are read: a block shorter than its
        // size field says is not loaded.
        if ((older || size <= ColourRecordSize) && DataSpan(block, length, size, header)) {
            const uint8_t* data = block + header.headerLength;
            if (older) {
                // The older form is moved into the newer layout: the count stays at offset 0, and
                // the 60 colour bytes are taken from offset 4, past the padding.
                std::memcpy(raw, data, 2);
                std::memcpy(raw + 2, data + 4, 4 * UserColourCount);
                rewrite = true;
            } else {
                // Shorter data lies over the defaults: with size 10 the count and colours 1 and 2
                // come from the block, and colours 3 to 15 stay default.
                std::memcpy(raw, data, static_cast<size_t>(size));
            }
            loaded = true;
        }
        if (header.otherOrder) {
            // The count is swapped first because it limits the colour loop; a value outside 0 to
            // 15 becomes 15, which keeps the loop inside raw.
            SwapWord16(raw);
            int16_t count = static_cast<int16_t>(Read16(raw));
            if (count < 0 || count > UserColourCount) {
                count = UserColourCount;
                Write16(raw, static_cast<uint16_t>(count));
            }
            for (int i = 0; i < count; ++i)
                SwapWord32(raw + 2 + 4 * i);
        }
    }
    out.count = static_cast<int16_t>(Read16(raw));
    // All 15 colours are copied whatever the count says, and LoadLibraryColours uses them without
    // looking at the count.
    for (int i = 0; i < UserColourCount; ++i)
        out.colours[i] = Read32(raw + 2 + 4 * i);
    return loaded;
}

// Expects user colour 1 at colours[0]. SaveColours therefore passes m_colours + 1, and slot 0 is
// not stored.
std::vector<uint8_t> MakeColourRecordBlock(const uint32_t colours[UserColourCount]) {
    uint8_t data[ColourRecordSize];
    Write16(data, UserColourCount);
    for (int i = 0; i < UserColourCount; ++i)
        std::memcpy(data + 2 + 4 * i, &colours[i], 4);
    return MakeSystemTableBlock(0, SectionedHeaderMinimum, nullptr, data, ColourRecordSize);
}

bool ReadColourMap(const uint8_t* block, int32_t length, uint16_t* map) {
    SystemTableHeader header;
    if (!ReadSystemTableHeader(block, length, header))
        return false;
    int32_t size = header.elementArraySize;
    // The tests come before the map is touched, so a refused block leaves it unchanged. DataSpan
    // also refuses a negative size.
    if (size > ColourMapSize || !DataSpan(block, length, size, header))
        return false;
    // A table shorter than 546 bytes is accepted, and clearing first gives its absent entries
    // palette index 0. The size is taken from the type, since map is only a pointer.
    std::memset(map, 0, sizeof(ColourMap));
    std::memcpy(map, block + header.headerLength, static_cast<size_t>(size));
    if (header.otherOrder)
        for (int32_t i = 0; i < size / 2; ++i)
            SwapWord16(reinterpret_cast<uint8_t*>(map + i));
    return true;
}

std::vector<uint8_t> MakeColourMapBlock(const uint16_t* map) {
    return MakeSystemTableBlock(0, SectionedHeaderMinimum, nullptr, reinterpret_cast<const uint8_t*>(map),
                                ColourMapSize);
}

// Swaps the data whichever order it is in, so a second call restores it; the header bytes are left
// alone.
void SwapColourRecordData(uint8_t* block, int32_t length) {
    SystemTableHeader header;
    int32_t size = 0;
    if (ReadSystemTableHeader(block, length, header))
        size = header.elementArraySize & 0xFFFF;
    if (!DataSpan(block, length, size, header) || size < 2)
        return;
    uint8_t* data = block + header.headerLength;
    SwapWord16(data);
    int32_t first = size == OlderColourRecordSize ? 4 : 2;
    // Only whole colours inside the data are swapped: size 10 gives two, sizes 62 and 64 give all
    // 15.
    for (int i = 0; i < UserColourCount && first + 4 * (i + 1) <= size; ++i)
        SwapWord32(data + first + 4 * i);
}

void SwapColourMapData(uint8_t* block, int32_t length) {
    SystemTableHeader header;
    int32_t size = 0;
    if (ReadSystemTableHeader(block, length, header))
        size = header.elementArraySize;
    if (size > ColourMapSize || !DataSpan(block, length, size, header))
        return;
    for (int32_t i = 0; i < size / 2; ++i)
        SwapWord16(block + header.headerLength + 2 * i);
}

void SwapColourMap(uint16_t* map) {
    for (int i = 0; i <= ColourMapEntries; ++i)
        SwapWord16(reinterpret_cast<uint8_t*>(map + i));
}

void BuildDefaultColourMap(uint16_t* map, int displayClass) {
    map[0] = 0;
    map[1] = 0;
    for (int e = 1; e <= UserColourCount; ++e) {
        uint32_t colour = DefaultCustomColours[e - 1];
        int index = 0;
        if (displayClass == 3) {
            index = NearestPaletteIndex(colour);
        } else {
            // Without an exact match the index stays 0. Searching from the top lets the highest of
            // equal palette entries win, whereas NearestPaletteIndex returns the lowest.
            for (int p = ProgramPaletteSize - 1; p >= 0; --p)
                if (ProgramPaletteColour(p) == colour) {
                    index = p;
                    break;
                }
        }
        map[1 + e] = static_cast<uint16_t>(index);
    }
    // Entry 16 + p shows palette colour p, so a built map holds every palette index at least once.
    for (int p = 0; p < ProgramPaletteSize; ++p)
        map[1 + UserColourCount + 1 + p] = static_cast<uint16_t>(p);
}

// Reads m_colours slots 0 to 15, so they have to be set before the call; later changes reach the
// map only through another build.
void BuildColourMapFromLibrary(uint16_t* map, Library* library) {
    map[0] = 0;
    for (int e = 0; e <= UserColourCount; ++e)
        map[1 + e] = static_cast<uint16_t>(NearestPaletteIndex(library->m_colours[e]));
    for (int p = 0; p < ProgramPaletteSize; ++p)
        map[1 + UserColourCount + 1 + p] = static_cast<uint16_t>(p);
}

bool LoadColours(Library* library, ColourRecord& out, bool& rewrite) {
    rewrite = false;
    std::vector<uint8_t> block;
    bool loaded = false;
    if (ReadSystemTable(library, SystemTableColours, block))
        loaded = ReadColourRecord(block.data(), static_cast<int32_t>(block.size()), out, rewrite);
    // The settings replace even the built-in defaults that ReadColourRecord leaves after refusing
    // a block, so a false result still comes with a complete record.
    if (!loaded) {
        out.count = UserColourCount;
        for (int n = 1; n <= UserColourCount; ++n)
            out.colours[n - 1] = SettingsUserColour(n);
    }
    return loaded;
}

int16_t SaveColours(Library* library) {
    if (library == nullptr)
        return 0;
    int16_t error =
        WriteSystemTable(library, SystemTableColours, MakeColourRecordBlock(library->m_colours + 1));
    // The settings follow only a successful write. LoadColours later hands these colours to
    // libraries without a readable table.
    if (error == 0)
        for (int n = 1; n <= UserColourCount; ++n)
            ProgramState().settings.setCustomColour(n, library->m_colours[n]);
    return error;
}

void LoadLibraryColours(Library* library) {
    if (library == nullptr)
        return;
    ColourRecord record;
    bool rewrite = false;
    bool loaded = LoadColours(library, record, rewrite);
    Library* current = LibraryState().Current();
    // The colours come from the library's own table, else from a different library that is
    // current, else from the settings, which LoadColours has already put into the record.
    if (!loaded && current != nullptr && current != library) {
        std::memcpy(library->m_colours, current->m_colours, sizeof library->m_colours);
    } else {
        library->m_colours[0] = 0;
        for (int n = 1; n <= UserColourCount; ++n)
            library->m_colours[n] = record.colours[n - 1];
    }
    BuildColourMapFromLibrary(library->m_colourMap, library);
    // SaveColours takes its values from m_colours, so it has to follow the assignments above. It
    // also updates the settings.
    if (!loaded || rewrite)
        SaveColours(library);
}

// Changes the array alone: the map keeps the former colour until it is rebuilt, and the table
// until SaveColours. Slot 0 cannot be set here.
void SetLibraryUserColour(Library* library, int n, uint32_t rgb) {
    if (library != nullptr && n >= 1 && n <= UserColourCount)
        library->m_colours[n] = rgb;
}

bool LoadColourMap(Library* library, uint16_t* map) {
    std::vector<uint8_t> block;
    if (ReadSystemTable(library, SystemTableColourMap, block) &&
        ReadColourMap(block.data(), static_cast<int32_t>(block.size()), map))
        return true;
    // A failed read has not altered the map, so without a library it stays as the caller passed
    // it.
    if (library != nullptr)
        BuildColourMapFromLibrary(map, library);
    return false;
}

int16_t SaveColourMap(const uint16_t* map, Library* library) {
    return WriteSystemTable(library, SystemTableColourMap, MakeColourMapBlock(map));
}

int16_t SaveLibraryColourMap(Library* library) {
    if (library == nullptr)
        return 0;
    return SaveColourMap(library->m_colourMap, library);
}

bool SetColourMapEntryFromSystemColour(uint16_t* map, int32_t constant, int32_t index) {
    // Index 0 is allowed and sets word 1, so the header word is out of reach. The change stays in
    // memory until SaveColourMap.
    if (constant < FirstStandardColour || constant > LastStandardColour || index < 0 ||
        index >= ColourMapEntries)
        return false;
    map[1 + index] = static_cast<uint16_t>(NearestPaletteIndex(StandardColourRGB(constant)));
    return true;
}

void LoadOrCreateColourMap(Library* library) {
    if (library == nullptr)
        return;
    // On failure LoadColourMap has already built the map from m_colours, so the saved table
    // reflects the user colours at this moment.
    if (!LoadColourMap(library, library->m_colourMap))
        SaveColourMap(library->m_colourMap, library);
}
