// The application's error number and error text.
//
// Every failure that a method should see ends in one place,
// SetApplicationErrorCodeAndText (the application record's
// SetErrorCodeAndText, which the lower layers reach through
// core/host/program_state.h): it stores the number and its text into the "#"
// variables 124 and 125 of the application's current library and marks the
// error pending, so
// that the interpreter answers 99 after the running line. Numbers above
// 100000 carry the offset the queue runner adds to a line's own error
// answer; the text always belongs to the number without it.
//
// Number 101 is a prepared error: the data layer has put a complete message
// into the shared error text (data/files/shared_error_text.h) and
// remembered its own error number beside it.
#pragma once

#include <cstdint>

class CountedString;
class Library;
class VariableReference;

// Stores the number and the text (null or empty: the resource text of the
// number) and marks the error pending for the interpreter; the other reads
// them back from the "#" variables.
bool SetApplicationErrorCodeAndText(int32_t number, const CountedString* text);
void GetApplicationErrorCodeAndText(int32_t& number, CountedString& text);

// The library whose "#" variables hold the error: the application's current
// library, which the shell does not keep yet (null: the data context's own).
Library* ErrorVariablesLibrary();

// Empties a temporary reference when it holds an owner object; answers 0.
int32_t ReleaseReferenceIfHeld(VariableReference& reference);
