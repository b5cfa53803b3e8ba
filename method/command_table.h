// The command table: the handler of every command number a stored line can
// carry.
//
// 700 entries, built on first use. Command n of 0 to 499 is at entry n and
// commands 1801 to 2000 at entries 500 to 699 (n - 1301). Entry 510 holds
// the external-command handler, which both command 510 and command 1811
// reach. No other number has an entry: a line of any other command goes to
// ExecuteUnknownCommand, never to an entry of another command.
//
// The handlers come from one list of (first number, last number, handler),
// the method language's own (method/command_list.cpp), which it installs in
// CommandTableSources() when the program starts (InstallCommandList, through
// InstallMethodAccess): the table holds no handler's header, so the commands
// may use the table and the interpreter freely. The commands of the subsystems above the method language
// (the channels, DDE, windows, SQL, ...) stand in that list as not built
// (their entries hold ExecuteUnknownCommand and are marked not built): each
// subsystem exports its own rows from its commands/ folder, and the
// application registers them at start-up (shell/app/command_registration.h). A registered row takes the place of the
// list's row in the table built then and in every table built later; a
// command whose row nobody registered stays not built. Built with the table
// are the block-command sets that the forward search for block ends uses.
#pragma once

#include <cstdint>
#include <span>

#include "core/memory/service.h"
#include "core/text/bit_set.h"

class CommandLine;
struct ItemAddress;

// A command handler: the decoded line and the running context's address
// (library, the context's live-object id, class item + 0x40000000); the
// answer is one of method_errors.h or an error number. Handlers that need a
// context answer 0 and do nothing when the address's context word is 0.
using CommandHandler = int16_t (*)(CommandLine& line, const ItemAddress& address);

// The default handler: blank lines, comment lines and every command without
// a handler of its own. It takes back the line's count (the line did no
// work) and answers 0. A command the table marks not built, run in a method
// (the address names a context), is the one exception: it ends the method
// with the error "<command name> is not built yet" (8240), made the current
// error so that an error handler may take it.
int16_t ExecuteUnknownCommand(CommandLine& line, const ItemAddress& address);

// The external-command handler that entry 510 holds.
int16_t ExecuteExternalFunctionCommands(CommandLine& line, const ItemAddress& address);

// One row of commands: the commands first to last run the handler.
struct CommandRow {
    uint16_t first;
    uint16_t last;
    CommandHandler handler;
};

// What the table is built from, which the method language installs
// (InstallCommandList, method/command_list.h); building a table before it
// did is a fatal error naming the service.
struct CommandTableSourceOperations {
    // The method language's rows, applied before the rows the subsystems
    // registered.
    Service<std::span<const CommandRow>()> builtInRows{"CommandTableSources()", "builtInRows"};
    // Called once the first table is built: the language is starting.
    Service<void()> languageStarting{"CommandTableSources()", "languageStarting"};
};

CommandTableSourceOperations& CommandTableSources();

constexpr int16_t CommandTableEntries = 700;
constexpr uint16_t LastDirectCommand = 499;
constexpr uint16_t ExternalCommand = 510;
constexpr uint16_t FirstHighCommand = 1801;
constexpr uint16_t LastHighCommand = 2000;
constexpr uint16_t HighCommandShift = 1301;

// The block-command sets (members are command - 10).
enum class BlockCommandSet {
    Openers,
    Closers,
    IfTargets,
    EndIf,
    RepeatEnds,
    EndWhile,
    EndFor,
    CaseOrEndSwitch,
    EndSwitch,
    Default,
    Count
};

class CommandTable {
public:
    // The table, built on first use. Inline: every line asks for it.
    static CommandTable& Instance() {
        if (s_built == nullptr)
            BuildCommandTable();
        return *s_built;
    }
    // Builds the table and the sets once; later calls do nothing.
    static void BuildCommandTable();
    // Empties the table at program end; the next use builds it again.
    static void FreeCommandTable();
    static bool IsBuilt();
    // Registers a subsystem's rows, which stay for the rest of the run (the
    // rows are the subsystem's constant array): they take the place of the
    // list's rows in the built table, if any, and in every table built later,
    // in the order of registration.
    static void RegisterRows(std::span<const CommandRow> rows);

    // The entry of a command, or -1 when the command has none.
    static int16_t EntryOf(uint16_t command) {
        if (command <= LastDirectCommand || command == ExternalCommand)
            return static_cast<int16_t>(command);
        if (command >= FirstHighCommand && command <= LastHighCommand)
            return static_cast<int16_t>(command - HighCommandShift);
        return -1;
    }
    CommandHandler HandlerOf(uint16_t command) const {
        int16_t entry = EntryOf(command);
        return entry < 0 ? ExecuteUnknownCommand : m_entries[entry];
    }
    bool IsBlockCommand(BlockCommandSet set, uint16_t command) const;
    // Whether the command's work is not built yet: a row of the table's
    // list that no subsystem replaced.
    bool IsNotBuilt(uint16_t command) const;
    // Whether a line of the command does no work at all, so that a loop may
    // step over it without calling its handler.
    bool Skips(uint16_t command) const;

private:
    friend class CommandTableOverride;
    CommandTable();
    void Apply(std::span<const CommandRow> rows);
    // The built table, which its holder in command_table.cpp owns; null
    // while none is built.
    static inline CommandTable* s_built = nullptr;
    CommandHandler m_entries[CommandTableEntries];
    bool m_notBuilt[CommandTableEntries];
    BitSet m_sets[static_cast<int>(BlockCommandSet::Count)];
};

// Swaps the handler of one command for the life of the object: tests and
// callers that run a command their own way.
class CommandTableOverride {
public:
    CommandTableOverride(uint16_t command, CommandHandler handler);
    ~CommandTableOverride();
    CommandTableOverride(const CommandTableOverride&) = delete;
    CommandTableOverride& operator=(const CommandTableOverride&) = delete;

private:
    int16_t m_entry;
    CommandHandler m_previous = nullptr;
};
