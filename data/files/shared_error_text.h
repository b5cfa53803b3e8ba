// The text of error 101, the prepared error.
//
// Where the engine knows more about a failure than its number says (which
// file could not be opened, which data error stopped a step), it writes a
// complete message here with the error number it explains and answers
// ErrorExplained (data/data_errors.h). Whoever reports the error later (the
// method language into its "#" error variables, the shell's message box)
// reads the message and the number from here. The library store, the
// method language and the channels prepare their errors the same way.
#pragma once

#include <cstdint>

class CountedString;

// Sets the shared error text, with the file error number it explains (0
// when it explains none).
void SetSharedErrorText(const CountedString& text, int32_t fileErrorNumber = 0);
const CountedString& SharedErrorText();
int32_t SharedFileErrorNumber();
