/*
 * Maps command numbers to their handlers in one constant list of ranges and hands that list to the
 * command table through CommandTableSources. No command runs from here: InstallCommandList only
 * puts two functions in place, one that gives out the rows and one for the start of the language.
 * The rows are grouped by handler and not sorted by number (189 to 191 stand before 9), so code
 * that reads them must not count on rising order. A null handler marks a command that is listed
 * but has nothing to call.
 */
#include "method/command_list.h"

#include "library/manage/library_commands.h"
#include "method/command_table.h"
#include "method/debugger.h"
#include "method/name_resolution.h"
#include "method/run/application_commands.h"
#include "method/run/assignment_commands.h"
#include "method/run/data_commands.h"
#include "method/run/flow_control.h"
#include "method/run/lookup_tables.h"
#include "method/run/record_commands.h"
#include "method/run/system_commands.h"
#include "notation/core/fixed_hooks.h"
#include "notation/properties/current_list.h"
#include "notation/properties/list_commands.h"

namespace {

// Handlers that other work builds, or that a subsystem above the method
// language registers, stand here as not built, each under the name of the
// handler that takes its place. The table gives their lines to
// ExecuteUnknownCommand and remembers them as not built.
constexpr CommandHandler NotBuilt = nullptr;

// Every command number with a handler. Numbers not listed go to
// ExecuteUnknownCommand.
constexpr CommandRow CommandList[] = {
    {1, 1, ExecuteAssignCommand},
    {2, 2, NotBuilt},
    {5, 5, NotBuilt},
    {19, 19, NotBuilt},
    {70, 70, NotBuilt},
    {116, 116, NotBuilt},
    {137, 137, NotBuilt},
    {179, 179, NotBuilt},
    {189, 191, NotBuilt}, // ExecutePrintCommands
    {9, 9, ExecuteListCatalogueCommands},
    {117, 117, ExecuteListCatalogueCommands},
    {119, 119, ExecuteListCatalogueCommands},
    {270, 276, ExecuteListCatalogueCommands},
    {330, 330, NotBuilt}, // ExecuteListCatalogueCommands: the external components
    {10, 10, ExecuteBeginReversalCommand},
    {11, 11, ExecuteEndReversalCommand},
    {12, 12, NotBuilt},
    {15, 15, NotBuilt},
    {83, 83, NotBuilt},
    {86, 86, NotBuilt},
    {88, 88, NotBuilt},
    {184, 186, NotBuilt},
    {220, 223, NotBuilt},
    {246, 247, NotBuilt},
    {249, 249, NotBuilt},
    {286, 287, NotBuilt},
    {296, 298, NotBuilt},
    {397, 397, NotBuilt},
    {1822, 1823, NotBuilt}, // ExecuteWindowCommands
    {13, 13, ExecuteSearchCommands},
    {18, 18, ExecuteSearchCommands},
    {194, 196, ExecuteSearchCommands},
    {241, 241, ExecuteSearchCommands},
    {14, 14, ExecuteUntilCommands},
    {29, 31, ExecuteUntilCommands},
    {16, 17, ExecuteListSearchAndSortCommands},
    {74, 75, ExecuteListSearchAndSortCommands},
    {277, 277, ExecuteListSearchAndSortCommands},
    {279, 279, ExecuteListSearchAndSortCommands},
    {20, 22, ExecuteIfCommands},
    {38, 38, ExecuteIfCommands},
    {23, 26, ExecuteElseCommands},
    {28, 28, ExecuteRepeatCommand},
    {32, 34, ExecuteWhileCommands},
    {35, 35, ExecuteEndWhileCommand},
    {36, 36, ExecuteBreakCommands},
    {178, 178, ExecuteBreakCommands},
    {37, 37, ExecuteNextIterationCommand},
    {39, 39, ExecuteApplicationCommands},
    {57, 58, ExecuteApplicationCommands},
    {72, 73, ExecuteApplicationCommands},
    {92, 93, ExecuteApplicationCommands},
    {98, 99, ExecuteApplicationCommands},
    {253, 253, ExecuteApplicationCommands},
    {288, 290, ExecuteApplicationCommands},
    {294, 295, ExecuteApplicationCommands},
    {40, 40, ExecuteMethodCallCommands},
    {76, 76, ExecuteMethodCallCommands},
    {41, 45, ExecuteQuitCommands},
    {47, 49, ExecuteQuitCommands},
    {77, 77, ExecuteQuitCommands},
    {349, 349, ExecuteQuitCommands},
    {46, 46, ExecuteLibraryOpenCloseCommands},
    {56, 56, ExecuteLibraryOpenCloseCommands},
    {425, 426, ExecuteLibraryOpenCloseCommands},
    {50, 50, NotBuilt}, // ExecutePrinterCommands (shell/commands)
    {59, 59, ExecuteSystemCommands},
    {71, 71, ExecuteSystemCommands},
    {219, 219, NotBuilt}, // ExecutePrinterCommands (shell/commands)
    {250, 252, ExecuteSystemCommands},
    {291, 291, ExecuteSystemCommands},
    {293, 293, ExecuteSystemCommands},
    {299, 299, ExecuteSystemCommands},
    {320, 325, ExecuteSystemCommands},
    {51, 55, ExecuteExternalFunctionCommands},
    {78, 78, ExecuteExternalFunctionCommands},
    {ExternalCommand, ExternalCommand, ExecuteExternalFunctionCommands},
    {60, 62, ExecuteRecordNavigationCommands},
    {63, 63, NotBuilt}, // ExecuteEnterDataCommand (windows/commands)
    {64, 64, ExecuteRecordNavigationCommands},
    {68, 68, ExecuteRecordNavigationCommands},
    {65, 66, ExecuteRecordNavigationByReferenceCommands},
    {67, 67, ExecuteMethodAndMenuCommands},
    {69, 69, ExecuteMethodAndMenuCommands},
    {180, 183, ExecuteMethodAndMenuCommands},
    {224, 224, ExecuteMethodAndMenuCommands},
    {244, 245, NotBuilt},
    {248, 248, ExecuteMethodAndMenuCommands},
    {280, 283, NotBuilt},
    {284, 285, ExecuteMethodAndMenuCommands},
    {292, 292, ExecuteMethodAndMenuCommands},
    {467, 467, ExecuteMethodAndMenuCommands},
    {490, 491, NotBuilt}, // ExecuteMethodAndMenuCommands
    {80, 82, ExecutePrepareRecordCommands},
    {102, 102, ExecutePrepareRecordCommands},
    {84, 84, NotBuilt}, // ExecuteImportExportCommands (output/commands)
    {89, 91,
     NotBuilt}, // 89: ExecuteImportExportCommands, 90, 91: ExecuteChannelReadCommands (output/commands)
    {94, 96, NotBuilt}, // ExecuteImportExportCommands (output/commands)
    {85, 85, ExecuteUpdateRecordCommands},
    {87, 87, ExecuteUpdateRecordCommands},
    {97, 97, NotBuilt},
    {478, 478, NotBuilt},
    {495, 495, NotBuilt}, // ExecuteAccessModuleCommands
    {100, 101, ExecuteDeleteRecordCommands},
    {103, 103, NotBuilt},
    {208, 218, NotBuilt}, // ExecuteReportCommandGroup103
    {104, 115, ExecuteCurrentListCommands},
    {118, 118, ExecuteRecordStateCommands},
    {204, 205, ExecuteRecordStateCommands},
    {240, 240, ExecuteRecordStateCommands},
    {242, 243, ExecuteRecordStateCommands},
    {254, 254, ExecuteRecordStateCommands},
    {450, 451, ExecuteRecordStateCommands},
    {473, 473, NotBuilt}, // ExecuteSqlStatementCommand (sql/commands)
    {120, 124, ExecuteClearRecordCommands},
    {125, 136, ExecuteClearFlagCommandGroup1},
    {138, 139, ExecuteClearFlagCommandGroup2},
    {148, 150, ExecuteClearFlagCommandGroup2},
    {140, 144, ExecuteMessageCommands},
    {146, 146, ExecuteMessageCommands},
    {225, 225, ExecuteMessageCommands},
    {151, 151, NotBuilt},
    {156, 156, NotBuilt},
    {187, 188, NotBuilt},
    {200, 203, NotBuilt},
    {227, 228, NotBuilt}, // ExecuteReportCommands
    {152, 155, ExecuteStopCommand},
    {157, 159, ExecuteStopCommand},
    {170, 170, ExecuteStopCommand},
    {160, 160, ExecuteSetMainFileCommand},
    {161, 164, ExecuteFileClassModeCommands},
    {165, 165, ExecuteDataFileOpenCloseCommands},
    {166, 166, NotBuilt}, // ExecuteOpenDataFileDialogCommand (shell/commands)
    {422, 424, ExecuteDataFileOpenCloseCommands},
    {430, 431, ExecuteDataFileOpenCloseCommands},
    {167, 168, ExecuteCommandGroup167},
    {169, 169, ExecuteForCommands},
    {171, 171, ExecuteForCommands},
    {172, 172, ExecuteEndForCommand},
    {174, 174, ExecuteSwitchCommand},
    {175, 176, ExecuteCaseCommands},
    {177, 177, ExecuteEndSwitchCommand},
    {226, 226, ExecuteCacheMethodCommand},
    {231, 239, NotBuilt},
    {370, 379, NotBuilt},
    {410, 418, NotBuilt},
    {470, 471, NotBuilt},
    {474, 477, NotBuilt},
    {479, 479, NotBuilt},
    {492, 494, NotBuilt},
    {1801, 1804, NotBuilt},
    {1812, 1814, NotBuilt}, // ExecuteSqlCommands
    {260, 268, ExecuteListDefinitionCommands},
    {278, 278, ExecuteListDefinitionCommands},
    {269, 269, ExecuteBuildListFromFileCommand},
    {300, 318, NotBuilt},
    {326, 327, NotBuilt}, // ExecuteDdeCommands (shell/commands)
    {340, 348, NotBuilt}, // ExecuteWindowCommandGroup340
    {356, 356, NotBuilt}, // OpenQueryCommand (output/commands)
    {365, 367, ExecuteItemFlagCommands},
    {427, 429, NotBuilt}, // ExecuteLibraryClassCommands
    {380, 387, ExecuteLibraryClassCommands},
    {394, 394, ExecuteLibraryClassCommands},
    {420, 420, ExecuteLibraryClassCommands},
    {427, 427, ExecuteLibraryClassCommands},
    {428, 428, ExecuteLibraryClassCommands},
    {429, 429, ExecuteLibraryClassCommands},
    {444, 444, ExecuteLibraryClassCommands},
    {484, 485, ExecuteLibraryClassCommands},
    {388, 393, ExecuteDebuggerCommands},
    {395, 396, NotBuilt},  // ExecuteCommandGroup395
    {398, 398, NotBuilt},
    {408, 408, NotBuilt}, // ExecuteWindowCommandGroup398
    {399, 407, NotBuilt}, // ExecuteQueueEventCommands (windows/commands)
    {421, 421, ExecuteNotationAssignCommand},
    {432, 443, NotBuilt},
    {445, 449, NotBuilt}, // ExecuteDataFileMaintenanceCommands
    {468, 469, NotBuilt},
    {480, 483, NotBuilt},   // ExecuteErrorHandlerCommands (shell/app)
    {1805, 1809, NotBuilt}, // ExecuteToolbarCommands
    {3, 4, NotBuilt},
    {6, 8, NotBuilt},
    {192, 193, NotBuilt},
    {197, 199, NotBuilt}, // ExecuteReportDestinationCommands (output/commands)
    {206, 207, NotBuilt}, // ExecuteChannelWriteCommands (output/commands)
};

} // namespace

// Has to run before the command table asks for its built-in rows, as this is where the table gets
// them. It builds no table and calls no handler, and a second call just assigns the same two
// functions again. A row covers both of its end numbers, and one handler may have several rows:
// command 30 falls in the row 29 to 31 and so belongs to ExecuteUntilCommands, which also has a
// row for 14 alone. Command 27, the end of an if block, falls in no row. A new command is added as
// a row in the list above, with nothing to change here.
void InstallCommandList() {
    // This must stay a reference. The assignments below are meant for the object that the command
    // table reads; made on a local copy, they would be lost when the function returns.
    CommandTableSourceOperations& sources = CommandTableSources();
    // The span points straight at the constant array, which lasts as long as the program, so the
    // caller may keep it and nothing is copied. Its length comes from the array's type, so an
    // added row is counted without a separate total to maintain. The return type has to be written
    // out: left to deduction, the array would decay to a plain pointer and lose its length. The
    // rows with a null handler are handed over too, such as 244 to 245, so whoever reads the span
    // must test the handler before calling it.
    sources.builtInRows = []() -> std::span<const CommandRow> { return CommandList; };
    // Only the function's address is stored here; it does not run during installation, but when
    // the holder of these sources calls it. The member holds one function, so this assignment
    // replaces whatever was set before instead of adding to it. Further start-up work for the
    // language therefore has to be reached from InstallMethodNameServices or from a function that
    // also calls it.
    sources.languageStarting = InstallMethodNameServices;
}
