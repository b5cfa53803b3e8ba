// The report-class order of ClassObjectIterator (shell/native_windows/
// class_objects.h): section markers on lines of their own, and the field
// list sorted by line.
#include <algorithm>
#include <array>
#include <vector>

#include "core/rows/list_object.h"
#include "fields/object_order.h"
#include "shell/native_windows/class_objects.h"

namespace {

// Valid lines run from 0 to 239. The lines stored in the list can lie outside that range, so they
// are clamped before they index the table of taken lines.
constexpr int32_t ReportLines = 240;

// The line at or below (then above) from that the test accepts; -1 when none.
template <typename Accept> int32_t NearestLine(int32_t from, Accept accept) {
    for (int32_t line = from; line < ReportLines; ++line)
        if (accept(line))
            return line;
    for (int32_t line = from - 1; line >= 0; --line)
        if (accept(line))
            return line;
    return -1;
}

} // namespace

// The result tells whether an object was given another line, not whether rows were reordered.
// currentIndex is rewritten during the sort so that it still names the same object afterwards.
bool ClassObjectIterator::SortReportObjects(bool backgroundByPosition, int16_t& currentIndex) {
    if (!m_report || m_fields == nullptr)
        return false;
    ListObject& list = *m_fields;
    int32_t count = list.LineCount();
    if (count <= 0)
        return false;
    std::array<bool, ReportLines> flagged{};
    // List rows count from 1, so slot 0 stays unused here and in the keys.
    std::vector<int32_t> lines(static_cast<size_t>(count) + 1);
    std::vector<int32_t> types(static_cast<size_t>(count) + 1);
    for (int32_t row = 1; row <= count; ++row) {
        lines[row] = IntegerAt(list, row, ObjectColumnTop);
        types[row] = IntegerAt(list, row, ObjectColumnType);
    }
    bool changed = false;
    // An object that changes line is repainted where it was and where it goes.
    auto InvalidateRow = [this](int32_t row) {
        SeekIndex(row);
        InvalidateObjectArea();
    };
    // Markers first, in list order: each takes a free line.
    for (int32_t row = 1; row <= count; ++row) {
        if (types[row] != ObjectTypeSection)
            continue;
        int32_t from = std::clamp<int32_t>(lines[row], 0, ReportLines - 1);
        int32_t line = flagged[from] ? NearestLine(from + 1 < ReportLines ? from + 1 : from,
                                                   [&](int32_t l) { return !flagged[l]; })
                                     : from;
        // With all 240 lines taken the marker keeps its stored line and shares it.
        if (line < 0) {
            line = from;
        } else if (line != lines[row]) {
            InvalidateRow(row);
            SetIntegerAt(list, row, ObjectColumnTop, line);
            InvalidateRow(row);
            // The new line must be noted here, because the sort keys are built from this copy and
            // not from the list.
            lines[row] = line;
            changed = true;
        }
        flagged[line] = true;
    }
    // The other objects leave the markers' lines; their keys use the line
    // they had.
    std::vector<int32_t> keyLines = lines;
    for (int32_t row = 1; row <= count; ++row) {
        // Report values may stay on a marker's line; their key puts them directly before the
        // marker.
        if (types[row] == ObjectTypeSection || types[row] == ObjectTypeReportValue)
            continue;
        int32_t from = std::clamp<int32_t>(lines[row], 0, ReportLines - 1);
        if (!flagged[from])
            continue;
        int32_t line = NearestLine(from, [&](int32_t l) { return !flagged[l]; });
        if (line < 0)
            continue;
        InvalidateRow(row);
        SetIntegerAt(list, row, ObjectColumnTop, line);
        SetIntegerAt(list, row, ObjectColumnReportOffset, 0);
        InvalidateRow(row);
        changed = true;
    }
    std::vector<int32_t> keys(static_cast<size_t>(count) + 1);
    for (int32_t row = 1; row <= count; ++row) {
        int32_t line = keyLines[row];
        int32_t type = types[row];
        if (type == ObjectTypeReportValue) {
            keys[row] = line * 65536;
        } else if (type == ObjectTypeSection) {
            keys[row] = line * 65536 + 1;
        } else if (type <= ObjectTypeText || backgroundByPosition) {
            // The added 100 keeps objects with a slightly negative left behind the marker: left
            // -50 gives 50 in the low part.
            keys[row] = line * 65536 + static_cast<uint16_t>(IntegerAt(list, row, ObjectColumnLeft) + 100);
        } else {
            int32_t above = 0;
            for (int32_t l = std::min(line, ReportLines) - 1; l >= 0; --l)
                if (flagged[l]) {
                    above = l;
                    break;
                }
            keys[row] = above * 65536 + row;
        }
    }
    bool swapped = false;
    QuicksortRows(keys, count, [&](int32_t a, int32_t b) {
        list.SwapLines(a, b);
        swapped = true;
        // The current object is followed through each exchange: if it is row 4 and rows 4 and 9
        // swap, it becomes 9.
        if (currentIndex == a)
            currentIndex = static_cast<int16_t>(b);
        else if (currentIndex == b)
            currentIndex = static_cast<int16_t>(a);
    });
    if (swapped)
        MarkObjectsChanged(&list);
    // Repainting moved objects has moved the iterator, so it is set back to the current object.
    SeekIndex(currentIndex);
    return changed;
}

void ClassObjectIterator::InsertReportLine(int32_t line) {
    if (!m_report || m_fields == nullptr)
        return;
    MarkObjectsChanged(m_fields);
    // Walking backwards keeps a deletion from shifting rows that are still to be visited.
    for (int32_t row = m_fields->LineCount(); row >= 1; --row) {
        // A deleted field may take the objects it holds with it.
        row = std::min(row, m_fields->LineCount());
        if (row < 1)
            break;
        int32_t top = IntegerAt(*m_fields, row, ObjectColumnTop);
        // An object on the last line has no line to move to, so it is deleted.
        if (top >= ReportLines - 1) {
            SeekIndex(row);
            DeleteCurrentObject();
        } else if (top >= line) {
            SetIntegerAt(*m_fields, row, ObjectColumnTop, top + 1);
        }
    }
    SeekIndex(0);
}

void ClassObjectIterator::DeleteReportLines(int32_t first, int32_t last) {
    if (!m_report || m_fields == nullptr || last - first < 0 || last - first > 32766)
        return;
    // Moved lines must reach the stored class as deletions do.
    MarkObjectsChanged(m_fields);
    int32_t removed = last - first + 1;
    for (int32_t row = m_fields->LineCount(); row >= 1; --row) {
        row = std::min(row, m_fields->LineCount());
        if (row < 1)
            break;
        int32_t top = IntegerAt(*m_fields, row, ObjectColumnTop);
        if (top > last) {
            SetIntegerAt(*m_fields, row, ObjectColumnTop, top - removed);
        } else if (top >= first) {
            SeekIndex(row);
            DeleteCurrentObject();
        }
    }
    SeekIndex(0);
}
