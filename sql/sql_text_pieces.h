// Small text conversions the SQL code shares: a counted string or a value
// cell's text as a std::string, and a text without its outer blanks and
// tabs. They copy bytes as they stand (no code page is applied).
#pragma once

#include <string>

class CountedString;
class ValueCell;

// The bytes of a counted string.
std::string SqlTextOf(const CountedString& text);

// The text a cell holds, empty where it holds none.
std::string SqlCellText(ValueCell& cell);

// The text without its leading and trailing blanks and tabs.
std::string SqlTrimmed(const std::string& text);
