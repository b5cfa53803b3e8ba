// The SQL module protocol: what the program and an SQL access module agree
// on.
//
// An SQL access module is a shared module with one export, "sqlmain". The
// program calls it with a request code, the address of the current
// session's module word (null without a session), the address of a request
// block, the main window and the program instance; the low 16 bits of the
// 32-bit answer are a signed result: negative is a failure, 0 or more success.
// During any request the module may call the program back through the
// callback address in the block. A module exports the protocol version it
// was built for as the 32-bit word zerva_sql_module_protocol, and answers
// request 24 with its interface version, which must be 3.
//
// On 64-bit the protocol is ours: every word of the request block and of the
// request records that may carry an address is pointer-sized (SqlWord). The
// request block, in words:
//
//   WORD  DESCRIPTION
//   0     the module's context word (the module may change it; the program
//         keeps it after a request that answered 0)
//   1     address of the current session, null when there is none
//   2     the request's argument: 0, a number, the address of a request
//         record or of a routine, by request
//   3     address of the program's SqlModuleCallback
//
// This header is the only one an SQL access module includes.
#pragma once

#include <cstddef>
#include <cstdint>

// One word of the protocol: wide enough for an address.
using SqlWord = intptr_t;

constexpr uint32_t ZervaSqlModuleProtocolVersion = 1;
#define ZERVA_SQL_MODULE_PROTOCOL_SYMBOL "zerva_sql_module_protocol"
// The one export of a module.
#define ZERVA_SQL_MODULE_ENTRY "sqlmain"
// The answer to request 24 the program accepts.
constexpr int16_t SqlModuleInterfaceVersion = 3;

// The request codes. Requests 21, 24, 28, 30 and 31 may come before the
// connection is started, 0 at any time; 2, 3 and 30 are never sent.
enum SqlModuleRequest : uint8_t {
    SqlRequestOpenSession = 0,       // argument: module word of another session, 0 for the first
    SqlRequestLogOn = 1,             // argument: SqlLogOnRecord
    SqlRequestExecute = 4,           // argument: the session's bind set, or 0
    SqlRequestFetch = 5,             // argument: the fetch record; -5 = no more rows
    SqlRequestLogOff = 6,            // argument: 0
    SqlRequestReleaseSession = 7,    // argument: 0; the session's module word released
    SqlRequestEndStatement = 8,      // argument: 0; the open statement ended
    SqlRequestInformation = 9,       // argument: the information record
    SqlRequestCommit = 10,           // argument: 0
    SqlRequestRollback = 11,         // argument: 0
    SqlRequestCommand = 12,          // argument: 0
    SqlRequestCommandText = 13,      // argument: address of a zero-terminated text
    SqlRequestColumnTypeText = 14,   // argument: SqlColumnTypeTextRecord
    SqlRequestCommitMode = 15,       // argument: commit mode 0, 1 or 2
    SqlRequestTextKind = 16,         // argument: SqlTextKindRecord
    SqlRequestAsk = 17,              // argument: SqlAskRecord
    SqlRequestRewrite = 18,          // argument: SqlAskRecord with a text to rewrite
    SqlRequestEachRow = 19,          // argument: address of a row routine
    SqlRequestSavepoint = 20,        // argument: 0
    SqlRequestStart = 21,            // argument: the 44-byte start record
    SqlRequestPrepareUnload = 22,    // argument: 0
    SqlRequestSetNumber = 23,        // argument: SqlNumberRecord
    SqlRequestInterfaceVersion = 24, // argument: 0; answers SqlModuleInterfaceVersion
    SqlRequestText = 25,             // argument: SqlTextRecord
    SqlRequestPrepare = 26,          // argument: the prepare record
    SqlRequestDescribe = 27,         // argument: the describe record
    SqlRequestTypeTableEntry = 28,   // argument: SqlTypeTableRecord
    SqlRequestLongValuePart = 29,    // argument: the long value part record
    SqlRequestLongValueMode = 31,    // argument: 0; above 0: long values through request 32
    SqlRequestLongValue = 32,        // argument: the long value record
};

// The fetch result that says no more rows came.
constexpr int16_t SqlResultNoMoreRows = -5;
// The rows wanted that mean every row.
constexpr int32_t SqlFetchAllRows = 2147483647;
// The size of the answer buffer of requests 17 and 18, and of the text
// buffer of request 25.
constexpr int32_t SqlAskAnswerSize = 2048;
constexpr int32_t SqlTextBufferSize = 256;

// The callback the module may call during a request: a request number (its
// low 16 bits count) and the address of its record; a signed 16-bit result.
using SqlModuleCallbackFunction = int16_t (*)(SqlWord request, SqlWord record);

// The block handed to "sqlmain".
struct SqlRequestBlock {
    SqlWord contextWord;
    SqlWord session;
    SqlWord argument;
    SqlModuleCallbackFunction callback;
};
static_assert(offsetof(SqlRequestBlock, contextWord) == 0);
static_assert(offsetof(SqlRequestBlock, session) == sizeof(SqlWord));
static_assert(offsetof(SqlRequestBlock, argument) == 2 * sizeof(SqlWord));
static_assert(offsetof(SqlRequestBlock, callback) == 3 * sizeof(SqlWord));
static_assert(sizeof(SqlRequestBlock) == 4 * sizeof(SqlWord));

// The callback's requests that the protocol fixes here: 7 gives the text
// of the pending message, 8 sets the pending message.
enum SqlCallbackCode : uint8_t {
    SqlCallbackErrorText = 7,  // record: SqlErrorTextRecord
    SqlCallbackSetMessage = 8, // record: SqlMessageRecord
};
// The highest request the callback serves; above it (and below 0) it
// answers 0.
constexpr int32_t SqlCallbackLastRequest = 17;

// Callback request 7: out the address of the text (zero-terminated, valid
// until the next request 7) and the message number.
struct SqlErrorTextRecord {
    const char* text;
    int16_t number;
};
static_assert(offsetof(SqlErrorTextRecord, number) == sizeof(SqlWord));

// Callback request 8: the message number.
struct SqlMessageRecord {
    int16_t number;
};
static_assert(sizeof(SqlMessageRecord) == 2);

// The export "sqlmain".
using SqlMainFunction = int32_t (*)(SqlWord request, SqlWord* sessionWord, SqlRequestBlock* block,
                                    SqlWord mainWindow, SqlWord programInstance);

// Request 1: the log-on texts (zero-terminated) and a routine that answers
// non-zero when the user asks to stop.
struct SqlLogOnRecord {
    const char* dataSource;
    const char* userName;
    const char* password;
    int32_t (*stopRequested)();
};
static_assert(offsetof(SqlLogOnRecord, dataSource) == 0);
static_assert(offsetof(SqlLogOnRecord, userName) == sizeof(SqlWord));
static_assert(offsetof(SqlLogOnRecord, password) == 2 * sizeof(SqlWord));
static_assert(offsetof(SqlLogOnRecord, stopRequested) == 3 * sizeof(SqlWord));

// Request 14: a column's type descriptor and the buffer its text goes to.
struct SqlColumnTypeTextRecord {
    const void* typeDescriptor;
    char* text;
};
static_assert(offsetof(SqlColumnTypeTextRecord, text) == sizeof(SqlWord));

// Request 16: a text and the address of its 16-bit kind.
struct SqlTextKindRecord {
    const char* text;
    int16_t* kind;
};
static_assert(offsetof(SqlTextKindRecord, kind) == sizeof(SqlWord));

// Requests 17 and 18: the 32-bit length (in: the asked text's length; out:
// the answer's), the asked text (zero-terminated) and the 2048-byte answer
// buffer.
struct SqlAskRecord {
    int32_t* length;
    const char* text;
    char* answer;
};
static_assert(offsetof(SqlAskRecord, text) == sizeof(SqlWord));
static_assert(offsetof(SqlAskRecord, answer) == 2 * sizeof(SqlWord));

// Request 23: a number of at least 0.
struct SqlNumberRecord {
    int32_t number;
};
static_assert(sizeof(SqlNumberRecord) == 4);

// Request 25: the kind of text (1 to 3) and a 256-byte buffer for it
// (zero-terminated; an empty text when the module has none).
struct SqlTextRecord {
    int16_t kind;
    char* buffer;
};
static_assert(offsetof(SqlTextRecord, buffer) == sizeof(SqlWord));

// Request 28: a scheme number and the address of a type table entry.
struct SqlTypeTableRecord {
    int16_t scheme;
    const void* entry;
};
static_assert(offsetof(SqlTypeTableRecord, entry) == sizeof(SqlWord));

// A date and time as it crosses the protocol (module type codes 9, 13 and
// 14): 12 bytes, the year in machine byte order, then one byte each for the
// month, day, hour, minute, second and hundredths, then one presence byte
// each for the date, the time, the seconds and the hundredths.
struct SqlDateTime {
    int16_t year;
    uint8_t month;
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint8_t hundredths;
    uint8_t hasDate;
    uint8_t hasTime;
    uint8_t hasSeconds;
    uint8_t hasHundredths;
};
static_assert(offsetof(SqlDateTime, month) == 2);
static_assert(offsetof(SqlDateTime, hundredths) == 7);
static_assert(offsetof(SqlDateTime, hasDate) == 8);
static_assert(offsetof(SqlDateTime, hasHundredths) == 11);
static_assert(sizeof(SqlDateTime) == 12);

// A routine without arguments handed to the module: the program's answer
// (request 21's type table routine; request 1's stop test).
using SqlSendTypeTableFunction = int16_t (*)();

// Request 21: the start record. The four numbers of the program's version,
// then the addresses of the current library's data file name, of the folder
// the module file was found in and of the module's file name (each
// zero-terminated, valid during the request), then the routine through which
// the module asks for the type table (request 28 for each entry, sent from
// inside request 21).
struct SqlStartRecord {
    int32_t reserved0;
    int32_t version[4];
    int32_t reserved1;
    const char* libraryFileName;
    SqlWord reserved2;
    const char* moduleFolder;
    const char* moduleFileName;
    SqlSendTypeTableFunction sendTypeTable;
};
static_assert(offsetof(SqlStartRecord, version) == 4);
static_assert(offsetof(SqlStartRecord, reserved1) == 20);
static_assert(offsetof(SqlStartRecord, libraryFileName) == 24);
static_assert(offsetof(SqlStartRecord, reserved2) == 24 + sizeof(SqlWord));
static_assert(offsetof(SqlStartRecord, moduleFolder) == 24 + 2 * sizeof(SqlWord));
static_assert(offsetof(SqlStartRecord, moduleFileName) == 24 + 3 * sizeof(SqlWord));
static_assert(offsetof(SqlStartRecord, sendTypeTable) == 24 + 4 * sizeof(SqlWord));
static_assert(sizeof(SqlStartRecord) == 24 + 5 * sizeof(SqlWord));

// A counted text of the program as the module reads it: its capacity byte,
// its length byte, then that many characters (no terminator).
using SqlCountedText = const uint8_t*;

// The size of the texts of the information record.
constexpr int32_t SqlInfoNameSize = 80;
constexpr int32_t SqlInfoTextSize = 2048;

// Request 9: the session information. The module fills its fields (the
// texts zero-terminated within their size), then the program writes its own
// over them: the session's name, the name of the oldest session on the same
// connection, the listing state (3 while every session is listed, 1 while
// those of one connection are) and the rows the running fetch has fetched.
struct SqlSessionInfoRecord {
    SqlCountedText sessionName; // program
    char name[SqlInfoNameSize]; // module
    SqlCountedText oldestName;  // program
    int16_t listingState;       // program
    int32_t rowsFetched;        // program
    int32_t number1;            // module
    int32_t number2;            // module
    char text[SqlInfoTextSize]; // module
    uint8_t number3;            // module
};
static_assert(offsetof(SqlSessionInfoRecord, name) == sizeof(SqlWord));
static_assert(offsetof(SqlSessionInfoRecord, oldestName) == sizeof(SqlWord) + 80);
static_assert(offsetof(SqlSessionInfoRecord, listingState) == 2 * sizeof(SqlWord) + 80);
static_assert(offsetof(SqlSessionInfoRecord, rowsFetched) == 2 * sizeof(SqlWord) + 84);
static_assert(offsetof(SqlSessionInfoRecord, number1) == 2 * sizeof(SqlWord) + 88);
static_assert(offsetof(SqlSessionInfoRecord, number2) == 2 * sizeof(SqlWord) + 92);
static_assert(offsetof(SqlSessionInfoRecord, text) == 2 * sizeof(SqlWord) + 96);
static_assert(offsetof(SqlSessionInfoRecord, number3) == 2 * sizeof(SqlWord) + 96 + 2048);

// Request 19: one row the module hands to the program's row routine: a
// zero-terminated text (at most 255 characters), the number of a program
// text (above 0), an unsigned and a signed number, and a state (negative:
// none).
struct SqlListRow {
    const char* text;
    int32_t textNumber;
    uint32_t unsignedNumber;
    int32_t signedNumber;
    int16_t state;
};
static_assert(offsetof(SqlListRow, textNumber) == sizeof(SqlWord));
static_assert(offsetof(SqlListRow, unsignedNumber) == sizeof(SqlWord) + 4);
static_assert(offsetof(SqlListRow, signedNumber) == sizeof(SqlWord) + 8);
static_assert(offsetof(SqlListRow, state) == sizeof(SqlWord) + 12);
// The row routine of request 19: the 1-based row and its record; 0 taken,
// negative refused.
using SqlListRowFunction = int16_t (*)(int32_t row, const SqlListRow* record);

// The sizes of a type table entry's texts.
constexpr int32_t SqlTypeAffixSize = 16;
constexpr int32_t SqlTypeTextSize = 33;

// Request 28: one entry of the connection's type table, 79 bytes without
// padding (the module may change every field): the program's value type and
// subtype, the module type code, the copy and literal flags, the literal
// prefix and suffix and the type text (zero-terminated within their sizes),
// the maximum length (0 none, -1 always long, n: values longer than n are
// long) and the length announced for a long bind value (-1 the value's own).
#pragma pack(push, 1)
struct SqlTypeEntry {
    uint8_t valueType;
    int16_t subtype;
    uint8_t moduleType;
    uint8_t copyFlag;
    uint8_t literalFlag;
    char prefix[SqlTypeAffixSize];
    char suffix[SqlTypeAffixSize];
    char typeText[SqlTypeTextSize];
    int32_t maximumLength;
    int32_t longLength;
};
#pragma pack(pop)
static_assert(offsetof(SqlTypeEntry, subtype) == 1);
static_assert(offsetof(SqlTypeEntry, moduleType) == 3);
static_assert(offsetof(SqlTypeEntry, copyFlag) == 4);
static_assert(offsetof(SqlTypeEntry, literalFlag) == 5);
static_assert(offsetof(SqlTypeEntry, prefix) == 6);
static_assert(offsetof(SqlTypeEntry, suffix) == 22);
static_assert(offsetof(SqlTypeEntry, typeText) == 38);
static_assert(offsetof(SqlTypeEntry, maximumLength) == 71);
static_assert(offsetof(SqlTypeEntry, longLength) == 75);
static_assert(sizeof(SqlTypeEntry) == 79);

// The module type codes: the layout of one row's data in a column.
enum SqlModuleType : int16_t {
    SqlTypeCharacters = 1, // characters; the length row counts the bytes
    SqlTypeInt16 = 2,
    SqlTypeInt32 = 3,
    SqlTypeFloat = 4,
    SqlTypeDouble = 5,
    SqlTypeUnsignedByte = 6,
    SqlTypeSignedByte = 7,
    SqlTypeBytes = 8,
    SqlTypeDateTime = 9,            // SqlDateTime, date and time
    SqlTypeNumber = 10,             // a double; 10 bytes when binding
    SqlTypeCellAddress = 11,        // only inside the program
    SqlTypeTextNumber = 12,         // the 32-bit number of a program text
    SqlTypeDate = 13,               // SqlDateTime, date only
    SqlTypeTime = 14,               // SqlDateTime, time only
    SqlTypePrefixedCharacters = 15, // characters behind a 2-byte prefix of the module's
};

struct SqlColumn;

// The program's supplier of a long bind value: the buffer, in its size and
// out the bytes given, the column; 0 or an error.
using SqlLongBindSupplier = int16_t (*)(void* buffer, int32_t* length, SqlColumn* column);
// The program's receiver of a long value's pieces (request 32): the bytes,
// their count and whether this is the last piece; 0 or an error.
using SqlLongPieceReceiver = int16_t (*)(const void* bytes, int32_t length, int32_t final);

// One column of a column set. Rows are 0-based; a row's data lies at
// row x width in the data. The indicator is -1 for null, -2 for a column
// not delivered for the row, 0 or more for a value; a long length above 0
// says the value is long and travels in pieces. The fields from the name on
// belong to the columns of a bind set.
struct SqlColumn {
    int16_t valueType;
    int16_t moduleType;
    int16_t decimals;
    int16_t numericClass;
    int32_t width;
    int32_t* lengths;
    uint8_t* data;
    int16_t* indicators;
    int32_t* longLengths;
    const char* name;
    int16_t nameLength;
    int16_t typeIndex;
    int16_t bindNumber;
    int32_t sentBytes;
    int32_t totalBytes;
    int16_t currentType;
    uint8_t allSent;
    uint8_t reserved;
};
static_assert(offsetof(SqlColumn, width) == 8);
static_assert(offsetof(SqlColumn, lengths) == 16);
static_assert(offsetof(SqlColumn, data) == 16 + sizeof(SqlWord));
static_assert(offsetof(SqlColumn, indicators) == 16 + 2 * sizeof(SqlWord));
static_assert(offsetof(SqlColumn, longLengths) == 16 + 3 * sizeof(SqlWord));
static_assert(offsetof(SqlColumn, name) == 16 + 4 * sizeof(SqlWord));
static_assert(offsetof(SqlColumn, nameLength) == 16 + 5 * sizeof(SqlWord));
static_assert(offsetof(SqlColumn, typeIndex) == 18 + 5 * sizeof(SqlWord));
static_assert(offsetof(SqlColumn, bindNumber) == 20 + 5 * sizeof(SqlWord));
static_assert(offsetof(SqlColumn, sentBytes) == 24 + 5 * sizeof(SqlWord));
static_assert(offsetof(SqlColumn, totalBytes) == 28 + 5 * sizeof(SqlWord));
static_assert(offsetof(SqlColumn, currentType) == 32 + 5 * sizeof(SqlWord));
static_assert(offsetof(SqlColumn, allSent) == 34 + 5 * sizeof(SqlWord));
static_assert(sizeof(SqlColumn) == 40 + 5 * sizeof(SqlWord));

// A column set: the columns of a result (made by the module, request 27) or
// of a statement's bind variables (made by the program). The column array
// has its 32-bit element count in the 4 bytes before it; the three row
// areas hold every column's rows, column i at i x rows per batch.
struct SqlColumnSet {
    int16_t columnCount;
    int16_t rowsPerBatch;
    int16_t rowsDelivered;
    int16_t nextRow;
    SqlLongBindSupplier supplier;
    SqlColumn* columns;
    void* valuePoolHead;
    void* valuePoolTail;
    int16_t valuePoolCount;
    int32_t* lengthArea;
    int16_t* indicatorArea;
    void* namePoolHead;
    int32_t* longLengthArea;
};
static_assert(offsetof(SqlColumnSet, supplier) == 8);
static_assert(offsetof(SqlColumnSet, columns) == 8 + sizeof(SqlWord));
static_assert(offsetof(SqlColumnSet, valuePoolHead) == 8 + 2 * sizeof(SqlWord));
static_assert(offsetof(SqlColumnSet, valuePoolTail) == 8 + 3 * sizeof(SqlWord));
static_assert(offsetof(SqlColumnSet, valuePoolCount) == 8 + 4 * sizeof(SqlWord));
static_assert(offsetof(SqlColumnSet, lengthArea) == 8 + 5 * sizeof(SqlWord));
static_assert(offsetof(SqlColumnSet, indicatorArea) == 8 + 6 * sizeof(SqlWord));
static_assert(offsetof(SqlColumnSet, namePoolHead) == 8 + 7 * sizeof(SqlWord));
static_assert(offsetof(SqlColumnSet, longLengthArea) == 8 + 8 * sizeof(SqlWord));
static_assert(sizeof(SqlColumnSet) == 8 + 9 * sizeof(SqlWord));

// Request 29: the next piece of a long value: the 1-based column and the
// row, the buffer, in its size and out the bytes delivered, and the column.
struct SqlPieceRequest {
    int16_t column;
    int16_t row;
    void* buffer;
    int32_t size;
    SqlColumn* columnRecord;
};
static_assert(offsetof(SqlPieceRequest, row) == 2);
static_assert(offsetof(SqlPieceRequest, buffer) == sizeof(SqlWord));
static_assert(offsetof(SqlPieceRequest, size) == 2 * sizeof(SqlWord));
static_assert(offsetof(SqlPieceRequest, columnRecord) == 3 * sizeof(SqlWord));

// Request 32: a long value delivered through the receiver: the 1-based
// column and the row, the receiver, and the column.
struct SqlCallbackRequest {
    int16_t column;
    int16_t row;
    SqlLongPieceReceiver receiver;
    SqlColumn* columnRecord;
};
static_assert(offsetof(SqlCallbackRequest, row) == 2);
static_assert(offsetof(SqlCallbackRequest, receiver) == sizeof(SqlWord));
static_assert(offsetof(SqlCallbackRequest, columnRecord) == 2 * sizeof(SqlWord));

// The column slots of a session, handed with requests 26 and 27: one per
// result column that a variable is to receive, with that variable's value
// type, subtype and length (the program keeps the variables themselves).
constexpr int16_t SqlColumnSlotLimit = 400;
struct SqlColumnSlot {
    int16_t valueType;
    int16_t subtype;
    int32_t length;
};
static_assert(sizeof(SqlColumnSlot) == 8);
struct SqlColumnSlots {
    int16_t count;
    SqlColumnSlot slots[SqlColumnSlotLimit];
};
static_assert(offsetof(SqlColumnSlots, slots) == 4);

// Request 26: the statement to prepare (a zero byte follows its length and
// is not counted) and the session's column slots. A bind variable stands in
// the text as its placeholder or as a bind marker: "@[", the byte 255, the
// bind number in 16 bits, low byte first, and "]".
struct SqlPrepareRecord {
    const char* text;
    int32_t length;
    SqlWord reserved;
    SqlColumnSlots* slots;
};
static_assert(offsetof(SqlPrepareRecord, length) == sizeof(SqlWord));
static_assert(offsetof(SqlPrepareRecord, reserved) == 2 * sizeof(SqlWord));
static_assert(offsetof(SqlPrepareRecord, slots) == 3 * sizeof(SqlWord));
// The bytes of a bind marker, and the byte after "@[" that makes one.
constexpr int32_t SqlBindMarkerSize = 6;
constexpr uint8_t SqlBindMarkerByte = 255;

// Request 27: in the column slots; out the module's column set describing
// the result (null for a statement without one, owned by the module until
// the statement ends), and in 1, out 1 when the program is to allocate the
// set's data and row buffers, 0 when the module filled them.
struct SqlDescribeRecord {
    SqlColumnSlots* slots;
    SqlColumnSet* result;
    uint8_t programBuffers;
};
static_assert(offsetof(SqlDescribeRecord, result) == sizeof(SqlWord));
static_assert(offsetof(SqlDescribeRecord, programBuffers) == 2 * sizeof(SqlWord));

// Request 5: the rows wanted (SqlFetchAllRows for every row), the fetch
// direction (1 the plain fetch into variables, 2 to 5 its variants, 0 every
// other fetch) and the receiver of long values. The module fills rows 0 to
// rowsDelivered - 1 of the result set and answers -5 when no row came.
struct SqlFetchRecord {
    int32_t rowsWanted;
    int16_t direction;
    SqlLongPieceReceiver receiver;
};
static_assert(offsetof(SqlFetchRecord, direction) == 4);
static_assert(offsetof(SqlFetchRecord, receiver) == sizeof(SqlWord));

// Marks an export of an SQL access module.
#define ZERVA_SQL_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
