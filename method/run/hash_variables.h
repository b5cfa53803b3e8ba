// The numbered system values that methods read: the hash variables that
// describe the current event, the command flag and the current list, the
// assignments to the writable ones, and the information numbers of the
// system-information function.
//
// All three read the application's run state (method/run/run_state.h) and
// its current event information at the moment of asking. Truth values are
// integers 0 and 1, texts character values. Nothing is reported as an
// error: a missing list, window, class or reference gives 0 or an empty text.
#pragma once

#include <cstdint>

class CountedString;
class Library;
class ValueCell;

// The hash variable's value for the asking library; other numbers leave the
// cell as it is. True when the number is one this routine answers.
bool GetSystemFunctionState(Library* library, int32_t number, ValueCell& out);
// Takes an assignment to a writable hash variable; other numbers do nothing.
void AssignSystemItem(Library* library, int32_t number, ValueCell& value);
// The information number's answer in the cell; false (cell unchanged) for a
// number that is none.
bool GetSystemInformation(Library* library, int32_t number, ValueCell& out);
// The first character of the program's version number as 0 to 9; 0 when the
// text is empty or begins with anything but a digit.
int16_t GetMajorVersionDigit();

// The operating system's release as major "." minor.
void GetSystemVersionText(CountedString& out);
// The description of the current event (information 84).
void DescribeCurrentEvent(Library* library, CountedString& out);
// The running method as class name "/" method number (information 85).
void DescribeRunningMethod(CountedString& out);

// Installs the two routines as the row layer's system-value services.
void InstallSystemValueServices();
