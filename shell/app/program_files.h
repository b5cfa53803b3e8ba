// The program's folder, its help files and its version texts.
//
// The help files lie in the program's folder: type 0 is the main help file
// (named by resource text 29001), type 1 the second one (29002) and type 2
// the application's own, whose name the help bar keeps; every other type
// has no file. Help is shown by the help engine of platform/help.
//
// The version texts are a long product text (at most 80 characters) and a
// short version number (at most 15), read once from the version file that
// resource text 58 names in the program folder: its first line is the
// number and must begin with a digit, its second line the product text.
// Without a usable file they are resource text 4 and resource text 2 from
// its first digit on.
#pragma once

#include <cstdint>

#include "core/host/program_state.h"
#include "core/memory/counted_string.h"
#include "platform/gui/gui_types.h"

class ApplicationRecord;

constexpr int32_t TextVersionFile = 58;
constexpr int32_t TextFallbackProductText = 4;
constexpr int32_t TextFallbackReleaseText = 2;
constexpr int32_t TextMainHelpFile = 29001;
constexpr int32_t TextSecondHelpFile = 29002;

// HelpFileMain, HelpFileSecond, HelpFileApplication and
// ShortVersionTextLength: core/host/program_state.h.
constexpr int32_t LongVersionTextLength = 80;

// The program file's full name; true when it is not empty.
bool GetProgramFileName(CountedString& out);
// The program file's folder with a trailing separator; empty when the
// program file's full name does not fit the text's capacity.
void GetProgramFolder(CountedString& out);
// Every "~" of the name becomes a folder separator and the program folder
// is put in front.
void ResolveProgramRelativeName(CountedString& name);

// The path of a help file type; empty for other types.
void GetHelpFilePath(ApplicationRecord* application, int16_t type, CountedString& out);
bool HelpFileExists(ApplicationRecord* application, int16_t type);
bool ShowHelpContext(ApplicationRecord* application, uint32_t context, int16_t type);
bool ShowHelpKey(ApplicationRecord* application, int16_t type, platform::UINT command, const char* key);
void CloseHelp(ApplicationRecord* application, int16_t type);

// Reads the version texts unless they were read; the getters do it on first
// use and copy them out.
void PrepareVersionTexts();
void GetVersionNameText(CountedString& out);
void GetVersionNumberText(CountedString& out);
// Forgets the texts (the application layer's stop); the next use reads
// them again.
void ReleaseVersionTexts();
// The version texts from a version file's bytes, or the fallbacks; the
// rule PrepareVersionTexts applies.
// The short text of a release text: from its first digit on, trimmed.
void ShortVersionFromRelease(const CountedString& release, CountedString& out);
void ParseVersionTexts(const uint8_t* bytes, int32_t length, bool fileOpened, CountedString& longText,
                       CountedString& shortText);
