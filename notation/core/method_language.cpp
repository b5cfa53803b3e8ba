/*
 * Holds the one set of method language services, made on first use.
 */
#include "notation/core/method_language.h"

MethodLanguageOperations& MethodLanguage() {
    static MethodLanguageOperations operations;
    return operations;
}
