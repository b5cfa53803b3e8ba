// The method editor's command list as its list field shows it: an outline
// of command groups whose rows are command names, the external commands of
// the component libraries among them. The list is a sequence of entries
// read by position from 1: a built-in command (1 to 499, 1800 to 1999), an
// external command by its group key (2000 and above), -1 opening the group
// of the entry before it, -2 closing it, 0 ending the list; any other value
// is a group heading when a group follows it, else ignored.
//
// The model keeps where each command stands in the list (a table by
// command slot, sized from the largest key present), the position whose
// groups are open, and the rows that shows: each a name behind an indent
// mark for its depth, and the entry's position.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CountedString;

// The command that stands for an external command.
constexpr int16_t CommandExternalEntry = 510;
// The built-in command slots: 1 to 499, then 1800 to 1999 from 499.
constexpr int32_t BuiltInCommandSlots = 698;
// The name of a built-in command: this text number plus the command.
constexpr int32_t CommandNameTextOffset = 2000;

struct CommandListRow {
    // The indent mark (2, 9, the depth) and the name.
    std::string text;
    int16_t position = 0;
    int16_t depth = 0;
};

// What the list asks of the component libraries' external commands.
struct CommandListExternals {
    // The name of the external command of the group key.
    std::function<void(int16_t key, CountedString& out)> name;
    // The entry id of the group key, and the group key of an entry id.
    std::function<uint32_t(int16_t key)> entryIdOfKey;
    std::function<int16_t(uint32_t entryId)> keyOfEntryId;
};

class CommandListModel {
public:
    // The entries from position 1 (the vector's first element is position
    // 1), ending with 0.
    CommandListModel(std::vector<int16_t> entries, CommandListExternals externals);

    // Whether the entry is a command: built-in or external.
    static bool IsCommand(int16_t entry);
    static bool IsBuiltIn(int16_t entry);
    // The slot of a command in the position table; -1 for none.
    static int32_t SlotOf(int16_t command);

    int16_t Entry(int32_t position) const;
    int32_t Length() const { return static_cast<int32_t>(m_entries.size()); }
    // The position of the command's entry, 0 when the list has none.
    int16_t PositionOf(int16_t command) const;
    int32_t PositionTableSize() const { return static_cast<int32_t>(m_positions.size()); }
    // The name of the entry at the position; empty for a marker or an
    // entry that is no command and heads no group.
    void NameAt(int32_t position, CountedString& out) const;

    // The headings of the groups around the position, outermost first.
    std::vector<int16_t> Parents(int32_t position) const;
    // The next entry at the same depth (0 at the end of the group), the
    // first child when a group opens right after the entry, and the heading
    // of the enclosing group (0 at the top).
    void GetTreeNeighbours(int32_t position, int16_t& nextSibling, int16_t& firstChild,
                           int16_t& parent) const;

    // Fills the rows with the groups on the path to the position opened and
    // makes its row current, unless it is the position shown already.
    void ShowPosition(int16_t position);
    int16_t ShownPosition() const { return m_shown; }
    const std::vector<CommandListRow>& Rows() const { return m_rows; }
    // The current row's index in Rows(), -1 for none.
    int32_t CurrentRow() const { return m_current; }
    void SetCurrentRow(int32_t row) { m_current = row; }

    // Shows and selects the command's row: 510 stands for the external
    // entry of the id. A command the list does not hold selects nothing
    // (false).
    bool SelectCommand(int16_t command, uint32_t entryId);
    // The command of the current row: a built-in command, or 510 and the
    // external entry's id; 0 otherwise.
    int16_t CommandForCurrentRow(uint32_t& entryId) const;

    // Searches the whole list, next to the from position (or from the first
    // or last position when from is 0), for a command whose upper-cased,
    // trimmed name holds every word, the first one at its start; shows and
    // selects it. The position found, or 0.
    int16_t FindNextMatch(const std::vector<std::string>& words, bool backwards, int16_t from);

private:
    bool Matches(int32_t position, const std::vector<std::string>& words) const;

    std::vector<int16_t> m_entries;
    CommandListExternals m_externals;
    std::vector<int16_t> m_positions;
    int16_t m_shown = -1;
    std::vector<CommandListRow> m_rows;
    int32_t m_current = -1;
};
