/*
 * Keeps a result batch in vectors owned by SqlModuleBatch and exposes it to the program through
 * raw pointers in its column set. The layout must come first, since it sizes the storage that the
 * pointers refer to. FetchSqlModuleRows then sizes the long value slots and drives the storing of
 * rows, and only after that can a long value be delivered. The remaining functions keep no state:
 * they translate statement text or fill in the program's records.
 */
#include "sql/modules/protocol/module_batch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

void LayOutSqlModuleBatch(SqlModuleBatch& batch, int32_t rows, std::vector<SqlModuleColumnShape> shapes,
                          std::vector<std::string> names) {
    // Counted before the move below, which leaves shapes without its elements.
    auto count = static_cast<int32_t>(shapes.size());
    batch.shapes = std::move(shapes);
    batch.names = std::move(names);
    batch.columns.assign(static_cast<size_t>(count), SqlColumn{});
    size_t offsets = 0;
    // Each column reserves width + 1 bytes per row: width 255 with 100 rows takes 25600 bytes.
    // Rows are still written width bytes apart, so the extra bytes gather at the end of the
    // column's block.
    for (const SqlModuleColumnShape& shape : batch.shapes)
        offsets += static_cast<size_t>(shape.width + 1) * static_cast<size_t>(rows);
    batch.data.assign(offsets, 0);
    batch.lengths.assign(static_cast<size_t>(count * rows), 0);
    batch.indicators.assign(static_cast<size_t>(count * rows), 0);
    batch.longLengths.assign(static_cast<size_t>(count * rows), 0);
    size_t at = 0;
    for (int32_t c = 0; c < count; ++c) {
        // The pointers set here borrow from the batch's vectors, so every vector got its final
        // size above. Resizing one later, or copying the batch, would leave columns pointing at
        // the wrong storage.
        SqlColumn& column = batch.columns[c];
        const SqlModuleColumnShape& shape = batch.shapes[c];
        column.valueType = shape.valueType;
        column.moduleType = shape.code;
        column.width = shape.width;
        column.decimals = shape.code == SqlTypeDouble ? 24 : 0;
        column.data = batch.data.data() + at;
        at += static_cast<size_t>(shape.width + 1) * static_cast<size_t>(rows);
        column.lengths = batch.lengths.data() + c * rows;
        column.indicators = batch.indicators.data() + c * rows;
        column.longLengths = batch.longLengths.data() + c * rows;
        column.name = batch.names[c].c_str();
        column.nameLength = static_cast<int16_t>(batch.names[c].size());
    }
    // Starting from an empty set also clears the supplier and the delivered row count of an
    // earlier layout.
    batch.set = SqlColumnSet{};
    batch.set.columnCount = static_cast<int16_t>(count);
    batch.set.rowsPerBatch = static_cast<int16_t>(rows);
    batch.set.columns = batch.columns.data();
    batch.set.lengthArea = batch.lengths.data();
    batch.set.indicatorArea = batch.indicators.data();
    batch.set.longLengthArea = batch.longLengths.data();
}

// A length equal to the width still fits. The indicator is not touched here, so the caller has to
// set it.
void PutSqlModuleBytes(SqlModuleBatch& batch, int32_t r, int32_t c, const void* bytes, int32_t length) {
    SqlColumn& column = batch.columns[c];
    uint8_t* target = column.data + static_cast<size_t>(r) * static_cast<size_t>(column.width);
    if (length > column.width) {
        // Long values are indexed row by row, unlike the length areas, which run column by column:
        // with 3 columns, row 2 and column 1 give slot 7.
        batch.longValues[static_cast<size_t>(r * batch.set.columnCount + c)].assign(
            static_cast<const char*>(bytes), static_cast<size_t>(length));
        column.longLengths[r] = length;
        column.lengths[r] = length;
        return;
    }
    if (length > 0)
        std::memcpy(target, bytes, static_cast<size_t>(length));
    column.lengths[r] = length;
}

int32_t DeliverSqlModuleLong(const SqlModuleBatch& batch, SqlCallbackRequest* request) {
    int32_t count = batch.set.columnCount;
    int32_t c = request->column - 1;
    if (c < 0 || c >= count || request->row < 0 || request->row >= batch.set.rowsPerBatch ||
        request->receiver == nullptr)
        return -1;
    const std::string& value = batch.longValues[static_cast<size_t>(request->row * count + c)];
    size_t at = 0;
    // The body runs at least once, so an empty value still reaches the receiver as one final piece
    // of length 0. A value of 150000 bytes goes out as 65536, 65536 and 18928.
    do {
        size_t piece = std::min(value.size() - at, static_cast<size_t>(SqlModuleLongPiece));
        bool last = at + piece >= value.size();
        if (request->receiver(value.data() + at, static_cast<int32_t>(piece), last ? 1 : 0) != 0)
            return -1;
        at += piece;
    } while (at < value.size());
    return 0;
}

// On a supplier failure, out keeps the pieces read so far.
bool ReadSqlModuleLongBind(SqlColumnSet* set, SqlColumn& column, std::string& out) {
    out.clear();
    if (set->supplier == nullptr)
        return false;
    std::vector<char> buffer(SqlModuleLongPiece);
    for (;;) {
        int32_t length = SqlModuleLongPiece;
        if (set->supplier(buffer.data(), &length, &column) != 0)
            return false;
        if (length > 0)
            out.append(buffer.data(), static_cast<size_t>(std::min(length, SqlModuleLongPiece)));
        // Only a short piece ends the value, so one of exactly 65536 bytes needs a second call
        // that gives 0.
        if (length < SqlModuleLongPiece)
            return true;
    }
}

std::string WithSqlModuleNumberedMarkers(const char* text, int32_t length, char prefix) {
    std::string out;
    out.reserve(static_cast<size_t>(length));
    for (int32_t i = 0; i < length;) {
        // The size test comes first so that a marker cut off by the end of the text is copied as
        // plain characters and never read past.
        if (i + SqlBindMarkerSize <= length && text[i] == '@' && text[i + 1] == '[' &&
            static_cast<uint8_t>(text[i + 2]) == SqlBindMarkerByte && text[i + 5] == ']') {
            // Low byte first: bytes 44 and 1 give 44 + 256 = 300, written as "?300" with the
            // prefix "?".
            int32_t n = static_cast<uint8_t>(text[i + 3]) | (static_cast<uint8_t>(text[i + 4]) << 8);
            char number[8];
            std::snprintf(number, sizeof number, "%c%d", prefix, n);
            out += number;
            i += SqlBindMarkerSize;
            continue;
        }
        out += text[i++];
    }
    return out;
}

// 0 gives 100 and 40000 gives 32767, which still fits the set's 16-bit row count. On -1, rows is
// left unchanged.
int32_t SetSqlModuleBatchRows(const SqlNumberRecord* record, int32_t& rows) {
    if (record == nullptr || record->number < 0)
        return -1;
    rows =
        record->number == 0 ? SqlModuleDefaultBatchRows : std::min(record->number, SqlModuleBatchRowsLimit);
    return 0;
}

void ClearSqlModuleLiteralFlag(SqlTypeTableRecord* record) {
    if (record != nullptr && record->entry != nullptr)
        const_cast<SqlTypeEntry*>(static_cast<const SqlTypeEntry*>(record->entry))->literalFlag = 0;
}

// A kind outside 1 to 3 yields an empty text and still answers 0.
int32_t AnswerSqlModuleText(SqlTextRecord* record, char placeholder) {
    if (record == nullptr || record->buffer == nullptr)
        return -1;
    const char marker[] = {placeholder, '\x01', 0};
    const char* text = record->kind == 1 ? "NULL" : record->kind == 2 ? "NOT NULL" : marker;
    std::snprintf(record->buffer, SqlTextBufferSize, "%s",
                  record->kind >= 1 && record->kind <= 3 ? text : "");
    return 0;
}

int32_t AnswerSqlModuleInformation(SqlSessionInfoRecord* info, const char* name, int32_t errorNumber,
                                   const char* errorText) {
    std::snprintf(info->name, sizeof info->name, "%s", name);
    info->number1 = errorNumber;
    info->number2 = 0;
    // Passed as an argument, not as the format, so percent signs in an error text stay literal; a
    // longer text is cut to fit and terminated.
    std::snprintf(info->text, sizeof info->text, "%s", errorText);
    info->number3 = 0;
    return 0;
}
