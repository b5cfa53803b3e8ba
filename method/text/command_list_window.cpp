/*
 * Presents a flat sequence of entries as an outline that can be opened, selected in and searched.
 * The constructor indexes the commands by slot; after that the entries stay fixed, and
 * ShowPosition derives the visible rows from them. SelectCommand and FindNextMatch each work out a
 * position and pass it to ShowPosition, while CommandForCurrentRow goes back from the current row
 * to a command. Positions count from 1, with 0 for none.
 */
#include "method/text/command_list_window.h"

#include <algorithm>
#include <cctype>

#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"

namespace {

constexpr int16_t OpensGroup = -1;
constexpr int16_t ClosesGroup = -2;
constexpr int16_t EndsList = 0;
// The bytes of the indent mark in front of a row's text.
constexpr char IndentMarkFirst = 2;
constexpr char IndentMarkSecond = 9;

std::string UpperTrimmed(const CountedString& name) {
    std::string text(reinterpret_cast<const char*>(name.Text()), name.Length());
    size_t first = text.find_first_not_of(' ');
    size_t last = text.find_last_not_of(' ');
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

CommandListModel::CommandListModel(std::vector<int16_t> entries, CommandListExternals externals)
    : m_entries(std::move(entries)), m_externals(std::move(externals)) {
    // Sizing the table by the largest slot present leaves it empty when the list holds no command,
    // since -1 + 1 is 0.
    int32_t largest = -1;
    for (int16_t entry : m_entries)
        largest = std::max(largest, SlotOf(entry));
    m_positions.assign(static_cast<size_t>(largest + 1), 0);
    for (int32_t position = 1; position <= Length(); ++position) {
        int16_t entry = Entry(position);
        if (entry == EndsList)
            break;
        int32_t slot = SlotOf(entry);
        // A zero still in the table means the command has not been met, so of two entries with the
        // same command the first keeps the slot.
        if (slot >= 0 && m_positions[static_cast<size_t>(slot)] == 0)
            m_positions[static_cast<size_t>(slot)] = static_cast<int16_t>(position);
    }
}

bool CommandListModel::IsBuiltIn(int16_t entry) {
    return (entry >= 1 && entry <= 499) || (entry >= 1800 && entry <= 1999);
}

bool CommandListModel::IsCommand(int16_t entry) {
    return IsBuiltIn(entry) || entry >= 2000;
}

int32_t CommandListModel::SlotOf(int16_t command) {
    if (command >= 1 && command <= 499)
        return command;
    if (command >= 1800 && command <= 1999)
        return command - 1301;
    // External keys follow straight on from the built-in slots: 1999 lies in slot 698, 2000 in 699
    // and 2001 in 700.
    if (command >= 2000)
        return command - 1999 + BuiltInCommandSlots;
    return -1;
}

int16_t CommandListModel::Entry(int32_t position) const {
    // Answering with the end marker outside the list lets callers look one or two entries ahead
    // without a bounds check.
    return position >= 1 && position <= Length() ? m_entries[static_cast<size_t>(position - 1)] : EndsList;
}

int16_t CommandListModel::PositionOf(int16_t command) const {
    int32_t slot = SlotOf(command);
    return slot >= 0 && slot < PositionTableSize() ? m_positions[static_cast<size_t>(slot)] : 0;
}

void CommandListModel::NameAt(int32_t position, CountedString& out) const {
    out.SetLength(0);
    int16_t entry = Entry(position);
    // The order of the tests decides: a number in the built-in range is taken as a command even
    // when a group follows it, so 12 gives text 2012.
    if (IsBuiltIn(entry))
        LoadResourceText(entry + CommandNameTextOffset, out);
    else if (entry >= 2000 && m_externals.name)
        m_externals.name(entry, out);
    else if (entry > 0 && Entry(position + 1) == OpensGroup)
        LoadResourceText(entry, out);
}

std::vector<int16_t> CommandListModel::Parents(int32_t position) const {
    std::vector<int16_t> chain;
    // Openings push their heading and closings pop it, so what is left are the groups still open
    // just before the position. In 600, -1, 5, -2, 601, -1, 6, -2, 0 position 7 has the chain 5
    // alone.
    for (int32_t at = 1; at < position && at <= Length(); ++at) {
        int16_t entry = Entry(at);
        if (entry == EndsList)
            break;
        if (entry == OpensGroup)
            chain.push_back(static_cast<int16_t>(at - 1));
        else if (entry == ClosesGroup && !chain.empty())
            chain.pop_back();
    }
    return chain;
}

void CommandListModel::GetTreeNeighbours(int32_t position, int16_t& nextSibling, int16_t& firstChild,
                                         int16_t& parent) const {
    nextSibling = firstChild = parent = 0;
    std::vector<int16_t> chain = Parents(position);
    if (!chain.empty())
        parent = chain.back();
    int32_t at = position + 1;
    if (Entry(at) == OpensGroup) {
        if (Entry(at + 1) != ClosesGroup && Entry(at + 1) != EndsList)
            firstChild = static_cast<int16_t>(at + 1);
        // Past the group: its -1 to its matching -2.
        int32_t depth = 0;
        // For position 1 of 600, -1, 5, -2, 601, -1, 6, -2, 0 the walk runs from 2 to 4, and the
        // sibling is read at 5.
        for (; at <= Length(); ++at) {
            int16_t entry = Entry(at);
            if (entry == OpensGroup)
                ++depth;
            else if (entry == ClosesGroup && --depth == 0)
                break;
            else if (entry == EndsList)
                return;
        }
        ++at;
    }
    int16_t entry = Entry(at);
    if (entry != ClosesGroup && entry != EndsList && entry != OpensGroup)
        nextSibling = static_cast<int16_t>(at);
}

void CommandListModel::ShowPosition(int16_t position) {
    if (position == m_shown)
        return;
    std::vector<int16_t> open = Parents(position);
    m_rows.clear();
    m_current = -1;
    // The depth of the walk, and how deep the open groups reach: children
    // are shown only below headings on the path.
    int16_t depth = 0;
    int16_t shownDepth = 0;
    String255 name;
    for (int32_t at = 1; at <= Length(); ++at) {
        int16_t entry = Entry(at);
        if (entry == EndsList)
            break;
        if (entry == OpensGroup) {
            // A group opens only if its heading is the next one on the path and its parents are
            // open already. With position 7 of the sequence used in Parents, open is {5}: the
            // group at 1 stays shut, the one at 5 opens, and the rows are those of positions 1, 5
            // and 7, the last of them current.
            if (depth == shownDepth && depth < static_cast<int16_t>(open.size()) &&
                open[static_cast<size_t>(depth)] == at - 1)
                ++shownDepth;
            ++depth;
            continue;
        }
        if (entry == ClosesGroup) {
            if (depth > 0)
                --depth;
            shownDepth = std::min(shownDepth, depth);
            continue;
        }
        if (depth > shownDepth)
            continue;
        NameAt(at, name);
        if (name.IsEmpty())
            continue;
        CommandListRow row;
        // At depth 0 the third byte is a zero, so the text has to be read by its length and not as
        // a C string.
        row.text = std::string{IndentMarkFirst, IndentMarkSecond, static_cast<char>(depth)};
        row.text.append(reinterpret_cast<const char*>(name.Text()), name.Length());
        row.position = static_cast<int16_t>(at);
        row.depth = depth;
        if (at == position)
            m_current = static_cast<int32_t>(m_rows.size());
        m_rows.push_back(std::move(row));
    }
    m_shown = position;
}

bool CommandListModel::SelectCommand(int16_t command, uint32_t entryId) {
    if (command == CommandExternalEntry) {
        if (!m_externals.keyOfEntryId)
            return false;
        command = m_externals.keyOfEntryId(entryId);
        if (command < 2000)
            return false;
    } else if (!IsBuiltIn(command)) {
        // External keys are refused here: they have to come as 510 with an entry id.
        return false;
    }
    int16_t position = PositionOf(command);
    if (position == 0)
        return false;
    ShowPosition(position);
    return m_current >= 0;
}

int16_t CommandListModel::CommandForCurrentRow(uint32_t& entryId) const {
    entryId = 0;
    if (m_current < 0 || m_current >= static_cast<int32_t>(m_rows.size()))
        return 0;
    int16_t entry = Entry(m_rows[static_cast<size_t>(m_current)].position);
    if (IsBuiltIn(entry))
        return entry;
    if (entry >= 2000) {
        entryId = m_externals.entryIdOfKey ? m_externals.entryIdOfKey(entry) : 0;
        return CommandExternalEntry;
    }
    return 0;
}

bool CommandListModel::Matches(int32_t position, const std::vector<std::string>& words) const {
    if (!IsCommand(Entry(position)))
        return false;
    String255 name;
    NameAt(position, name);
    std::string text = UpperTrimmed(name);
    for (size_t i = 0; i < words.size(); ++i) {
        std::string word = words[i];
        for (char& c : word)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        size_t at = text.find(word);
        // Only the first word is tied to the start; the others may lie anywhere, even overlapping.
        // SET and COL both fit SET COLUMN, COL alone does not.
        if (at == std::string::npos || (i == 0 && at != 0))
            return false;
    }
    return true;
}

int16_t CommandListModel::FindNextMatch(const std::vector<std::string>& words, bool backwards, int16_t from) {
    int32_t last = Length();
    for (int32_t at = 1; at <= Length(); ++at)
        if (Entry(at) == EndsList) {
            last = at - 1;
            break;
        }
    int32_t step = backwards ? -1 : 1;
    // The from position itself is passed over, so a repeated search moves on; the search does not
    // wrap round at either end.
    int32_t start = from > 0 ? from + step : (backwards ? last : 1);
    for (int32_t at = start; at >= 1 && at <= last; at += step) {
        if (!Matches(at, words))
            continue;
        ShowPosition(static_cast<int16_t>(at));
        return static_cast<int16_t>(at);
    }
    return 0;
}
