/*
 * Translates text in place through 256-entry byte maps. The loaders fill the map and raise both
 * flags, and the translating methods test m_active first, so an empty or suspended table leaves
 * bytes as they are. BuildCharacterTables loads one process-wide table and derives the opposite
 * direction by copying and inverting it. Until it has run, both tables are inactive identities and
 * text passes through unchanged. The OEM conversions at the end use the platform's own functions
 * and share no state with the tables.
 */
#include "core/text/character_table.h"

#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/memory/byte_primitives.h"
#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/text/parameter_segments.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "platform/base/code_pages.h"
#include "platform/base/files.h"
#include "platform/modules/modules.h"

namespace {

constexpr const char* CharacterTableResource = "CHARCONV";

// The largest piece the OEM conversions hand on at once.
constexpr int32_t OemPiece = 65535;

// The whole of a table file, read through the platform's files; 0 or
// FileReadFailed.
int16_t ReadTableFile(const std::string& path, std::vector<uint8_t>& out) {
    platform::HANDLE file = platform::CreateFile(path.c_str(), platform::GENERIC_READ,
                                                 platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE,
                                                 platform::OPEN_EXISTING, platform::FILE_ATTRIBUTE_NORMAL);
    if (file == platform::INVALID_HANDLE_VALUE)
        return FileReadFailed;
    int16_t error = 0;
    uint8_t piece[4096];
    for (;;) {
        uint32_t count = 0;
        if (!platform::ReadFile(file, piece, sizeof piece, &count)) {
            error = FileReadFailed;
            break;
        }
        // A successful read of zero bytes marks the end of the file.
        if (count == 0)
            break;
        // After a later read failure the earlier pieces are still in the vector, so callers must
        // test the result before using it.
        out.insert(out.end(), piece, piece + count);
    }
    platform::CloseHandle(file);
    return error;
}

// The folder of character table files: the program's folder, the externals
// folder (text 330) and the character table folder (text 335).
void CharacterTableFolder(CountedString& out) {
    char program[PATH_MAX];
    // readlink adds no terminating zero and returns -1 on failure, so one byte is kept free and
    // the length is checked before the zero is written. A failure leaves an empty text.
    ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    program[length > 0 ? length : 0] = 0;
    // Cutting behind the last slash keeps the slash itself: "/opt/app/prog" becomes "/opt/app/",
    // ready for the folder name.
    if (char* slash = std::strrchr(program, '/'))
        slash[1] = 0;
    out.AssignCText(program);
    String255 part;
    LoadResourceText(TextExternalsFolder, part);
    out.Append(part);
    out.AppendChar('/');
    LoadResourceText(TextCharacterTableFolder, part);
    out.Append(part);
    out.AppendChar('/');
}

template <typename Convert> void ConvertInPieces(void* bytes, int32_t count, Convert convert) {
    if (bytes == nullptr || count <= 0)
        return;
    uint8_t* p = static_cast<uint8_t*>(bytes);
    // The comparison is strict so that the final call below has at least one byte. A count of
    // 70000 goes out as 65535 and then 4465; exactly 65535 is one call.
    while (count > OemPiece) {
        convert(p, OemPiece);
        p += OemPiece;
        count -= OemPiece;
    }
    convert(p, static_cast<uint32_t>(count));
}

} // namespace

void CharacterTable::Reset() {
    m_tableNumber = 0;
    m_firstCode = 0;
    // The loaders overwrite the map only from their first code upwards and rely on this identity
    // for the codes below it.
    for (int c = 0; c < 256; ++c)
        m_map[c] = static_cast<uint8_t>(c);
    m_savedActive = 0;
    m_active = 0;
}

void CharacterTable::CopyFrom(const CharacterTable& other) {
    m_tableNumber = other.m_tableNumber;
    m_firstCode = other.m_firstCode;
    std::memcpy(m_map, other.m_map, sizeof m_map);
    // The saved flag comes from the other's active flag, not its saved one, so Resume on a copy of
    // a suspended table does not switch the copy on.
    m_savedActive = other.m_active;
    m_active = other.m_active;
}

bool CharacterTable::Load(int16_t request) {
    Reset();
    // When request 0 fails, the table is inactive and Invert does nothing, so the identity
    // remains. On success the table number stays 1, as request 0 set it.
    if (request == 1) {
        bool loaded = Load(0);
        Invert();
        return loaded;
    }
    platform::HMODULE program = platform::GetModuleHandle(nullptr);
    platform::HRSRC resource =
        platform::FindResource(program, static_cast<uint32_t>(request + 1), CharacterTableResource);
    auto* bytes =
        static_cast<const uint8_t*>(platform::LockResource(platform::LoadResource(program, resource)));
    if (bytes == nullptr)
        return false;
    uint32_t size = platform::SizeofResource(program, resource);
    // A resource too short for its own first code would be read beyond its end.
    if (size < 2 || size < 2u + (256u - bytes[0]))
        return false;
    m_firstCode = bytes[0];
    // With first code 128 the resource needs 130 bytes, and the 128 bytes from offset 2 fill
    // entries 128 to 255.
    std::memcpy(m_map + m_firstCode, bytes + 2, 256 - m_firstCode);
    m_tableNumber = static_cast<uint8_t>(request + 1);
    m_savedActive = 1;
    m_active = 1;
    return true;
}

int16_t CharacterTable::LoadFromFile(const CountedString& name) {
    String255 path;
    CharacterTableFolder(path);
    path.Append(name);
    std::string text(reinterpret_cast<const char*>(path.Text()), path.Length());
    if (text.empty() || platform::GetFileAttributes(text.c_str()) == platform::INVALID_FILE_ATTRIBUTES)
        return FileNotFound;
    std::vector<uint8_t> bytes;
    int16_t error = ReadTableFile(text, bytes);
    if (error != 0)
        return error;
    // Resetting only after the file has been read means a missing or unreadable file leaves the
    // table as it was, while a file that ends early leaves an inactive identity.
    Reset();
    // One byte counting the bytes skipped, those bytes, the first code,
    // then the map from the first code to 255.
    size_t firstAt = bytes.empty() ? 0 : 1 + size_t{bytes[0]};
    // A leading length of 3 puts the first code at offset 4, so at least 5 bytes are needed. An
    // empty file fails here too, as 0 <= 0.
    if (bytes.size() <= firstAt)
        return FileShortRead;
    uint8_t first = bytes[firstAt];
    size_t mapCount = 256 - size_t{first};
    // With the first code 128 at offset 4 the file must hold 4 + 1 + 128 = 133 bytes; bytes after
    // the map are ignored.
    if (bytes.size() < firstAt + 1 + mapCount)
        return FileShortRead;
    m_firstCode = first;
    std::memcpy(m_map + first, bytes.data() + firstAt + 1, mapCount);
    m_tableNumber = 0;
    m_savedActive = 1;
    m_active = 1;
    return 0;
}

void CharacterTable::SetTable(uint8_t tableNumber, const uint8_t* map) {
    m_tableNumber = tableNumber;
    m_firstCode = 0;
    // The caller must supply all 256 entries, since no length is passed.
    std::memcpy(m_map, map, sizeof m_map);
    m_savedActive = 1;
    m_active = 1;
}

void CharacterTable::Invert() {
    if (m_active == 0)
        return;
    // The inverse is built aside because the loop still reads m_map. It starts as the identity so
    // that codes nothing maps to keep their own value.
    uint8_t inverse[256];
    for (int c = 0; c < 256; ++c)
        inverse[c] = static_cast<uint8_t>(c);
    int first = m_firstCode;
    // If code 200 maps to 100, entry 100 becomes 200 and a first code of 128 drops to 100, which
    // keeps every code below the first code unchanged. When two codes share a target, the higher
    // one wins.
    for (int c = m_firstCode; c < 256; ++c) {
        inverse[m_map[c]] = static_cast<uint8_t>(c);
        if (m_map[c] < first)
            first = m_map[c];
    }
    m_firstCode = static_cast<uint8_t>(first);
    std::memcpy(m_map, inverse, sizeof m_map);
}

void CharacterTable::Suspend() {
    // There is one saved flag, so the pair does not nest: a second Suspend saves the inactive
    // state, and Resume then leaves the table off.
    m_savedActive = m_active;
    m_active = 0;
}

void CharacterTable::Resume() {
    m_active = m_savedActive;
}

void CharacterTable::TranslateBytes(void* bytes, int32_t count) const {
    if (m_active != 0 && count != 0)
        MapBytes(m_map, bytes, count);
}

void CharacterTable::TranslateValue(ValueCell& value) const {
    if (m_active == 0 || value.Type() != TypeCharacter)
        return;
    // The translation writes into the value's own bytes, so text referred to elsewhere must be
    // copied first or the other holder's text would change as well.
    if (value.Kind() > KindInlineText)
        value.MakeIndependent();
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    value.GetText(bytes, length, false);
    TranslateBytes(const_cast<uint8_t*>(bytes), length);
}

void CharacterTable::TranslateTextRuns(void* bytes, int32_t count, int16_t parameterKind) const {
    if (m_active == 0 || bytes == nullptr || count <= 0)
        return;
    MemoryBlock markers; // freed on the way out
    // When the scanner reports false, nothing is translated, since there are no markers to tell
    // literal text from other bytes.
    if (ParameterSegments().segmentMap(parameterKind, bytes, count, markers))
        TranslateMarkedRuns(bytes, markers.Data(), count);
}

void CharacterTable::TranslateMarkedRuns(void* bytes, const uint8_t* markers, int32_t count) const {
    if (m_active == 0 || bytes == nullptr || markers == nullptr)
        return;
    uint8_t* p = static_cast<uint8_t*>(bytes);
    bool inRun = false;
    // Markers 0 1 0 0 2 0 3 0 translate the bytes at indexes 1 to 3, 6 and 7. Zeros before the
    // first mark belong to no run.
    for (int32_t i = 0; i < count; ++i) {
        if (markers[i] == 1 || markers[i] == 3)
            inRun = true;
        else if (markers[i] != 0)
            inRun = false;
        if (inRun)
            p[i] = m_map[p[i]];
    }
}

CharacterTable& StoredToWindowsTable() {
    static CharacterTable table;
    return table;
}

CharacterTable& WindowsToStoredTable() {
    static CharacterTable table;
    return table;
}

int16_t BuildCharacterTables() {
    if (!StoredToWindowsTable().Load(0)) {
        // The failed Load has already reset the first table; resetting the second keeps the two
        // directions consistent.
        WindowsToStoredTable().Reset();
        return ErrorCharacterTableMissing;
    }
    // The copy must come first and be active, because Invert does nothing on an inactive table.
    WindowsToStoredTable().CopyFrom(StoredToWindowsTable());
    WindowsToStoredTable().Invert();
    return 0;
}

void OemToAnsiText(char* text) {
    if (text != nullptr)
        platform::OemToChar(text);
}

void AnsiToOemText(char* text) {
    if (text != nullptr)
        platform::CharToOem(text);
}

void OemToAnsiBytes(void* bytes, int32_t count) {
    ConvertInPieces(bytes, count, platform::OemToCharBuff);
}

void AnsiToOemBytes(void* bytes, int32_t count) {
    ConvertInPieces(bytes, count, platform::CharToOemBuff);
}
