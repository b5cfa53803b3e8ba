#include "core/host/combo_lines.h"

#include "core/host/missing_service.h"

ComboLineServices& ComboLines() {
    static ComboLineServices services;
    return services;
}

const char* FirstMissingComboLine() {
    const ComboLineServices& s = ComboLines();
    return FirstMissing(s.setLinesFromText, s.selectLine);
}

ComboLineRecord& RecordedComboLines() {
    static ComboLineRecord record;
    return record;
}

void InstallComboLineRecorder() {
    ComboLineServices& s = ComboLines();
    s.setLinesFromText = [](ComboBoxField* combo, const std::string& text) {
        ComboLineRecord& record = RecordedComboLines();
        record.combo = combo;
        record.text = text;
        // An earlier selection belongs to the old lines; dropping it means a non-empty selected
        // was made after the latest fill.
        record.selected.clear();
        ++record.fills;
    };
    s.selectLine = [](ComboBoxField* combo, const std::string& line) {
        RecordedComboLines().combo = combo;
        RecordedComboLines().selected = line;
    };
}
