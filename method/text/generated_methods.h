// Generated methods: methods that the generator dialogs write into a class
// for the developer, their lines taken from resource texts.
//
// Each line is described by one text: the command number, the first number
// and the kind of parameter 0, each followed by ",", then the text of
// parameter 0, for example "184,0,0,ENTRY". A kind of 16 is taken as 0. A
// method's lines are the texts from its first text upward, up to the first
// empty one. The caller (the dialog) may adjust each line before it is
// stored, typically to put the name of the class the line is for into its
// parameter.
#pragma once

#include <cstdint>
#include <functional>

class ClassMethodTable;
class CommandLine;
class CountedString;
class EditableCommandLine;

// The methods a generated window receives: method 0 named by text 950
// with the lines from text 930, and method 500 named by text 951 with the
// lines from text 940.
constexpr int32_t TextSetupMethodName = 950;
constexpr int32_t TextSetupMethodLines = 930;
constexpr int32_t TextButtonMethodName = 951;
constexpr int32_t TextButtonMethodLines = 940;
constexpr int16_t SetupMethodRow = 0;
constexpr int16_t ButtonMethodRow = 500;

// What the caller does to each line after it is built from its text and
// before it is stored: 0, or an error that ends the method's lines.
using GeneratedLineAdjustment = std::function<int16_t(EditableCommandLine& line, uint8_t kind)>;

// Reads and removes the three leading numbers of a line description; false
// when a "," is missing (what was read so far stays in the outputs).
bool ParseGeneratedLineHeader(CountedString& text, int16_t& command, int16_t& firstNumber, uint8_t& kind);

// Sets the line's command and first number and compiles the rest of the
// text as parameter 0 of the kind in the class's library; the compiler's
// result.
int16_t BuildGeneratedLine(EditableCommandLine& line, const ClassMethodTable& table,
                           const CountedString& rest, int16_t command, int16_t firstNumber, uint8_t kind);

// Inserts the line as line n of the selected method and stores the method;
// the store's result. A method already of 120 lines, or a line number past
// 120, is refused with 24055 and nothing is stored: the editing form holds
// no more lines, and making room would drop the last one.
int16_t InsertGeneratedLine(ClassMethodTable& table, int16_t lineNumber, CommandLine& line);

// Empties method row (row 0 selected, any other row inserted), names it and,
// when firstText is above 0, fills it with the lines of the texts from
// firstText upward. 0, the error of naming it, or the error of the first
// line that could not be built or stored (the lines before it stay).
int16_t StoreGeneratedMethod(ClassMethodTable& table, int16_t row, int32_t firstText,
                             const CountedString& name, const GeneratedLineAdjustment& adjust = {});

// Writes the two methods of a generated window into the class; an error of
// either is shown, and the second is not written after an error of the
// first. 0 or the error shown.
int16_t StoreGeneratedSetupMethod(ClassMethodTable& table, const GeneratedLineAdjustment& adjust = {});
