// What library management asks of the parts that run applications.
//
// Opening and closing libraries and data files, managing classes and the
// library commands meet the running methods: an execution context of a
// class's methods waits in the method queue or runs, a library's start-up
// method is queued, a command line gives its parameter text and options, a
// class name is resolved the way the method language reads it, the windows
// are told that a library opened or closed, the class browsers are walked,
// a library's DDE session opens and closes with it. Those parts are above
// the library store: the method language (the contexts, the command lines,
// the run state, the notifications of the windows) and the shell's windows and DDE
// services (the class browsers, the sessions) install their entries of this
// table when the program starts (InstallMethodAccess,
// InstallLibraryWindowServices, both called by InstallApplicationHost); library management calls through it
// and never includes their headers. A call through a service nobody installed is a fatal error naming it.
#pragma once

#include <cstdint>
#include <memory>

#include "core/memory/service.h"

class ActionQueue;
class ApplicationRecord;
class CommandLine;
class CountedString;
class Library;
class NativeWindow;
class PendingAction;
class VariableReference;
struct ItemAddress;

// The execution contexts of methods, as pending actions of the queues.
struct ExecutionContextOperations {
    // Whether the action is an execution context, with its library, class
    // item and the line it runs (0 while it has not started).
    Service<bool(const PendingAction* action, Library*& library, int32_t& classItem, int32_t& line)> identify{
        "RunTimeAccess().contexts", "identify"};
    // The running context the item address names: its library and class
    // item; false when it names none.
    Service<bool(const ItemAddress& address, Library*& library, int32_t& classItem)> running{
        "RunTimeAccess().contexts", "running"};
    // A new context that runs the method of the class.
    Service<std::unique_ptr<PendingAction>(Library* library, int32_t classItem, int32_t method)> make{
        "RunTimeAccess().contexts", "make"};
    // Posts the action through the running context the address names,
    // which must name one.
    Service<void(const ItemAddress& address, std::unique_ptr<PendingAction> action)> post{
        "RunTimeAccess().contexts", "post"};
    // Adds to the running context the address names a reversal record that
    // calls back with the words when the context's changes are reversed: 0,
    // or the error (also 0 when the address names no running context).
    Service<int16_t(const ItemAddress& address,
                    int16_t (*callback)(const ItemAddress& address, int32_t word1, intptr_t word2,
                                        const uint8_t* data, int32_t length),
                    int32_t word1, intptr_t word2)>
        addReversal{"RunTimeAccess().contexts", "addReversal"};
};

// A command line of the method language and its parameters.
struct CommandLineOperations {
    Service<uint16_t(CommandLine& line)> command{"RunTimeAccess().commandLines", "command"};
    Service<bool(CommandLine& line, int option)> option{"RunTimeAccess().commandLines", "option"};
    // The line's parameter as text for the address (untranslated).
    Service<void(CommandLine& line, const ItemAddress& address, CountedString& out)> parameterText{
        "RunTimeAccess().commandLines", "parameterText"};
    // The character that qualifies a name with its library.
    Service<uint8_t()> librarySeparator{"RunTimeAccess().commandLines", "librarySeparator"};
    // A class name resolved as the method running in the class item reads
    // it, any kind of class: 0 and the class (no library when it names
    // none), 1 when it names none, else the error.
    Service<int16_t(const CountedString& name, Library* classLibrary, int32_t classItem,
                    const ItemAddress& address, Library*& library, int32_t& item)>
        resolveClassName{"RunTimeAccess().commandLines", "resolveClassName"};
};

// The run state of the application that runs.
struct RunStateOperations {
    // The command flag that the library commands set.
    Service<void(bool on)> setCommandFlag{"RunTimeAccess().runState", "setCommandFlag"};
    // The installed menus: a menu class added at the end (nothing when the
    // table is full), every instance of a class taken out, the last one
    // taken out (false when none is installed).
    Service<void(Library* library, int32_t item)> installMenu{"RunTimeAccess().runState", "installMenu"};
    Service<void(Library* library, int32_t item)> removeMenuInstances{"RunTimeAccess().runState",
                                                                      "removeMenuInstances"};
    Service<bool()> removeLastMenu{"RunTimeAccess().runState", "removeLastMenu"};
    // The current search class (null library: none), and whether it is
    // the class.
    Service<void(Library* library, int32_t item)> setSearchClass{"RunTimeAccess().runState",
                                                                 "setSearchClass"};
    Service<bool(Library* library, int32_t item)> isSearchClass{"RunTimeAccess().runState", "isSearchClass"};
    // The application's current-record reference (its main file).
    Service<VariableReference*()> currentRecord{"RunTimeAccess().runState", "currentRecord"};
    // Leaves or enters the debugger's pause; leaving with clearQueue empties
    // the method queue.
    Service<void(uint8_t paused, uint8_t clearQueue)> setDebuggerPause{"RunTimeAccess().runState",
                                                                       "setDebuggerPause"};
    // The method queue of the run state (null when there is none).
    Service<ActionQueue*()> methodQueue{"RunTimeAccess().runState", "methodQueue"};
    // The method queue of the application record (null for a null record
    // or one without a queue); a push to its front is the queue's own push,
    // which leaves the debugger's pause first.
    Service<ActionQueue*(ApplicationRecord* application)> applicationMethodQueue{"RunTimeAccess().runState",
                                                                                 "applicationMethodQueue"};
};

// The windows and services of the shell around the libraries.
struct LibraryWindowOperations {
    // Tells every window the notification.
    Service<void(int32_t code, int32_t value)> notifyAllWindows{"RunTimeAccess().windows",
                                                                "notifyAllWindows"};
    // Releases the external component libraries.
    Service<void()> releaseExternalLibraries{"RunTimeAccess().windows", "releaseExternalLibraries"};
    // The class browser after browser (null: the first); false after the
    // last.
    Service<bool(NativeWindow*& browser)> nextClassBrowser{"RunTimeAccess().windows", "nextClassBrowser"};
    // The library's DDE session opens and closes with it.
    Service<void(Library* library)> openDdeSession{"RunTimeAccess().windows", "openDdeSession"};
    Service<void(Library* library)> closeDdeSession{"RunTimeAccess().windows", "closeDdeSession"};
    // The toolbars of a library that closes go with it.
    Service<void(Library* library)> removeLibraryToolbars{"RunTimeAccess().windows", "removeLibraryToolbars"};
};

struct RunTimeAccessTable {
    ExecutionContextOperations contexts;
    CommandLineOperations commandLines;
    RunStateOperations runState;
    LibraryWindowOperations windows;
};

RunTimeAccessTable& RunTimeAccess();
