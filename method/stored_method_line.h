// Stored method lines: one command with its parameters, as a method's code
// block holds it, and the three forms through which the rest of the method
// language reads and builds lines.
//
// A stored line (all numbers big-endian):
//
//   OFFSET     SIZE  DESCRIPTION
//   0          2     command number; 0 is a blank line
//   2          1     length code L: 0 to 253 the data length itself
//   3          2     only when L = 254: the data length n
//   3          4     only when L = 255: the data length n
//   3, 5 or 7  n     the parameter data
//
// The writer takes the shortest form; data of 2 bytes or less is not stored
// (the line is 3 bytes, L = 0), and a blank line is always 00 00 00.
//
// The parameter data is one packed row without a definition
// (core/rows/packed_row.cpp), with the columns
//
//   COLUMN  VALUE
//   1       parameter 0: a token value, a kind byte and that kind's tokens
//   2       the option word: option n (1 to 32) is bit n - 1
//   3       first reference: 73 group field (group 1-127, field 0-255),
//           93 length 02 token (any other), 33 (names nothing)
//   4       second reference, the same forms
//   5       first number: an integer, or a token value of a calculation
//   6       second number, the same
//   n + 6   parameter n (n of 1 or more), as column 1
//
// Columns 3 and 5 exclude each other (storing one stores integer 0 in the
// other), and so do 4 and 6. A reference column holding anything else reads
// as the empty reference; a parameter of fewer than two bytes as absent.
//
// Example: option 1 alone is the row 00 00 01 C7 E0, stored after the
// command as L = 5: 00 2A 05 00 00 01 C7 E0 for command 42.
//
// Stored code is read as it is found: a line whose header or data would run
// past the end of the code is not a line, and every walk ends before it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/memory/memory_block.h"
#include "core/values/token_value.h"
#include "data/context/variable_reference.h"
#include "method/kept_callee.h"

class ClassMethodTable;
struct ColumnReading;
struct DecodedLine;
struct DirectValueSlot;
struct LineReading;
class LineReadings;
class IntegerMap;
class Library;
class ListObject;
class MethodCode;

// Columns of the parameter row.
constexpr int16_t LineColumnParameter0 = 1;
constexpr int16_t LineColumnOptions = 2;
constexpr int16_t LineColumnFirstReference = 3;
constexpr int16_t LineColumnSecondReference = 4;
constexpr int16_t LineColumnFirstNumber = 5;
constexpr int16_t LineColumnSecondNumber = 6;
// Parameter n of 1 or more is column n + this.
constexpr int16_t LineColumnParameterBase = 6;

// The command number of a blank line.
constexpr uint16_t BlankLineCommand = 0;
// The kind an absent parameter answers.
constexpr int16_t AbsentParameterKind = 16;

// Length codes of the header.
constexpr uint8_t LineLengthShortest = 253;
constexpr uint8_t LineLength16 = 254;
constexpr uint8_t LineLength32 = 255;
// Data of this many bytes or fewer is not stored.
constexpr int32_t LineDataNotStored = 2;

// One decoded line. A plain line never copies its data: it points into the
// code block and reads its columns through the one shared parameter row, so
// values read from it stay valid only until another plain line is read.
class CommandLine {
public:
    CommandLine() = default;
    // Decodes the header of the line at position; available is the number
    // of code bytes from there to the end of the code.
    CommandLine(BlockPosition line, int32_t available, int32_t& size);
    virtual ~CommandLine() { Detach(); }
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    uint16_t Command() const { return m_command; }
    int32_t DataLength() const { return m_dataLength; }
    BlockPosition DataPosition() const { return m_dataPosition; }

    // Reads command number and length and gives the line's stored size.
    // False (and the line cleared, size 0) when the line runs past the
    // available bytes.
    bool DecodeHeader(BlockPosition line, int32_t available, int32_t& size);
    bool ReadHeader(BlockPosition line, int32_t available);
    // Command 0, no data.
    void Clear();
    // Unbinds the line from the shared row when it is bound there. Only a
    // line that reads through the shared row (m_row set, not its own) can
    // be bound, so any other is left without looking at the row.
    void Detach() {
        if (m_row != nullptr && !m_ownRow)
            UnbindSharedRow();
    }

    // Bytes the line needs when stored.
    int32_t GetEncodedSize();
    // Writes the stored form at offset of code (the caller made room).
    void Encode(MemoryBlock& code, int32_t offset);

    virtual bool TestOption(int16_t n);
    // The reference of column 3 read for the owner address (the running
    // method's library, execution context and class).
    virtual void GetFirstReference(const ItemAddress& owner, VariableReference& out);
    virtual void GetSecondReference(const ItemAddress& owner, VariableReference& out);
    // The kind byte and the token bytes of parameter n; kind 16, no bytes
    // and length 0 when absent. The prepare flag is for cached lines.
    virtual void GetParameter(int16_t n, int16_t& kind, const uint8_t*& bytes, int32_t& length, bool prepare);
    // Whether the bytes GetParameter gives for parameter n stay valid
    // while other lines are read (those of a plain line live in the shared
    // row, which the next line rebinds).
    virtual bool KeepsParameterBytes(int16_t) const { return false; }
    // Where the line keeps the callee it found by name; for a plain line,
    // the one its reading keeps (method/line_readings.h), which a caller
    // keeps in use (ReadingInUse on ParameterReading) while it relies on
    // it; null for a line read only once.
    virtual KeptCallee* KeptCalleeSlot();
    // What the fast paths of the line's command keep of it between runs
    // (method/eval/decoded_line.h): only a cached line keeps one.
    virtual DecodedLine* GetDecodedLine() { return nullptr; }

    // For a plain line, the way to the variable it assigns, kept with the
    // reading of its bytes (method/line_readings.h); null for any other.
    DirectValueSlot* KeptTargetWay();
    // For a plain line whose reading is kept (method/line_readings.h), that
    // reading with parameter 0's column read; null for any other line.
    LineReading* ParameterReading();

    // The integer of column 5 or 6 when it holds one (0 otherwise); the
    // calculation form is read by the parameter readers.
    int32_t GetNumberColumn(int16_t column);

    // ---- Numbers (method/store/parameter_access.cpp) ----
    // Column 5 (first) or 6 (second): a calculation in it is evaluated in
    // the running method's address and taken as an integer; 0 without data.
    int32_t GetFirstNumber(const ItemAddress& address);
    int32_t GetSecondNumber(const ItemAddress& address);
    // The kind and bytes of a calculation in column 5 or 6; no bytes and
    // length 0 when the column holds none.
    void GetFirstNumberTokens(uint8_t& kind, const uint8_t*& bytes, int32_t& length, bool lock);
    void GetSecondNumberTokens(uint8_t& kind, const uint8_t*& bytes, int32_t& length, bool lock);

protected:
    // The row that reads this line's data, bound when needed; null when the
    // line has no data.
    ListObject* DecodeParameters();
    // The reading of a column of a plain line (method/line_readings.h),
    // made through the row on the first read of the line's bytes; null for
    // a line that owns its row or whose reading is not kept, which is read
    // through the row.
    // (This and KeptReading are made in line where their callers are, in
    // stored_method_line.cpp: several reads of one line ask for them.)
    [[gnu::always_inline]] inline const ColumnReading* KeptColumnReading(int16_t column);
    // The first read of a column for the reading, through the row, kept in
    // kept; out of line, as it is made once for the bytes.
    [[gnu::noinline]] const ColumnReading* ReadKeptColumn(int16_t column, ColumnReading& kept);
    [[gnu::always_inline]] inline LineReading* KeptReading();
    // TestOption's read of the option word for a line that holds none read
    // with its present reading; out of line.
    [[gnu::noinline]] int32_t ReadOptionWord();
    // KeptReading's search of the run state's readings, out of line.
    [[gnu::noinline]] LineReading* FindReading();
    bool HasData() const { return m_dataLength > LineDataNotStored || m_ownRow; }
    void UnbindSharedRow();
    bool IsBoundLine() const;
    void ReadReference(int16_t column, const ItemAddress& owner, VariableReference& out);
    void ReadParameter(int16_t n, int16_t& kind, const uint8_t*& bytes, int32_t& length);
    void ReadNumberTokens(int16_t column, uint8_t& kind, const uint8_t*& bytes, int32_t& length);
    int32_t ReadNumber(int16_t column, const ItemAddress& address);

    uint16_t m_command = BlankLineCommand;
    int32_t m_dataLength = 0;
    BlockPosition m_dataPosition{};
    ListObject* m_row = nullptr;
    // Set by the forms that own their row.
    bool m_ownRow = false;
    // The reading last found for the line's bytes, the run state's
    // readings it was found in, and its serial then.
    LineReadings* m_readings = nullptr;
    LineReading* m_reading = nullptr;
    uint64_t m_readingSerial = 0;
    // A plain line's option word once read with the reading above (never
    // for a line that owns its row, which has no reading).
    bool m_lineOptionsRead = false;
    int32_t m_lineOptions = 0;
};

// The one row that decodes plain lines, with the line bound to it and that
// line's option word once read.
class SharedParameterRow {
public:
    static SharedParameterRow& Instance();

    ListObject& Row();
    const CommandLine* BoundLine() const { return m_bound; }
    // Points the row at the line's data without copying.
    void Bind(const CommandLine* line, BlockPosition data, int32_t length);
    void Unbind(const CommandLine* line);
    int32_t CachedOptions() const { return m_options; }
    void SetCachedOptions(int32_t options) { m_options = options; }

private:
    SharedParameterRow() = default;
    ListObject* m_row = nullptr; // made on first use, kept for the program's life
    const CommandLine* m_bound = nullptr;
    int32_t m_options = -1;
};

// A line that owns its parameter data: what the parser, the converters and
// the editors build and change. Changes reach the stored form only through
// Encode or GetEncodedSize.
class EditableCommandLine : public CommandLine {
public:
    EditableCommandLine() : EditableCommandLine(BlankLineCommand) {}
    explicit EditableCommandLine(uint16_t command);
    // A copy of the stored line at position (EditableCommandLineAt).
    EditableCommandLine(BlockPosition line, int32_t available);
    ~EditableCommandLine() override;

    // Loads the stored line at position (false when it runs past the bytes
    // available; the line is then reset).
    bool Load(BlockPosition line, int32_t available);
    void Reset();
    void SetCommand(uint16_t command) { m_command = command; }
    // Takes the command and a copy of the data of another line.
    void AssignFrom(CommandLine& other);
    void CopyFrom(EditableCommandLine& other);

    void SetOption(int16_t n);
    void ClearOption(int16_t n);
    void SetFirstReference(const ItemAddress& owner, const VariableReference& reference);
    void SetSecondReference(const ItemAddress& owner, const VariableReference& reference);
    void SetFirstNumber(int32_t value);
    void SetSecondNumber(int32_t value);
    void SetFirstNumberTokens(uint8_t kind, const uint8_t* bytes, int32_t length);
    void SetSecondNumberTokens(uint8_t kind, const uint8_t* bytes, int32_t length);
    void SetParameter(int16_t n, uint8_t kind, const uint8_t* bytes, int32_t length);
    // Compiles text into parameter n; the compiler's error, the line kept.
    int16_t CompileParameter(int16_t n, const ItemAddress& scope, uint8_t kind, const uint8_t* text,
                             int32_t length);

    ListObject& OwnRow() { return *m_row; }

    // ---- Rewriting the whole line (method/store/parameter_access.cpp) ----
    // Rewrites the references of the reference and number columns and of
    // parameter 0 through the map; changed tells whether anything changed.
    void RenumberReferences(const ItemAddress& address, IntegerMap& map, bool& changed);
    // Parameter 0 becomes an external command call of the number, keeping
    // the argument list of the call it held.
    void SetExternalCommandNumber(const ItemAddress& address, int32_t number);
    // Turning a line into a text line (command 145) holding its shown text
    // (method/text/method_line_formatter.cpp): 0, or 1 with the line left
    // as it is (already a text line, or a text that does not compile).
    // Back again (method/text/method_text_compiler.cpp): a text line's text
    // compiled as a method of one line whose line takes this line's place,
    // its new class variables merged into the table's class and its new
    // locals into the holder (either may be null); 0, 1 with the line left
    // as it is (not a text line, a text that does not compile; an empty
    // text line is emptied), or 1109.
    int16_t ConvertToTextLine(const ItemAddress& classAddress, const ItemAddress& address);
    int16_t RecompileTextLine(const ItemAddress& address, ClassMethodTable* table, MethodCode* holder);

private:
    void EnsureOwnRow();
    void TakeDataFromRow();
    void SetReferenceColumn(int16_t column, int16_t numberColumn, const ItemAddress& owner,
                            const VariableReference& reference);
    void SetIntegerColumn(int16_t column, int32_t value);
    void SetTokenColumn(int16_t column, uint8_t kind, const uint8_t* bytes, int32_t length);
};

// A line held by a cached method, which keeps the results of its first
// reads for later runs: the option word, the first reference and a copy of
// parameter 0.
class CachedCommandLine : public CommandLine {
public:
    CachedCommandLine() = default;
    // The stored line at position (CachedCommandLineAt).
    CachedCommandLine(BlockPosition line, int32_t available) { Load(line, available); }
    ~CachedCommandLine() override { ReleaseCaches(); }

    bool Load(BlockPosition line, int32_t available);
    void Clear();
    void ReleaseCaches();

    bool TestOption(int16_t n) override;
    void GetFirstReference(const ItemAddress& owner, VariableReference& out) override;
    void GetParameter(int16_t n, int16_t& kind, const uint8_t*& bytes, int32_t& length,
                      bool prepare) override;
    // Parameter 0 is the line's own copy, kept as long as the line.
    bool KeepsParameterBytes(int16_t n) const override { return n == 0; }
    KeptCallee* KeptCalleeSlot() override { return &m_callee; }
    // Made on first use, released with the line's other caches.
    DecodedLine* GetDecodedLine() override;

private:
    DecodedLine* m_decoded = nullptr;
    int32_t m_optionCache = -1;
    KeptCallee m_callee;
    VariableReference m_firstReference;
    bool m_referenceCached = false;
    int16_t m_preparedKind = AbsentParameterKind;
    int32_t m_preparedLength = -1;
    std::vector<uint8_t> m_preparedBytes;
    // The copy is in the prepared form and owns the literal cells in it.
    bool m_prepared = false;
};

// ---- Walking the lines of a code block ----

// The stored size of the line at bytes, of which available bytes are code;
// 0 when the line does not fit in them.
int32_t StoredLineSizeAt(const uint8_t* bytes, int32_t available);
int32_t StoredLineSize(BlockPosition line, int32_t available);
// Command number and stored size; false when the line does not fit.
bool ReadStoredLineHeader(const uint8_t* bytes, int32_t available, uint16_t& command, int32_t& size);
// Offset 0 becomes 1 (the first line), any other advances past its line.
// True while the new offset names a whole line inside the code; otherwise
// the offset becomes 0.
bool NextLineOffset(BlockPosition codeStart, int32_t codeLength, int32_t& offset);
bool NextLineCommand(const uint8_t* bytes, int32_t length, int32_t& offset, uint16_t& command);
