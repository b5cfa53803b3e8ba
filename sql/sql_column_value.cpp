/*
 * Moves values between a module's column records and value cells, in both directions. For fetched
 * data, SqlColumnToValueCell reads the row's indicator and long length and then takes the ordinary
 * path or gathers a long value in pieces. For bind variables the order is SqlBindVariableOf,
 * DescribeSqlBind, then StoreSqlBindValue, which needs the type index and width that the
 * description set. A value too long for its type is not copied there; SqlSupplyLongBindValue hands
 * it over later, its progress kept in the column. The sessions record shares the current session
 * and the collector with the callbacks.
 */
#include "sql/sql_column_value.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/core_errors.h"
#include "core/lists/list_handle.h"
#include "core/memory/counted_string.h"
#include "core/memory/scoped_value.h"
#include "core/rows/field_types.h"
#include "core/text/date_time.h"
#include "core/text/resource_text.h"
#include "core/values/date_format.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "sql/sql_column_set.h"
#include "sql/sql_connection.h"
#include "sql/sql_sessions.h"
#include "sql/sql_type_table.h"

// The long value that request 32 is delivering: the pieces gathered so
// far, and whether the last one came.
struct SqlLongValueCollector {
    std::vector<uint8_t> bytes;
    // Set by the piece flagged as final; without it the value counts as not delivered.
    bool complete = false;
    // Set when the size limit was passed, which keeps that case apart from a module that merely
    // stopped early.
    bool failed = false;
};

namespace {

// The largest piece buffer of request 29; a longer value comes in more
// pieces.
constexpr int32_t LongPieceBufferLimit = 1 << 20;
// Room after a buffer's value for a terminator and the module's slack.
constexpr int32_t BufferSlack = 4;
// The type that asks a value as it is stored.
constexpr int32_t TypeAsItComes = 127;
// The most bytes a long value may gather.
constexpr size_t LongValueLimit = 0x7FFFFFF0;

bool IsBinaryKind(int32_t type) {
    return (type >= 27 && type <= 29) || type == 36 || type == 37;
}

// The value types a column's bytes may become: a list (29) is never made
// of a module's bytes.
bool IsKnownValueType(int32_t type) {
    return (type >= 21 && type <= 28) || type == 36 || type == 37;
}

// The column's value type as a cell may take it.
int32_t ColumnValueType(const SqlColumn& column) {
    // A column whose value type is not one a cell may take falls back to the type that suits its
    // module code.
    return IsKnownValueType(column.valueType) ? column.valueType : SqlLongValueType(column.moduleType);
}

// Copying avoids a misaligned read: a row starts at row times width, which need not be a multiple
// of the size of T.
template <typename T> T ReadAs(const uint8_t* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// The fixed size of the row data of a module code; 0 for the codes of a
// counted length.
int32_t FixedSize(int16_t code) {
    switch (code) {
    case SqlTypeInt16:
        return 2;
    case SqlTypeInt32:
    case SqlTypeFloat:
    case SqlTypeTextNumber:
        return 4;
    case SqlTypeDouble:
    case SqlTypeNumber:
        return 8;
    case SqlTypeUnsignedByte:
    case SqlTypeSignedByte:
        return 1;
    case SqlTypeDateTime:
    case SqlTypeDate:
    case SqlTypeTime:
        return static_cast<int32_t>(sizeof(SqlDateTime));
    case SqlTypeCellAddress:
        return static_cast<int32_t>(sizeof(void*));
    default:
        return 0;
    }
}

uint8_t DefaultDateSubtype(int16_t code) {
    return code == SqlTypeDate ? 1 : code == SqlTypeTime ? 6 : SubtypeDefaultDate;
}

// An ordinary value: the row's data by the module code.
void StoreOrdinaryValue(SqlColumn& column, ValueCell& cell, const SqlValueTarget* target, int32_t row,
                        bool trim) {
    // The target's type decides only empty values and raw bytes; texts and figures take theirs
    // from the module code. Its subtype also applies to dates.
    int32_t type = target != nullptr ? target->type : ColumnValueType(column);
    uint8_t subtype = target != nullptr ? target->subtype : SubtypeNotGiven;
    int32_t length = column.lengths != nullptr ? column.lengths[row] : 0;
    int32_t width = std::max(column.width, 0);
    int16_t code = column.moduleType;
    int32_t fixed = FixedSize(code);
    // A column narrower than its fixed-size code is treated as empty, so that a read cannot run
    // into the next row. For these codes the length only tells an empty value from a given one.
    bool readable = column.data != nullptr && (fixed == 0 || width >= fixed);
    if (length == 0 || !readable) {
        cell.SetEmptyOfType(type, subtype);
        return;
    }
    // Rows lie one after another at the column's width: row 3 of a 20-byte column starts at byte
    // 60.
    const uint8_t* data = column.data + static_cast<size_t>(row) * static_cast<size_t>(width);
    switch (code) {
    case SqlTypeCharacters: {
        // The reported length is held to the width, so a module that reports the full length of a
        // cut text does not cause a read past the row.
        int32_t count = std::clamp(length, 0, width);
        if (trim)
            while (count > 0 && data[count - 1] == ' ')
                --count;
        cell.SetData(TypeCharacter, data, count, 0);
        break;
    }
    // The text follows a 2-byte prefix, which is skipped and taken off the usable width: 22 bytes
    // of width give at most 20 of text. The count comes from the row's length, not from the
    // prefix, and trailing blanks are kept even with trim.
    case SqlTypePrefixedCharacters:
        cell.SetData(TypeCharacter, data + std::min(width, 2), std::clamp(length, 0, std::max(width - 2, 0)),
                     0);
        break;
    case SqlTypeInt16:
    case SqlTypeInt32:
    case SqlTypeUnsignedByte:
    case SqlTypeSignedByte:
    case SqlTypeFloat:
    case SqlTypeDouble:
    case SqlTypeNumber:
        StoreSqlFigure(code, data, column.decimals, cell);
        break;
    case SqlTypeBytes:
        cell.SetData(type, data, std::clamp(length, 0, width), subtype);
        break;
    case SqlTypeDateTime:
    case SqlTypeDate:
    case SqlTypeTime: {
        DateTime date;
        // The width was checked against SqlDateTime, so this copy relies on DateTime having the
        // same size and layout.
        std::memcpy(&date, data, sizeof date);
        cell.SetDateTime(date, target != nullptr ? target->subtype : DefaultDateSubtype(code));
        break;
    }
    // The row holds the address of a cell, not data; the module's cell must still exist when this
    // runs.
    case SqlTypeCellAddress: {
        auto* source = ReadAs<ValueCell*>(data);
        if (source != nullptr)
            cell.AssignShared(*source);
        else
            cell.SetEmptyOfType(type, subtype);
        break;
    }
    // The row holds the number of a resource text, with 0 standing for an empty text.
    case SqlTypeTextNumber: {
        int32_t number = ReadAs<int32_t>(data);
        std::string text = number != 0 ? ResourceTextString(number) : std::string();
        cell.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
        break;
    }
    default:
        cell.SetEmptyOfType(type, subtype);
        break;
    }
}

// Request 31 asked once per connection: 1 pieces through the receiver,
// 2 pieces into the program's buffer.
int16_t LongValueMode(SqlConnection* connection) {
    if (connection == nullptr)
        return 2;
    // 0 means not asked yet. The answer is kept in the connection, so the module is asked at the
    // first long value only.
    if (connection->longValueMode == 0)
        connection->longValueMode = connection->CallModule(SqlRequestLongValueMode, 0) > 0 ? 1 : 2;
    return connection->longValueMode;
}

} // namespace

int32_t SqlLongValueType(int16_t moduleType) {
    switch (moduleType) {
    case SqlTypeInt16:
    case SqlTypeFloat:
    case SqlTypeDouble:
    case SqlTypeNumber:
        return TypeNumber;
    case SqlTypeInt32:
    case SqlTypeSignedByte:
        return TypeInteger;
    case SqlTypeUnsignedByte:
        return TypeBoolean;
    case SqlTypeBytes:
        return TypeBinary;
    case SqlTypeDateTime:
    case SqlTypeDate:
    case SqlTypeTime:
        return TypeDateTime;
    default:
        return TypeCharacter;
    }
}

// The module gives no context with a piece, so the collector is found through the sessions record.
// A piece is refused with -1 when nobody is collecting, when the final piece has already come, or
// when its length and address do not fit together.
int16_t SqlReceiveLongPiece(const void* bytes, int32_t length, int32_t final) {
    SqlLongValueCollector* collector = SqlSessions().longValueCollector;
    if (collector == nullptr || collector->complete || length < 0 || (length > 0 && bytes == nullptr))
        return -1;
    // Subtracting from the limit instead of adding to the size keeps the test free of overflow.
    if (static_cast<size_t>(length) > LongValueLimit - collector->bytes.size()) {
        collector->failed = true;
        return -1;
    }
    const auto* first = static_cast<const uint8_t*>(bytes);
    if (length > 0)
        collector->bytes.insert(collector->bytes.end(), first, first + length);
    if (final != 0)
        collector->complete = true;
    return 0;
}

int16_t SqlColumnToValueCell(SqlColumn& column, ValueCell& cell, const SqlValueTarget* target,
                             SqlSession& session, int32_t row, bool trim, int16_t columnNumber,
                             SqlLongBindSupplier supplier) {
    int16_t indicator = column.indicators != nullptr ? column.indicators[row] : 0;
    // A skipped column leaves the cell exactly as it was, unlike a null, which overwrites it with
    // a typed null.
    if (indicator == -2)
        return 0;
    if (indicator == -1) {
        if (target != nullptr)
            cell.SetNullOfType(target->type, target->subtype);
        else
            cell.SetNullOfType(ColumnValueType(column), SubtypeNotGiven);
        return 0;
    }
    int32_t longLength = column.longLengths != nullptr ? column.longLengths[row] : 0;
    // A long length of 0 or less marks an ordinary value whose data lies in the row itself.
    if (longLength < 1) {
        StoreOrdinaryValue(column, cell, target, row, trim);
        return 0;
    }

    int32_t type = target != nullptr                                  ? target->type
                   : column.valueType >= 21 && column.valueType <= 28 ? column.valueType
                                                                      : SqlLongValueType(column.moduleType);
    uint8_t subtype = target != nullptr ? target->subtype : SubtypeNotGiven;
    SqlConnection* connection = session.connection;
    std::vector<uint8_t> value;
    bool complete = true;
    // A supplier takes precedence over the module's own way, so with one given the connection is
    // not asked for its mode.
    if (supplier != nullptr || LongValueMode(connection) == 2) {
        // For a binary column the type of the value last stored, noted by StoreSqlBindValue, is
        // the better guide.
        if (supplier != nullptr && column.valueType == TypeBinary && IsKnownValueType(column.currentType))
            type = column.currentType;
        // The slack lets a value of exactly the announced length end in one call: 1000 bytes meet
        // a 1004-byte buffer and count as a short piece. For 3,000,000 bytes the buffer is
        // 1,048,580, giving two full pieces and a last one of 902,840.
        int32_t size = std::min(longLength, LongPieceBufferLimit) + BufferSlack;
        std::vector<uint8_t> buffer;
        try {
            buffer.resize(static_cast<size_t>(size));
        } catch (const std::bad_alloc&) {
            return static_cast<int16_t>(ErrorOutOfMemory);
        }
        for (;;) {
            // The request is built anew for each piece because its size goes in as the room and
            // comes back as the bytes delivered.
            SqlPieceRequest request{columnNumber, static_cast<int16_t>(row), buffer.data(), size, &column};
            int16_t result = 0;
            if (supplier != nullptr)
                result = supplier(buffer.data(), &request.size, &column);
            else if (connection != nullptr)
                result = connection->CallModule(SqlRequestLongValuePart, reinterpret_cast<SqlWord>(&request));
            else
                result = -1;
            if (result != 0)
                break;
            int32_t delivered = std::clamp(request.size, 0, size);
            if (static_cast<size_t>(delivered) > LongValueLimit - value.size())
                return static_cast<int16_t>(ErrorOutOfMemory);
            value.insert(value.end(), buffer.begin(), buffer.begin() + delivered);
            // A piece that does not fill the buffer is the last. A value that ends exactly on a
            // full buffer needs one more call, which delivers 0 bytes.
            if (delivered < size)
                break;
        }
    } else {
        SqlLongValueCollector collector;
        // The collector is published only for this call and the former pointer is restored at the
        // end of the block. It is declared after the collector, so the pointer is put back before
        // the collector is destroyed.
        ScopedValue<SqlLongValueCollector*> current(SqlSessions().longValueCollector, &collector);
        SqlCallbackRequest request{columnNumber, static_cast<int16_t>(row), SqlReceiveLongPiece, &column};
        if (connection != nullptr)
            connection->CallModule(SqlRequestLongValue, reinterpret_cast<SqlWord>(&request));
        if (collector.failed)
            return static_cast<int16_t>(ErrorOutOfMemory);
        complete = collector.complete;
        value = std::move(collector.bytes);
    }
    // Without a final piece the bytes gathered so far are discarded and the cell becomes an empty
    // value of the type, with no error.
    if (!complete) {
        cell.SetEmptyOfType(type, subtype);
        return 0;
    }
    if (value.size() > static_cast<size_t>(INT32_MAX))
        return static_cast<int16_t>(ErrorOutOfMemory);
    cell.SetData(type, value.data(), static_cast<int32_t>(value.size()), subtype);
    return 0;
}

SqlBindVariable SqlBindVariableOf(VariableReference& reference) {
    SqlBindVariable variable;
    FieldType type;
    if (DataSession* session = CurrentDataSession())
        session->GetFieldType(reference, type);
    variable.type = type.valueType;
    variable.subtype = type.subtype;
    variable.declaredLength = type.length;
    String255 name;
    GetVariableName(reference, true, name, true);
    variable.name.assign(reinterpret_cast<const char*>(name.Text()), name.Length());
    return variable;
}

// Fills a column from the variable's declaration alone; no value is read. The type table is
// searched by value type and a class value, which separates integers from other numbers and groups
// date subtypes.
int16_t DescribeSqlBind(SqlColumn& column, const SqlBindVariable& variable, const SqlTypeTable& table,
                        int16_t bindNumber, SqlColumnSetStore& set) {
    int32_t type = variable.type;
    bool integer = (variable.subtype & SubtypeStoredSmall) != 0;
    int16_t classValue = 0;
    if ((type == TypeNumber || type == TypeInteger) && integer)
        classValue = SqlIntegerSubtype;
    else if (type == TypeDateTime)
        classValue = SqlTypeTable::NormalisedSubtype(SqlValueDateTime, variable.subtype);
    auto tableType = static_cast<uint8_t>(type);
    column.valueType = static_cast<int16_t>(type);
    column.typeIndex = static_cast<int16_t>(table.IndexOf(tableType, classValue));
    column.bindNumber = bindNumber;
    column.moduleType = table.ModuleTypeCode(tableType, classValue);
    if (type == TypeNumber || type == TypeInteger) {
        // Taking the class value off leaves the decimals: a number of subtype 2 that is not an
        // integer has class value 0 and 2 decimals.
        column.decimals = static_cast<int16_t>(variable.subtype - classValue);
        column.numericClass = type == TypeNumber ? (integer ? 9 : 15) : (integer ? 3 : 10);
    } else {
        column.decimals = 0;
        column.numericClass = 0;
    }

    // A maximum of -1 means no bound, so no room is reserved. With a maximum of 255, a text
    // declared 100 gets 100 and one declared 1000 gets 255. Without a maximum, texts take their
    // declared length plus 4 and other types a fixed room; binary kinds have no declared length to
    // go by and are refused.
    int32_t maximum = table.MaximumLength(tableType, classValue);
    if (maximum == -1)
        column.width = 0;
    else if (maximum > 0)
        column.width =
            type == TypeCharacter ? std::min(maximum, std::max(variable.declaredLength, 0)) : maximum;
    else if (type == TypeCharacter)
        column.width = std::max(variable.declaredLength, 0) + 4;
    else if (type == TypeBoolean)
        column.width = 10;
    else if (type >= TypeDateTime && type <= TypeInteger)
        column.width = 40;
    else if (IsBinaryKind(type))
        return ErrorSqlBindLengthMissing;

    if (column.lengths != nullptr)
        column.lengths[0] = 0;
    // The column keeps the name's length in 16 bits, hence the cap. The extra byte of the zeroed
    // pool block ends the name.
    size_t nameLength = std::min(variable.name.size(), static_cast<size_t>(INT16_MAX));
    char* name = set.NameFromPool(static_cast<int32_t>(nameLength) + 1);
    if (name == nullptr)
        return static_cast<int16_t>(ErrorOutOfMemory);
    std::memcpy(name, variable.name.data(), nameLength);
    column.name = name;
    column.nameLength = static_cast<int16_t>(nameLength);
    // The column has no buffer until StoreSqlBindValue gives it one.
    column.data = nullptr;
    if (column.indicators != nullptr)
        column.indicators[0] = 0;
    return 0;
}

namespace {

// The bytes a value takes as it is handed over.
int32_t ValueByteLength(ValueCell& value) {
    // Text is measured through GetText, as ConvertToSqlModuleValue reads it, so the length
    // compared with the maximum is that of the bytes copied.
    if (value.Type() == TypeCharacter) {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        value.GetText(bytes, length, false);
        return length;
    }
    return value.DataLength();
}

} // namespace

// Gives the column its buffer and puts the value into row 0, the only row used here.
// DescribeSqlBind must have run on the column with the same table, since the type index is looked
// up again.
int16_t StoreSqlBindValue(SqlColumnSetStore& set, SqlColumn& column, ValueCell& value,
                          const SqlTypeTable& table, int32_t poolPosition) {
    int32_t width = std::max(column.width, 0);
    uint8_t* data = set.ValueFromPool(poolPosition, width + BufferSlack);
    if (data == nullptr)
        return static_cast<int16_t>(ErrorOutOfMemory);
    column.data = data;
    const SqlTypeEntry* entry = table.EntryAt(column.typeIndex);
    int32_t maximum = entry != nullptr ? entry->maximumLength : 0;
    int32_t entryLong = entry != nullptr ? entry->longLength : 0;
    int32_t length = ValueByteLength(value);
    // With a maximum of 255, a value of 255 bytes is converted into the buffer and one of 256 is
    // long.
    bool isLong = maximum == -1 || (maximum > 0 && length > maximum);
    int16_t error = 0;
    if (isLong) {
        // For a long value only the lengths are noted; the buffer stays unfilled and the bytes are
        // left to the supplier. An entry's long length of -1 asks for the value's own length.
        column.longLengths[0] = entryLong == -1 ? length : entryLong;
        column.lengths[0] = length;
    } else if (value.IsNull()) {
        column.indicators[0] = -1;
        return 0;
    } else {
        column.indicators[0] = 0;
        column.longLengths[0] = entryLong;
        int32_t size = width;
        // The type text may fill its array without a closing zero, so the search for its end is
        // bounded.
        std::string format = entry != nullptr
                                 ? std::string(entry->typeText, strnlen(entry->typeText, SqlTypeTextSize - 1))
                                 : std::string();
        // The size goes in as the room and comes back as the bytes written. On success the long
        // length is also set to 0, which marks the value as ordinary; on an error the column
        // reports length 0.
        error = ConvertToSqlModuleValue(value, data, size, column.longLengths[0], column.moduleType,
                                        column.decimals, format);
        column.lengths[0] = error == 0 ? size : 0;
    }
    // Restarting the progress makes the supplier begin at the first byte of the new value.
    column.sentBytes = 0;
    column.totalBytes = 0;
    column.allSent = 0;
    column.currentType = static_cast<int16_t>(value.Type());
    return error;
}

// The value is first built in a local vector and copied only if it fits, so a refusal leaves
// buffer and size unchanged. The buffer needs room beyond the size for the closing zero, and 2
// bytes more for prefixed text; StoreSqlBindValue allows 4.
int16_t ConvertToSqlModuleValue(ValueCell& cell, uint8_t* buffer, int32_t& size, int32_t& longLength,
                                int16_t moduleType, int16_t decimals, const std::string& dateFormat) {
    std::vector<uint8_t> bytes;
    auto put = [&bytes](const auto& value) {
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        bytes.assign(p, p + sizeof value);
    };
    bool ok = true;
    switch (moduleType) {
    case SqlTypeCharacters:
    case SqlTypePrefixedCharacters:
        // A date bound as text is written in the type entry's format; without one it goes out as
        // the cell's own text.
        if (cell.Type() == TypeDateTime && !dateFormat.empty()) {
            DateTime date;
            cell.GetDateTime(date, cell.Subtype(), ok);
            String255 format, text;
            format.SetBytes(dateFormat.data(), static_cast<int32_t>(dateFormat.size()));
            ConvertDateFormatWords(format, false);
            FormatDateTime(date, format, text);
            bytes.assign(text.Text(), text.Text() + text.Length());
        } else {
            const uint8_t* text = nullptr;
            int32_t length = 0;
            cell.GetText(text, length, false);
            if (text != nullptr && length > 0)
                bytes.assign(text, text + length);
        }
        break;
    case SqlTypeInt16:
        put(static_cast<int16_t>(cell.GetInteger()));
        break;
    case SqlTypeInt32:
        put(static_cast<int32_t>(cell.GetInteger()));
        break;
    case SqlTypeUnsignedByte:
    case SqlTypeSignedByte:
        put(static_cast<uint8_t>(cell.GetInteger()));
        break;
    case SqlTypeFloat:
    case SqlTypeDouble:
    case SqlTypeNumber: {
        double number = 0;
        int16_t given = decimals;
        cell.GetNumber(number, given, ok);
        if (moduleType == SqlTypeFloat)
            put(static_cast<float>(number));
        else
            put(number);
        // This code is handed over as 10 bytes, the 8 of the double followed by two zero bytes, so
        // a width under 10 is refused.
        if (moduleType == SqlTypeNumber)
            bytes.resize(10, 0);
        break;
    }
    case SqlTypeBytes: {
        const uint8_t* data = nullptr;
        int32_t length = 0;
        cell.GetBytes(data, length);
        if (data != nullptr && length > 0)
            bytes.assign(data, data + length);
        break;
    }
    case SqlTypeDateTime:
    case SqlTypeDate:
    case SqlTypeTime: {
        DateTime date;
        cell.GetDateTime(date, DefaultDateSubtype(moduleType), ok);
        put(date);
        break;
    }
    default:
        break;
    }
    int32_t count = static_cast<int32_t>(bytes.size());
    if (size < count)
        return ErrorSqlBindTooLarge;
    size = count;
    longLength = 0;
    // Prefixed text starts after its 2 prefix bytes. At a width of 20, a 20-byte text fills bytes
    // 2 to 21 and the zero goes to byte 22, inside the 24 bytes allocated.
    uint8_t* target = moduleType == SqlTypePrefixedCharacters ? buffer + 2 : buffer;
    if (count > 0)
        std::memcpy(target, bytes.data(), static_cast<size_t>(count));
    target[count] = 0;
    return 0;
}

namespace {

// The bytes of a bind variable's value as they go to the module: a text
// (in the Windows characters), a list in its stored form, any other value
// as its bytes.
bool BindValueBytes(VariableReference& reference, std::vector<uint8_t>& out) {
    FullValueCell value;
    // The first read only finds out the stored type; a text is then read a second time, as
    // characters.
    GetVariableValue(reference, TypeAsItComes, SubtypeNotGiven, value, false);
    out.clear();
    if (value.Type() == TypeCharacter) {
        GetVariableValue(reference, TypeCharacter, 0, value, true);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        value.GetText(bytes, length, false);
        if (bytes != nullptr && length > 0)
            out.assign(bytes, bytes + length);
        return true;
    }
    if (value.Type() == TypeList) {
        // A list is written from the variable itself, not from the cell. A negative stored size
        // means it cannot be written, and the caller reports that as short memory.
        ListHandle list(&reference);
        int32_t size = list.StoredSize();
        if (size < 0)
            return false;
        out.resize(static_cast<size_t>(size));
        if (size > 0)
            list.WriteStored(out.data());
        return true;
    }
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    value.GetBytes(bytes, length);
    if (bytes != nullptr && length > 0)
        out.assign(bytes, bytes + length);
    return true;
}

} // namespace

// Delivers the next piece of a long bind value; the length comes in as the room and goes out as
// the bytes given. For 2500 bytes asked in pieces of 1000 the calls give 1000, 1000 and 500, and
// the short piece ends the value. For 2000 bytes a third call gives 0. After that each call gives
// 0 until StoreSqlBindValue resets the column.
int16_t SqlSupplyLongBindValue(void* buffer, int32_t* length, SqlColumn* column) {
    if (length == nullptr)
        return 0;
    int32_t asked = std::max(*length, 0);
    *length = 0;
    // The bind number is looked up in the current session, so that must be the session whose
    // statement is being run.
    SqlSession* session = SqlSessions().current;
    if (column == nullptr || session == nullptr || column->allSent != 0)
        return 0;
    const VariableReference* bound = session->binds.At(column->bindNumber);
    if (bound == nullptr)
        return 0;
    VariableReference reference;
    reference.Reset();
    // The work is done on a copy, which leaves the bind list's own reference untouched and can be
    // cleared before the return.
    reference.CopyFrom(*bound);
    std::vector<uint8_t> bytes;
    // The whole value is read again for each piece, so the variable must not change between the
    // calls for one value.
    bool read = BindValueBytes(reference, bytes);
    reference.Clear();
    if (!read || bytes.size() > static_cast<size_t>(INT32_MAX))
        return static_cast<int16_t>(ErrorOutOfMemory);
    if (column->sentBytes == 0)
        column->totalBytes = static_cast<int32_t>(bytes.size());
    // Held at 0 in case the variable has become shorter than what was already sent.
    int32_t left = std::max(static_cast<int32_t>(bytes.size()) - column->sentBytes, 0);
    int32_t piece = std::min(asked, left);
    if (piece > 0 && buffer != nullptr)
        std::memcpy(buffer, bytes.data() + column->sentBytes, static_cast<size_t>(piece));
    *length = piece;
    column->sentBytes += piece;
    // A full piece never ends the value, even when nothing is left; the end shows in the next,
    // shorter one.
    if (piece < asked) {
        column->allSent = 1;
        column->sentBytes = 0;
        column->totalBytes = 0;
    }
    return 0;
}
