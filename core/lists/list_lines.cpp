// Operations on the lines of a list: adding, inserting, deleting and
// emptying lines, the counts and the current line, line texts, exchanging
// and moving lines, and the two flag bits of every line with the selection
// operations on them.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/core_errors.h"
#include "core/host/user_dialogs.h"
#include "core/lists/list_attached.h"
#include "core/lists/list_lines.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/rows/list_object.h"
#include "core/rows/packed_row_codec.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"

namespace {

constexpr int32_t LargestMaximum = 1000000000;

// Byte 1 of a line: its flags.
constexpr uint8_t LineSelected = 1;
constexpr uint8_t LineSavedSelection = 2;

// Not null at any time: SetListCancelPoll puts PollUserForCancel back when it is given null, so
// SelectLines calls it without a test.
bool (*g_cancelPoll)(bool) = PollUserForCancel;

// The two selection bits after a selection operation.
uint8_t SelectFlags(int32_t operation, uint8_t flags) {
    bool b0 = (flags & LineSelected) != 0;
    bool b1 = (flags & LineSavedSelection) != 0;
    // Only operations 3 and 5 change the saved bit; the others leave it as it was. With flags 3
    // (both bits set), operation 8 gives 2, since the selected bit becomes true != true. With
    // flags 1, operation 5 also gives 2.
    switch (operation) {
    case 0:
        b0 = true;
        break;
    case 1:
        b0 = false;
        break;
    case 2:
        b0 = !b0;
        break;
    case 3:
        b1 = b0;
        break;
    case 4:
        b0 = b1;
        break;
    case 5:
        std::swap(b0, b1);
        break;
    case 6:
        b0 = b0 && b1;
        break;
    case 7:
        b0 = b0 || b1;
        break;
    case 8:
        b0 = b0 != b1;
        break;
    default:
        return flags;
    }
    // The other six bits of the byte are carried over: flags 0x81 with operation 1 give 0x80.
    return static_cast<uint8_t>((flags & ~(LineSelected | LineSavedSelection)) | (b0 ? LineSelected : 0) |
                                (b1 ? LineSavedSelection : 0));
}

} // namespace

bool (*SetListCancelPoll(bool (*poll)(bool)))(bool) {
    bool (*previous)(bool) = g_cancelPoll;
    g_cancelPoll = poll != nullptr ? poll : PollUserForCancel;
    return previous;
}

// Returns the start of the line and, through text, the bytes after its fixed part. With a width of
// 10, a line of 17 bytes has 7 bytes of text. Both pointers lead into the list's own buffer, so
// use them before any line is resized.
const uint8_t* ListObject::TextOfLine(int32_t line, const uint8_t*& text, int32_t& length) {
    LoadLine(-1, false);
    BlockPosition at;
    int32_t lineLength = 0;
    LineBytes(line, at, lineLength);
    text = at.Address() + m_lines.width;
    length = std::max(lineLength - m_lines.width, 0);
    return at.Address();
}

uint8_t* ListObject::SetTextOfLine(int32_t line, const uint8_t* text, int32_t length) {
    // The text may be a cell's view into this very line buffer.
    std::vector<uint8_t> copy(text, text + (text != nullptr ? length : 0));
    LoadLine(-1, false);
    BlockPosition at;
    // Resizing can move the line, so its address is taken from the position given back here, not
    // before.
    ResizeLine(line, m_lines.width + length, at, nullptr);
    if (!copy.empty())
        std::memcpy(at.Address() + m_lines.width, copy.data(), copy.size());
    return at.Address();
}

uint8_t* ListObject::LineAddress(int32_t line) {
    BlockPosition at;
    LinePosition(line, at);
    return at.Address();
}

int16_t ListObject::AddLine(int32_t& line) {
    // Set before the check for a full list, so the number means a real line only when the answer
    // is 0.
    line = m_lines.count + 1;
    if (m_lines.count + 1 > m_lines.maximumCount)
        return ErrorListFull;
    int16_t error = AddEmptyLines(m_lines.count + 1, m_lines.count + 1);
    if (error != 0)
        return error;
    for (AttachedList* attached = FirstAttached(); attached != nullptr; attached = attached->m_nextAttached)
        attached->AddEmptyLines(attached->m_lines.count + 1, attached->m_lines.count + 1);
    return 0;
}

int16_t ListObject::InsertLine(int32_t position, const CountedString* text, uint32_t tag, int32_t& line) {
    if (m_lines.count + 1 > m_lines.maximumCount)
        return ErrorListFull;
    // A position outside the list appends: with 3 lines, 0 or 9 becomes 4. Attached lists get the
    // corrected position, which keeps their lines in step.
    if (position < 1 || position > m_lines.count + 1)
        position = m_lines.count + 1;
    int16_t error = AddEmptyLines(m_lines.count + 1, position);
    if (error != 0)
        return error;
    for (AttachedList* attached = FirstAttached(); attached != nullptr; attached = attached->m_nextAttached)
        attached->AddEmptyLines(attached->m_lines.count + 1, position);
    line = position;
    return SetLineData(position, text, tag);
}

int16_t ListObject::DeleteLine(int32_t line) {
    if (line < 1 || line > m_lines.count)
        return ErrorFailed;
    LoadLine(-1, false);
    if (m_lines.storageKind == 1 || m_lines.storageKind == 2) {
        BlockPosition at;
        ResizeLine(line, 0, at, nullptr);
        int32_t* entries = PositionTable();
        std::memmove(entries + line, entries + line + 1,
                     static_cast<size_t>(m_lines.count - line) * sizeof(int32_t));
    } else {
        uint8_t* buffer = m_lines.buffer.Data();
        std::memmove(buffer + line * m_lines.width, buffer + (line + 1) * m_lines.width,
                     static_cast<size_t>((m_lines.count - line) * m_lines.width));
        m_lines.dataLength -= m_lines.width;
    }
    --m_lines.count;
    m_lineState.current = std::min(m_lineState.current, m_lines.count);
    m_lineState.changed = 1;
    for (AttachedList* attached = FirstAttached(); attached != nullptr; attached = attached->m_nextAttached)
        attached->DeleteLine(line);
    return 0;
}

void ListObject::EmptyLine(int32_t line) {
    if (line < 0 || line > m_lines.count || m_lines.width == 0)
        return;
    m_lineState.changed = 1;
    LoadLine(-1, false);
    BlockPosition at;
    switch (m_lines.storageKind) {
    case 0:
    case 3: {
        LinePosition(line, at);
        std::memset(at.Address(), 0, static_cast<size_t>(m_lines.width));
        InitEmptyRowData(1, &at);
        return;
    }
    case 1: {
        // Byte 0 with value 1 is the mark IsLineEmpty looks for, and the zero after it clears both
        // selection bits.
        const uint8_t empty[] = {1, 0, PackedEndByte};
        ResizeLine(line, sizeof empty, at, empty);
        return;
    }
    case 2:
        ResizeLine(line, m_lines.width, at, nullptr);
        return;
    default:
        return;
    }
}

int16_t ListObject::SetLineCount(int32_t count) {
    LoadLine(-1, false);
    if (count < 0)
        count = 0;
    if (count > m_lines.count) {
        int16_t error = AddEmptyLines(count, 0);
        if (error != 0)
            return error;
    } else if (count < m_lines.count) {
        if (m_lines.storageKind == 1 || m_lines.storageKind == 2) {
            // Deleting from the end means that no table entries have to move. DeleteLine also
            // shortens the attached lists, so their SetLineCount below finds the count already
            // reached.
            for (int32_t line = m_lines.count; line > count; --line)
                DeleteLine(line);
            m_lines.positionTable.Resize(count * 4 + 160);
        } else {
            m_lines.dataLength = (count + 1) * m_lines.width;
        }
        m_lines.buffer.Resize(m_lines.dataLength + 100);
        m_lines.count = count;
        m_lineState.current = std::min(m_lineState.current, count);
    }
    m_lineState.changed = 1;
    for (AttachedList* attached = FirstAttached(); attached != nullptr; attached = attached->m_nextAttached)
        attached->SetLineCount(count);
    return 0;
}

int16_t ListObject::SetMaximumLineCount(int32_t maximum) {
    // The maximum cannot fall below the lines present: with 12 lines, asking for 5 gives 12, and
    // AddLine then answers ErrorListFull.
    m_lines.maximumCount = maximum < m_lines.count ? m_lines.count : std::min(maximum, LargestMaximum);
    m_lineState.changed = 1;
    for (AttachedList* attached = FirstAttached(); attached != nullptr; attached = attached->m_nextAttached)
        attached->SetMaximumLineCount(maximum);
    return 0;
}

int16_t ListObject::SetCurrentLine(int32_t line) {
    if (line < 0 || line > m_lines.count + 1)
        return ErrorFailed;
    m_lineState.current = line;
    return 0;
}

int16_t ListObject::SetLineFlag(int32_t line, bool on, int32_t which) {
    if (line < 1 || line > m_lines.count)
        return ErrorFailed;
    m_lineState.changed = 1;
    LoadLine(-1, false);
    // Any value of which other than 0 means the saved bit. The byte is changed in place, which is
    // why no line is left loaded.
    uint8_t bit = which == 0 ? LineSelected : LineSavedSelection;
    uint8_t* bytes = LineAddress(line);
    bytes[1] = static_cast<uint8_t>(on ? bytes[1] | bit : bytes[1] & ~bit);
    return 0;
}

bool ListObject::LineFlag(int32_t line, int32_t which) {
    if (line < 1 || line > m_lines.count)
        return false;
    LoadLine(-1, false);
    uint8_t bit = which == 0 ? LineSelected : LineSavedSelection;
    return (LineAddress(line)[1] & bit) != 0;
}

int16_t ListObject::SelectLines(int32_t operation, int32_t first, int32_t last, bool pollArgument) {
    m_lineState.changed = 1;
    LoadLine(-1, false);
    if (m_lines.width == 0)
        return 0;
    first = std::max(first, 0);
    last = std::min(last, m_lines.count);
    for (int32_t line = first; line <= last; ++line) {
        if (line % 256 == 0 && g_cancelPoll(pollArgument))
            return ErrorCancelled;
        uint8_t* bytes = LineAddress(line);
        bytes[1] = SelectFlags(operation, bytes[1]);
    }
    return 0;
}

int16_t ListObject::SetLineData(int32_t line, const CountedString* text, uint32_t tag) {
    if (line < 0 || line > m_lines.count || m_lines.width == 0)
        return ErrorFailed;
    // Kind 2 keeps the text behind the fixed part of the line and the tag in bytes 6 to 9. Other
    // kinds store the text as the value of column 1 and drop the tag.
    if (m_lines.storageKind == 2) {
        uint8_t* bytes = SetTextOfLine(line, text != nullptr ? text->Text() : nullptr,
                                       text != nullptr ? text->Length() : 0);
        // The tag stays in the machine's byte order.
        std::memcpy(bytes + 6, &tag, 4);
    } else {
        FullValueCell value;
        value.SetData(TypeCharacter, text != nullptr ? text->Text() : nullptr,
                      text != nullptr ? text->Length() : 0, SubtypeNotGiven);
        LoadLine(line, true);
        SetColumnValue(1, value, false, false);
    }
    m_lineState.changed = 1;
    return 0;
}

void ListObject::LineText(int32_t line, CountedString* text, uint32_t& tag) {
    tag = 0;
    if (line < 0 || line > m_lines.count || m_lines.width == 0)
        return;
    if (m_lines.storageKind == 2) {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        std::memcpy(&tag, TextOfLine(line, bytes, length) + 6, 4);
        // Text longer than the target is cut to its capacity without an error.
        if (text != nullptr)
            text->SetBytes(bytes, std::min<int32_t>(length, text->Capacity()));
        return;
    }
    if (text == nullptr)
        return;
    LoadLine(line, false);
    FullValueCell value;
    GetColumnValue(1, TypeAsStored, 0, value, false);
    value.FormatText(*text, false);
}

int16_t ListObject::SetLineFromRow(int32_t line, ListObject& row) {
    if (line < 0 || line > m_lines.count || m_lines.storageKind == 2 || m_lines.width == 0)
        return ErrorFailed;
    LoadLine(line, true);
    // Running out of memory ends in the fatal error handler, not in an error code for the caller.
    if (!CopyPackedRowFrom(row))
        FatalOutOfMemory();
    m_lineState.changed = 1;
    return 0;
}

void ListObject::SwapLines(int32_t first, int32_t second) {
    if (first < 1 || first > m_lines.count || second < 1 || second > m_lines.count)
        return;
    // Done for the attached lists as well, before any entries change, so that no loaded line is
    // left behind under an old number.
    UnloadWithAttached();
    ExchangeLineEntries(first, second, nullptr);
    m_lineState.changed = 1;
}

void ListObject::MoveLine(int32_t first, int32_t last, bool forward) {
    UnloadWithAttached();
    if (last < first)
        std::swap(first, last);
    if (first < 1 || last > m_lines.count)
        return;
    if (forward)
        MoveLineEntry(first, last, nullptr);
    else
        MoveLineEntry(last, first, nullptr);
    m_lineState.changed = 1;
}

bool ListObject::IsLineEmpty(int32_t line) {
    if (line < 1 || line > m_lines.count)
        return true;
    // Lines of kinds 0 and 3 carry no such mark and count as not empty. The byte is read in place,
    // so NextLine unloads the loaded line first.
    return (m_lines.storageKind == 1 || m_lines.storageKind == 2) && LineAddress(line)[0] == 1;
}

bool ListObject::NextLine(int32_t& line, bool skipEmpty, bool forChange) {
    ++line;
    if (skipEmpty && (m_lines.storageKind == 1 || m_lines.storageKind == 2)) {
        LoadLine(-1, false);
        // The count test is what ends this loop, since IsLineEmpty answers true for lines past the
        // end.
        while (line <= m_lines.count && IsLineEmpty(line))
            ++line;
    }
    if (line < 1 || line > m_lines.count) {
        line = 0;
        return false;
    }
    LoadLine(line, forChange);
    return true;
}
