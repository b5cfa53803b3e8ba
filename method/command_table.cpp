/*
 * Finds the handler of a command by its number, through a table filled in layers: the default
 * handler everywhere, then the built-in rows, the external-command handler and last the registered
 * rows, so that a later layer replaces an earlier one. The registered rows are kept apart from the
 * table, which lets a table that was freed and built again receive them once more. The same build
 * fills the block-command sets. CommandTableOverride works on the finished table and exchanges one
 * entry for as long as the object lives.
 */
#include "method/command_table.h"

#include <memory>
#include <new>
#include <vector>

#include "core/host/program_state.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/text/resource_text.h"
#include "method/application_error.h"
#include "method/interpreter_state.h"
#include "method/method_errors.h"
#include "method/store/command_templates.h"
#include "method/stored_method_line.h"

namespace {

// The block-command sets: each list ends with 0.
constexpr uint16_t Openers[] = {20, 21, 22, 38, 28, 32, 33, 34, 169, 171, 174, 0};
constexpr uint16_t Closers[] = {27, 29, 30, 31, 14, 35, 172, 177, 0};
constexpr uint16_t IfTargets[] = {23, 24, 25, 26, 27, 0};
constexpr uint16_t EndIf[] = {27, 0};
constexpr uint16_t RepeatEnds[] = {29, 30, 31, 14, 0};
constexpr uint16_t EndWhile[] = {35, 0};
constexpr uint16_t EndFor[] = {172, 0};
constexpr uint16_t CaseOrEndSwitch[] = {175, 177, 0};
constexpr uint16_t EndSwitch[] = {177, 0};
constexpr uint16_t Default[] = {176, 0};
// The constructor uses the place in this array as the number of the set, so the order must follow
// BlockCommandSet. The assertion below compares the counts and would not notice two lists that
// changed places.
constexpr const uint16_t* BlockSets[] = {Openers,  Closers, IfTargets,       EndIf,     RepeatEnds,
                                         EndWhile, EndFor,  CaseOrEndSwitch, EndSwitch, Default};
static_assert(sizeof BlockSets / sizeof BlockSets[0] == static_cast<int>(BlockCommandSet::Count));

// Members of the block-command sets are stored as command - 10.
constexpr int32_t BlockSetBase = 10;

std::unique_ptr<CommandTable>& TableHolder() {
    static std::unique_ptr<CommandTable> table;
    return table;
}

// The rows the subsystems registered, in the order of registration.
std::vector<std::span<const CommandRow>>& RegisteredRows() {
    // Made on the first call, so that a registration does not depend on the order in which the
    // program's static objects are set up.
    static std::vector<std::span<const CommandRow>> rows;
    return rows;
}

} // namespace

CommandTableSourceOperations& CommandTableSources() {
    static CommandTableSourceOperations sources;
    return sources;
}

namespace {

// A command whose work is not built yet, run in a method: the error
// "<command name> is not built yet" becomes the current error, and the
// answer is that of a command that reported it, so that the method ends
// with that error shown unless an error handler takes it.
int16_t AnswerNotBuilt(CommandLine& line) {
    CommandTemplate shape;
    GetCommandTemplate(shape, static_cast<int16_t>(line.Command()), 0);
    String255 name;
    LoadResourceText(shape.nameText, name);
    String255 text;
    LoadResourceText(ErrorCommandNotBuilt, text);
    text.SubstituteDollar(name);
    SetApplicationErrorCodeAndText(ErrorCommandNotBuilt, &text);
    return CommandOfferError;
}

} // namespace

int16_t ExecuteUnknownCommand(CommandLine& line, const ItemAddress& address) {
    // The table's mark is asked because blank lines, comment lines and commands not built share
    // this handler, and the mark alone tells them apart.
    if (address.m_word1 != 0 && CommandTable::Instance().IsNotBuilt(line.Command()))
        return AnswerNotBuilt(line);
    --Interpreter().executedLineCount;
    return 0;
}

// The external routine commands are the component host's.
int16_t ExecuteExternalFunctionCommands(CommandLine& line, const ItemAddress& address) {
    return ProgramState().externals.runRoutineCommand(line, address);
}

CommandTable::CommandTable() {
    // All entries get a value before any row is applied, so a number that no row covers runs the
    // default handler and does not count as not built.
    for (int16_t i = 0; i < CommandTableEntries; ++i) {
        m_entries[i] = ExecuteUnknownCommand;
        m_notBuilt[i] = false;
    }
    Apply(CommandTableSources().builtInRows());
    // Set after the built-in rows, so none of them can displace it, but before the registered
    // rows, which can. Command 1811 arrives here too: 1811 - 1301 = 510.
    m_entries[ExternalCommand] = ExecuteExternalFunctionCommands;
    for (std::span<const CommandRow> rows : RegisteredRows())
        Apply(rows);
    for (int set = 0; set < static_cast<int>(BlockCommandSet::Count); ++set) {
        m_sets[set].Init(BitSet::CharacterSetWords);
        for (const uint16_t* command = BlockSets[set]; *command != 0; ++command)
            m_sets[set].Add(*command - BlockSetBase);
    }
}

void CommandTable::Apply(std::span<const CommandRow> rows) {
    // The counter is wider than the row's numbers, so a row that ends at 65535 still ends the loop
    // instead of wrapping to 0.
    for (const CommandRow& row : rows)
        for (uint32_t command = row.first; command <= row.last; ++command) {
            int16_t entry = EntryOf(static_cast<uint16_t>(command));
            // Numbers without an entry are passed over: a row of 495 to 510 sets entries 495 to
            // 499 and 510.
            if (entry < 0)
                continue;
            // Handler and mark are written together, so a row with a handler also takes away the
            // mark an earlier row left.
            m_entries[entry] = row.handler != nullptr ? row.handler : ExecuteUnknownCommand;
            m_notBuilt[entry] = row.handler == nullptr;
        }
}

// The handler is compared as well as the mark: while a CommandTableOverride stands on a marked
// command, the command counts as built.
bool CommandTable::IsNotBuilt(uint16_t command) const {
    int16_t entry = EntryOf(command);
    return entry >= 0 && m_notBuilt[entry] && m_entries[entry] == ExecuteUnknownCommand;
}

// A command not built has the default handler too, but its line must still reach that handler,
// which reports the error.
bool CommandTable::Skips(uint16_t command) const {
    return HandlerOf(command) == ExecuteUnknownCommand && !IsNotBuilt(command);
}

void CommandTable::BuildCommandTable() {
    std::unique_ptr<CommandTable>& table = TableHolder();
    if (table)
        return;
    table.reset(new (std::nothrow) CommandTable());
    if (!table)
        FatalOutOfMemory();
    // Set before the call below, so that code run by languageStarting can ask for Instance()
    // without starting a second build.
    s_built = table.get();
    // The language is starting: the data facade may now declare variables.
    CommandTableSources().languageStarting();
}

void CommandTable::FreeCommandTable() {
    s_built = nullptr;
    TableHolder().reset();
}

bool CommandTable::IsBuilt() {
    return TableHolder() != nullptr;
}

// The span refers to the caller's array and copies no rows. Where two registrations name the same
// command, the later one holds.
void CommandTable::RegisterRows(std::span<const CommandRow> rows) {
    RegisteredRows().push_back(rows);
    if (s_built != nullptr)
        s_built->Apply(rows);
}

bool CommandTable::IsBlockCommand(BlockCommandSet set, uint16_t command) const {
    // Count is no set and would index past the array; a command below 10 would give a negative
    // member number.
    if (set == BlockCommandSet::Count || command < BlockSetBase)
        return false;
    return m_sets[static_cast<int>(set)].Test(command - BlockSetBase);
}

// Overrides of one command must end in the reverse order of their making, since each puts back the
// handler it found. Commands that share an entry are overridden together.
CommandTableOverride::CommandTableOverride(uint16_t command, CommandHandler handler)
    : m_entry(CommandTable::EntryOf(command)) {
    if (m_entry < 0)
        return;
    CommandTable& table = CommandTable::Instance();
    m_previous = table.m_entries[m_entry];
    table.m_entries[m_entry] = handler;
}

// IsBuilt is asked first because Instance() would build a new table if the old one had already
// been freed.
CommandTableOverride::~CommandTableOverride() {
    if (m_entry >= 0 && CommandTable::IsBuilt())
        CommandTable::Instance().m_entries[m_entry] = m_previous;
}
