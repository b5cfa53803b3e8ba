// Where the parameter compilers and converters write.
//
// Every compiler appends the stored bytes of a parameter to a TokenOutput;
// every converter either appends text to one (text mode) or marks the runs
// of the stored bytes in one (map mode). A run map has one byte for each
// stored byte plus 4: the class of a run at its first byte (written only
// where it differs from the class before it), 0 inside a run, and the end
// mark 21 after the last stored byte.
//
//   CLASS  MARKS
//   1      literal text: names, string contents, numbers, raw text, the
//          digits of an external function's entry number
//   2      a reference or notation token
//   3      a name text inside a field item
//   4      a function code byte
//   5      structure: counts, entry kinds, brackets, quotes, operators,
//          separators, option bytes, shortcut codes
//   6      the closing bracket after a list function's items
//   9      a 2-byte big-endian length inside a quoted literal
//   10     a 1-byte entry length
//   11     the first byte of a 2-byte entry length (the second is 5)
//   20     the reset at the start; never written
//   21     the end mark
//
// Classes 1 and 3 are what a translation between character sets converts;
// class 2 runs are what renumbering rewrites; 9, 10 and 11 are the lengths
// to correct when a reference changes size.
#pragma once

#include <cstdint>
#include <string>

class MemoryBlock;

// A stop set: characters that end the text being compiled where they stand
// (the byte 31 in it also makes two periods end it). Null: none.
using StopSet = std::string;

enum RunClass : int16_t {
    RunLiteral = 1,
    RunReference = 2,
    RunFieldName = 3,
    RunFunctionCode = 4,
    RunStructure = 5,
    RunListClose = 6,
    RunWideLength = 9,
    RunEntryLength = 10,
    RunLongEntryLength = 11,
    RunReset = 20,
    RunEnd = 21,
};

// What a converter produces.
enum class ConvertMode : uint8_t { Text = 0, Map = 1 };

// An output block and the stored offset its first map byte stands for.
// The last run class written belongs to the output.
struct TokenOutput {
    explicit TokenOutput(MemoryBlock& block, int32_t base = 0) : m_block(&block), m_base(base) {}

    MemoryBlock* m_block;
    int32_t m_base;
    int16_t m_lastClass = RunReset;

    int32_t Length() const;
    uint8_t* Data() const;
    // Cuts the output back to a length (a compiler taking back bytes).
    void Truncate(int32_t length);
};

// Appends count bytes (growing the block to the need plus 100 bytes; out of
// memory stops the program). Class 20 resets the last class written.
void AppendTokenBytes(const void* bytes, int32_t count, int16_t runClass, TokenOutput& out);
void AppendTokenByte(uint8_t byte, TokenOutput& out);
void AppendTokenText(const char* text, TokenOutput& out);
// Map mode's writer: the class at the current position when it differs
// from the last one written (20 only resets), then count bytes on.
void MarkRun(int32_t count, int16_t runClass, TokenOutput& out);
// MarkRun for count stored bytes from stored position on.
void MarkRunAt(int32_t position, int32_t count, int16_t runClass, TokenOutput& out);
