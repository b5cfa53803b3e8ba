/*
 * Copies the statement bytes out of a command line, runs them and turns the answer into the
 * command flag and an error code.
 */
#include "sql/commands/sql_statement_command.h"

#include <vector>

#include "data/context/data_facade.h"
#include "method/run/run_state.h"
#include "method/stored_method_line.h"
#include "sql/statement_operation.h"

int16_t ExecuteSqlStatementCommand(CommandLine& line, const ItemAddress& address) {
    int16_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    line.GetParameter(0, kind, bytes, length, false);
    std::vector<uint8_t> data(bytes, bytes + (length > 0 ? length : 0));
    int16_t answer = RunSqlStatementOperation(address, data.data(), static_cast<int32_t>(data.size()));
    RunState().commandFlag = answer == 0 ? 1 : 0;
    // Answer 1 is no error either, although the flag set above is 0 for it.
    return answer == 0 || answer == 1 ? 0 : ReportDataError(answer);
}
