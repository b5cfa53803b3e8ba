// The method commands of the import source: opening it on the input file
// (84), the port (89) or the DDE channel (95) with a format named by its
// text, importing one record of it into the front window (94), and closing
// it (96). The source is the current import (output/import_export_state.h);
// the commands that read the channels themselves (90, 91) are the channel
// read commands.
#pragma once

#include <cstdint>

#include "method/command_table.h"

constexpr uint16_t CommandOpenImportFile = 84;
constexpr uint16_t CommandOpenImportPort = 89;
constexpr uint16_t CommandImportRecord = 94;
constexpr uint16_t CommandOpenImportDde = 95;
constexpr uint16_t CommandCloseImport = 96;

// Errors of the commands.
constexpr int16_t ErrorNoImportFormatOfName = 8167;
constexpr int16_t ErrorNoImportWindow = 8168;
constexpr int16_t ErrorNoImportSource = 8169;

int16_t ExecuteImportExportCommands(CommandLine& line, const ItemAddress& address);

// The format type whose name (texts 10001 ...) is the text in any case; 0
// for none.
int32_t FormatTypeOfName(const CountedString& name);
