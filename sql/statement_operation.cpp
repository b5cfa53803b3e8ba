#include "sql/statement_operation.h"

int16_t RunSqlStatementOperation(const ItemAddress&, const uint8_t*, int32_t) {
    return ErrorNoSqlSession;
}
