/*
 * Converts dialog templates between their stored bytes and DialogTemplate. Reading goes through a
 * Reader whose failures stick, so a chain of reads needs one test; writing appends the same fields
 * through the Put helpers. The two functions must keep the same field order, or what one writes
 * the other misreads.
 */
#include "platform/modules/dialog_template.h"

namespace platform {

namespace {

// Walks the bytes without copying or owning them. Positions 0 to m_size are valid; m_size + 1
// marks a failure, after which further reads fail and AtEnd stays false.
class Reader {
public:
    Reader(const void* bytes, uint32_t size) : m_bytes(static_cast<const uint8_t*>(bytes)), m_size(size) {}

    bool Word(uint16_t& value) {
        // After a failure the unsigned difference wraps to a huge number and passes the first
        // test, so the second one is needed.
        if (m_size - m_position < 2 || m_position > m_size)
            return Fail();
        value = static_cast<uint16_t>(m_bytes[m_position] | (m_bytes[m_position + 1] << 8));
        m_position += 2;
        return true;
    }
    bool Signed(int16_t& value) {
        uint16_t word = 0;
        bool ok = Word(word);
        value = static_cast<int16_t>(word);
        return ok;
    }
    bool Long(uint32_t& value) {
        uint16_t low = 0, high = 0;
        bool ok = Word(low) && Word(high);
        // The low word is stored first: 00 00 C8 80 gives low 0 and high 0x80C8, so 0x80C80000.
        value = low | (uint32_t{high} << 16);
        return ok;
    }
    bool Text(std::string& value) {
        value.clear();
        while (m_position < m_size && m_bytes[m_position] != 0)
            value += static_cast<char>(m_bytes[m_position++]);
        // Reaching the end without a zero byte is a failure, even if characters were read.
        if (m_position >= m_size)
            return Fail();
        ++m_position;
        return true;
    }
    bool AtEnd() const { return m_position == m_size; }

private:
    bool Fail() {
        m_position = m_size + 1;
        return false;
    }

    const uint8_t* m_bytes;
    uint32_t m_size;
    uint32_t m_position = 0;
};

void PutWord(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutLong(std::vector<uint8_t>& out, uint32_t value) {
    PutWord(out, static_cast<uint16_t>(value));
    PutWord(out, static_cast<uint16_t>(value >> 16));
}

// The text must hold no zero byte itself, since Reader::Text would stop there and take the rest
// for the next field.
void PutText(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

} // namespace

bool ReadDialogTemplate(const void* bytes, uint32_t size, DialogTemplate& out) {
    // Clears what an earlier read left. A read that fails later may still leave out partly filled.
    out = DialogTemplate{};
    if (bytes == nullptr)
        return false;
    Reader reader(bytes, size);
    uint16_t count = 0;
    // && reads from left to right and stops at the first failure, which ties the order here to the
    // stored layout.
    if (!(reader.Long(out.style) && reader.Signed(out.x) && reader.Signed(out.y) &&
          reader.Signed(out.width) && reader.Signed(out.height) && reader.Word(out.fontSize) &&
          reader.Word(count) && reader.Text(out.fontName) && reader.Text(out.className) &&
          reader.Text(out.title)))
        return false;
    // The count is not trusted for reserving memory; if it promises more items than the bytes
    // hold, a read fails and ends the loop.
    for (uint16_t i = 0; i < count; ++i) {
        DialogItem item;
        if (!(reader.Long(item.style) && reader.Signed(item.x) && reader.Signed(item.y) &&
              reader.Signed(item.width) && reader.Signed(item.height) && reader.Word(item.id) &&
              reader.Text(item.className) && reader.Text(item.text)))
            return false;
        out.items.push_back(std::move(item));
    }
    return reader.AtEnd();
}

std::vector<uint8_t> WriteDialogTemplate(const DialogTemplate& dialog) {
    std::vector<uint8_t> out;
    PutLong(out, dialog.style);
    // The cast keeps the bits of a negative coordinate: -1 is stored as FF FF and Signed turns it
    // back into -1.
    PutWord(out, static_cast<uint16_t>(dialog.x));
    PutWord(out, static_cast<uint16_t>(dialog.y));
    PutWord(out, static_cast<uint16_t>(dialog.width));
    PutWord(out, static_cast<uint16_t>(dialog.height));
    PutWord(out, dialog.fontSize);
    PutWord(out, static_cast<uint16_t>(dialog.items.size()));
    PutText(out, dialog.fontName);
    PutText(out, dialog.className);
    PutText(out, dialog.title);
    for (const DialogItem& item : dialog.items) {
        PutLong(out, item.style);
        PutWord(out, static_cast<uint16_t>(item.x));
        PutWord(out, static_cast<uint16_t>(item.y));
        PutWord(out, static_cast<uint16_t>(item.width));
        PutWord(out, static_cast<uint16_t>(item.height));
        PutWord(out, item.id);
        PutText(out, item.className);
        PutText(out, item.text);
    }
    return out;
}

} // namespace platform
