/*
 * Derives paths from the running module's file name and uses them to reach the help files and the
 * version file. The help functions build their path afresh on each call through GetHelpFilePath.
 * The version texts are worked out once instead: PrepareVersionTexts reads the start of the file,
 * ParseVersionTexts takes its lines or falls back to resource texts, and the result stays in a
 * static holder. Both getters prepare first and then copy from that holder, so callers need no set
 * order; ReleaseVersionTexts empties it and the next getter starts again.
 */
#include "shell/app/program_files.h"

#include <cstdio>
#include <memory>
#include <string>

#include "core/text/resource_text.h"
#include "data/files/disk_file.h"
#include "platform/base/module_file_name.h"
#include "platform/base/paths.h"
#include "platform/help/win_help.h"
#include "shell/app/application_record.h"
#include "shell/app/startup_services.h"
#include "shell/native_windows/native_window.h"

namespace {

constexpr uint8_t CarriageReturn = 13, LineFeed = 10;
// The most of the version file that is read.
constexpr size_t VersionFileBytes = 255;

struct VersionTexts {
    CountedText<LongVersionTextLength> longText;
    CountedText<ShortVersionTextLength> shortText;
};

// The texts once prepared; kept until the application layer stops.
std::unique_ptr<VersionTexts>& Prepared() {
    static std::unique_ptr<VersionTexts> texts;
    return texts;
}

bool IsBlank(uint8_t c) {
    return c == ' ' || c == '\t';
}

bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

// Copies bytes first to last, trimmed of blanks, into out (cut to its
// capacity).
void AssignTrimmed(const uint8_t* first, const uint8_t* last, CountedString& out) {
    // A range of blanks alone ends with first equal to last here, so the second loop never looks
    // at the byte before the range.
    while (first < last && IsBlank(*first))
        ++first;
    while (last > first && IsBlank(last[-1]))
        --last;
    out.SetLength(0);
    for (; first < last && out.Length() < out.Capacity(); ++first)
        out.AppendChar(*first);
}

// The line from position up to its end (a CR or an LF); position moves past
// it and one line end.
void TakeLine(const uint8_t* bytes, int32_t length, int32_t& position, CountedString& out) {
    int32_t start = position;
    while (position < length && bytes[position] != CarriageReturn && bytes[position] != LineFeed)
        ++position;
    AssignTrimmed(bytes + start, bytes + position, out);
    // The two tests are independent, so CR, LF and CR LF each count as one line end. For "12", CR,
    // LF, "Abc" the first call gives "12" and leaves position at 4, the second gives "Abc" and
    // leaves it at 7.
    if (position < length && bytes[position] == CarriageReturn)
        ++position;
    if (position < length && bytes[position] == LineFeed)
        ++position;
}

// Gives the bare name without a folder. An empty result means that the type has no file or that
// the application has no help bar to ask; only the application's own type looks at the record.
std::string HelpFileName(ApplicationRecord* application, int16_t type) {
    String255 name;
    switch (type) {
    case HelpFileMain:
        LoadResourceText(TextMainHelpFile, name);
        break;
    case HelpFileSecond:
        LoadResourceText(TextSecondHelpFile, name);
        break;
    case HelpFileApplication:
        if (application != nullptr && application->m_helpBar != nullptr)
            return application->m_helpBar->GetHelpFile();
        return {};
    default:
        return {};
    }
    return name.CText();
}

} // namespace

// A name longer than the capacity is cut, whereas GetProgramFolder gives nothing at all in that
// case.
bool GetProgramFileName(CountedString& out) {
    char path[4096];
    uint32_t length = platform::GetModuleFileName(nullptr, path, sizeof path);
    out.SetLength(0);
    for (uint32_t i = 0; i < length && out.Length() < out.Capacity(); ++i)
        out.AppendChar(static_cast<uint8_t>(path[i]));
    return !out.IsEmpty();
}

void GetProgramFolder(CountedString& out) {
    char path[4096];
    uint32_t length = platform::GetModuleFileName(nullptr, path, sizeof path);
    out.SetLength(0);
    // The whole file name is measured, not just its folder: with a capacity of 255, a name of 260
    // characters gives an empty folder even if the folder part alone would fit.
    if (length == 0 || length > static_cast<uint32_t>(out.Capacity()))
        return;
    uint32_t end = length;
    // Stops just behind the last separator, which is thereby kept: "/opt/app/prog" ends at 9 and
    // gives "/opt/app/". Without a separator nothing is copied.
    while (end > 0 && !platform::IsFolderSeparator(path[end - 1]))
        --end;
    for (uint32_t i = 0; i < end; ++i)
        out.AppendChar(static_cast<uint8_t>(path[i]));
}

void ResolveProgramRelativeName(CountedString& name) {
    // Built in a text of its own because name is still being read in the loop. With the folder
    // "/opt/app/", "data~x.txt" becomes "/opt/app/data/x.txt"; what exceeds the capacity is cut at
    // the end.
    String255 resolved;
    GetProgramFolder(resolved);
    const uint8_t* text = name.Text();
    for (int32_t i = 0; i < name.Length() && resolved.Length() < resolved.Capacity(); ++i)
        resolved.AppendChar(text[i] == '~' ? '/' : text[i]);
    name.Copy(resolved);
}

void GetHelpFilePath(ApplicationRecord* application, int16_t type, CountedString& out) {
    out.SetLength(0);
    std::string name = HelpFileName(application, type);
    // Without this return a type that has no file would give the bare program folder, and
    // HelpFileExists could not tell it by its emptiness.
    if (name.empty())
        return;
    GetProgramFolder(out);
    for (char c : name)
        if (out.Length() < out.Capacity())
            out.AppendChar(static_cast<uint8_t>(c));
}

// A file counts as existing when it can be opened for reading, so one the user may not read is
// reported as absent.
bool HelpFileExists(ApplicationRecord* application, int16_t type) {
    String255 path;
    GetHelpFilePath(application, type, path);
    if (path.IsEmpty())
        return false;
    std::FILE* file = std::fopen(platform::ResolvePath(path.CText()).c_str(), "rb");
    if (file == nullptr)
        return false;
    std::fclose(file);
    return true;
}

bool ShowHelpContext(ApplicationRecord* application, uint32_t context, int16_t type) {
    String255 path;
    GetHelpFilePath(application, type, path);
    return platform::WinHelp(ProgramMainWindow(), path.CText(), platform::HELP_CONTEXT, context);
}

// The key's address travels as an integer in WinHelp's data argument, so the string must stay
// valid for the call.
bool ShowHelpKey(ApplicationRecord* application, int16_t type, platform::UINT command, const char* key) {
    String255 path;
    GetHelpFilePath(application, type, path);
    return platform::WinHelp(ProgramMainWindow(), path.CText(), command, reinterpret_cast<uintptr_t>(key));
}

void CloseHelp(ApplicationRecord* application, int16_t type) {
    String255 path;
    GetHelpFilePath(application, type, path);
    platform::WinHelp(ProgramMainWindow(), path.CText(), platform::HELP_QUIT, 0);
}

void ParseVersionTexts(const uint8_t* bytes, int32_t length, bool fileOpened, CountedString& longText,
                       CountedString& shortText) {
    longText.SetLength(0);
    shortText.SetLength(0);
    if (fileOpened && length > 0) {
        int32_t position = 0;
        CountedText<ShortVersionTextLength> number;
        TakeLine(bytes, length, position, number);
        // The line is already trimmed, so blanks before the digit do no harm. The emptiness test
        // comes first because an empty text has no first character to look at.
        if (!number.IsEmpty() && IsDigit(number.Text()[0])) {
            shortText.Copy(number);
            // Once the number is accepted the fallbacks are out of play: a file with only one line
            // leaves the long text empty.
            CountedText<LongVersionTextLength> product;
            TakeLine(bytes, length, position, product);
            longText.Copy(product);
            return;
        }
    }
    LoadResourceText(TextFallbackProductText, longText);
    String255 release;
    LoadResourceText(TextFallbackReleaseText, release);
    ShortVersionFromRelease(release, shortText);
}

// Keeps all that follows the first digit: "Release 7.1 beta" gives "7.1 beta". Without a digit the
// result is empty.
void ShortVersionFromRelease(const CountedString& release, CountedString& out) {
    const uint8_t* text = release.Text();
    int32_t first = 0;
    while (first < release.Length() && !IsDigit(text[first]))
        ++first;
    AssignTrimmed(text + first, text + release.Length(), out);
}

void PrepareVersionTexts() {
    if (Prepared() != nullptr)
        return;
    auto texts = std::make_unique<VersionTexts>();
    String255 name;
    LoadResourceText(TextVersionFile, name);
    uint8_t bytes[VersionFileBytes];
    int32_t got = 0;
    bool opened = false;
    if (!name.IsEmpty()) {
        // In the program folder, else along the search path.
        String255 resolved(name);
        ResolveProgramRelativeName(resolved);
        DiskFile file;
        // The search path is tried only when the open in the program folder fails, and with the
        // name as the resource gives it, which is why the resolving was done on a copy.
        opened =
            file.Open(resolved, nullptr, true, false) == 0 || file.OpenOnSearchPath(name, true, false) == 0;
        if (opened) {
            // A failed read counts as no bytes, which sends ParseVersionTexts to the fallbacks
            // although the file was opened.
            if (file.ReadAvailable(bytes, 0, static_cast<int32_t>(sizeof bytes), got) != 0)
                got = 0;
            file.Close();
        }
    }
    ParseVersionTexts(bytes, got, opened, texts->longText, texts->shortText);
    // Fallback texts are kept in the same way, so a missing version file is not looked for again
    // until ReleaseVersionTexts.
    Prepared() = std::move(texts);
}

void GetVersionNameText(CountedString& out) {
    PrepareVersionTexts();
    out.Copy(Prepared()->longText);
}

void GetVersionNumberText(CountedString& out) {
    PrepareVersionTexts();
    out.Copy(Prepared()->shortText);
}

void ReleaseVersionTexts() {
    Prepared().reset();
}
