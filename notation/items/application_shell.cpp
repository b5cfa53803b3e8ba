/*
 * Holds the one table of shell operations, built on the first call and shared by every caller.
 */
#include "notation/items/application_shell.h"

ApplicationShellOperations& ApplicationShell() {
    static ApplicationShellOperations operations;
    return operations;
}
