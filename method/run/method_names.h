// The names of methods: for a method of a library class the name stored
// with it, for a built-in command (method numbers from 11000 up) the text
// of its line in a built-in menu.
#pragma once

#include <cstdint>

class CountedString;
class Library;

// The name of the method to call and its number: n itself for a built-in
// command, the method's number when it has code, 0 when its code is empty.
// False when there is no such method (or no menu line for the command).
bool GetMethodNameForCall(Library* library, int32_t classItem, int32_t n, CountedString& name,
                          int16_t& number);

// The text before a class of another library: that library's name and the
// library separator; empty for the current library.
void BuildLibraryPrefix(CountedString& out, Library* objectLibrary, Library* currentLibrary);

// The line of a built-in menu ("f" to "t") at index (from 0): its text and
// its command + 11000 (0 for a line without command). False, the name
// empty, for any other letter or an index past the last line.
bool FindMenuLetterEntry(uint8_t menuLetter, int32_t index, int16_t& number, CountedString& name);

// Steps from index + 1 (from 0 when index is negative) to the next method
// that has a name or code: its name and number (a method with code but no
// name gives an empty name and number 0). At the end: false, index -1.
bool NextMethodName(Library* library, int32_t classItem, int32_t& index, CountedString& name,
                    int16_t& number);
