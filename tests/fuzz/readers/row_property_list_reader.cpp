// The reader of row property lists: each input is a stored list, assigned
// to a repeating-row field of three lines as a method assigns its row
// properties. A list the field takes must leave every line's records and
// data consistent; the field's list is then read back, taken again and
// cleared.
//
//   --make-seed FOLDER   writes stored lists there
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/lists/list_handle.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "fields/repeating_row_field.h"
#include "fields/row_properties.h"
#include "reader_support.h"

namespace {

// One list of three lines and one repeating-row field that works on it, made once and shared by
// all inputs. An input goes from stored bytes to a list cell, from the cell into the field's
// lines, and back out as a list that the field must accept a second time. The field is given the
// address of the line list, so the list is declared first and would be destroyed last.
struct Harness {
    ListHandle lines;
    std::unique_ptr<RepeatingRowField> field;
};

Harness& TheHarness() {
    static Harness* harness = [] {
        reader_fuzz::StartLibraries();
        auto* made = new Harness();
        if (made->lines.ResetList(1) != 0 || made->lines.SetLineCount(3) != 0)
            std::abort();
        made->field = std::make_unique<RepeatingRowField>(1, nullptr, Rect::Make(0, 0, 200, 100));
        // The field gets a pointer into the heap object. The harness is never moved or deleted, so
        // that pointer holds for the whole process. The list already has its three lines here, the
        // same three that the consistency loop visits.
        made->field->SetLineList(&made->lines, false);
        return made;
    }();
    return *harness;
}

// Appends one record by growing the buffer and writing into the new tail. The tail's address is
// taken after the resize, which may move the buffer.
void Record(std::vector<uint8_t>& out, int32_t ident, int32_t property, int16_t index, int32_t value) {
    RowPropertyRecord record{ident, property, index, value};
    out.resize(out.size() + RowPropertyRecordSize);
    record.Write(out.data() + out.size() - RowPropertyRecordSize);
}

int MakeSeeds(const std::string& folder) {
    TheHarness();
    // The three lists grow in lines and in records: one line with one record and no data, two
    // lines with two records and 3 data bytes each, three lines with three records and 9 data
    // bytes each.
    for (int made = 0; made < 3; ++made) {
        ListHandle list;
        if (list.ResetList(1) != 0 || RowPropertyList::DefineColumns(*list.List()) != 0 ||
            list.SetLineCount(made + 1) != 0)
            return 2;
        for (int32_t line = 1; line <= made + 1; ++line) {
            std::vector<uint8_t> records, data;
            Record(records, 1004, 464, 4, line);
            if (made > 0) {
                Record(records, 1005, -500, 5, 3);
                data.insert(data.end(), {'a', 'b', 'c'});
            }
            if (made > 1) {
                Record(records, 1006, -443, 6, RowDataNameSize);
                data.insert(data.end(), {9, 0, 0, 0, 2, 0});
            }
            if (line == 1)
                records.insert(records.end(),
                               {static_cast<uint8_t>(made == 2 ? 0x6A : 0x2A), 'E', 'L', 'S', 'T', 0});
            for (int16_t column = 1; column <= 2; ++column) {
                const std::vector<uint8_t>& bytes = column == 1 ? records : data;
                FullValueCell value;
                // An empty column is stored as a null pointer with length 0. The first list's data
                // column takes this path.
                value.SetData(TypeBinary, bytes.empty() ? nullptr : bytes.data(),
                              static_cast<int32_t>(bytes.size()), 0);
                list.SetCellValue(line, column, value, false);
            }
        }
        std::vector<uint8_t> stored(static_cast<size_t>(list.List()->StoredSize(false)));
        list.List()->WriteStored(stored.data(), false);
        reader_fuzz::WriteFile(folder + "/rows-" + std::to_string(made) + ".list", stored.data(),
                               stored.size());
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    reader_fuzz::StartHarness(*argc, *argv, MakeSeeds);
    TheHarness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    Harness& harness = TheHarness();
    RepeatingRowField& field = *harness.field;
    FullValueCell value;
    if (!reader_fuzz::ReadStoredListCell(bytes, size, value))
        return 0;
    reader_fuzz::RunAsProgram([&] {
        // A refused list is a valid outcome and ends the run. The traps below apply only once the
        // field has taken the list.
        if (!field.SetRowPropertyList(value))
            return;
        for (int32_t line = 1; line <= 3; ++line) {
            RowPropertyCells cells;
            field.RowPropertiesOfLine(line, cells);
            if (!cells.IsConsistent())
                __builtin_trap();
        }
        FullValueCell out;
        field.GetRowPropertyList(out);
        // What the field hands out must be acceptable to itself, whatever form the input had.
        if (!field.SetRowPropertyList(out))
            __builtin_trap();
        field.ClearRowProperties(0, 0);
    });
    return 0;
}
