// What the reads of a plain stored line found in its parameter bytes, kept
// by those bytes.
//
// A plain line (one read straight from a method's code, not from the
// method cache) reads its columns through the one shared parameter row,
// which must be pointed at the line's data and walk the packed entries up
// to the column at every read. The same lines are read again and again (a
// loop's body, a method called often), so what a read finds is a function
// of the line's bytes alone: the option word, and for each of the first
// columns the token kind and where its bytes lie in the data, and the
// group and field of a plain reference. A fixed number of readings is
// kept, each with a copy of the bytes it was made from; a reading serves a
// line only while that line's bytes are the same, byte for byte, so a
// method stored anew or code moved is read afresh. Nothing of the shared
// row or of any cache the program shows depends on it. The readings are
// the run state's (method/run/run_state.h): a fresh state starts with none,
// and two states never share one.
//
// A reading also keeps parameter 0's calculation decoded from its copy of
// the bytes, as the evaluator's calculation cache decodes a calculation of
// the stored form (with the number separators of the time), so that a line
// run again is neither parsed nor looked up in that cache again. While a
// line's calculation is being evaluated its reading is in use, and another
// line's bytes never take its slot (they are read through the row). A
// method-call line's reading keeps its callee and the values of its call,
// as a cached line does (KeptCallee), in use while the call is made.
#pragma once

#include <cstdint>
#include <memory>

#include "data/context/data_session.h"
#include "method/kept_callee.h"

class DecodedCalculation;

// The columns a reading keeps: parameter 0, the option word, the two
// references, the two numbers and parameters 1 and 2.
constexpr int16_t KeptReadingColumns = 8;
// Lines with more parameter data than this are read through the row.
constexpr int32_t KeptReadingBytes = 240;

struct ColumnReading {
    bool read = false;
    // Whether the column holds token bytes (kind and place below).
    bool present = false;
    uint8_t kind = 0;
    int32_t offset = 0;
    int32_t length = 0;
    // For a reference column whose bytes are no reference token: whether
    // the column names a group and field, and those.
    bool plainReference = false;
    int32_t group = 0;
    int16_t field = 0;
    // For a reference column of a whole short or long reference token:
    // the group and field it decodes to (in any scope), above.
    bool decodedToken = false;
    // The column read as an integer (GetNumberColumn), once read.
    bool integerRead = false;
    int32_t integer = 0;
};

struct LineReading {
    // Made anew at each fill of the slot, so a line that found the reading
    // knows it still holds while the serial is the same.
    uint64_t serial = 0;
    const uint8_t* data = nullptr;
    int32_t length = -1;
    bool optionsRead = false;
    int32_t options = 0;
    ColumnReading columns[KeptReadingColumns + 1];
    // The first column at the end of the bytes' packed row, from which on
    // every column is absent, once a read through the row reached it; 0
    // until then. Columns past the kept ones are answered by it.
    int16_t endColumn = 0;
    // The way to the variable a line of these bytes last assigned: it
    // answers only for a variable of the place it was found for.
    DirectValueSlot targetWay;
    // Parameter 0's calculation: 0 not looked at for these bytes, 1
    // decoded (with the separators below), -1 left to the evaluator.
    int8_t calculationState = 0;
    uint8_t decimalSeparator = 0;
    uint8_t thousandsSeparator = 0;
    // Evaluations of the calculation under way.
    int running = 0;
    // Made on the first decode, kept through later fills of the slot.
    std::unique_ptr<DecodedCalculation> calculation;
    // The callee a method-call line of these bytes found by name, and the
    // values it keeps of the call.
    KeptCallee callee;
    uint8_t bytes[KeptReadingBytes];

    LineReading();
    ~LineReading();
    LineReading(const LineReading&) = delete;
    LineReading& operator=(const LineReading&) = delete;
};

// Marks a reading in use for the time of an evaluation of its calculation.
class ReadingInUse {
public:
    explicit ReadingInUse(LineReading& reading) : m_reading(reading) { ++m_reading.running; }
    ~ReadingInUse() { --m_reading.running; }
    ReadingInUse(const ReadingInUse&) = delete;
    ReadingInUse& operator=(const ReadingInUse&) = delete;

private:
    LineReading& m_reading;
};

// Parameter 0's calculation of the reading, the length bytes at offset of
// its copy, decoded on the first ask for those bytes; null when the
// decoded form does not take it.
DecodedCalculation* ReadingCalculation(LineReading& reading, int32_t offset, int32_t length);

// The readings of one run state: a fixed number of slots, each found by
// the address of the bytes it was made from.
class LineReadings {
public:
    LineReadings();
    ~LineReadings();
    LineReadings(const LineReadings&) = delete;
    LineReadings& operator=(const LineReadings&) = delete;

    // The reading kept for the line data of length bytes at data, made
    // empty (nothing read) when none is kept for those bytes; null when the
    // line is not kept (no data, or too long). The reading stays valid
    // until the next call or Clear. A slot in use (ReadingInUse) is never
    // given to other bytes: those are not kept then.
    LineReading* ReadingOf(const uint8_t* data, int32_t length);
    // Forgets every reading; a line that found one before finds its serial
    // gone and reads its bytes afresh.
    void Clear();

private:
    // Gives the slot to the bytes, nothing read yet; null while it is in
    // use. Out of line: a line found again pays nothing for it.
    [[gnu::noinline]] LineReading* Fill(LineReading& reading, const uint8_t* data, int32_t length);

    static constexpr int SlotCount = 64;
    LineReading m_slots[SlotCount];
    // The serial of the last fill; it only grows, across Clear too.
    uint64_t m_lastSerial = 0;
};
