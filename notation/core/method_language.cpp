#include "notation/core/method_language.h"

#include "data/context/variable_reference.h"

MethodLanguageOperations& MethodLanguage() {
    static MethodLanguageOperations operations;
    return operations;
}

ItemAddress& InterpreterItemAddress::NotInstalled() {
    ServiceNotInstalled("MethodLanguage()", "currentItemAddress");
    // Reached only when no recovery point is armed.
    static ItemAddress none;
    return none;
}
