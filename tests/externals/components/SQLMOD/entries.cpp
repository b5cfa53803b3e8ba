// An SQL access module in the externals folder: the scan loads and frees it
// without registering an entry. It answers the interface version and fails
// every other request.
#include "sql/modules/protocol/sql_module_protocol.h"

ZERVA_SQL_MODULE_EXPORT const uint32_t zerva_sql_module_protocol = ZervaSqlModuleProtocolVersion;

ZERVA_SQL_MODULE_EXPORT int32_t sqlmain(SqlWord request, SqlWord*, SqlRequestBlock* block, SqlWord, SqlWord) {
    if ((request & 0xFF) == SqlRequestInterfaceVersion && block != nullptr)
        return SqlModuleInterfaceVersion;
    return -1;
}
