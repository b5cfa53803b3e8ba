// The statement services an SQL access module reaches through callback
// request 3: a statement the module parsed itself, carried out over the
// program's own file classes.
//
// The statement record names one of eleven kinds. The kinds that change the
// structure create a file class (1) or add columns to one (9), create an
// index (2) or drop one (4) in the library of the module call's name scope;
// each reads the class back through its definition reader and saves it only
// when every step succeeded, so a failed statement leaves the library as it
// was (a class it made is deleted again). While the active connection has a
// data file open as its file list they work on its slots instead: a new
// class is a new slot, and a changed definition is applied to its slot (the
// records converted as the change needs). A column of the module is
// described to the class as the seven description items of a field (name,
// type name, length, subtype, null text, display length, text). Kind 10
// reads or sets an access property, which needs the data file a connection
// opened as its file list.
//
// Kind 6 with a value list writes one new record in the secondary data
// session: every column of the class gets its value or, when the statement
// names columns, null for those it does not name; the update ends with a
// commit only once the record is written, and every refusal ends it without
// one. Its values are plain values: numbers, texts in quotes, NULL and the
// values of parameter markers.
//
// The kinds that read or change records through a query go to the query
// builder (query_builder.h): kind 3 deletes and kind 8 updates the records
// the condition selects, their count going to the record; kind 7 hands the
// module a builder that steps through the rows of a SELECT. Kind 11 (the
// change of a builder's current record) and kind 6 with a query are not
// given yet: they fail with 8851. Kind 5 drops a class: its slot of
// its data file (which must be open) and then the class in its library.
// Kind 10 fails with 8922, as no connection has a file list open.
#pragma once

#include <cstdint>
#include <string>

#include "sql/modules/protocol/sql_module_protocol.h"

class RecordDefinition;
struct SqlClassNaming;

// The errors of the statement services.
constexpr int16_t ErrorSqlIndexClassNotFound = 8828;     // create index: the class does not resolve
constexpr int16_t ErrorSqlIndexColumnUnknown = 8829;     // create index: a column names nothing
constexpr int16_t ErrorSqlIndexColumnNotField = 8830;    // create index: a column names no field of the class
constexpr int16_t ErrorSqlIndexExists = 8831;            // create index: an equal index exists
constexpr int16_t ErrorSqlIndexTooManyColumns = 8832;    // create index: more than 9 columns
constexpr int16_t ErrorSqlIndexNameTaken = 8833;         // create index: an index of the name exists
constexpr int16_t ErrorSqlIndexNotFound = 8834;          // drop index: no index of the name
constexpr int16_t ErrorSqlIndexAmbiguous = 8835;         // drop index: more than one index of the name
constexpr int16_t ErrorSqlFileClassExists = 8836;        // create class: a file class of the name exists
constexpr int16_t ErrorSqlOtherClassExists = 8837;       // create class: another class of the name exists
constexpr int16_t ErrorSqlConnectedClassUnknown = 8839;  // create class: a class to connect does not resolve
constexpr int16_t ErrorSqlValueCountDiffers = 8804;      // insert: as many values as columns
constexpr int16_t ErrorSqlInsertNotTaken = 8805;         // insert: the record, session or a value not taken
constexpr int16_t ErrorSqlInsertColumnNotOfClass = 8810; // insert: a column names something else
constexpr int16_t ErrorSqlInsertColumnUnknown = 8817;    // insert: a column names nothing
constexpr int16_t ErrorSqlNullNotAllowed = 8852;         // a null value for a field that does not allow it
constexpr int16_t ErrorSqlClassReferenced = 8843;        // drop class: a connection of another class uses it
constexpr int16_t ErrorSqlUnknownProperty = 8921;        // access property: not a property of the module
constexpr int16_t ErrorSqlNoFileList = 8922;             // access property: no file list open

// The most columns of an index.
constexpr int32_t SqlIndexColumnLimit = 9;
// The longest key of a character column that begins an index.
constexpr int32_t SqlIndexKeyLimit = 75;

namespace SqlCallback {

// Request 3: the statement of the record carried out by its kind; another
// kind gives 0.
int16_t TextService(SqlTextServiceRecord& record);

// The seven description items of a column for field n of the definition;
// the subtype changes its type code asks for are made in its type record
// first. 0, or the first error of a description item.
int16_t ColumnToDescription(const SqlColumnItem& column, RecordDefinition& definition,
                            const SqlClassNaming& naming, int32_t field);

// Kinds 1, 2, 4, 6, 9 and 10.
int16_t CreateClass(const SqlCreateClassNode& node);
int16_t CreateIndex(const SqlCreateIndexNode& node);
int16_t DropIndex(const char* indexName);
int16_t AddColumns(const SqlAddColumnsNode& node);
// Kind 6: the count of the record counts the rows written. A parameter
// marker takes row 0 of its column of the parameter set (marker n, column
// n); a marker without one is refused. With a query, every row of the
// query is read first, its width must be the count of the target columns
// (8804), and each row is written as a record of its own.
int16_t InsertRows(const SqlInsertNode& node, const SqlColumnSet* parameters, int32_t& count);
// Kind 11: the SET list on the current record of the record's builder.
int16_t UpdateCurrentRow(const SqlUpdateCurrentNode& node, SqlTextServiceRecord& record);
// Kind 5: the class's slot of its data file deleted, then the class itself.
int16_t DropClass(const char* className);
int16_t AccessProperty(const SqlPropertyRecord& record);

} // namespace SqlCallback

class ValueCell;

// A text literal without its quotes, a doubled quote inside it undone.
std::string SqlUnquoted(const char* text);
// The kind of a literal, an unset kind read as a string where there is a
// text and as a number where there is none.
int16_t SqlLiteralKind(const SqlLiteral& literal);
// The value of parameter marker n (the literal's number): row 0 of column n
// of the statement's parameter set; false when the set has no such column.
bool SqlParameterValue(const SqlLiteral* literal, const SqlColumnSet* parameters, ValueCell& out,
                       bool& isNull);

// The text of the type name of a module's SQL type code (a resource text
// number), and the subtype the code gives its column (the given one when it
// gives none).
int32_t SqlTypeNameText(uint8_t code, int16_t& subtype);
