/*
 * Takes the texts of a component library's string table apart by searching for their separators.
 */
#include "externals/host/entry_string.h"

bool IsExportNameString(const std::string& text) {
    return !text.empty() && text[0] == '*';
}

std::string ExportNameOfString(const std::string& text) {
    // substr throws on an empty text, so IsExportNameString must have accepted the text first.
    return text.substr(1, ExportNameCapacity);
}

uint32_t EntryIdOfString(const std::string& text) {
    size_t colon = text.find(':');
    if (colon == std::string::npos)
        return 0;
    uint32_t id = 0;
    for (size_t i = colon + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        id = id * 10 + static_cast<uint32_t>(text[i] - '0');
    return id;
}

std::string EntryNameOfString(const std::string& text) {
    std::string name = text;
    // "Date and Time~dadd():259670018" becomes "Date and Time~dadd"; the group stays part of the
    // name.
    if (name.find(':') != std::string::npos) {
        size_t open = name.find('(');
        if (open != std::string::npos)
            name.erase(open);
        if (!name.empty() && name[0] == '=')
            name.erase(0, 1);
    }
    if (name.size() > static_cast<size_t>(EntryNameCapacity))
        name.resize(EntryNameCapacity);
    return name;
}
