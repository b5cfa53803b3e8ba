/*
 * Builds the switches on first use, so callers during static initialisation find them ready.
 */
#include "shell/app/shell_flags.h"

ShellFlags& TheShellFlags() {
    static ShellFlags flags;
    return flags;
}
