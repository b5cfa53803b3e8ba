// The method commands on libraries and classes: create, rename, describe,
// copy, delete, design, save, unload and list a class, write a window's
// layout into a class, make a library current (380-387, 394, 420, 427-429,
// 444, 484, 485), and open, create and close libraries (46, 56, 425, 426).
//
// A class text names the class and, after a separator "/", the second
// part of the command (a new name, a description): the separator is the
// last "/" that is not one of exactly two adjacent slashes, so a pair "//"
// belongs to the name.
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"
#include "core/memory/service.h"

class ApplicationRecord;
class CommandLine;
class Library;
class MemoryBlock;
struct ItemAddress;

// Command numbers.
constexpr uint16_t CommandOpenLibraryFile = 46;
constexpr uint16_t CommandOpenLibraryDialog = 56;
constexpr uint16_t CommandCreateClass = 380;
constexpr uint16_t CommandRenameClass = 381;
constexpr uint16_t CommandDescribeClass = 382;
constexpr uint16_t CommandCopyClass = 383;
constexpr uint16_t CommandDeleteClass = 384;
constexpr uint16_t CommandDesignClass = 385;
constexpr uint16_t CommandCloseClassDesign = 386;
constexpr uint16_t CommandCloseAllDesign = 387;
constexpr uint16_t CommandDesignMethods = 394;
constexpr uint16_t CommandSaveClass = 420;
constexpr uint16_t CommandCreateLibrary = 425;
constexpr uint16_t CommandCloseLibraryNamed = 426;
constexpr uint16_t CommandUnloadClass = 427;
constexpr uint16_t CommandWriteLayout = 428;
constexpr uint16_t CommandMakeLibraryCurrent = 429;
constexpr uint16_t CommandPrintClassListing = 444;
constexpr uint16_t CommandReportWindow = 484;
constexpr uint16_t CommandReportWindow2 = 485;

// Results.
constexpr int16_t ClassTextEmpty = 8180;
constexpr int16_t ClassTextWithoutSecondPart = 8181;
constexpr int16_t ClassTypeNameUnknown = 8183;
constexpr int16_t LibraryFileNameMissing = 8115;
constexpr int16_t LibraryNotOpen = 25204;
// Command 428: no instance of the window class is open.
constexpr int16_t NoOpenWindowInstance = 8214;
// The notification every window receives with a class that took a window's
// layout.
constexpr int32_t NotifyClassLayoutWritten = 31;
// Texts: the names of class types 1 to 20, and the name separators.
constexpr int32_t TextFirstClassTypeName = 1511;
constexpr int32_t TextLastClassTypeName = 1530;
constexpr int32_t TextNameSeparators = 712;
// Command actions that open a report's window for the stored class.
constexpr int16_t CommandActionReportWindow = 610;
constexpr int16_t CommandActionReportWindow2 = 620;
// Window notification asking an editor to drop its copy of the class.
constexpr int32_t NotifyEditorUnload = 27;
// Window notification asking an editor to write its edits back to the class.
constexpr int32_t NotifyEditorFlush = 11;

// Handlers of the command table.
int16_t ExecuteLibraryClassCommands(CommandLine& line, const ItemAddress& address);
int16_t ExecuteLibraryOpenCloseCommands(CommandLine& line, const ItemAddress& address);
// The reversal record of command 429: word 1 the command, word 2 the
// library that was current.
int16_t RestoreCurrentLibrary(const ItemAddress& address, int32_t word1, intptr_t word2, const uint8_t* data,
                              int32_t length);
// The larger of the minimum and the longest open library name.
int32_t LongestLibraryNameLength(int32_t minimum);

// Splits a class text at its separator: left and right part, each trimmed
// of blanks; without a separator the whole text is the left part.
void SplitClassText(const CountedString& text, CountedString& left, CountedString& right);
// Cuts the parameter of commands 46 and 425 from its end into at most
// parts pieces (file name, library name, access name). "," always
// separates; a "/" separates only when the text before it names no
// existing folder, so that every absolute and relative path keeps its
// folders. The parts cut off are trimmed.
int32_t CutLibraryParameter(const CountedString& text, int32_t parts, CountedString& fileName,
                            CountedString& libraryName, CountedString& accessName);
// The class type of a name (texts 1511 on, compared in upper case); 0 when
// none matches.
int32_t ClassTypeOfName(const CountedString& name);

// The class address commands 484 and 485 store for command actions 610 and
// 620.
struct ReportWindowRequest {
    Library* library = nullptr;
    int32_t item = 0;
};
ReportWindowRequest& ReportWindowRequests(int which);

// What the commands ask of the parts that show and print classes, and the
// tick count design commands record for the design windows.
struct LibraryCommandStateRecord {
    int32_t designTick = 0;
    // Prints the listing of a class of the type; the print's result.
    Service<bool(int32_t type, Library* library, int32_t item)> printListing{"LibraryCommands",
                                                                             "printListing"};
    // Prints the list of the library's classes; the print's result.
    Service<bool(Library* library)> printClassList{"LibraryCommands", "printClassList"};
    // Tells an open design window of the class the notification.
    Service<void(Library* library, int32_t item, int32_t code)> notifyDesignWindow{"LibraryCommands",
                                                                                   "notifyDesignWindow"};
    // The library open dialog: the chosen file opened (closing the others
    // when asked); 0 and the library, or an error.
    Service<int16_t(ApplicationRecord* application, const CountedString& name, bool closeOthers,
                    Library*& opened)>
        openLibraryDialog{"LibraryCommands", "openLibraryDialog"};
    // The open instance of the window class builds a copy of the class with
    // the current rectangles of its objects, as exported class data: 0 and
    // the block, 8214 when no instance is open, or the error. While window
    // instances do not exist none is installed and none is ever open.
    Service<int16_t(Library* library, int32_t item, MemoryBlock& out)> windowLayout{"LibraryCommands",
                                                                                    "windowLayout"};
    // Tells every window the notification with the class.
    Service<void(int32_t code, Library* library, int32_t item)> notifyWindows{"LibraryCommands",
                                                                              "notifyWindows"};
};
LibraryCommandStateRecord& LibraryCommandState();
