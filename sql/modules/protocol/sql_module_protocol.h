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

// 2: the records of the callback's requests, the statement records and the
// parse tree of a statement a module hands the program. 3: a test of a file
// class's connection names the other class too.
constexpr uint32_t ZervaSqlModuleProtocolVersion = 3;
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

// The callback's requests. Each record is the callback's second argument.
enum SqlCallbackCode : uint8_t {
    SqlCallbackFreeMemory = 0,      // record: SqlFreeMemoryRecord
    SqlCallbackListClasses = 1,     // record: SqlClassListRecord
    SqlCallbackListFields = 2,      // record: SqlFieldListRecord
    SqlCallbackTextService = 3,     // record: SqlTextServiceRecord
    SqlCallbackFirstStep = 4,       // record: SqlStepRecord; the first row
    SqlCallbackNextStep = 5,        // record: SqlStepRecord; the next row
    SqlCallbackFreeBuilder = 6,     // record: the query builder itself
    SqlCallbackErrorText = 7,       // record: SqlErrorTextRecord
    SqlCallbackSetMessage = 8,      // record: SqlMessageRecord
    SqlCallbackColumnCount = 9,     // record: SqlColumnCountRecord
    SqlCallbackDescribeColumn = 10, // record: SqlDescribeColumnRecord
    SqlCallbackListIndexes = 11,    // record: SqlIndexListRecord
    SqlCallbackOpenFileList = 13,   // record: the zero-terminated data file name
    SqlCallbackCloseFileList = 14,  // record: not read
};
// The highest request the callback serves; above it (and below 0) it
// answers 0.
constexpr int32_t SqlCallbackLastRequest = 17;

// The lists the callback hands the module: nodes linked through their first
// word, allocated by the program; the module reads them and gives them back
// with request 0 and the list's pool.
enum SqlCallbackPool : int16_t {
    SqlPoolClassNames = 1,
    SqlPoolFields = 2,
    SqlPoolIndexes = 4,
};

// The sizes of the names in the callback's records and lists.
constexpr int32_t SqlClassNameRecordSize = 256; // request 2
constexpr int32_t SqlIndexRecordNameSize = 128; // request 11
constexpr int32_t SqlIndexNodeNameSize = 128;   // index segment nodes

// One node of the class-name list (request 1): a length byte and the name.
struct SqlClassNameNode {
    SqlClassNameNode* next;
    uint8_t length;
    char name[255];
};
static_assert(offsetof(SqlClassNameNode, length) == sizeof(SqlWord));
static_assert(offsetof(SqlClassNameNode, name) == sizeof(SqlWord) + 1);
static_assert(sizeof(SqlClassNameNode) == sizeof(SqlWord) + 256);

// One node of the field list (request 2): the field's name, its value type,
// length and subtype, whether it allows null and is indexed (1 or 0), and
// its description text.
struct SqlFieldNode {
    SqlFieldNode* next;
    uint8_t nameLength;
    char name[255];
    int16_t valueType;
    int32_t length;
    int32_t subtype;
    uint8_t nullable;
    uint8_t indexed;
    uint8_t descriptionLength;
    char description[255];
};
static_assert(offsetof(SqlFieldNode, nameLength) == sizeof(SqlWord));
static_assert(offsetof(SqlFieldNode, name) == sizeof(SqlWord) + 1);
static_assert(offsetof(SqlFieldNode, valueType) == sizeof(SqlWord) + 256);
static_assert(offsetof(SqlFieldNode, length) == sizeof(SqlWord) + 260);
static_assert(offsetof(SqlFieldNode, subtype) == sizeof(SqlWord) + 264);
static_assert(offsetof(SqlFieldNode, nullable) == sizeof(SqlWord) + 268);
static_assert(offsetof(SqlFieldNode, indexed) == sizeof(SqlWord) + 269);
static_assert(offsetof(SqlFieldNode, descriptionLength) == sizeof(SqlWord) + 270);
static_assert(offsetof(SqlFieldNode, description) == sizeof(SqlWord) + 271);

// One node of the index list (request 11): one segment of an index, with
// the name of the segment's field and of the index (zero-terminated) and
// the 1-based segment number.
struct SqlIndexSegmentNode {
    SqlIndexSegmentNode* next;
    char fieldName[SqlIndexNodeNameSize];
    char indexName[SqlIndexNodeNameSize];
    int16_t segment;
};
static_assert(offsetof(SqlIndexSegmentNode, fieldName) == sizeof(SqlWord));
static_assert(offsetof(SqlIndexSegmentNode, indexName) == sizeof(SqlWord) + 128);
static_assert(offsetof(SqlIndexSegmentNode, segment) == sizeof(SqlWord) + 256);

// Callback request 0: the pool whose list is freed.
struct SqlFreeMemoryRecord {
    int16_t pool;
};
static_assert(sizeof(SqlFreeMemoryRecord) == 2);

// Callback request 1: out the head of the class-name list.
struct SqlClassListRecord {
    SqlClassNameNode* head;
};
static_assert(sizeof(SqlClassListRecord) == sizeof(SqlWord));

// Callback request 2: the class name (zero-terminated within 256 bytes);
// out the head of the field list.
struct SqlFieldListRecord {
    char className[SqlClassNameRecordSize];
    SqlFieldNode* head;
};
static_assert(offsetof(SqlFieldListRecord, head) == 256);

// Callback request 11: the class name (zero-terminated within 128 bytes),
// the filter (0 indexes whose kind byte is not 0, 1 those whose kind byte
// is 0, others every index); out the head of the index list.
struct SqlIndexListRecord {
    char className[SqlIndexRecordNameSize];
    uint8_t filter;
    SqlIndexSegmentNode* head;
};
static_assert(offsetof(SqlIndexListRecord, filter) == 128);
static_assert(offsetof(SqlIndexListRecord, head) == 128 + sizeof(SqlWord));

struct SqlColumnSet;
struct SqlStatementRecord;
struct SqlSelectNode;

// The program's query builder of a statement, as the module holds it: an
// address it only hands back.
using SqlQueryBuilderHandle = SqlWord;

// Callback request 3: the statement, out the count of records it changed,
// out the query builder of a select (kind 7), and the statement's bind
// values (the column set of the session's binds, or null).
struct SqlTextServiceRecord {
    const SqlStatementRecord* statement;
    int32_t count;
    SqlQueryBuilderHandle builder;
    const SqlColumnSet* parameters;
};
static_assert(offsetof(SqlTextServiceRecord, count) == sizeof(SqlWord));
static_assert(offsetof(SqlTextServiceRecord, builder) == 2 * sizeof(SqlWord));
static_assert(offsetof(SqlTextServiceRecord, parameters) == 3 * sizeof(SqlWord));

// Callback requests 4 and 5: the query builder, out 1 at the end of the
// rows, and the result set the row goes to.
struct SqlStepRecord {
    SqlQueryBuilderHandle builder;
    uint8_t atEnd;
    SqlColumnSet* result;
};
static_assert(offsetof(SqlStepRecord, atEnd) == sizeof(SqlWord));
static_assert(offsetof(SqlStepRecord, result) == 2 * sizeof(SqlWord));

// Callback request 9: the query builder; out its count of result columns.
struct SqlColumnCountRecord {
    SqlQueryBuilderHandle builder;
    int16_t count;
};
static_assert(offsetof(SqlColumnCountRecord, count) == sizeof(SqlWord));

// Callback request 10: one result column's heading. Out the column's text
// (zero-terminated, at most 255 characters, kept by the builder); in the
// 1-based column number, out its value type; out its length and decimals
// (or subtype), out a 16-bit word that is 0; in the query builder and the
// SELECT node.
struct SqlDescribeColumnRecord {
    const char* text;
    int32_t columnOrType;
    int32_t length;
    int32_t decimals;
    int16_t value;
    SqlQueryBuilderHandle builder;
    const SqlSelectNode* select;
};
static_assert(offsetof(SqlDescribeColumnRecord, columnOrType) == sizeof(SqlWord));
static_assert(offsetof(SqlDescribeColumnRecord, length) == sizeof(SqlWord) + 4);
static_assert(offsetof(SqlDescribeColumnRecord, decimals) == sizeof(SqlWord) + 8);
static_assert(offsetof(SqlDescribeColumnRecord, value) == sizeof(SqlWord) + 12);
static_assert(offsetof(SqlDescribeColumnRecord, builder) == 2 * sizeof(SqlWord) + 8);
static_assert(offsetof(SqlDescribeColumnRecord, select) == 3 * sizeof(SqlWord) + 8);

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

// ---- Statements the module hands the program (callback request 3) ----
//
// A module that parses SQL text itself hands the program the statement as a
// tree of the nodes below, which it allocates and owns. Every link is an
// address; lists are linked through the first word of their items and kept
// in reverse order of the statement text (the last item written comes
// first); names are zero-terminated texts.

struct SqlSum;
struct SqlCondition;

// An item of a list of names: columns, classes to connect, GROUP BY columns.
struct SqlNameItem {
    const SqlNameItem* next;
    const char* name;
};
static_assert(offsetof(SqlNameItem, name) == sizeof(SqlWord));

// A column's SQL type: the type code (0 text, 1 to 24 as the program's type
// names give them), the length and the subtype. The program may change the
// subtype while it describes the column.
struct SqlTypeRecord {
    uint8_t code;
    int32_t length;
    int16_t subtype;
};
static_assert(offsetof(SqlTypeRecord, length) == 4);
static_assert(offsetof(SqlTypeRecord, subtype) == 8);

// A column of a class being created or extended: its name and type.
struct SqlColumnRecord {
    SqlWord reserved;
    const char* name;
    SqlTypeRecord* type;
};
static_assert(offsetof(SqlColumnRecord, name) == sizeof(SqlWord));
static_assert(offsetof(SqlColumnRecord, type) == 2 * sizeof(SqlWord));

// The null option of a column item: 1 or 3 null allowed, 2 or 4 not
// allowed, any other value says nothing.
struct SqlColumnItem {
    const SqlColumnItem* next;
    SqlColumnRecord* column;
    uint8_t nullOption;
};
static_assert(offsetof(SqlColumnItem, column) == sizeof(SqlWord));
static_assert(offsetof(SqlColumnItem, nullOption) == 2 * sizeof(SqlWord));

// A table of a FROM list, with its alias or null.
struct SqlTableItem {
    const SqlTableItem* next;
    const char* name;
    const char* alias;
};
static_assert(offsetof(SqlTableItem, name) == sizeof(SqlWord));
static_assert(offsetof(SqlTableItem, alias) == 2 * sizeof(SqlWord));

// A column and its value: an item of a SET list or of an INSERT's values.
struct SqlSetItem {
    const SqlSetItem* next;
    const char* column;
    const SqlSum* expression;
};
static_assert(offsetof(SqlSetItem, column) == sizeof(SqlWord));
static_assert(offsetof(SqlSetItem, expression) == 2 * sizeof(SqlWord));

// An item of the select list: an expression, or a star (for every table,
// or for the named one).
struct SqlSelectItem {
    const SqlSelectItem* next;
    const SqlSum* expression;
    uint8_t star;
    const char* starTable;
};
static_assert(offsetof(SqlSelectItem, expression) == sizeof(SqlWord));
static_assert(offsetof(SqlSelectItem, star) == 2 * sizeof(SqlWord));
static_assert(offsetof(SqlSelectItem, starTable) == 3 * sizeof(SqlWord));

// An ORDER BY column: direction 0 and 1 ascending, others descending.
struct SqlOrderItem {
    const SqlOrderItem* next;
    const char* column;
    uint8_t direction;
};
static_assert(offsetof(SqlOrderItem, column) == sizeof(SqlWord));
static_assert(offsetof(SqlOrderItem, direction) == 2 * sizeof(SqlWord));

// GROUP BY columns and the HAVING condition.
struct SqlGroupNode {
    const SqlNameItem* columns;
    const SqlCondition* having;
};
static_assert(offsetof(SqlGroupNode, having) == sizeof(SqlWord));

// A SELECT: distinct 2 or more for DISTINCT; lock 1 locks the records it
// hands out.
struct SqlSelectNode {
    uint8_t distinct;
    const SqlSelectItem* items;
    const SqlTableItem* tables;
    const SqlCondition* where;
    const SqlGroupNode* group;
    const SqlOrderItem* order;
    uint8_t lock;
};
static_assert(offsetof(SqlSelectNode, items) == sizeof(SqlWord));
static_assert(offsetof(SqlSelectNode, tables) == 2 * sizeof(SqlWord));
static_assert(offsetof(SqlSelectNode, where) == 3 * sizeof(SqlWord));
static_assert(offsetof(SqlSelectNode, group) == 4 * sizeof(SqlWord));
static_assert(offsetof(SqlSelectNode, order) == 5 * sizeof(SqlWord));
static_assert(offsetof(SqlSelectNode, lock) == 6 * sizeof(SqlWord));

// A condition is an OR list of AND lists of NOT terms; "more" is 1 when
// another term follows at "next".
struct SqlAndList;
struct SqlFactor;
struct SqlCondition {
    const SqlAndList* terms;
    uint8_t more;
    const SqlCondition* next;
};
static_assert(offsetof(SqlCondition, more) == sizeof(SqlWord));
static_assert(offsetof(SqlCondition, next) == 2 * sizeof(SqlWord));

struct SqlNotTerm {
    uint8_t negated;
    const SqlFactor* factor;
};
static_assert(offsetof(SqlNotTerm, factor) == sizeof(SqlWord));

struct SqlAndList {
    const SqlNotTerm* term;
    uint8_t more;
    const SqlAndList* next;
};
static_assert(offsetof(SqlAndList, more) == sizeof(SqlWord));
static_assert(offsetof(SqlAndList, next) == 2 * sizeof(SqlWord));

// A factor: plain 0 for a parenthesised condition, else a predicate.
struct SqlPredicate;
struct SqlFactor {
    uint8_t plain;
    const SqlPredicate* predicate;
    const SqlCondition* condition;
};
static_assert(offsetof(SqlFactor, predicate) == sizeof(SqlWord));
static_assert(offsetof(SqlFactor, condition) == 2 * sizeof(SqlWord));

// The comparison codes of SqlComparison::code.
enum SqlComparisonCode : uint8_t {
    SqlCompareLess = 1,
    SqlCompareGreater = 2,
    SqlCompareEqual = 3,
    SqlCompareNotEqual = 4,
    SqlCompareGreaterOrEqual = 5,
    SqlCompareLessOrEqual = 6,
    SqlCompareEqualOrRightMissing = 7, // or the right column's class has no current record
    SqlCompareEqualOrLeftMissing = 8,  // or the left column's class has no current record
};

// A comparison (code: SqlComparisonCode), a BETWEEN (code: 1 for NOT, the
// lower bound at right, the upper at upper) or an IN (code: 1 for NOT, the
// value list at right, linked through the sums' first word).
struct SqlComparison {
    const SqlSum* left;
    uint8_t code;
    const SqlSum* right;
    const SqlSum* upper;
};
static_assert(offsetof(SqlComparison, code) == sizeof(SqlWord));
static_assert(offsetof(SqlComparison, right) == 2 * sizeof(SqlWord));
static_assert(offsetof(SqlComparison, upper) == 3 * sizeof(SqlWord));

struct SqlLike {
    const char* column;
    uint8_t negated;
    const SqlSum* pattern;
};
static_assert(offsetof(SqlLike, negated) == sizeof(SqlWord));
static_assert(offsetof(SqlLike, pattern) == 2 * sizeof(SqlWord));

// IS NULL, or IS NOT NULL when negated is 1.
struct SqlNullTest {
    const char* column;
    uint8_t negated;
};
static_assert(offsetof(SqlNullTest, negated) == sizeof(SqlWord));

// A test of a file class's connection, "A CHILD OF B" or "A PARENT OF B",
// either with NOT: first 1 for CHILD (A's record names B's), second 1 for
// NOT; the class tested (A) and the other class (B), which may be null for
// the statement's first table other than A.
struct SqlClassTest {
    uint8_t first;
    uint8_t second;
    const char* className;
    const char* otherClass;
};
static_assert(offsetof(SqlClassTest, second) == 1);
static_assert(offsetof(SqlClassTest, className) == sizeof(SqlWord));
static_assert(offsetof(SqlClassTest, otherClass) == 2 * sizeof(SqlWord));

// A predicate: the first of its links that is set is the one used.
struct SqlPredicate {
    const SqlComparison* comparison;
    const SqlComparison* between;
    const SqlComparison* in;
    const SqlLike* like;
    const SqlNullTest* nullTest;
    const SqlClassTest* classTest;
};
static_assert(offsetof(SqlPredicate, between) == sizeof(SqlWord));
static_assert(offsetof(SqlPredicate, in) == 2 * sizeof(SqlWord));
static_assert(offsetof(SqlPredicate, like) == 3 * sizeof(SqlWord));
static_assert(offsetof(SqlPredicate, nullTest) == 4 * sizeof(SqlWord));
static_assert(offsetof(SqlPredicate, classTest) == 5 * sizeof(SqlWord));

// The kinds of a literal.
enum SqlLiteralKind : int16_t {
    SqlLiteralUnset = 0, // a string when there is a text, else a number
    SqlLiteralNumber = 1,
    SqlLiteralString = 2, // the text with its quotes
    SqlLiteralColumn = 3, // a column name
    SqlLiteralNull = 6,
};

// A literal: its text (or null), its number and its kind. The literal of a
// parameter marker holds the marker's number (1-based) as its number.
struct SqlLiteral {
    SqlWord reserved;
    const char* text;
    double number;
    int16_t kind;
};
static_assert(offsetof(SqlLiteral, text) == sizeof(SqlWord));
static_assert(offsetof(SqlLiteral, number) == 2 * sizeof(SqlWord));
static_assert(offsetof(SqlLiteral, kind) == 2 * sizeof(SqlWord) + 8);

// A function or aggregate: the name (null for an aggregate), the quantifier
// (4 all values, 3 DISTINCT, 2 "*"), the aggregate (1 AVG, 2 MAX, 3 MIN,
// 4 SUM, 5 COUNT) and the arguments, linked through the sums' first word.
struct SqlFunction {
    const char* name;
    uint8_t quantifier;
    uint8_t aggregate;
    const SqlSum* arguments;
};
static_assert(offsetof(SqlFunction, quantifier) == sizeof(SqlWord));
static_assert(offsetof(SqlFunction, aggregate) == sizeof(SqlWord) + 1);
static_assert(offsetof(SqlFunction, arguments) == 2 * sizeof(SqlWord));

// The kinds of a primary; any other is a literal.
enum SqlPrimaryKind : uint8_t {
    SqlPrimaryFunction = 4,
    SqlPrimaryParenthesised = 7,
    SqlPrimaryMarker = 8,
};

// A primary: a literal, a parenthesised sum or a function, by kind.
struct SqlPrimary {
    const SqlLiteral* literal;
    uint8_t kind;
    const SqlSum* inner;
    const SqlFunction* function;
};
static_assert(offsetof(SqlPrimary, kind) == sizeof(SqlWord));
static_assert(offsetof(SqlPrimary, inner) == 2 * sizeof(SqlWord));
static_assert(offsetof(SqlPrimary, function) == 3 * sizeof(SqlWord));

// A primary with its sign: 0 none, 1 "+", 2 "-".
struct SqlSignedFactor {
    uint8_t sign;
    const SqlPrimary* primary;
};
static_assert(offsetof(SqlSignedFactor, primary) == sizeof(SqlWord));

// A product: a factor, and the operator (1 "*", above 1 "/", 0 none) with
// the product standing left of it.
struct SqlProduct {
    const SqlSignedFactor* factor;
    uint8_t op;
    const SqlProduct* left;
};
static_assert(offsetof(SqlProduct, op) == sizeof(SqlWord));
static_assert(offsetof(SqlProduct, left) == 2 * sizeof(SqlWord));

// An expression: a product (null for the keyword NULL, isNull 1), and the
// operator (1 "+", above 1 "-", 0 none) with the sum standing left of it.
// The first word links the sums of a list.
struct SqlSum {
    const SqlSum* next;
    const SqlProduct* product;
    uint8_t op;
    uint8_t isNull;
    const SqlSum* left;
};
static_assert(offsetof(SqlSum, product) == sizeof(SqlWord));
static_assert(offsetof(SqlSum, op) == 2 * sizeof(SqlWord));
static_assert(offsetof(SqlSum, isNull) == 2 * sizeof(SqlWord) + 1);
static_assert(offsetof(SqlSum, left) == 3 * sizeof(SqlWord));

// Kind 1: a class with its columns and the classes it connects to.
struct SqlCreateClassNode {
    const char* className;
    const SqlColumnItem* columns;
    const SqlNameItem* connections;
};
static_assert(offsetof(SqlCreateClassNode, columns) == sizeof(SqlWord));
static_assert(offsetof(SqlCreateClassNode, connections) == 2 * sizeof(SqlWord));

// Kind 2: an index (kind 0 sets the flag of the descriptor and of every
// segment) over columns of a class.
struct SqlCreateIndexNode {
    uint8_t indexKind;
    uint8_t option;
    const char* indexName;
    const char* className;
    const SqlNameItem* columns;
};
static_assert(offsetof(SqlCreateIndexNode, option) == 1);
static_assert(offsetof(SqlCreateIndexNode, indexName) == sizeof(SqlWord));
static_assert(offsetof(SqlCreateIndexNode, className) == 2 * sizeof(SqlWord));
static_assert(offsetof(SqlCreateIndexNode, columns) == 3 * sizeof(SqlWord));

// Kind 3: the tables and the WHERE condition.
struct SqlDeleteNode {
    const SqlTableItem* tables;
    const SqlCondition* where;
};
static_assert(offsetof(SqlDeleteNode, where) == sizeof(SqlWord));

// Kind 6: the class, its columns (or null), and either the values or the
// query whose rows are inserted.
struct SqlInsertNode {
    const char* className;
    const SqlNameItem* columns;
    const SqlSetItem* values;
    const SqlSelectNode* query;
};
static_assert(offsetof(SqlInsertNode, columns) == sizeof(SqlWord));
static_assert(offsetof(SqlInsertNode, values) == 2 * sizeof(SqlWord));
static_assert(offsetof(SqlInsertNode, query) == 3 * sizeof(SqlWord));

// Kind 8: the tables, the SET list and the WHERE condition.
struct SqlUpdateNode {
    const SqlTableItem* tables;
    const SqlSetItem* set;
    const SqlCondition* where;
};
static_assert(offsetof(SqlUpdateNode, set) == sizeof(SqlWord));
static_assert(offsetof(SqlUpdateNode, where) == 2 * sizeof(SqlWord));

// Kind 9: the class and the columns added to it.
struct SqlAddColumnsNode {
    const char* className;
    const SqlColumnItem* columns;
};
static_assert(offsetof(SqlAddColumnsNode, columns) == sizeof(SqlWord));

// Kind 10: the property's name and its value node, whose words the program
// follows as the module lays them out.
struct SqlPropertyRecord {
    const char* name;
    const SqlWord* value;
};
static_assert(offsetof(SqlPropertyRecord, value) == sizeof(SqlWord));

// Kind 11: the class, the SET list and the name of the session that runs
// the query whose current row is changed.
struct SqlUpdateCurrentNode {
    const char* className;
    const SqlSetItem* set;
    const char* sessionName;
};
static_assert(offsetof(SqlUpdateCurrentNode, set) == sizeof(SqlWord));
static_assert(offsetof(SqlUpdateCurrentNode, sessionName) == 2 * sizeof(SqlWord));

// The kinds of a statement record.
enum SqlStatementKind : uint8_t {
    SqlStatementCreateClass = 1,
    SqlStatementCreateIndex = 2,
    SqlStatementDelete = 3,
    SqlStatementDropIndex = 4,
    SqlStatementDropClass = 5,
    SqlStatementInsert = 6,
    SqlStatementSelect = 7,
    SqlStatementUpdate = 8,
    SqlStatementAddColumns = 9,
    SqlStatementProperty = 10,
    SqlStatementUpdateCurrent = 11,
};

// A statement: its kind and, at a place of its own, the node of that kind.
struct SqlStatementRecord {
    uint8_t kind;
    const SqlAddColumnsNode* addColumns;
    const SqlCreateIndexNode* createIndex;
    const SqlCreateClassNode* createClass;
    const SqlDeleteNode* deleteRows;
    const char* dropIndex;
    const char* dropClass;
    const SqlInsertNode* insertRows;
    const SqlSelectNode* select;
    const SqlUpdateNode* updateRows;
    const SqlUpdateCurrentNode* updateCurrent;
    const SqlPropertyRecord* property;
};
static_assert(offsetof(SqlStatementRecord, addColumns) == sizeof(SqlWord));
static_assert(offsetof(SqlStatementRecord, createIndex) == 2 * sizeof(SqlWord));
static_assert(offsetof(SqlStatementRecord, createClass) == 3 * sizeof(SqlWord));
static_assert(offsetof(SqlStatementRecord, deleteRows) == 4 * sizeof(SqlWord));
static_assert(offsetof(SqlStatementRecord, dropIndex) == 5 * sizeof(SqlWord));
static_assert(offsetof(SqlStatementRecord, dropClass) == 6 * sizeof(SqlWord));
static_assert(offsetof(SqlStatementRecord, insertRows) == 7 * sizeof(SqlWord));
static_assert(offsetof(SqlStatementRecord, select) == 8 * sizeof(SqlWord));
static_assert(offsetof(SqlStatementRecord, updateRows) == 9 * sizeof(SqlWord));
static_assert(offsetof(SqlStatementRecord, updateCurrent) == 10 * sizeof(SqlWord));
static_assert(offsetof(SqlStatementRecord, property) == 11 * sizeof(SqlWord));

// Marks an export of an SQL access module.
#define ZERVA_SQL_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
