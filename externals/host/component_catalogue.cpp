/*
 * Builds one run of length-prefixed items from entry texts and leaves each text shortened for the
 * caller; whether a library is hidden carries over from call to call, so its entries must come
 * together and in order, the flagged first one leading.
 */
#include "externals/host/component_catalogue.h"

#include <cstring>

#include "core/memory/fatal_error.h"

void ComponentCatalogue::AddEntry(std::string& text, bool firstOfLibrary) {
    size_t first = text.find_first_not_of(' ');
    size_t last = text.find_last_not_of(' ');
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    if (firstOfLibrary)
        m_hidden = false;
    if (!text.empty() && text[0] == '~') {
        text.erase(0, 1);
        m_hidden = true;
    }
    if (m_hidden)
        return;
    // Only a text with a colon is catalogued. "Text~Trim(s):c" has "(" at 9 and the colon at 12,
    // so the item is "Text~Trim" and the text left is "Trim(s):c".
    size_t colon = text.find(':');
    if (colon != std::string::npos) {
        size_t open = text.find('(');
        std::string item = text.substr(0, open != std::string::npos && open < colon ? open : colon);
        if (item.find('~') == std::string::npos && firstOfLibrary)
            item.insert(0, 1, '~');
        Append(item);
    }
    size_t tilde = text.find('~');
    if (tilde != std::string::npos)
        text.erase(0, tilde + 1);
}

void ComponentCatalogue::Append(const std::string& item) {
    // The length must fit its one byte, so a longer item is cut to 255.
    size_t length = item.size() > 255 ? 255 : item.size();
    int32_t at = m_block.Length();
    if (!m_block.Resize(at + 1 + static_cast<int32_t>(length)))
        FatalOutOfMemory();
    m_block.SetLength(at + 1 + static_cast<int32_t>(length));
    uint8_t* data = m_block.Data();
    data[at] = static_cast<uint8_t>(length);
    std::memcpy(data + at + 1, item.data(), length);
}

std::string ComponentCatalogue::Bytes() const {
    if (m_block.Data() == nullptr)
        return std::string();
    return std::string(reinterpret_cast<const char*>(m_block.Data()), static_cast<size_t>(m_block.Length()));
}

void ComponentCatalogue::Clear() {
    m_block.Resize(0);
    m_hidden = false;
}
