// The method editor's command list shown in a list field: the rows of a
// CommandListModel as the field's lines, each indented by its depth, the
// model's current row the field's current line. A click on a group heading
// opens the groups on the path to it; showing a command opens its group and
// makes its line current.
//
// The list of the program is the command group list the component host
// built at start-up, its external commands named by the component host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "method/text/command_list_window.h"

class ListFieldBase;

// Blanks a depth indents a line by.
constexpr int32_t CommandListIndentBlanks = 3;

class CommandListView {
public:
    CommandListView(ListFieldBase& list, CommandListModel model);

    // The program's list: the command group list with the component host's
    // external commands; empty before the group list is loaded.
    static CommandListModel ProgramModel();

    const CommandListModel& Model() const { return m_model; }
    // The lines as shown, first line first.
    const std::vector<std::string>& Lines() const { return m_lines; }
    // Shows and makes current the command's line (510 with the external
    // entry's id); false, nothing current, for a command the list lacks.
    bool ShowCommand(int16_t command, uint32_t entryId);
    // A click on the line (from 1): its row becomes current, and a heading
    // shows its group opened.
    void ClickLine(int32_t line);

private:
    void Fill();

    ListFieldBase& m_list;
    CommandListModel m_model;
    std::vector<std::string> m_lines;
};
