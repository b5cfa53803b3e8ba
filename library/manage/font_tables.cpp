/*
 * Keeps a window set and a report set of fonts for each library and carries them between stored
 * tables, the library's arrays and the installed fonts. LoadLibraryFontSet reads a table or falls
 * back on default names, has each named face looked up, then fills the arrays with a used flag per
 * slot. Later changes touch only those arrays until SaveFontMapping writes them. The remaining
 * code lists font names for menus and dialogs and measures the system font.
 */
#include "library/manage/font_tables.h"

#include <cstring>
#include <memory>

#include "core/host/screen_values.h"
#include "core/memory/counted_string.h"
#include "library/manage/open_libraries.h"
#include "library/manage/system_tables.h"
#include "library/store/library.h"
#include "platform/draw/device_context.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/gdi_types.h"
#include "platform/draw/text.h"
#include "platform/gui/menus.h"

namespace {

struct InstalledFace {
    bool found = false;
    uint8_t pitchAndFamily = 0;
    uint8_t charSet = 0;
};

int TakeFirstFace(const platform::LOGFONT* font, const platform::TEXTMETRIC*, platform::DWORD,
                  intptr_t data) {
    auto* face = reinterpret_cast<InstalledFace*>(data);
    face->found = true;
    face->pitchAndFamily = font->lfPitchAndFamily;
    face->charSet = font->lfCharSet;
    // Returning 0 ends the enumeration, so the first font reported for the face decides pitch and
    // character set.
    return 0;
}

// The null fifth name is filled in by DefaultFontTable: Times for reports, System for windows.
const char* const DefaultFaces[5] = {"Arial", "Courier", "Helv", "MS Sans Serif", nullptr};
constexpr const char* SystemFixedFace = "System Fixed";

bool HasName(const FontSpec& spec) {
    // An empty name marks a free slot; MakeFontTableBlock writes free slots as zeros, and readers
    // recognise them by this test.
    return spec.face[0] != 0;
}

uint8_t SetSize(bool report) {
    return report ? ReportFontSize : WindowFontSize;
}

void SetFace(FontSpec& spec, const char* face) {
    // strncpy adds no terminator when the name fills the capacity; the byte cleared here ends it.
    std::memset(spec.face, 0, sizeof spec.face);
    std::strncpy(spec.face, face, FontSpec::FaceCapacity);
}

} // namespace

bool ReadFontTable(const uint8_t* block, int32_t length, FontSpec out[FontTableEntries]) {
    if (block == nullptr || length < FontTableHeaderLength)
        return false;
    uint16_t header;
    std::memcpy(&header, block + 6, 2);
    uint16_t swapped = static_cast<uint16_t>(header >> 8 | header << 8);
    // The header length is accepted in either byte order; the entries are then copied unswapped.
    if (header != FontTableHeaderLength && swapped != FontTableHeaderLength)
        return false;
    for (int n = 0; n < FontTableEntries; ++n) {
        std::memset(&out[n], 0, sizeof out[n]);
        std::memcpy(&out[n], block + 24 + n * FontTableEntrySize, FontTableEntrySize);
        // A name fills at most its 28 bytes; the last stays the terminator.
        out[n].face[FontSpec::FaceCapacity] = 0;
    }
    return true;
}

std::vector<uint8_t> MakeFontTableBlock(const FontSpec entries[FontTableEntries],
                                        const uint8_t used[FontTableEntries]) {
    uint8_t fields[FontTableEntries * FontTableEntrySize] = {};
    // In the library, free slots hold the template font. The used flags keep it out of the table,
    // where it would read back as a chosen font.
    for (int n = 0; n < FontTableEntries; ++n)
        if (used[n])
            std::memcpy(fields + n * FontTableEntrySize, &entries[n], FontTableEntrySize);
    // The entries are part of the block's header, so no data follows it.
    return MakeSystemTableBlock(0, FontTableHeaderLength, fields, nullptr, 0);
}

void FontSetTemplate(bool report, FontSpec& out) {
    std::memset(&out, 0, sizeof out);
    SetFace(out, report ? "Courier" : "System");
    out.size = SetSize(report);
    out.pitchAndFamily = report ? PitchFixedModern : PitchVariableSwiss;
}

bool FindInstalledFont(const char* face, uint8_t& pitchAndFamily, uint8_t& charSet) {
    InstalledFace found;
    // With a null name EnumFonts goes through all faces and the first would count as found, so a
    // missing name is refused beforehand.
    if (face == nullptr || face[0] == 0)
        return false;
    platform::EnumFonts(nullptr, face, TakeFirstFace, reinterpret_cast<intptr_t>(&found));
    // Without a match both outputs keep their values; CompleteFontTableEntries relies on this to
    // preserve the pitch of a missing face.
    if (found.found) {
        pitchAndFamily = found.pitchAndFamily;
        charSet = found.charSet;
    }
    return found.found;
}

void CompleteFontTableEntries(FontSpec* entries, int count, bool report, bool installed) {
    for (int n = 0; n < count; ++n) {
        FontSpec& entry = entries[n];
        if (!HasName(entry))
            continue;
        if (!installed) {
            entry.size = ReportFontSize;
            entry.pitchAndFamily = PitchFixedModern;
            continue;
        }
        entry.size = SetSize(report);
        // The name is compared only when the lookup failed: System Fixed then gets a fixed pitch,
        // while other missing faces keep what they had.
        if (!FindInstalledFont(entry.face, entry.pitchAndFamily, entry.charSet) &&
            std::strcmp(entry.face, SystemFixedFace) == 0)
            entry.pitchAndFamily = PitchFixedModern;
    }
}

void DefaultFontTable(bool report, FontSpec out[FontTableEntries]) {
    std::memset(out, 0, sizeof(FontSpec) * FontTableEntries);
    for (int n = 0; n < 5; ++n)
        SetFace(out[n], DefaultFaces[n] != nullptr ? DefaultFaces[n] : report ? "Times" : "System");
    // The names must be in place first, since unnamed entries are skipped; slots from 5 on stay
    // empty.
    CompleteFontTableEntries(out, 5, report, true);
}

bool LoadFontMapping(Library* library, bool report, FontSpec out[FontTableEntries], bool check) {
    std::vector<uint8_t> block;
    bool read = ReadSystemTable(library, report ? SystemTableReportFonts : SystemTableWindowFonts, block) &&
                ReadFontTable(block.data(), static_cast<int32_t>(block.size()), out);
    // The entries are filled in either case: a false result means defaults were used, not that the
    // output is empty.
    if (!read)
        DefaultFontTable(report, out);
    if (check)
        CompleteFontTableEntries(out, FontTableEntries, report, true);
    return read;
}

int16_t SaveFontMapping(Library* library, bool report) {
    if (library == nullptr)
        return 0;
    int set = report ? 1 : 0;
    return WriteSystemTable(library, report ? SystemTableReportFonts : SystemTableWindowFonts,
                            MakeFontTableBlock(library->m_fonts[set], library->m_fontUsed[set]));
}

void LoadLibraryFontSet(Library* library, bool report) {
    if (library == nullptr)
        return;
    int set = report ? 1 : 0;
    FontSpec entries[FontTableEntries];
    bool read = LoadFontMapping(library, report, entries, true);
    FontSpec model;
    FontSetTemplate(report, model);
    for (int n = 0; n < FontSetEntries; ++n) {
        // The range test comes first because entries has only FontTableEntries slots; library
        // slots beyond them take the template.
        bool used = n < FontTableEntries && HasName(entries[n]);
        library->m_fonts[set][n] = used ? entries[n] : model;
        library->m_fontUsed[set][n] = used ? 1 : 0;
    }
    library->m_fontDefaultIndex[set] = 0;
    for (int n = 0; n < FontTableEntries; ++n) {
        const FontSpec& entry = library->m_fonts[set][n];
        // Free slots hold the template and match too, so the first matching slot, used or free,
        // becomes the default. With the default report names, Courier in slot 1 is chosen if its
        // pitch equals the template's.
        if (std::strcmp(entry.face, model.face) == 0 && entry.pitchAndFamily == model.pitchAndFamily) {
            library->m_fontDefaultIndex[set] = static_cast<int16_t>(n);
            break;
        }
    }
    library->m_fontDefaultSize[set] = SetSize(report);
    // Saving reads m_fonts and m_fontUsed, so it has to wait until both are filled.
    if (!read)
        SaveFontMapping(library, report);
}

bool SetFontEntryFromInstalled(Library* library, bool report, int n, const char* face) {
    if (library == nullptr || n < 0 || n >= FontTableEntries)
        return false;
    uint8_t pitch = 0;
    uint8_t charSet = 0;
    // The lookup precedes every change, so a face that is not installed leaves the slot as it was.
    if (!FindInstalledFont(face, pitch, charSet))
        return false;
    int set = report ? 1 : 0;
    FontSpec& entry = library->m_fonts[set][n];
    SetFace(entry, face);
    entry.pitchAndFamily = pitch;
    entry.size = SetSize(report);
    library->m_fontUsed[set][n] = 1;
    return true;
}

void ListLibraryFonts(void* menu, Library* library, bool report, int32_t firstCommand) {
    FontSpec entries[FontTableEntries];
    Library* current = LibraryState().Current();
    // After a failed read the entries hold default names; the current library's table replaces
    // them, or the defaults are filled in again if that fails too.
    if (!LoadFontMapping(library, report, entries, false) && current != nullptr && current != library)
        LoadFontMapping(current, report, entries, false);
    // Command numbers follow the slot even when free ones are skipped: with slots 0 and 2 named,
    // they are firstCommand and firstCommand + 2.
    for (int n = 0; n < FontTableEntries; ++n)
        if (HasName(entries[n]))
            platform::AppendMenu(static_cast<platform::HMENU>(menu),
                                 platform::MF_STRING | platform::MF_ENABLED,
                                 static_cast<uintptr_t>(firstCommand + n), entries[n].face);
}

void FontMapping::GetPlatformFontName(Library* library, bool report, int n, CountedString& out) {
    // Emptied first, so an invalid or free slot gives an empty name rather than the template's.
    out.SetLength(0);
    int set = report ? 1 : 0;
    if (library == nullptr || n < 0 || n >= FontTableEntries || !library->m_fontUsed[set][n])
        return;
    out.SetBytes(library->m_fonts[set][n].face,
                 static_cast<int32_t>(strnlen(library->m_fonts[set][n].face, FontSpec::FaceCapacity)));
}

bool FontMapping::SetPlatformFontName(Library* library, bool report, int n, const CountedString& face) {
    // Printers offer the faces the screen has: both render through the same
    // font engine.
    // A name longer than an entry holds is no face the table can keep (cut
    // short it could name another face).
    if (face.Length() > FontSpec::FaceCapacity)
        return false;
    // The extra zero byte ends a name that fills the whole capacity, as memcpy adds no terminator.
    char name[FontSpec::FaceCapacity + 1] = {};
    std::memcpy(name, face.Text(), static_cast<size_t>(face.Length()));
    return SetFontEntryFromInstalled(library, report, n, name);
}

void FillFontList(std::vector<std::string>& lines, bool printer) {
    // Printers list the faces the screen has: both render through the same
    // font engine.
    (void)printer;
    std::vector<ScreenFontFace> faces;
    ScreenValues().screenFontFaces(faces);
    lines.clear();
    auto line = [&](const std::string& face, uint16_t type) {
        std::string text;
        // TrueType is tested first, so a face with both bits counts as TrueType. With neither bit
        // the line starts at the tab.
        if (type & platform::TRUETYPE_FONTTYPE)
            text = std::string("\x04") + FontListTrueType;
        else if (type & platform::DEVICE_FONTTYPE)
            text = std::string("\x04") + FontListDevice;
        text += "\t\x02";
        text += face;
        lines.push_back(text);
    };
    line(SystemFixedFace, 0);
    for (const ScreenFontFace& face : faces)
        line(face.face, face.fontType);
}

void SystemFontMetrics(int16_t& width, int16_t& second, int16_t& height, int16_t& fourth) {
    // These values stand if a later step fails; second and fourth are not measured and keep 8 and
    // 12.
    second = 8;
    fourth = 12;
    width = 8;
    height = 15;
    platform::LOGFONT font{};
    std::strncpy(font.lfFaceName, "System", sizeof font.lfFaceName - 1);
    font.lfPitchAndFamily = PitchFixedModern;
    // In whole numbers, 96 dots per inch give 99 * 12 / 72 = 16. A positive height asks for the
    // cell height.
    font.lfHeight = (platform::GetDeviceCaps(nullptr, platform::LOGPIXELSY) + 3) * 12 / 72;
    platform::HFONT handle = platform::CreateFontIndirect(&font);
    if (handle == nullptr)
        return;
    platform::HDC dc = platform::CreateCompatibleDC(nullptr);
    if (dc != nullptr) {
        platform::HGDIOBJ old = platform::SelectObject(dc, handle);
        platform::TEXTMETRIC metrics{};
        if (platform::GetTextMetrics(dc, &metrics)) {
            width = static_cast<int16_t>(metrics.tmMaxCharWidth);
            height = static_cast<int16_t>(metrics.tmHeight);
        }
        // The former font goes back first, because GDI does not delete a font still selected into
        // a device context.
        platform::SelectObject(dc, old);
        platform::DeleteDC(dc);
    }
    platform::DeleteObject(handle);
}
