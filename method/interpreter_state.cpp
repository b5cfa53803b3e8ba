#include "method/interpreter_state.h"

InterpreterState& Interpreter() {
    static InterpreterState state;
    return state;
}
