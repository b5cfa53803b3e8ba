// The class generator: a complete window class or report class made from
// the fields of a file class.
//
// The generator creates the class (replacing one of the same name after
// asking), then adds through the class object iterator a label and a data
// object for every field of the file class it can show, with fonts, widths
// and positions worked out from the fields' names and lengths. A window
// also gets a row or column of push buttons and its two generated methods;
// a report gets its heading texts and section markers. The generator
// dialogs collect the choices into a ClassGeneration and call it.
//
// Units: windows are laid out in pixels; reports in thousandths of an inch
// across and text lines down.
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"
#include "core/memory/service.h"
#include "core/text/null_text.h"

class ClassObjectIterator;
class EditableCommandLine;
class Library;
struct FontSpec;

// Class kinds the generator makes.
constexpr int32_t GeneratedWindowKind = 2;
constexpr int32_t GeneratedReportKind = 3;
constexpr int32_t GeneratedMenuKind = 5;

// Field layout codes (radio group 45 of the window dialog): where the push
// buttons go.
constexpr int16_t ButtonsAtRight = 45;
constexpr int16_t ButtonsBelow = 46;
constexpr int16_t ButtonsAtLeft = 47;
constexpr int16_t ButtonsAtTop = 48;
constexpr int16_t NoButtons = 49;
// Window style codes (radio group 37): 37 to 41 give window kinds 0 to 4.
constexpr int16_t FirstWindowStyle = 37;
constexpr int16_t LastWindowStyle = 41;
// Report layouts: label beside field, one field a line; and labels on a
// heading line with the fields side by side.
constexpr int16_t RecordLayout = 80;
constexpr int16_t ColumnarLayout = 81;

// Messages of the generator.
constexpr int16_t MessageTooManyFields = 4059;  // "$": the number of fields placed
constexpr int16_t MessageReplaceClass = 1567;   // a class of the name exists: replace it?
constexpr int16_t MessageFileClassKept = 1570;  // a file class of the name is never replaced
constexpr int16_t MessageOtherClassType = 8191; // a class of another type has the name
// The command's parameter names no class, or no file class.
constexpr int16_t ErrorGeneratorNoName = 8180;
constexpr int16_t ErrorGeneratorNoFileClass = 8190;

// Texts of the generated objects and methods.
constexpr int32_t TextColumnCutBefore = 955; // calculation that cuts a wide field ...
constexpr int32_t TextColumnCutAfter = 956;  // ... around the field's name
constexpr int32_t TextFileClassSuffix = 996; // after the file class name (command 86)

// One layout choice of a generator dialog.
struct GeneratorSettings {
    String255 headings[4];     // items 10 to 13
    CountedText<15> className; // item 14: the class to generate
    uint8_t options[4] = {};   // boxes 61, 63, 62 and 64, in that order
    String255 fileClassName;
};

// The layout figures of a generation.
struct GeneratorFigures {
    int16_t unitFlag;    // 0 pixels, 1 thousandths of an inch and lines
    int16_t labelLeft;   // left edge of the labels
    int16_t rightLimit;  // right limit for fields
    int16_t firstRowTop; // top of the first row
    int16_t buttonsTop;
    int16_t buttonsLeft;
    int16_t buttonWidth;
    int16_t lineWidth; // reports
};
constexpr GeneratorFigures WindowGeneratorFigures{0, 15, 480, 10, 10, 5, 68, 0};
constexpr GeneratorFigures ReportGeneratorFigures{1, 15, 5000, 0, 0, 0, 0, 1000};

// What a generation is asked to make, as the dialog collected it.
struct ClassGeneration {
    Library* library = nullptr;
    // The dialog was opened by a method command: an existing class of the
    // name and kind is emptied without asking.
    bool byMethodCommand = false;
    int16_t windowStyle = FirstWindowStyle;
    int16_t fieldLayout = ButtonsAtRight;
    uint8_t styleBoxes[6] = {}; // boxes 61 to 66
    int16_t reportLayout = RecordLayout;
    GeneratorFigures figures = WindowGeneratorFigures;
    GeneratorSettings* settings = nullptr;
    // The class made (out).
    int32_t classItem = 0;
};

// The default fonts the generated objects take (window labels and fields
// 19, buttons 18; report labels and fields 20, headings 21), which the
// application installs.
struct ClassGeneratorServices {
    Service<void(int number, FontSpec& out)> defaultFont{"ClassGenerator()", "defaultFont"};
};
ClassGeneratorServices& ClassGenerator();

// Creates the class of the kind and name, fresh and empty: 0, or the code
// of the message shown (1 when the user declined). The class is in
// generation.classItem.
int16_t CreateGeneratedClass(ClassGeneration& generation, int32_t kind, const CountedString& name);

// Makes and fills the window (report) class of the settings' class name
// over the settings' file class: 0 or the error (already shown).
int16_t GenerateWindowClass(ClassGeneration& generation);
int16_t GenerateReportClass(ClassGeneration& generation);

// Fills parameter 0 of a generated method line that names a class: command
// 86 the file class name and text 996, commands 160, 184 and 187 the class
// the line is for. 0 or the compiler's error; other commands are left.
int16_t CompileGeneratedParameter(const ClassGeneration& generation, EditableCommandLine& line, uint8_t kind,
                                  const CountedString& lineClass);

// Whether the text, or a character value, is the null text (resource text
// 25015), ignoring case.
bool MatchesReservedText(const uint8_t* text, int32_t length);

// The destination, a string of capacity 255, becomes a copy of the source;
// answers the destination.
String255& AssignString255(String255& destination, const CountedString& source);
