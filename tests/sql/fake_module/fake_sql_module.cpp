// A recording SQL access module for the tests, made from the protocol header
// alone: it answers from its script and records every request.
#include "tests/sql/fake_module/fake_sql_script.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// The one script shared by both sides: the test gets its address from fake_sql_script, and sqlmain
// reads its answers from it and writes its records into it. Being static it starts as zeros, so
// until the test fills it every answer is 0 and the optional behaviours are off.
FakeSqlScript script;
// Above 0 while the type table routine of a start request runs, which marks requests that arrive
// from inside it.
int32_t depth = 0;

// Keeps at most 255 characters and always terminates; a null text becomes an empty one.
void Copy(char (&target)[256], const char* text) {
    size_t i = 0;
    for (; text != nullptr && text[i] != 0 && i < sizeof target - 1; ++i)
        target[i] = text[i];
    target[i] = 0;
}

// The result of request 27 and its buffers (used when the module fills
// them).
constexpr int32_t BatchLimit = 64;
// Static because Describe hands out its address and later fetches still use it and the buffers
// below.
SqlColumnSet resultSet;
SqlColumn resultColumns[2];
int32_t numbers[BatchLimit];
char texts[BatchLimit][16];
int32_t lengths[2][BatchLimit];
int16_t indicators[2][BatchLimit];
int32_t longLengths[2][BatchLimit];

void Describe(SqlDescribeRecord* record) {
    if (script.resultColumns <= 0) {
        record->result = nullptr;
        return;
    }
    // A batch size outside 1 to 64 becomes 1 and is not cut to 64: a script with 65 gets batches
    // of one row. The module's own buffers hold no more than 64 rows.
    int32_t batch = script.batchRows > 0 && script.batchRows <= BatchLimit ? script.batchRows : 1;
    resultSet = SqlColumnSet{};
    resultSet.columnCount = static_cast<int16_t>(script.resultColumns > 2 ? 2 : script.resultColumns);
    resultSet.rowsPerBatch = static_cast<int16_t>(batch);
    resultSet.columns = resultColumns;
    // Both columns are set up even when the set announces one, because Fetch writes a number and a
    // text for each row.
    for (int32_t c = 0; c < 2; ++c) {
        SqlColumn& column = resultColumns[c];
        column = SqlColumn{};
        column.valueType = c == 0 ? 26 : 21;
        column.moduleType = c == 0 ? SqlTypeInt32 : SqlTypeCharacters;
        // The widths equal the steps of 4 and 16 bytes by which Fetch places its rows; they must
        // change together.
        column.width = c == 0 ? 4 : 16;
        // With program buffers the pointers stay null, and the program has to set them before the
        // first fetch, which writes through them.
        if (script.programBuffers == 0) {
            column.data = c == 0 ? reinterpret_cast<uint8_t*>(numbers) : reinterpret_cast<uint8_t*>(texts);
            column.lengths = lengths[c];
            column.indicators = indicators[c];
            column.longLengths = longLengths[c];
        }
    }
    // A new description starts the rows again from number 1.
    script.rowsSent = 0;
    record->result = &resultSet;
    record->programBuffers = script.programBuffers != 0 ? 1 : 0;
}

// Sends the smallest of the batch size, the rows wanted and the rows left. With 10 rows in batches
// of 4 and 100 wanted, the fetches deliver 4, 4 and 2 rows, and the fourth reports no more rows.
int32_t Fetch(const SqlFetchRecord* record) {
    // The first 16 fetches keep their wanted rows; fetchCount goes on counting beyond that.
    if (script.fetchCount < 16)
        script.rowsWanted[script.fetchCount] = record->rowsWanted;
    ++script.fetchCount;
    int32_t rows = resultSet.rowsPerBatch;
    if (record->rowsWanted < rows)
        rows = record->rowsWanted;
    if (script.resultRows - script.rowsSent < rows)
        rows = script.resultRows - script.rowsSent;
    if (rows <= 0) {
        resultSet.rowsDelivered = 0;
        return SqlResultNoMoreRows;
    }
    for (int32_t r = 0; r < rows; ++r) {
        // Counts across batches, so the second batch goes on where the first one ended.
        int32_t n = ++script.rowsSent;
        SqlColumn& number = resultColumns[0];
        SqlColumn& text = resultColumns[1];
        // Copied bytewise, as a buffer supplied by the program need not be aligned for a 32-bit
        // number.
        std::memcpy(number.data + r * 4, &n, 4);
        number.lengths[r] = 4;
        number.indicators[r] = 0;
        number.longLengths[r] = 0;
        char* t = reinterpret_cast<char*>(text.data) + r * 16;
        // The result is the length without the terminator: row 12 gives "r12" and 3. Even the
        // largest row number fits into the 16 bytes.
        int32_t length = std::snprintf(t, 16, "r%d", n);
        text.lengths[r] = length;
        text.indicators[r] = 0;
        text.longLengths[r] = 0;
    }
    resultSet.rowsDelivered = static_cast<int16_t>(rows);
    return 0;
}

} // namespace

ZERVA_SQL_MODULE_EXPORT const uint32_t zerva_sql_module_protocol = ZervaSqlModuleProtocolVersion;

// Hands out the address and not a copy, so what the test changes counts from the next request on.
ZERVA_SQL_MODULE_EXPORT FakeSqlScript* fake_sql_script() {
    return &script;
}

// Records the request first, then does the scripted work for its code, and at the end returns the
// script's answer for that code. Fetch can return a result of its own instead.
ZERVA_SQL_MODULE_EXPORT int32_t sqlmain(SqlWord request, SqlWord* sessionWord, SqlRequestBlock* block,
                                        SqlWord, SqlWord) {
    // The low byte alone is the code, which keeps it within the 256 answers: 0x11B is request 27.
    int32_t code = static_cast<int32_t>(request & 0xFF);
    // Once the record is full, further requests are still answered but no longer recorded.
    if (script.count < FakeSqlRecordLimit) {
        int32_t n = script.count++;
        script.codes[n] = code;
        script.contexts[n] = block != nullptr ? block->contextWord : 0;
        script.sessions[n] = block != nullptr ? block->session : 0;
        script.arguments[n] = block != nullptr ? block->argument : 0;
        script.depths[n] = depth;
    }
    // Comes after the recording, so contexts shows what the program sent, and the word written
    // here appears with a later request that brings it back.
    if (block != nullptr && script.writeContext != 0)
        block->contextWord = script.contextWordToWrite;
    if (code == SqlRequestOpenSession && sessionWord != nullptr)
        *sessionWord = script.sessionWordToWrite;
    if (code == SqlRequestLogOn && block != nullptr && block->argument != 0) {
        const auto* logOn = reinterpret_cast<const SqlLogOnRecord*>(block->argument);
        Copy(script.dataSource, logOn->dataSource);
        Copy(script.userName, logOn->userName);
        Copy(script.password, logOn->password);
    }
    if (code == SqlRequestText && block != nullptr && block->argument != 0) {
        auto* text = reinterpret_cast<SqlTextRecord*>(block->argument);
        // Entry 0 of texts is never sent. The copy stops before the terminator, so the bytes
        // behind the text stay as the caller left them.
        if (text->kind >= 1 && text->kind <= 3)
            for (size_t i = 0; script.texts[text->kind][i] != 0; ++i)
                text->buffer[i] = script.texts[text->kind][i];
    }
    if (code == SqlRequestRewrite && block != nullptr && block->argument != 0) {
        auto* ask = reinterpret_cast<SqlAskRecord*>(block->argument);
        Copy(script.rewriteAsked, ask->text);
        // All 64 bytes go out whatever rewriteLength says, so a test can report a length that
        // differs from the text.
        for (size_t i = 0; i < sizeof script.rewrite; ++i)
            ask->answer[i] = script.rewrite[i];
        *ask->length = script.rewriteLength;
    }
    if (code == SqlRequestAsk && block != nullptr && block->argument != 0) {
        auto* ask = reinterpret_cast<SqlAskRecord*>(block->argument);
        for (int32_t i = 0; i < SqlAskAnswerSize; ++i)
            ask->answer[i] = script.askFill;
        *ask->length = script.askLength;
    }
    if (code == SqlRequestInformation && block != nullptr && block->argument != 0) {
        auto* info = reinterpret_cast<SqlSessionInfoRecord*>(block->argument);
        auto* bytes = reinterpret_cast<char*>(info);
        // The fill has to come before the numbers, which it would otherwise overwrite.
        for (size_t i = 0; i < sizeof *info; ++i)
            bytes[i] = script.infoFill;
        info->number1 = script.infoNumbers[0];
        info->number2 = script.infoNumbers[1];
        info->number3 = static_cast<uint8_t>(script.infoNumbers[2]);
    }
    // As 0 means off, no callback can be scripted for request 0.
    if (script.callbackDuring != 0 && code == script.callbackDuring && block != nullptr) {
        script.callbackAnswer = block->callback(script.callbackRequest, 0);
        // Starts zeroed, so if the program fills in nothing, number 0 and an empty text are kept.
        SqlErrorTextRecord error{};
        block->callback(SqlCallbackErrorText, reinterpret_cast<SqlWord>(&error));
        script.callbackMessage = error.number;
        size_t i = 0;
        for (; error.text != nullptr && error.text[i] != 0 && i < sizeof script.callbackText - 1; ++i)
            script.callbackText[i] = error.text[i];
        script.callbackText[i] = 0;
    }
    if (code == SqlRequestEachRow && block != nullptr && block->argument != 0) {
        auto routine = reinterpret_cast<SqlListRowFunction>(block->argument);
        // Stops at 8, the size of listRowAnswers, which also keeps the row number in the text to
        // one digit.
        for (int32_t n = 1; n <= script.listRowCount && n <= 8; ++n) {
            char text[16] = {'r', 'o', 'w', ' ', static_cast<char>('0' + n), 0};
            // The unsigned value lies above 2147483647, so reading it as signed would show. The
            // state runs 0, 1, -1 for rows 1, 2, 3 and then repeats.
            SqlListRow row{text, n == 2 ? 8757 : 0, 4000000000u + static_cast<uint32_t>(n), -n,
                           static_cast<int16_t>(n % 3 - 1)};
            // The answer is kept but does not end the list.
            script.listRowAnswers[n - 1] = routine(n, &row);
        }
    }
    if (code == SqlRequestLongValuePart && block != nullptr && block->argument != 0) {
        auto* piece = reinterpret_cast<SqlPieceRequest*>(block->argument);
        auto* bytes = static_cast<uint8_t*>(piece->buffer);
        int32_t count = 0;
        // longDelivered lives on between requests: 10 bytes asked for in pieces of 4 come as 4, 4,
        // 2 and then 0. Within any 256 successive bytes no value repeats, so a lost or doubled
        // piece changes what arrives.
        for (; count < piece->size && script.longDelivered < script.longLength;
             ++count, ++script.longDelivered)
            bytes[count] = static_cast<uint8_t>((script.longDelivered * 7 + 3) & 255);
        // The size goes in as the room in the buffer and comes back as the bytes written.
        piece->size = count;
    }
    if (code == SqlRequestLongValue && block != nullptr && block->argument != 0) {
        auto* request = reinterpret_cast<SqlCallbackRequest*>(block->argument);
        static uint8_t bytes[4096];
        int32_t step = script.longPiece > 0 && script.longPiece <= 4096 ? script.longPiece : 4096;
        // Runs at least once, so an empty value still sends one final piece of 0 bytes. Eight
        // bytes in pieces of 4 make two pieces, the second already marked last.
        for (;;) {
            int32_t count = 0;
            for (; count < step && script.longDelivered < script.longLength; ++count, ++script.longDelivered)
                bytes[count] = static_cast<uint8_t>((script.longDelivered * 7 + 3) & 255);
            bool last = script.longDelivered >= script.longLength;
            // An answer other than 0 is counted, but the remaining pieces are still sent.
            if (request->receiver(bytes, count, last ? 1 : 0) != 0)
                ++script.receiverAnswers;
            if (last)
                break;
        }
    }
    if (code == SqlRequestPrepare && block != nullptr && block->argument != 0) {
        const auto* prepare = reinterpret_cast<const SqlPrepareRecord*>(block->argument);
        ++script.prepareCount;
        script.preparedLength = prepare->length;
        // Leaves room for the terminator in the 512 bytes; preparedLength keeps the full length,
        // and a negative one gives an empty text.
        int32_t n = prepare->length < 511 ? prepare->length : 511;
        std::memcpy(script.preparedText, prepare->text, static_cast<size_t>(n > 0 ? n : 0));
        script.preparedText[n > 0 ? n : 0] = 0;
    }
    if (code == SqlRequestExecute && block != nullptr) {
        ++script.executeCount;
        // An argument of 0 is valid here and means a statement without bound values.
        const auto* set = reinterpret_cast<const SqlColumnSet*>(block->argument);
        script.boundSetGiven = set != nullptr ? 1 : 0;
        script.boundColumns = set != nullptr ? set->columnCount : 0;
        for (int32_t c = 0; set != nullptr && c < set->columnCount && c < 4; ++c) {
            const SqlColumn& column = set->columns[c];
            script.boundCodes[c] = column.moduleType;
            // Index 0 is the first row; further rows of a bind set are not kept.
            script.boundIndicators[c] = column.indicators[0];
            int32_t length = column.lengths[0] < 63 ? column.lengths[0] : 63;
            script.boundLengths[c] = column.lengths[0];
            if (column.data != nullptr && length > 0)
                std::memcpy(script.boundData[c], column.data, static_cast<size_t>(length));
            script.boundData[c][length > 0 ? length : 0] = 0;
        }
    }
    if (code == SqlRequestDescribe && block != nullptr && block->argument != 0)
        Describe(reinterpret_cast<SqlDescribeRecord*>(block->argument));
    // A scripted answer other than 0 skips Fetch and is returned below, so a failing fetch sends
    // no row and is not counted in fetchCount.
    if (code == SqlRequestFetch && block != nullptr && block->argument != 0 && script.answers[code] == 0)
        return Fetch(reinterpret_cast<const SqlFetchRecord*>(block->argument));
    if (code == SqlRequestStart && script.sendTypeTableInStart != 0 && block != nullptr &&
        block->argument != 0) {
        auto* start = reinterpret_cast<SqlStartRecord*>(block->argument);
        // The routine may send requests back into sqlmain before it returns; those are recorded
        // with depth 1, and the start request itself with 0.
        ++depth;
        start->sendTypeTable();
        --depth;
    }
    return script.answers[code];
}
