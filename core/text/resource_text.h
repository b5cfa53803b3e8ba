// Numbered texts of the resource library.
//
// Almost every text the user sees lives in the resource library that
// start-up loads, and the program refers to each by number. A text that
// does not exist reads as empty; that is never an error. Conventions that
// ride on the texts:
// - a group prefix: a text may begin with a group name and '~'; routines that
//   want the bare text drop everything up to and including the first '~';
// - a hotkey: the character after the first backslash;
// - a column ruler: each '$' of a text marks a column position, at which the
//   words of a second text are placed.
#pragma once

#include <cstdint>
#include <string>

class CountedString;

namespace platform {
struct ModuleRecord;
}

// The national characters: the decimal separator, the thousands separator,
// the parameter separator and the library separator (between a file class
// and its field), then the quote of names in notation paths.
constexpr int32_t TextNationalCharacters = 712;
// The position (from 1) of the library separator in that text.
constexpr int NationalLibrarySeparator = 4;

// The module whose texts LoadResourceText reads; start-up sets it once the
// resource library is loaded. Without one every text is empty.
void SetResourceLibrary(platform::ModuleRecord* module);
platform::ModuleRecord* ResourceLibrary();

// Text number of the resource library into out: at most capacity - 1
// characters; empty when the text does not exist.
void LoadResourceText(int32_t number, CountedString& out);

// LoadResourceText of a text of up to 255 characters, as a string.
std::string ResourceTextString(int32_t number);

// The same from the string table of the program file itself.
void LoadProgramText(int32_t number, CountedString& out);

// LoadResourceText without the group prefix.
void LoadTextAfterTilde(int32_t number, CountedString& out);
// Deletes everything up to and including the first '~'.
void DropGroupPrefix(CountedString& text);

// The upper-case form of the character after the first backslash of the
// text, or 0 when it has none.
uint8_t ResourceHotkeyChar(int32_t number);

// Appends to destination the fields of content text C that start at the '$'
// marks of ruler text R, each after a tab marker for its column
// (columns[i] for the i-th mark, columns indexed from 1). A field whose
// first character is a blank is skipped.
void AppendTabbedFields(int32_t contentNumber, int32_t rulerNumber, const int16_t* columns,
                        CountedString& destination);
// The same on texts already loaded.
void AppendTabbedFieldsOf(const CountedString& content, const CountedString& ruler, const int16_t* columns,
                          CountedString& destination);

// Fills columns[1..count] with the positions of the '$' marks of ruler text
// A (255 where the ruler has no further mark). With a heading text B (not 0),
// destination becomes B with each word that covers a column pinned to it by
// a tab marker (left- or right-aligned, whichever edge lies nearer the mark),
// the blanks that only served to position it removed. With minimumGap a word
// separated from the text before it by a single blank is not pinned.
void AlignHeadingToColumns(int16_t count, int16_t* columns, int32_t rulerNumber, int32_t headingNumber,
                           CountedString& destination, bool minimumGap);
// The same on texts already loaded; a null heading only fills the columns.
void AlignHeadingTextToColumns(int16_t count, int16_t* columns, const CountedString& ruler,
                               const CountedString* heading, CountedString& destination, bool minimumGap);
