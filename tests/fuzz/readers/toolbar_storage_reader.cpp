// The reader of toolbar class storage: each input is the stored form of the
// property list a toolbar class keeps in column 14 of its content row, put
// into a class of a real library as loading the class puts it. The header
// and every item the list holds are read; then an item is written, read
// back and one deleted, as the toolbar editor does.
//
//   --make-seed FOLDER   writes stored property lists there
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/fatal_error.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "library/store/class_content.h"
#include "library/store/library.h"
#include "library/store/library_file.h"
#include "library/store/toolbar_item.h"
#include "method/store/class_method_table.h"
#include "method/store/toolbar_class_storage.h"
#include "reader_support.h"
#include "shell/app/application_host.h"

namespace {

struct Harness {
    LibraryFile library;
    std::unique_ptr<ClassMethodTable> table;
};

Harness& TheHarness() {
    static Harness* harness = [] {
        reader_fuzz::StartLibraries();
        auto* made = new Harness();
        std::string folder = reader_fuzz::MemoryFolder("fuzz-toolbar") + "/";
        String255 folderText(folder.c_str());
        int32_t item = 0;
        int16_t error = 0;
        if (made->library.Open(nullptr, String255("TOOLS.LBS"), &folderText, 0, false, true, false, true,
                               nullptr) != 0 ||
            made->library.CreateItem(String255("Tools"), ClassTypeWindow, item) != 0)
            std::abort();
        made->table = std::make_unique<ClassMethodTable>(&made->library, item, error);
        if (error != 0)
            std::abort();
        return made;
    }();
    return *harness;
}

ToolbarItem Item(int16_t kind, const char* name, int16_t width) {
    ToolbarItem item;
    item.SetType(kind);
    item.number = static_cast<int16_t>(kind * 10);
    item.name.AssignCText(name);
    item.text.AssignCText("one");
    item.listName.AssignCText("two");
    item.method.AssignCText("three");
    item.tip.AssignCText("four");
    item.down = 1;
    if (width != 0)
        item.width = width;
    return item;
}

void WriteStored(ListObject& list, const std::string& path) {
    std::vector<uint8_t> bytes(static_cast<size_t>(list.StoredSize(false)));
    list.WriteStored(bytes.data(), false);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int MakeSeeds(const std::string& folder) {
    Harness& harness = TheHarness();
    ItemHandle& handle = *harness.table;
    for (int made = 0; made < 3; ++made) {
        FullValueCell empty;
        harness.table->Content()->SetColumnValue(ContentToolbar, empty, false, false);
        SetToolbarNumber(handle, static_cast<int16_t>(made + 1));
        SetToolbarName(handle, String255(made == 0 ? "Standard" : "Tools"));
        SetToolbarFlagA(handle, 1);
        SetToolbarFlagB(handle, static_cast<uint8_t>(made % 2));
        int32_t items = made * 3;
        for (int32_t n = 1; n <= items; ++n)
            WriteToolbarClassItem(handle, n, Item(static_cast<int16_t>(1 + n % 5), "item", n == 2 ? 40 : 0));
        SetToolbarItemCount(handle, items);
        ListObject* list = OpenToolbarProperties(handle, false);
        if (list == nullptr)
            return 2;
        WriteStored(*list, folder + "/toolbar-" + std::to_string(items) + ".list");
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
    ItemHandle& handle = *harness.table;
    FullValueCell cell;
    if (!reader_fuzz::ReadStoredListCell(bytes, size, cell))
        return 0;
    harness.table->Content()->SetColumnValue(ContentToolbar, cell, false, false);
    cell.Release();
    // The content row packed, as saving the class packs it, so that the
    // values of earlier inputs do not pile up in it.
    harness.table->Content()->PackRow(false, false);
    reader_fuzz::RunAsProgram([&] {
        ToolbarClassHeader header;
        ReadToolbarClassHeader(handle, header);
        int32_t count = GetToolbarClassItemCount(handle);
        int32_t last = count < 0 ? 0 : (count > 64 ? 64 : count);
        for (int32_t n = 0; n <= last + 1; ++n) {
            ToolbarItem item;
            ReadToolbarClassItem(handle, n, item);
        }
        WriteToolbarClassItem(handle, last + 1, Item(2, "written", 0));
        // Read back: an item list of the input's own columns may keep
        // other values than those written.
        ToolbarItem back;
        ReadToolbarClassItem(handle, last + 1, back);
        DeleteToolbarItem(handle, 1);
        SetToolbarItemCount(handle, last);
    });
    return 0;
}
