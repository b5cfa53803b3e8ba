/*
 * Refuses a statement while no session is current; otherwise its bytes and length go on unchanged.
 */
#include "sql/statement_operation.h"

#include "sql/sql_sessions.h"
#include "sql/sql_text_command.h"

int16_t RunSqlStatementOperation(const ItemAddress& address, const uint8_t* data, int32_t length) {
    if (SqlSessions().current == nullptr)
        return ErrorNoSqlSession;
    return RunSqlTextCommand(address, reinterpret_cast<const char*>(data), length);
}
