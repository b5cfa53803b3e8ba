/*
 * Lets a report run read the running method's search condition and current list, through two hooks
 * filled at start-up.
 */
#include "method/run/report_method_services.h"

#include "core/core_errors.h"
#include "core/host/report_host.h"
#include "core/memory/memory_block.h"
#include "method/run/data_run_state.h"
#include "method/run/run_state.h"

namespace {

int16_t PrepareCurrentSearch(int16_t mode, MemoryBlock& condition) {
    DataRunState& state = DataState();
    int16_t answer = state.PrepareSearchCondition(true, mode);
    if (answer != 0)
        return answer;
    // Reached only when the preparation answered 0, so after an error the caller's block is as it
    // was.
    return condition.CopyFrom(state.SearchCondition()) ? 0 : static_cast<int16_t>(ErrorOutOfMemory);
}

void CurrentList(VariableReference& out) {
    out.Clear();
    out.Assign(RunState().currentList);
}

} // namespace

void InstallReportMethodServices() {
    ReportMethod().prepareCurrentSearch = PrepareCurrentSearch;
    ReportMethod().currentList = CurrentList;
}
