// The field definitions of a file class built from column descriptions.
//
// A description row tells one field of the class: its seven items are the
// name, the type name, the length, the subtype, the null text, the display
// length and the description text (the columns a module gives for a
// table's columns). The rows are taken in turn into a record definition,
// one field per row, at most 400 fields. A name is made fit for a field:
// trimmed, upper-cased unless the library keeps the case, "XXX" and the
// field number for an empty one, its characters limited to the identifier
// set; a name that would stand for an existing variable is refused. When
// all rows are in, the names are made unique before the class is saved.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "sql/sql_statement_text.h" // the not-null text

class DefinitionReader;
class Library;
class RecordDefinition;

// The most fields a description makes.
constexpr int16_t SqlClassFieldLimit = 400;
// A field name that already names something.
constexpr int16_t ErrorSqlFieldNameTaken = -8747;
// The item of the name is a class of another kind.
constexpr int16_t ErrorSqlNotAFileClass = 8727;
// No class name was given.
constexpr int16_t ErrorSqlNoClassName = 8913;
// The library named before the class name is not open.
constexpr int16_t ErrorSqlLibraryNotOpen = 8749;
// A list of column descriptions has not the seven columns of a
// description row.
constexpr int16_t ErrorSqlDescriptionColumns = 8733;
constexpr int16_t SqlDescriptionColumns = 7;

// The description items of a row.
enum SqlDescriptionItem : int16_t {
    SqlDescriptionName = 1,
    SqlDescriptionTypeName = 2,
    SqlDescriptionLength = 3,
    SqlDescriptionSubtype = 4,
    SqlDescriptionNullText = 5,
    SqlDescriptionDisplayLength = 6,
    SqlDescriptionText = 7,
};

// How a library takes the names of a described class.
struct SqlClassNaming {
    // The library keeps the case of names (else they are upper-cased).
    bool keepCase = false;
    // Whether a name already stands for something that the field would
    // hide; none given: every name is free.
    std::function<bool(const std::string& name)> nameTaken;
};

// Sets one item of field n of the definition from the text: 0, -1 for a
// field beyond the limit, ErrorSqlFieldNameTaken for a name in use.
int16_t SetSqlColumnDescription(RecordDefinition& definition, const SqlClassNaming& naming, int32_t field,
                                int16_t item, const std::string& text);

// Makes the field names of the definition unique: a name equal to an
// earlier one takes an "X" at its end until it differs, or, at 15
// characters, becomes "XXX" and the next number from 1001.
void MakeSqlFieldNamesUnique(RecordDefinition& definition);

// How the library takes the names of the fields it is given.
SqlClassNaming SqlClassNamingOf(Library* library);

// The file class a fetch describes: its library and item, the reader over
// it whose definition the rows fill, and how the library takes names.
struct SqlClassTarget {
    SqlClassTarget();
    ~SqlClassTarget();
    Library* library = nullptr;
    int32_t item = 0;
    std::unique_ptr<DefinitionReader> reader;
    SqlClassNaming naming;
    // The definition the rows fill (the reader's).
    RecordDefinition* Definition() const;
};

// Opens the file class of the name in the library for a described
// definition: a class that does not exist is made, one that exists loses
// its fields. 0, ErrorSqlNoClassName, ErrorSqlNotAFileClass or the error of
// making or opening the class.
int16_t OpenSqlClassTarget(SqlClassTarget& target, Library* library, const std::string& name);

// Makes the names unique and saves the class; the reader is closed however
// it ends. 0 or the error of the save.
int16_t FinishSqlClassTarget(SqlClassTarget& target);
