// The application's error number and error text, which methods test after
// a command that did not stop them.
#pragma once

#include <cstdint>

class CountedString;

// Sets the error number and, as the error text, the resource text of that
// number.
void SetErrorCodeAndText(int32_t code);
// Sets the shared error text alone.
void SetSharedErrorText(const CountedString& text);
int32_t ApplicationErrorCode();
const CountedString& ApplicationErrorText();
