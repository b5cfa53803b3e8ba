/*
 * Reads, walks and writes the stored form of a method line: a 16-bit command, a length taking 1, 3
 * or 5 bytes, then packed row data. A plain line only points at its bytes and decodes them through
 * one row that such lines share; decoded results are kept in a reading found by the data's address
 * and length. Editable lines own a row, change its columns and pack it when encoded. Cached lines
 * keep their own copies of repeated answers until Load or Clear. Encoding takes two steps:
 * GetEncodedSize to make room, then Encode.
 */
#include "method/stored_method_line.h"

#include "method/eval/parameter_evaluation.h"

#include <cstring>

#include "core/memory/byte_order.h"
#include "core/memory/fatal_error.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "method/eval/decoded_line.h"
#include "method/eval/parameter_evaluation.h"
#include "method/interpreter_state.h"
#include "method/line_readings.h"
#include "method/method_services.h"
#include "method/run/run_state.h"

namespace {

// Two command bytes and a length code, followed by nothing, a 16-bit length or a 32-bit length: 3,
// 5 or 7 bytes.
constexpr int32_t HeaderShort = 3;
constexpr int32_t HeaderMedium = 5;
constexpr int32_t HeaderLong = 7;
constexpr int16_t LastOption = 32;

// Header size and data length of the line at bytes; false when the header
// itself does not fit in available.
bool ReadLengths(const uint8_t* bytes, int32_t available, int32_t& header, int64_t& length) {
    if (bytes == nullptr || available < HeaderShort)
        return false;
    // The third byte is the length itself when small enough; otherwise it tells how wide the
    // length after it is.
    uint8_t code = bytes[2];
    if (code <= LineLengthShortest) {
        header = HeaderShort;
        length = code;
    } else if (code == LineLength16) {
        if (available < HeaderMedium)
            return false;
        header = HeaderMedium;
        length = ReadBigEndian16(bytes + 3);
    } else {
        if (available < HeaderLong)
            return false;
        header = HeaderLong;
        length = ReadBigEndian32(bytes + 3);
    }
    return true;
}

// Has to agree with what ReadLengths expects. A length of 65535 takes a 5-byte header, 65536 one
// of 7.
int32_t HeaderFor(int32_t length) {
    if (length <= LineLengthShortest)
        return HeaderShort;
    return length <= 0xFFFF ? HeaderMedium : HeaderLong;
}

ListObject* NewRowOrFatal() {
    auto* row = new ListObject();
    if (row == nullptr) {
        FatalOutOfMemory();
        return nullptr;
    }
    int16_t error = 0;
    row->InitRow(error);
    if (error != 0)
        FatalOutOfMemory();
    return row;
}

} // namespace

// ---------------------------------------------------------------------------
// Walking

int32_t StoredLineSizeAt(const uint8_t* bytes, int32_t available) {
    // The answer 0 means that no whole line is there; a real line has at least 3 bytes, so the two
    // cannot be confused. With a short header and 10 data bytes, 13 must be available.
    int32_t header = 0;
    int64_t length = 0;
    if (!ReadLengths(bytes, available, header, length) || header + length > available)
        return 0;
    return static_cast<int32_t>(header + length);
}

int32_t StoredLineSize(BlockPosition line, int32_t available) {
    return StoredLineSizeAt(line.Address(), available);
}

bool ReadStoredLineHeader(const uint8_t* bytes, int32_t available, uint16_t& command, int32_t& size) {
    command = BlankLineCommand;
    size = StoredLineSizeAt(bytes, available);
    if (size == 0)
        return false;
    command = ReadBigEndian16(bytes);
    return true;
}

// Steps a walk whose only state is offset. Zero starts it at offset 1, past a leading byte; from a
// line at 1 with a 3-byte header and 10 data bytes, the next call gives 14. At the end, or at a
// line that does not fit, offset goes back to 0, so a further call starts over.
bool NextLineCommand(const uint8_t* bytes, int32_t length, int32_t& offset, uint16_t& command) {
    command = BlankLineCommand;
    if (offset <= 0) {
        offset = 1;
    } else {
        int32_t size = offset < length ? StoredLineSizeAt(bytes + offset, length - offset) : 0;
        offset = size == 0 ? 0 : offset + size;
    }
    int32_t size = 0;
    if (bytes == nullptr || offset <= 0 || offset >= length ||
        !ReadStoredLineHeader(bytes + offset, length - offset, command, size)) {
        offset = 0;
        return false;
    }
    return true;
}

bool NextLineOffset(BlockPosition codeStart, int32_t codeLength, int32_t& offset) {
    uint16_t command = 0;
    return NextLineCommand(codeStart.Address(), codeLength, offset, command);
}

// ---------------------------------------------------------------------------
// The shared row

SharedParameterRow& SharedParameterRow::Instance() {
    static SharedParameterRow shared;
    return shared;
}

ListObject& SharedParameterRow::Row() {
    if (m_row == nullptr)
        m_row = NewRowOrFatal();
    return *m_row;
}

// The option word kept with the row belongs to the line bound before, so it goes back to -1, not
// read.
void SharedParameterRow::Bind(const CommandLine* line, BlockPosition data, int32_t length) {
    Row().ResetToRowData(data, length);
    m_bound = line;
    m_options = -1;
}

// A line that gives up the row after another line has bound it must not undo that binding, hence
// the test.
void SharedParameterRow::Unbind(const CommandLine* line) {
    if (m_bound == line) {
        m_bound = nullptr;
        m_options = -1;
    }
}

// ---------------------------------------------------------------------------
// Plain lines

CommandLine::CommandLine(BlockPosition line, int32_t available, int32_t& size) {
    DecodeHeader(line, available, size);
}

// Lines are told apart by address, not content, so a line has to give up the binding before it
// stands for other data.
bool CommandLine::IsBoundLine() const {
    return SharedParameterRow::Instance().BoundLine() == this;
}

void CommandLine::UnbindSharedRow() {
    SharedParameterRow::Instance().Unbind(this);
}

void CommandLine::Clear() {
    Detach();
    m_reading = nullptr;
    m_lineOptionsRead = false;
    m_command = BlankLineCommand;
    m_dataLength = 0;
    m_dataPosition = {};
}

// Takes only the header; parameters are decoded when first asked for. A line that is cut short
// ends up cleared, with size 0.
bool CommandLine::DecodeHeader(BlockPosition line, int32_t available, int32_t& size) {
    Detach();
    // The bytes may have changed where the line was read before.
    m_reading = nullptr;
    m_lineOptionsRead = false;
    size = 0;
    const uint8_t* bytes = line.Address();
    int32_t header = 0;
    int64_t length = 0;
    if (!ReadLengths(bytes, available, header, length) || header + length > available) {
        Clear();
        return false;
    }
    m_command = ReadBigEndian16(bytes);
    m_dataLength = static_cast<int32_t>(length);
    m_dataPosition = BlockPosition::Advance(line, header);
    size = static_cast<int32_t>(header + length);
    return true;
}

bool CommandLine::ReadHeader(BlockPosition line, int32_t available) {
    int32_t size = 0;
    return DecodeHeader(line, available, size);
}

// An own row is handed out as it is, edits included. A plain line gets the shared row, bound again
// if another line has used it since, so the result describes this line only until another one
// decodes.
ListObject* CommandLine::DecodeParameters() {
    if (m_ownRow)
        return m_row;
    if (!HasData())
        return nullptr;
    SharedParameterRow& shared = SharedParameterRow::Instance();
    if (m_row == nullptr)
        m_row = &shared.Row();
    if (shared.BoundLine() != this)
        shared.Bind(this, m_dataPosition, m_dataLength);
    return m_row;
}

// Edits go into the row's columns, so an own row is packed here and the data position and length
// are taken anew. A blank line is 3 bytes whatever its row holds, and is not packed.
int32_t CommandLine::GetEncodedSize() {
    if (m_command == BlankLineCommand)
        return HeaderShort;
    if (m_ownRow && m_row != nullptr) {
        m_row->PackRow(false, false);
        m_dataLength = m_row->RowDataLength();
        m_row->GetRowData(m_dataPosition, m_dataLength);
    }
    int32_t length = m_dataLength <= LineDataNotStored ? 0 : m_dataLength;
    return HeaderFor(length) + length;
}

// The block must already have GetEncodedSize() bytes from offset on; nothing is extended here.
// Both methods choose the header through HeaderFor, which keeps the size and the written bytes in
// step.
void CommandLine::Encode(MemoryBlock& code, int32_t offset) {
    uint8_t* at = code.Data() + offset;
    WriteBigEndian16(m_command, at);
    if (m_command == BlankLineCommand) {
        at[2] = 0;
        return;
    }
    if (m_ownRow && m_row != nullptr) {
        m_row->PackRow(false, false);
        m_row->GetRowData(m_dataPosition, m_dataLength);
    }
    int32_t length = m_dataLength;
    if (length <= LineDataNotStored) {
        at[2] = 0;
        return;
    }
    int32_t header = HeaderFor(length);
    if (header == HeaderShort) {
        at[2] = static_cast<uint8_t>(length);
    } else if (header == HeaderMedium) {
        at[2] = LineLength16;
        WriteBigEndian16(length, at + 3);
    } else {
        at[2] = LineLength32;
        WriteBigEndian32(length, at + 3);
    }
    const uint8_t* data = m_dataPosition.Address();
    // With memmove the line's data may lie in the very block being written, even overlapping its
    // new place.
    if (data != nullptr)
        std::memmove(code.Data() + offset + header, data, static_cast<size_t>(length));
}

// The order of the tests matters: m_reading is looked into only when m_readings is still the
// interpreter's object. Address and length catch data that has moved.
inline LineReading* CommandLine::KeptReading() {
    // The reading the line found last serves while it is of the present
    // readings, not filled anew since, and the line's data still lies where
    // it lay then.
    if (m_reading != nullptr && m_readings == Interpreter().lineReadings &&
        m_reading->serial == m_readingSerial && m_reading->data == m_dataPosition.Address() &&
        m_reading->length == m_dataLength)
        return m_reading;
    return FindReading();
}

// Own rows are left out because edits change their columns without changing the data position.
// Null sends the caller to the row itself. Callers check HasData() first, as ReadKeptColumn uses
// the row untested.
inline const ColumnReading* CommandLine::KeptColumnReading(int16_t column) {
    if (m_ownRow || column < 1 || column > KeptReadingColumns)
        return nullptr;
    LineReading* reading = KeptReading();
    if (reading == nullptr)
        return nullptr;
    ColumnReading& kept = reading->columns[column];
    return kept.read ? &kept : ReadKeptColumn(column, kept);
}

// Option n is bit n - 1: with the word 5, options 1 and 3 are set. The shift is unsigned so that
// option 32, the sign bit, comes out as 1.
bool CommandLine::TestOption(int16_t n) {
    if (n < 1 || n > LastOption || !HasData())
        return false;
    // A plain line's word, once read, answers every later test while the
    // reading it was read with still holds.
    int32_t options = m_lineOptionsRead && m_reading != nullptr && m_reading->serial == m_readingSerial
                          ? m_lineOptions
                          : ReadOptionWord();
    return (static_cast<uint32_t>(options) >> (n - 1)) & 1u;
}

// Asks the line's reading first, then the word kept with the shared row while this line is bound
// to it, and decodes the row only when neither has the answer.
int32_t CommandLine::ReadOptionWord() {
    SharedParameterRow& shared = SharedParameterRow::Instance();
    int32_t options = 0;
    LineReading* reading = m_ownRow ? nullptr : KeptReading();
    if (reading != nullptr && reading->optionsRead) {
        options = reading->options;
    } else if (!m_ownRow && IsBoundLine() && shared.CachedOptions() >= 0) {
        options = shared.CachedOptions();
    } else {
        ListObject* row = DecodeParameters();
        row->GrowColumns(LineColumnOptions);
        options = row->GetColumnAsInteger(LineColumnOptions);
        // -1 marks "not read"; a word with option 32 set is read again.
        if (!m_ownRow && IsBoundLine())
            shared.SetCachedOptions(options);
        if (reading != nullptr) {
            reading->options = options;
            reading->optionsRead = true;
        }
    }
    // The word stays in the line only together with a reading, because TestOption judges by the
    // reading's serial whether it still holds. Without one, and for own rows, each test comes back
    // here.
    m_lineOptionsRead = reading != nullptr;
    m_lineOptions = options;
    return options;
}

// The serial is copied along with the pointer so that a reading filled anew is noticed later. The
// answer may be null; callers then read through the row.
LineReading* CommandLine::FindReading() {
    InterpreterState& interpreter = Interpreter();
    if (interpreter.lineReadings == nullptr)
        interpreter.lineReadings = &RunState().lineReadings;
    LineReadings& readings = *interpreter.lineReadings;
    m_readings = &readings;
    m_reading = readings.ReadingOf(m_dataPosition.Address(), m_dataLength);
    m_readingSerial = m_reading != nullptr ? m_reading->serial : 0;
    return m_reading;
}

// The slot is part of the reading, not of the line, so the pointer is good only as long as the
// reading is.
KeptCallee* CommandLine::KeptCalleeSlot() {
    LineReading* reading = m_ownRow || !HasData() ? nullptr : KeptReading();
    return reading != nullptr ? &reading->callee : nullptr;
}

DirectValueSlot* CommandLine::KeptTargetWay() {
    LineReading* reading = m_ownRow || !HasData() ? nullptr : KeptReading();
    return reading != nullptr ? &reading->targetWay : nullptr;
}

LineReading* CommandLine::ParameterReading() {
    // Asking for the column of parameter 0 also brings m_reading up to date, so it can be returned
    // as it stands.
    if (m_ownRow || !HasData() || KeptColumnReading(LineColumnParameter0) == nullptr)
        return nullptr;
    return m_reading;
}

// The result is built aside in made and stored at the end, so a column refused on the way stays
// unread and the caller goes to the row.
const ColumnReading* CommandLine::ReadKeptColumn(int16_t column, ColumnReading& kept) {
    const uint8_t* data = m_dataPosition.Address();
    ListObject* row = DecodeParameters();
    row->GrowColumns(column);
    ColumnReading made;
    const uint8_t* bytes = nullptr;
    row->GetColumnTokenBytes(column, made.kind, bytes, made.length);
    // With 20 data bytes and a token at offset 12, a length of 8 is accepted and 9 refused,
    // because 20 - 12 leaves 8.
    if (bytes != nullptr) {
        // Only bytes that lie in the line's data are found again by their
        // place in it.
        if (bytes < data || made.length < 0 || made.length > m_dataLength - (bytes - data))
            return nullptr;
        made.present = true;
        made.offset = static_cast<int32_t>(bytes - data);
    } else {
        made.length = 0;
    }
    const bool referenceColumn = column == LineColumnFirstReference || column == LineColumnSecondReference;
    // A reference column holds either a token or a bare group and field, which is taken over here.
    // A token not decoded below is left to ReadReference, which knows the owner.
    if (referenceColumn && !(made.kind == ReferenceTokenKind && made.present && made.length > 0)) {
        made.plainReference = row->GetColumnReference(column, made.group, made.field);
    } else if (referenceColumn && IsPlainReferenceToken(data[made.offset])) {
        // A group and field alone, whatever the scope: decoded once.
        VariableReference decoded;
        decoded.Init();
        int32_t end = made.length;
        // A reference that comes with an owner object is not kept this way, since group and field
        // alone would not give it back.
        if (decoded.DecodeToken(ItemAddress(), data + made.offset, 0, end) && decoded.m_ownerObject == nullptr) {
            made.decodedToken = true;
            made.group = decoded.m_group;
            made.field = decoded.m_field;
        }
        decoded.Clear();
    }
    made.read = true;
    // GetNumberColumn may have put its integer into this same entry before; storing made without
    // it would lose it.
    made.integerRead = kept.integerRead;
    made.integer = kept.integer;
    kept = made;
    return &kept;
}

// Starts from an empty reference at the owner's address, and that is what remains without data,
// for a column without a reference, or when decoding fails.
void CommandLine::ReadReference(int16_t column, const ItemAddress& owner, VariableReference& out) {
    out.Clear();
    out.SetAddress(owner);
    if (!HasData())
        return;
    if (const ColumnReading* kept = KeptColumnReading(column)) {
        if (kept->decodedToken) {
            out.m_group = kept->group;
            out.m_field = kept->field;
        } else if (kept->kind == ReferenceTokenKind && kept->present && kept->length > 0) {
            int32_t end = kept->length;
            if (!out.DecodeToken(owner, m_dataPosition.Address() + kept->offset, 0, end)) {
                out.Clear();
                out.SetAddress(owner);
            }
        } else if (kept->plainReference) {
            out.m_group = kept->group;
            out.m_field = kept->field;
        }
        return;
    }
    // Reached by own rows and by plain lines whose column has no kept reading; the cases are the
    // same, read from the row.
    ListObject* row = DecodeParameters();
    row->GrowColumns(column);
    uint8_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    row->GetColumnTokenBytes(column, kind, bytes, length);
    if (kind == ReferenceTokenKind && length > 0) {
        int32_t end = length;
        if (!out.DecodeToken(owner, bytes, 0, end)) {
            out.Clear();
            out.SetAddress(owner);
        }
        return;
    }
    int32_t group = 0;
    int16_t field = 0;
    if (row->GetColumnReference(column, group, field)) {
        out.m_group = group;
        out.m_field = field;
    }
}

void CommandLine::GetFirstReference(const ItemAddress& owner, VariableReference& out) {
    ReadReference(LineColumnFirstReference, owner, out);
}

void CommandLine::GetSecondReference(const ItemAddress& owner, VariableReference& out) {
    ReadReference(LineColumnSecondReference, owner, out);
}

// The answer starts out as absent: AbsentParameterKind, null and 0. Otherwise bytes is not a copy
// made for the caller, so use it before the line or the shared row changes.
void CommandLine::ReadParameter(int16_t n, int16_t& kind, const uint8_t*& bytes, int32_t& length) {
    kind = AbsentParameterKind;
    bytes = nullptr;
    length = 0;
    if (n < 0 || !HasData())
        return;
    // Parameter 0 has a column of its own; the others follow LineColumnParameterBase. The sum is
    // 32 bits wide, so a large n is caught by the next test instead of wrapping.
    int32_t column = n == 0 ? LineColumnParameter0 : n + LineColumnParameterBase;
    if (column > INT16_MAX - 1)
        return;
    if (const ColumnReading* kept = KeptColumnReading(static_cast<int16_t>(column))) {
        if (kept->present) {
            kind = kept->kind;
            bytes = m_dataPosition.Address() + kept->offset;
            length = kept->length;
        }
        return;
    }
    // A column past the kept ones is absent from the end of the bytes on,
    // once a read through the row found where that is.
    LineReading* reading = column > KeptReadingColumns && !m_ownRow ? KeptReading() : nullptr;
    if (reading != nullptr && reading->endColumn > 0 && column >= reading->endColumn)
        return;
    ListObject* row = DecodeParameters();
    row->GrowColumns(static_cast<int16_t>(column));
    uint8_t tokenKind = 0;
    row->GetColumnTokenBytes(static_cast<int16_t>(column), tokenKind, bytes, length);
    kind = tokenKind;
    if (bytes == nullptr) {
        kind = AbsentParameterKind;
        length = 0;
        // An endColumn of 0 means that the end is not known yet; an absent column is the occasion
        // to look it up.
        if (reading != nullptr && reading->endColumn == 0)
            reading->endColumn = row->FirstColumnAtEnd();
    }
}

// The last argument has no effect here: only a cached line keeps a prepared form.
void CommandLine::GetParameter(int16_t n, int16_t& kind, const uint8_t*& bytes, int32_t& length, bool) {
    ReadParameter(n, kind, bytes, length);
}

int32_t CommandLine::GetNumberColumn(int16_t column) {
    if (!HasData())
        return 0;
    // A kept column's integer is a function of the line's bytes.
    LineReading* reading = m_ownRow || column < 1 || column > KeptReadingColumns ? nullptr : KeptReading();
    // integerRead is separate from read: an entry may have its integer without its token, or the
    // token without the integer.
    if (reading != nullptr && reading->columns[column].integerRead)
        return reading->columns[column].integer;
    ListObject* row = DecodeParameters();
    row->GrowColumns(column);
    const int32_t value = row->GetColumnAsInteger(column);
    if (reading != nullptr) {
        reading->columns[column].integerRead = true;
        reading->columns[column].integer = value;
    }
    return value;
}

// ---------------------------------------------------------------------------
// Editable lines

EditableCommandLine::EditableCommandLine(uint16_t command) {
    m_command = command;
    EnsureOwnRow();
}

// The row has to exist before Load runs, as Load uses m_row without a test.
EditableCommandLine::EditableCommandLine(BlockPosition line, int32_t available) : EditableCommandLine() {
    Load(line, available);
}

EditableCommandLine::~EditableCommandLine() {
    // Only an editable line owns its row; a plain line's m_row points at the shared one and must
    // not be deleted.
    delete m_row;
    m_row = nullptr;
}

// Points the line at its row's bytes, and has to follow each replacement of the whole row. The
// column setters do not call it, so after them position and length are out of date until the row
// is packed.
void EditableCommandLine::TakeDataFromRow() {
    m_row->GetRowData(m_dataPosition, m_dataLength);
}

void EditableCommandLine::EnsureOwnRow() {
    if (m_row != nullptr)
        return;
    m_row = NewRowOrFatal();
    m_ownRow = true;
    // The new row holds the empty row already: it is only made present.
    m_row->SetRowPresent(true);
    TakeDataFromRow();
}

// ReadHeader points the line at the caller's bytes, the row is filled from there, and
// TakeDataFromRow turns the line to the row. A line cut short leaves a blank command and an empty
// row, and the answer is false.
bool EditableCommandLine::Load(BlockPosition line, int32_t available) {
    bool whole = ReadHeader(line, available);
    if (m_dataLength > LineDataNotStored)
        m_row->SetRowData(m_dataPosition, m_dataLength, true);
    else
        m_row->InitEmptyRowData(0);
    m_row->SetRowPresent(true);
    TakeDataFromRow();
    return whole;
}

// Clearing the fields alone would leave the old parameters in the own row, so the row is emptied
// too.
void EditableCommandLine::Reset() {
    CommandLine::Clear();
    m_row->InitEmptyRowData(0);
    m_row->SetRowPresent(true);
    TakeDataFromRow();
}

void EditableCommandLine::AssignFrom(CommandLine& other) {
    m_command = other.Command();
    BlockPosition data = other.DataPosition();
    int32_t length = other.DataLength();
    auto* editable = dynamic_cast<EditableCommandLine*>(&other);
    // An editable source may have edits that are not in its bytes yet. GetEncodedSize is called to
    // pack them, not for its result, so position and length are read again after it.
    if (editable != nullptr) {
        editable->GetEncodedSize();
        data = editable->DataPosition();
        length = editable->DataLength();
    }
    if (length > LineDataNotStored && data.Address() != nullptr)
        m_row->SetRowData(data, length, true);
    else
        m_row->InitEmptyRowData(0);
    m_row->SetRowPresent(true);
    TakeDataFromRow();
}

void EditableCommandLine::CopyFrom(EditableCommandLine& other) {
    // Otherwise the row would be filled from bytes it holds itself.
    if (&other == this)
        return;
    // The other row packed, its bytes copied: a row without a definition
    // has no columns of its own to copy cell by cell.
    other.GetEncodedSize();
    m_command = other.m_command;
    m_row->SetRowData(other.m_dataPosition, other.m_dataLength, true);
    m_row->SetRowPresent(true);
    TakeDataFromRow();
}

void EditableCommandLine::SetIntegerColumn(int16_t column, int32_t value) {
    ValueCell* cell = m_row->ColumnCell(column, true);
    if (cell != nullptr)
        cell->SetInteger(value);
}

void EditableCommandLine::SetTokenColumn(int16_t column, uint8_t kind, const uint8_t* bytes, int32_t length) {
    ValueCell* cell = m_row->ColumnCell(column, true);
    if (cell != nullptr)
        cell->SetTokenBytes(kind, bytes, length);
}

void EditableCommandLine::SetOption(int16_t n) {
    if (n < 1 || n > LastOption)
        return;
    // Option 3 is the mask 4, so a word of 1 becomes 5. The unsigned shift lets option 32 reach
    // the sign bit.
    int32_t options = m_row->GetColumnInteger(LineColumnOptions);
    SetIntegerColumn(LineColumnOptions,
                     static_cast<int32_t>(static_cast<uint32_t>(options) | (1u << (n - 1))));
}

void EditableCommandLine::ClearOption(int16_t n) {
    if (n < 1 || n > LastOption)
        return;
    // The inverted mask drops one bit: 5 without option 3 is 1, and an option already clear stays
    // clear.
    int32_t options = m_row->GetColumnInteger(LineColumnOptions);
    SetIntegerColumn(LineColumnOptions,
                     static_cast<int32_t>(static_cast<uint32_t>(options) & ~(1u << (n - 1))));
}

// A reference and a number in the same place exclude each other: storing one sets the other's
// column to 0, here as in SetFirstNumber and SetSecondNumber.
void EditableCommandLine::SetReferenceColumn(int16_t column, int16_t numberColumn, const ItemAddress& owner,
                                             const VariableReference& reference) {
    ValueCell* cell = m_row->ColumnCell(column, true);
    if (cell == nullptr)
        return;
    cell->SetReferenceToken(owner, reference);
    SetIntegerColumn(numberColumn, 0);
}

void EditableCommandLine::SetFirstReference(const ItemAddress& owner, const VariableReference& reference) {
    SetReferenceColumn(LineColumnFirstReference, LineColumnFirstNumber, owner, reference);
}

void EditableCommandLine::SetSecondReference(const ItemAddress& owner, const VariableReference& reference) {
    SetReferenceColumn(LineColumnSecondReference, LineColumnSecondNumber, owner, reference);
}

void EditableCommandLine::SetFirstNumber(int32_t value) {
    SetIntegerColumn(LineColumnFirstNumber, value);
    SetIntegerColumn(LineColumnFirstReference, 0);
}

void EditableCommandLine::SetSecondNumber(int32_t value) {
    SetIntegerColumn(LineColumnSecondNumber, value);
    SetIntegerColumn(LineColumnSecondReference, 0);
}

// Unlike SetFirstNumber, this leaves the reference column as it is.
void EditableCommandLine::SetFirstNumberTokens(uint8_t kind, const uint8_t* bytes, int32_t length) {
    SetTokenColumn(LineColumnFirstNumber, kind, bytes, length);
}

void EditableCommandLine::SetSecondNumberTokens(uint8_t kind, const uint8_t* bytes, int32_t length) {
    SetTokenColumn(LineColumnSecondNumber, kind, bytes, length);
}

void EditableCommandLine::SetParameter(int16_t n, uint8_t kind, const uint8_t* bytes, int32_t length) {
    // The limit keeps the column at 32766 at most, the bound ReadParameter has too; an n outside
    // it is ignored without a report.
    if (n < 0 || n > INT16_MAX - 1 - LineColumnParameterBase)
        return;
    int16_t column = n == 0 ? LineColumnParameter0 : static_cast<int16_t>(n + LineColumnParameterBase);
    SetTokenColumn(column, kind, bytes, length);
}

int16_t EditableCommandLine::CompileParameter(int16_t n, const ItemAddress& scope, uint8_t kind,
                                              const uint8_t* text, int32_t length) {
    MemoryBlock tokens;
    int32_t errorStart = 0;
    int32_t errorEnd = 0;
    // The leading :: is needed, since the bare name would find this method. On an error the old
    // parameter stays, and the error's place in the text is not passed on.
    int16_t error = ::CompileParameter(nullptr, scope, kind, text, length, tokens, errorStart, errorEnd);
    if (error != 0)
        return error;
    SetParameter(n, kind, tokens.Data(), tokens.Length());
    return 0;
}

// ---------------------------------------------------------------------------
// Cached lines

bool CachedCommandLine::Load(BlockPosition line, int32_t available) {
    // The caches describe the line loaded before, and ReadHeader does not reset them.
    ReleaseCaches();
    return ReadHeader(line, available);
}

void CachedCommandLine::Clear() {
    ReleaseCaches();
    CommandLine::Clear();
}

void CachedCommandLine::ReleaseCaches() {
    // Here and in m_preparedLength, -1 means not read yet.
    m_optionCache = -1;
    m_callee = KeptCallee{};
    // Has to run while kind, bytes and length still describe the prepared form; a plain copy needs
    // no such release.
    if (m_prepared)
        ReleasePreparedCalculation(m_preparedKind, m_preparedBytes.data(), m_preparedLength);
    m_prepared = false;
    m_preparedLength = -1;
    m_preparedKind = AbsentParameterKind;
    m_preparedBytes.clear();
    if (m_referenceCached)
        m_firstReference.Clear();
    m_referenceCached = false;
    DeleteDecodedLine(m_decoded);
    m_decoded = nullptr;
}

// Made at the first request and owned by the line: the pointer is good until ReleaseCaches deletes
// it, which Load and Clear bring about.
DecodedLine* CachedCommandLine::GetDecodedLine() {
    if (m_decoded == nullptr)
        m_decoded = MakeDecodedLine();
    return m_decoded;
}

bool CachedCommandLine::TestOption(int16_t n) {
    if (!HasData())
        return false;
    // Once a word without option 32 has been read, later tests need neither the shared row nor a
    // reading.
    if (m_optionCache < 0) {
        ListObject* row = DecodeParameters();
        row->GrowColumns(LineColumnOptions);
        int32_t options = row->GetColumnAsInteger(LineColumnOptions);
        if (options < 0) {
            // Option 32 makes the word negative, the mark of "not read":
            // such a word is read each time.
            return n >= 1 && n <= LastOption && ((static_cast<uint32_t>(options) >> (n - 1)) & 1u);
        }
        m_optionCache = options;
    }
    return n >= 1 && n <= LastOption && ((static_cast<uint32_t>(m_optionCache) >> (n - 1)) & 1u);
}

void CachedCommandLine::GetFirstReference(const ItemAddress& owner, VariableReference& out) {
    // The kept reference answers only when its m_word1 equals the owner's; for another owner the
    // line is read anew and the result takes its place, even an empty one.
    if (m_referenceCached && m_firstReference.m_word1 == owner.m_word1) {
        out.Assign(m_firstReference);
        return;
    }
    CommandLine::GetFirstReference(owner, out);
    m_firstReference.Clear();
    m_firstReference.Assign(out);
    m_referenceCached = true;
}

void CachedCommandLine::GetParameter(int16_t n, int16_t& kind, const uint8_t*& bytes, int32_t& length,
                                     bool prepare) {
    if (n != 0) {
        ReadParameter(n, kind, bytes, length);
        return;
    }
    // The first read settles the form until ReleaseCaches: later calls get the same kind and bytes
    // whatever they pass for prepare. An absent parameter is kept with length 0, so it is not read
    // again either.
    if (m_preparedLength < 0) {
        // Parameter 0 is kept from its first read: in the prepared form when
        // the reader asks for it and the kind has one, else as a copy.
        ReadParameter(0, kind, bytes, length);
        MemoryBlock prepared;
        int16_t preparedKind = kind;
        if (prepare && PrepareParameter(kind, bytes, length, preparedKind, prepared)) {
            m_preparedKind = preparedKind;
            m_preparedBytes.assign(prepared.Data(), prepared.Data() + prepared.Length());
            m_preparedLength = prepared.Length();
            m_prepared = true;
        } else {
            m_preparedKind = kind;
            m_preparedBytes.assign(bytes, bytes + length);
            m_preparedLength = length;
        }
    }
    // The bytes lie in the line's own copy, so they outlast other uses of the shared row, but not
    // Load or Clear. A length of 0 gives null, as for an absent parameter.
    kind = m_preparedKind;
    bytes = m_preparedLength > 0 ? m_preparedBytes.data() : nullptr;
    length = m_preparedLength;
}
