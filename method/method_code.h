// The code of one method: its number, its name, the code block with its
// stored lines (stored_method_line.h) and the definitions of its local
// variables.
//
// The code block:
//
//   OFFSET  SIZE  DESCRIPTION
//   0       1     lead byte, part of no line (0 in code emptied here)
//   1       ...   line 1, then each further line where the one before ends;
//                 no gaps, no terminator
//
// The code length (held here, not taken from the block) is 1 plus the sizes
// of all lines; 0 or 1 means no lines. A blank line takes its 3 bytes.
//
// The editing form adds a table of line offsets for lines 1 to 120 (0: the
// line has no code), an indent level and a debugger mark per line, and the
// operations that replace, insert and remove lines. The table is why a
// method has at most 120 lines: code of more lines is refused by the editing
// form (BuildLineOffsets) and never half indexed, while the interpreter,
// which walks the code itself, runs every line.
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "method/command_numbers.h"
#include "method/method_errors.h"

class CommandLine;
class EditableCommandLine;
class IntegerMap;
class RecordDefinition;
struct ItemAddress;

// Flags in the high word of a local variable's position (column 6 of its
// field): declared before the first command-368 line, and kept in place
// even when no line declares it.
constexpr int16_t LocalFlagBeforeParametersEnd = 1;
constexpr int16_t LocalFlagKeepPosition = 2;
// The position takes the low 15 bits; position 255 (the name "%0") receives
// the number of parameters a call gives.
constexpr int16_t LocalPositionMask = 0x7FFF;
constexpr int16_t PositionParameterCount = 255;

// The two switch flags that indenting carries from line to line; one set per
// pass over a method.
struct LineIndentState {
    bool switchOpened = false;
    bool inCase = false;
};

// The indent rule for one line: level is the line's own level on return,
// next the level of the line after it.
void GetLineIndent(uint16_t command, LineIndentState& state, int16_t& level, int16_t& next);
void GetLineIndent(CommandLine& line, LineIndentState& state, int16_t& level, int16_t& next);

class MethodCode {
public:
    MethodCode();
    ~MethodCode();
    MethodCode(const MethodCode&) = delete;
    MethodCode& operator=(const MethodCode&) = delete;

    uint16_t MethodNumber() const { return m_methodNumber; }
    void SetMethodNumber(uint16_t number) { m_methodNumber = number; }
    int32_t CodeLength() const { return m_codeLength; }
    MemoryBlock& Code() { return m_code; }
    const MemoryBlock& Code() const { return m_code; }
    BlockPosition CodeStart() const { return {m_code.Header(), 0}; }
    String255& Name() { return m_name; }
    const String255& Name() const { return m_name; }
    // Whether the method does nothing but call one built-in command (besides
    // comment and match lines); number receives that command
    // (method/run/sole_built_in_call.cpp).
    bool GetSoleBuiltInCall(const ItemAddress& address, int32_t& number) const;

    void Clear();
    bool IsEmpty() const;
    // Takes a copy of the whole holder, its own block and definitions.
    void CopyFrom(const MethodCode& source);
    // Takes a copy of stored code (lead byte included); false when memory
    // ran out (nothing changed then).
    bool SetCode(const uint8_t* bytes, int32_t length);

    // The held definitions, or a copy the caller owns.
    RecordDefinition* GetLocalVariables(bool copy) const;
    // 1 when nothing was taken, 0 when taken, 1109 when a copy failed.
    int16_t SetLocalVariables(const ItemAddress& owner, RecordDefinition* definitions, bool adopt,
                              bool force);
    // Brings the positions and flags of the definitions in step with the
    // command-360 lines.
    void ReconcileLocalVariables(const ItemAddress& owner, RecordDefinition* definitions);
    // Takes definitions that ReconcileLocalVariables has already brought in
    // step with this very code (a copy of such definitions, kept from an
    // earlier load of the same stored method): what SetLocalVariables with
    // adopt and force does, without walking the lines again.
    void TakeReconciledLocalVariables(RecordDefinition* definitions);

    // ---- Lines of the editing form (line numbers 1 to 120) ----

    // Rebuilds the line table by walking the code. Code of more than 120
    // lines is refused with 24055 and leaves the table empty.
    int16_t BuildLineOffsets();
    int32_t LineOffset(int16_t n) const { return IsLineNumber(n) ? m_lineOffsets[n] : 0; }
    int16_t LineIndent(int16_t n) const { return IsLineNumber(n) ? m_indents[n] : 0; }
    int16_t& DebuggerMark(int16_t n) { return m_marks[IsLineNumber(n) ? n : 0]; }
    bool IsChanged() const { return m_changed != 0; }
    void ClearChanged() { m_changed = 0; }
    bool IndentsValid() const { return m_indentsValid != 0; }

    void DecodeLine(int16_t n, CommandLine& line) const;
    void DecodeLineEditable(int16_t n, EditableCommandLine& line) const;
    // Stores the line as line n; answers whether any indent changed.
    bool ReplaceLine(int16_t n, CommandLine& line);
    void DeleteLineCode(int16_t n);
    void InsertLineSlot(int16_t n);
    void RemoveLineSlot(int16_t n);
    void TrimTrailingEmptyLines();
    int16_t GetLastLineNumber() const;
    int16_t LineForOffset(int32_t offset) const;
    bool ComputeIndents();

    // False when another line declares a variable of the name in the group.
    bool FindDuplicateDeclaration(const ItemAddress& owner, int32_t group, const CountedString& name,
                                  int16_t skipLine) const;
    // The parameter 0 text of the best command-147 line among the leading
    // ones that the allowed options (bits 0 and 1) let through.
    bool FindBestMatchLine(uint32_t allowedOptions, CountedString& out) const;

    // ---- Renumbering references ----
    // Rewrites the references of the name, of every line and of the local
    // variables' initial values through the map (in the collecting modes:
    // records those in use); changed tells whether anything changed.
    // Answers 0.
    int16_t RenumberReferences(const ItemAddress& address, IntegerMap& map, bool& changed);
    // Drops the local variables that nothing uses and renumbers the
    // references to the others.
    void RemoveUnusedLocalVariables(const ItemAddress& address);
    // Takes the other holder's local variables: a copy when this one has
    // none, else matched by name into this holder's definitions, the other
    // holder renumbered to them and given a copy of the merged definitions.
    void MergeLocalVariablesFrom(const ItemAddress& address, MethodCode& other, bool makeUnique, bool copy);

private:
    static bool IsLineNumber(int16_t n) { return n >= 1 && n <= MaximumMethodLines; }
    bool GrowCode(int32_t length);
    int32_t LineSizeAt(int32_t offset) const;
    uint16_t LineCommandAt(int32_t offset) const;

    uint16_t m_methodNumber = 0;
    int32_t m_codeLength = 0;
    MemoryBlock m_code;
    RecordDefinition* m_locals = nullptr; // owned
    String255 m_name;

    int32_t m_lineOffsets[MaximumMethodLines + 1] = {};
    int16_t m_indents[MaximumMethodLines + 1] = {};
    int16_t m_marks[MaximumMethodLines + 1] = {};
    uint8_t m_changed = 0;
    uint8_t m_indentsValid = 0;
};

// The plain holder and the editing form are one class here: the line table
// is filled only when BuildLineOffsets is asked.
using MethodCodeEditForm = MethodCode;
