/*
 * Gives callers one shared state table, kept in a function-local static.
 */
#include "core/host/program_state.h"

ProgramStateTable& ProgramState() {
    static ProgramStateTable table;
    return table;
}
