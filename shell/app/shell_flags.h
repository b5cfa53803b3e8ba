// Application-wide switches the shell keeps: the development environment
// shows some of them as check marks of its menu lines, the help bar, the
// built-in functions and the field classes read others, and methods read and
// assign all of them as properties of the application item. One object
// holds them for the process.
#pragma once

#include <cstdint>

struct ShellFlags {
    // Shown as the check mark of built-in command 44.
    uint8_t commandCheck44 = 0;
    // Shown as the check mark of built-in command 4001.
    uint8_t commandCheck4001 = 0;
    // Measurements are shown and taken in centimetres instead of inches.
    uint8_t metricOption = 0;
    // Read by the help bar.
    uint8_t helpBarOption = 0;
    // Set at start-up; read by the built-in functions.
    uint8_t functionOption = 0;
    // Read by the field classes.
    uint8_t fieldOption = 0;
    // An option byte of the SQL access settings.
    uint8_t sqlOptionByte = 0;
    // An option byte read by the import and export formats.
    uint8_t importExportOptionByte = 0;
};

ShellFlags& TheShellFlags();
