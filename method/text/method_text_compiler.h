// The method text compiler: a whole method given as text turned into the
// stored lines of a method.
//
// The text is compiled into method 0 of a temporary class of the library:
// each line is parsed (method/text/method_line_parser.h) and stored, and the
// variables the lines declare are kept with the method (locals) and the
// temporary class (class variables). Whoever asked for the text to be
// compiled runs that method or copies its lines elsewhere; the temporary
// class is unloaded when the TemporaryClass that names it goes.
//
// Lines end at a carriage return, a carriage return and line feed, or a
// line feed alone; characters of code 32 and below are removed at both ends
// of each line. A line whose last character is "&" goes on in the next one
// (the two joined by one blank). A text that ends with a line end has no
// empty line after it. A method holds at most 120 lines.
//
// A line may use a variable that a later line declares: when a line does
// not parse in the first pass, the lines are parsed again, keeping what the
// first pass declared, and the second pass stops at the first line that
// still does not parse.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ClassMethodTable;
class CountedString;
class EditableCommandLine;
class Library;
class MemoryBlock;
class MethodCode;

// Where in a method text the line that did not parse stands: the text's
// line (1-based; for a line joined from several, the one the column falls
// in, or the first) and the columns of that text line that do not fit (0
// when they cannot be told), with the number of the message's text
// (method/text/method_line_parser.h LineParseFailure). All 0 when every line
// parsed.
struct MethodTextFailure {
    int32_t textLine = 0;
    int32_t firstColumn = 0;
    int32_t lastColumn = 0;
    int32_t text = 0;
};

// The text's line at which each of its method lines begins: entry n - 1 for
// method line n, as the compiler splits and joins the text.
std::vector<int32_t> MethodTextLineStarts(const MemoryBlock& text);

// A temporary class of a library, unloaded when this goes (or on Unload);
// Release hands the class over to a caller that unloads it itself.
class TemporaryClass {
public:
    TemporaryClass() = default;
    ~TemporaryClass() { Unload(); }
    TemporaryClass(const TemporaryClass&) = delete;
    TemporaryClass& operator=(const TemporaryClass&) = delete;

    Library* GetLibrary() const { return m_library; }
    int32_t Item() const { return m_item; }
    bool IsSet() const { return m_library != nullptr && m_item != 0; }
    void Set(Library* library, int32_t item);
    void Unload();
    void Release();

private:
    Library* m_library = nullptr;
    int32_t m_item = 0;
};

// Compiles the text into method 0 of a new temporary class of the library.
// The source class gives its class variables and the source method its
// local variables to the lines (either may be null); each line that parses
// is also copied to the line copy target when one is given. In raw mode a
// line that does not parse is kept as a text line. With giveCodeToContext
// the execution context that scopes the lines' declarations works on the
// code being built.
//
//   0     every line parsed; out names the class.
//   1     a line did not parse; the error text holds its message, the lines
//         before it are stored, out names the class.
//   other an error (1109 out of memory, 24055 more than 120 lines with its
//         message in the error text, an error of making the class
//         or storing the method); out names nothing and no class is left.
//
// For 1 and 24055, failure (when given) tells where the line stands.
int16_t CompileMethodText(Library* library, const MemoryBlock& text, TemporaryClass& out,
                          CountedString& errorText, ClassMethodTable* sourceClass, MethodCode* sourceMethod,
                          EditableCommandLine* lineCopy, bool rawMode, bool giveCodeToContext,
                          MethodTextFailure* failure = nullptr);

// Replaces the code of a method of the class by the compiled text (the
// method keeps its number and name; the class takes the class variables the
// text declares). An empty text leaves a method without lines and without
// local variables. 0 stored; otherwise the compiler's answer with its
// message in the error text (when given), and the method unchanged. The
// class is changed in memory; saving it is the caller's.
int16_t StoreMethodText(ClassMethodTable& table, int16_t row, const MemoryBlock& text,
                        CountedString* errorText = nullptr, MethodTextFailure* failure = nullptr);

// The text of a method of the class as the method editor shows it: each line
// formatted in a context of the method (so that its local names resolve), the
// lines joined by CR LF, an empty last line dropped. False, and text left
// empty, when the method has no lines.
bool MethodTextOf(const ClassMethodTable& table, Library* library, int32_t classItem, int16_t method,
                  std::string& text);
