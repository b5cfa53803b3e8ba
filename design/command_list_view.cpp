/*
 * Keeps a list field in step with a command list model: the constructor, ShowCommand and a click
 * on a heading change the model, then Fill rebuilds the whole field from its rows. Line n of the
 * field stands for row n - 1 of the model, and ClickLine relies on that match. ProgramModel builds
 * the model from the command group list and looks up external commands at the moment they are
 * asked for.
 */
#include "design/command_list_view.h"

#include "core/memory/counted_string.h"
#include "externals/host/component_kinds.h"
#include "externals/host/external_manager.h"
#include "fields/list_field_base.h"
#include "method/text/command_group_list.h"

namespace {

// The row's text after its indent mark, indented by blanks.
std::string LineText(const CommandListRow& row) {
    constexpr size_t MarkLength = 3;
    // A text of three characters or fewer has nothing after its mark and gives an empty name. At
    // depth 2 the name follows 2 * 3 = 6 blanks.
    std::string name = row.text.size() > MarkLength ? row.text.substr(MarkLength) : std::string();
    return std::string(static_cast<size_t>(row.depth * CommandListIndentBlanks), ' ') + name;
}

} // namespace

CommandListView::CommandListView(ListFieldBase& list, CommandListModel model)
    : m_list(list), m_model(std::move(model)) {
    m_model.ShowPosition(0);
    Fill();
}

CommandListModel CommandListView::ProgramModel() {
    std::vector<int16_t> entries;
    if (const CommandGroupList* groups = CommandGroupList::Instance())
        for (int32_t n = 1; n < groups->WordCount(); ++n)
            entries.push_back(groups->Word(n));
    // The entries end with a 0, added here when the group list does not bring one, so without a
    // group list the model gets the single entry 0.
    if (entries.empty() || entries.back() != 0)
        entries.push_back(0);
    CommandListExternals externals;
    externals.name = [](int16_t key, CountedString& out) {
        const ExternalManager* manager = CurrentExternalManager();
        out.AssignCText(manager != nullptr ? manager->EntryNameByKeys(key, KeySpaceCommands).c_str() : "");
    };
    externals.entryIdOfKey = [](int16_t key) -> uint32_t {
        const ExternalManager* manager = CurrentExternalManager();
        return manager != nullptr ? manager->EntryIdByKeys(key, KeySpaceCommands) : 0;
    };
    externals.keyOfEntryId = [](uint32_t entryId) -> int16_t {
        const ExternalManager* manager = CurrentExternalManager();
        return manager != nullptr ? manager->GroupKeyById(entryId, KeySpaceCommands) : 0;
    };
    return CommandListModel(std::move(entries), std::move(externals));
}

void CommandListView::Fill() {
    m_list.SetCurrentLine(0, false);
    // Deleting from the last line up keeps the numbers of the remaining lines valid.
    for (int32_t line = m_list.LineCount(); line >= 1; --line)
        m_list.DeleteLine(line);
    m_lines.clear();
    for (const CommandListRow& row : m_model.Rows()) {
        m_lines.push_back(LineText(row));
        String255 text;
        text.SetBytes(m_lines.back().data(),
                      static_cast<int32_t>(std::min<size_t>(m_lines.back().size(), 255)));
        m_list.InsertLine(0, text, static_cast<uint32_t>(row.position));
    }
    if (m_model.CurrentRow() >= 0) {
        m_list.SetCurrentLine(m_model.CurrentRow() + 1, true);
        m_list.ScrollToLine(m_model.CurrentRow() + 1, false, true);
    }
    m_list.RefreshAll(false);
}

bool CommandListView::ShowCommand(int16_t command, uint32_t entryId) {
    bool found = m_model.SelectCommand(command, entryId);
    // An unknown command also clears the model's current row, so that Fill leaves no line current.
    if (!found)
        m_model.SetCurrentRow(-1);
    Fill();
    return found;
}

void CommandListView::ClickLine(int32_t line) {
    const std::vector<CommandListRow>& rows = m_model.Rows();
    if (line < 1 || line > static_cast<int32_t>(rows.size()))
        return;
    int16_t position = rows[static_cast<size_t>(line - 1)].position;
    if (!CommandListModel::IsCommand(m_model.Entry(position))) {
        int16_t next = 0, firstChild = 0, parent = 0;
        m_model.GetTreeNeighbours(position, next, firstChild, parent);
        // A heading without a child changes nothing, not even the current line.
        if (firstChild > 0) {
            m_model.ShowPosition(firstChild);
            Fill();
        }
        return;
    }
    m_model.SetCurrentRow(line - 1);
    m_list.SetCurrentLine(line, true);
}
