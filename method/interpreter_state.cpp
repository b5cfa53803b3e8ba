/*
 * Defines the one interpreter state that Interpreter() hands out by reference.
 */
#include "method/interpreter_state.h"

constinit InterpreterState g_interpreterState;
