// What the method language asks of the SQL sessions: the attributes of the
// current session that the system values 130 to 139 read, and the answer
// of the current connection to a keyword or a question (the connection
// information function), and the statement text that the name-list
// functions build.
//
// The SQL layer installs the services (InstallSqlValueServices in
// sql/sql_values.h, called by the application host). Without it the
// stand-ins of InstallHeadlessHost answer as a program without sessions:
// an empty text for every attribute, every question and every name list,
// and a names default of their own.
// The name-list text is installed with the SQL statement building
// (sql/commands/sql_statement_building.h).
#pragma once

#include <cstdint>

#include "core/memory/service.h"

class ValueCell;
struct ItemAddress;

struct SqlValueServices {
    // The attribute of the code (130 to 139) of the current session into
    // the cell: 0, or an error number (1 for a code that is none).
    Service<int16_t(int16_t code, ValueCell& out)> attribute{"SqlValues()", "attribute"};
    // Replaces the keyword or question text in the cell by the current
    // connection's answer; a failure empties it and sets the application
    // error.
    Service<void(ValueCell& value)> connectionInfo{"SqlValues()", "connectionInfo"};
    // The statement text of the name-list function of the code (87 to 91
    // and 100) of the name list in the cell, in the caller's scope: the
    // cell's value replaced by it.
    Service<void(int16_t code, const ItemAddress& caller, ValueCell& value)> nameListText{"SqlValues()",
                                                                                          "nameListText"};
    // The SQL query tool's program-wide default of the qualified-names
    // option of new query documents, which application property 658 reads
    // and assigns.
    Service<uint8_t()> qualifiedNamesDefault{"SqlValues()", "qualifiedNamesDefault"};
    Service<void(uint8_t value)> setQualifiedNamesDefault{"SqlValues()", "setQualifiedNamesDefault"};
};

// The process-wide table.
SqlValueServices& SqlValues();

// The first service of the table nobody installed, or null.
const char* FirstMissingSqlValue();

// The stand-ins of a program without sessions.
void InstallSqlValueStandIns();
