// What the SQL sessions ask of a combo box field: its list filled from one
// text (lines joined by "+") and one of its lines selected.
//
// The combo box field installs the real services once it exists; until
// then InstallComboLineRecorder puts in a stand-in that fills nothing and
// records what it was given (ComboLineRecord), which InstallHeadlessHost
// and the application host install.
#pragma once

#include <string>

#include "core/memory/service.h"

class ComboBoxField;

struct ComboLineServices {
    // ComboBoxField::SetLinesFromText: the lines of the text fill the list.
    Service<void(ComboBoxField* combo, const std::string& text)> setLinesFromText{"ComboLines()",
                                                                                  "setLinesFromText"};
    // ComboBoxField::SelectLine: the first line equal to the text selected.
    Service<void(ComboBoxField* combo, const std::string& line)> selectLine{"ComboLines()", "selectLine"};
};

// The process-wide table.
ComboLineServices& ComboLines();

// The first service of the table nobody installed, or null.
const char* FirstMissingComboLine();

// What the recording stand-in was last given.
struct ComboLineRecord {
    ComboBoxField* combo = nullptr;
    std::string text;
    std::string selected;
    int32_t fills = 0;
};
ComboLineRecord& RecordedComboLines();

// The recording stand-in.
void InstallComboLineRecorder();
