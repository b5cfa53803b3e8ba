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

class ClassMethodTable;
class CountedString;
class EditableCommandLine;
class Library;
class MemoryBlock;
class MethodCode;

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
int16_t CompileMethodText(Library* library, const MemoryBlock& text, TemporaryClass& out,
                          CountedString& errorText, ClassMethodTable* sourceClass, MethodCode* sourceMethod,
                          EditableCommandLine* lineCopy, bool rawMode, bool giveCodeToContext);

// Replaces the code of a method of the class by the compiled text (the
// method keeps its number and name; the class takes the class variables the
// text declares). An empty text leaves a method without lines and without
// local variables. 0 stored; otherwise the compiler's answer with its
// message in the error text (when given), and the method unchanged. The
// class is changed in memory; saving it is the caller's.
int16_t StoreMethodText(ClassMethodTable& table, int16_t row, const MemoryBlock& text,
                        CountedString* errorText = nullptr);

// The text of a method of the class as the method editor shows it: each line
// formatted in a context of the method (so that its local names resolve), the
// lines joined by CR LF, an empty last line dropped. False, and text left
// empty, when the method has no lines.
bool MethodTextOf(const ClassMethodTable& table, Library* library, int32_t classItem, int16_t method,
                  std::string& text);
