/*
 * Hands out one shared service table, built at first use.
 */
#include "windows/part_editors.h"

PartEditorServices& PartEditors() {
    static PartEditorServices services;
    return services;
}
