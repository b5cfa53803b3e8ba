// What the method language asks of the SQL sessions: the attributes of the
// current session that the system values 130 to 139 read, and the answer
// of the current connection to a keyword or a question (the connection
// information function).
//
// The SQL layer installs the services (InstallSqlValueServices in
// sql/sql_values.h, called by the application host). Without it the
// stand-ins of InstallHeadlessHost answer as a program without sessions:
// an empty text for every attribute and for every question.
#pragma once

#include <cstdint>

#include "core/memory/service.h"

class ValueCell;

struct SqlValueServices {
    // The attribute of the code (130 to 139) of the current session into
    // the cell: 0, or an error number (1 for a code that is none).
    Service<int16_t(int16_t code, ValueCell& out)> attribute{"SqlValues()", "attribute"};
    // Replaces the keyword or question text in the cell by the current
    // connection's answer; a failure empties it and sets the application
    // error.
    Service<void(ValueCell& value)> connectionInfo{"SqlValues()", "connectionInfo"};
};

// The process-wide table.
SqlValueServices& SqlValues();

// The first service of the table nobody installed, or null.
const char* FirstMissingSqlValue();

// The stand-ins of a program without sessions.
void InstallSqlValueStandIns();
