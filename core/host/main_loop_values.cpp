/*
 * Keeps both service tables as function-local statics, each constructed on first use.
 */
#include "core/host/main_loop_values.h"

MainLoopValueServices& MainLoopValues() {
    static MainLoopValueServices table;
    return table;
}

MainLoopHookServices& MainLoopHooks() {
    static MainLoopHookServices table;
    return table;
}
