// The reader of repeating-row layouts: each input is the object text of a
// repeating-row field. It is split into its parts (every part must lie in
// the text), then given to a field object of a window class of a real
// library with a child in each band and a text, and the field is built by
// the field factory and laid out: its rules sorted, its cells computed.
//
//   --make-seed FOLDER   writes layouts there
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/byte_order.h"
#include "fields/field_factory.h"
#include "fields/repeating_row_field.h"
#include "fields/row_layout_text.h"
#include "library/store/library.h"
#include "library/store/library_file.h"
#include "reader_support.h"
#include "shell/native_windows/class_objects.h"

namespace {

struct Harness {
    LibraryFile library;
    std::unique_ptr<ClassObjectIterator> iterator;
    ItemAddress address;
    int16_t rows = 0;
};

Harness& TheHarness() {
    static Harness* harness = [] {
        reader_fuzz::StartLibraries();
        auto* made = new Harness();
        std::string folder = reader_fuzz::MemoryFolder("fuzz-row-layouts") + "/";
        String255 folderText(folder.c_str());
        int32_t item = 0;
        if (made->library.Open(nullptr, String255("ROWS.LBS"), &folderText, 0, false, true, false, true,
                               nullptr) != 0 ||
            made->library.CreateItem(String255("Rows"), ClassTypeWindow, item) != 0)
            std::abort();
        made->address.SetFromLibraryItem(&made->library, item);
        made->iterator = std::make_unique<ClassObjectIterator>(&made->library, item, false);
        ClassObjectIterator& it = *made->iterator;
        // The field, then an entry field in each band and one below, and a
        // text in the rows.
        const struct {
            int16_t type, top;
        } objects[] = {{12, 10}, {0, 2}, {0, 25}, {0, 45}, {0, 90}, {0, 46}};
        for (const auto& object : objects) {
            if (it.InsertObject(object.type, true, object.top, 5, 16, 60, true) != 0)
                std::abort();
            if (object.type != 12)
                it.SetContainerNumber(1);
        }
        it.SetColumn(ObjectColumnType, ObjectTypeText);
        made->rows = 1;
        return made;
    }();
    return *harness;
}

void PutRule(std::vector<uint8_t>& out, uint16_t position, uint8_t style) {
    uint8_t rule[StoredRuleLineSize] = {};
    WriteBigEndian32(1, rule);
    WriteBigEndian16(static_cast<int16_t>(position), rule + 12);
    rule[14] = style;
    out.insert(out.end(), rule, rule + StoredRuleLineSize);
}

int MakeSeeds(const std::string& folder) {
    for (int rules = 0; rules <= 3; ++rules) {
        std::vector<uint8_t> text(4 + RowLayoutHeaderSize, 0);
        WriteBigEndian16(20, text.data() + 4 + RowLayoutTitleEnd);
        WriteBigEndian16(40, text.data() + 4 + RowLayoutHeadingEnd);
        WriteBigEndian16(62, text.data() + 4 + RowLayoutRowEnd);
        uint8_t count[2];
        WriteBigEndian16(static_cast<int16_t>(rules), count);
        text.insert(text.end(), count, count + 2);
        for (int n = 0; n < rules; ++n)
            PutRule(text, static_cast<uint16_t>(80 * (n + 1)), static_cast<uint8_t>(n));
        text.insert(text.end(), count, count + 2);
        for (int n = 0; n < rules; ++n)
            PutRule(text, static_cast<uint16_t>(10 + 20 * n), 0);
        reader_fuzz::WriteFile(folder + "/layout-" + std::to_string(rules), text.data(), text.size());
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
    const auto length = static_cast<int32_t>(size > 65536 ? 65536 : size);
    RowLayout layout;
    if (ParseObjectText(bytes, length, layout)) {
        // Every part lies inside the text.
        int64_t end =
            4 + int64_t{layout.titleLength} + RowLayoutHeaderSize + 4 +
            StoredRuleLineSize * static_cast<int64_t>(layout.columnRules.size() + layout.rowRules.size());
        if (end > length)
            __builtin_trap();
    }
    ClassObjectIterator& it = *harness.iterator;
    if (!it.SeekIndex(harness.rows))
        std::abort();
    it.SetObjectText(1, bytes, length);
    reader_fuzz::RunAsProgram([&] {
        VisualObject* built = nullptr;
        if (!TheFieldFactory().CreateField(it, harness.address, built, true, 0, 0, nullptr) ||
            built == nullptr)
            return;
        std::unique_ptr<VisualObject> field(built);
        auto* rows = dynamic_cast<RepeatingRowField*>(built);
        if (rows == nullptr)
            __builtin_trap();
        for (size_t n = 1; n < rows->ColumnRules().size(); ++n)
            if (rows->ColumnRules()[n - 1].position > rows->ColumnRules()[n].position)
                __builtin_trap();
        rows->ComputeBandRects();
        rows->AssignRuleIndexes();
        rows->UpdateExtents();
        for (VisualObject* child = rows->NextChild(nullptr); child != nullptr;
             child = rows->NextChild(child)) {
            int16_t row = 0, column = 0;
            rows->ChildRuleIndexes(child, row, column);
            rows->CellRect(child->m_rowFlags, row, column, child->m_requestedRect, true);
        }
    });
    return 0;
}
