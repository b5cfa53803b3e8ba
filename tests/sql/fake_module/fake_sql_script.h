// The script of the recording fake SQL access module: what the test wants it
// to answer and what it saw. The fake exports the script as
// fake_sql_script(); the test fills it and reads it back.
#pragma once

#include <cstdint>

#include "sql/modules/protocol/sql_module_protocol.h"

constexpr int32_t FakeSqlRecordLimit = 256;

struct FakeSqlScript {
    // The answer to each request code.
    int32_t answers[256];
    // With the flag, every request writes this into the block's context word.
    int32_t writeContext;
    SqlWord contextWordToWrite;
    // Request 0 writes this into the session's module word.
    SqlWord sessionWordToWrite;
    // Request 21 calls the start record's type table routine.
    int32_t sendTypeTableInStart;

    // Request 25 writes texts[kind] (up to its terminator) into the buffer.
    char texts[4][32];
    // Request 18 writes rewrite into the answer and rewriteLength into the
    // length word.
    char rewrite[64];
    int32_t rewriteLength;
    // The text request 18 was given last.
    char rewriteAsked[256];
    // Request 17 fills the answer buffer with askFill (all 2048 bytes, no
    // terminator) and writes askLength into the length word.
    char askFill;
    int32_t askLength;
    // Request 9 fills every byte of the record with infoFill, then the
    // numbers.
    char infoFill;
    int32_t infoNumbers[3];
    // The long value of requests 29 and 32: longLength bytes, byte i being
    // (i * 7 + 3) & 255. Request 29 fills the buffer from where the last
    // piece ended (up to its size) and writes the count; request 32 hands
    // the receiver pieces of longPiece bytes, the last one final.
    int32_t longLength;
    int32_t longPiece;
    int32_t longDelivered;
    // The receiver's answers to the pieces of request 32.
    int32_t receiverAnswers;
    // Request 19 calls the row routine for rows 1 to listRowCount: text
    // "row n", text number 8757 for row 2 (else 0), unsigned 4000000000 + n,
    // signed -n and state n % 3 - 1; the routine's answers are kept.
    int32_t listRowCount;
    int32_t listRowAnswers[8];
    // During request callbackDuring (when not 0) the module calls the
    // program back with callbackRequest and no record, then asks the
    // pending message with request 7: the answers, number and text kept.
    int32_t callbackDuring;
    int32_t callbackRequest;
    int32_t callbackAnswer;
    int32_t callbackMessage;
    char callbackText[128];
    // The texts of the last log-on record (request 1).
    char dataSource[256];
    char userName[256];
    char password[256];

    // Request 26 keeps the text it got (up to 511 bytes), its length and
    // how often it came.
    char preparedText[512];
    int32_t preparedLength;
    int32_t prepareCount;
    // Request 4 keeps whether a bind set came, its column count and, for
    // its first four columns, the module code, the indicator and the data
    // (up to 63 bytes, its length kept).
    int32_t executeCount;
    int32_t boundSetGiven;
    int32_t boundColumns;
    int32_t boundCodes[4];
    int32_t boundIndicators[4];
    int32_t boundLengths[4];
    char boundData[4][64];
    // Request 27 describes a result of resultColumns columns (0: none, at
    // most 2: a 32-bit number, the row's number from 1, and a text of 16
    // bytes, "r" and that number), resultRows rows in batches of batchRows
    // (at most 64), its buffers the module's own or, with programBuffers,
    // the program's. Request 5 keeps the rows wanted of each batch.
    int32_t resultColumns;
    int32_t resultRows;
    int32_t batchRows;
    int32_t programBuffers;
    int32_t rowsSent;
    int32_t fetchCount;
    int32_t rowsWanted[16];

    // What came: the request codes in order, the context word and the
    // session address of each block, and the depth at which it came.
    int32_t count;
    int32_t codes[FakeSqlRecordLimit];
    SqlWord contexts[FakeSqlRecordLimit];
    SqlWord sessions[FakeSqlRecordLimit];
    SqlWord arguments[FakeSqlRecordLimit];
    int32_t depths[FakeSqlRecordLimit];
};

using FakeSqlScriptFunction = FakeSqlScript* (*)();
#define FAKE_SQL_SCRIPT_SYMBOL "fake_sql_script"
