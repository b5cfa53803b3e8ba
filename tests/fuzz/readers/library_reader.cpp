// The library file reader: each input is a whole library file, opened as
// the program opens one. ZERVA_FUZZ_LIBRARY picks what is read then:
//   1  the classes: every class listed, loaded, found by name, its flags,
//      description and columns read, and the access names and settings
//      words;
//   2  the definitions: every file class opened through the definition
//      reader and walked as the program walks it (fields with their names,
//      types and flags, index entries with their parts, connections, class
//      settings, the size estimate).
// A damaged stored part is told as the program tells it (a fatal error
// naming the damage); running out of memory is a finding, since it means a
// length the file gave was trusted.
//
//   --make-seed FOLDER   writes the seed library FUZZ.LBS there
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/records/problem_list.h"
#include "library/content/definition_reader.h"
#include "library/store/class_content.h"
#include "library/store/class_store.h"
#include "library/store/library_file.h"
#include "reader_support.h"
#include "shell/app/application_host.h"
#include "tests/fuzz/library_use.h"

#ifndef ZERVA_FUZZ_LIBRARY
#error "ZERVA_FUZZ_LIBRARY names what is read"
#endif

namespace {

int16_t OpenLibrary(LibraryFile& library, const std::string& folder, bool create) {
    String255 folderText((folder + "/").c_str());
    return library.Open(nullptr, String255("FUZZ.LBS"), &folderText, 0, false, create, false, true, nullptr);
}

void AddField(DefinitionReader& reader, int16_t n, const char* name, int32_t type, int32_t length) {
    reader.SelectField(n);
    reader.SetFieldName(String255(name), false);
    DefinitionFieldType fieldType;
    fieldType.valueType = type;
    fieldType.length = length;
    fieldType.indexed = n == 1;
    fieldType.keyLength = n == 1 ? 10 : 0;
    reader.SetFieldType(fieldType);
}

// A small library: file classes with fields and indexes, and classes of
// the other types with contents of a few sizes.
int MakeSeed(const std::string& folder) {
    LibraryFile library;
    if (OpenLibrary(library, folder, true) != 0)
        return 2;
    for (int n = 0; n < 8; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "Class%02d", n);
        int32_t type = n < 3 ? ClassTypeFile : 1 + n % 13;
        int32_t item = 0;
        if (library.CreateItem(String255(name), type, item) != 0)
            return 3;
        if (type == ClassTypeFile) {
            DefinitionReader reader;
            int16_t error = 0;
            reader.Open(&library, item, &error);
            if (error != 0)
                return 4;
            AddField(reader, 1, "Name", TypeCharacter, 20);
            AddField(reader, 2, "Count", TypeInteger, 4);
            AddField(reader, 3, "Amount", TypeNumber, 8);
            if (n == 1)
                AddField(reader, 4, "Notes", TypeCharacter, 200);
            reader.SetExpectedRecordCount(100 * (n + 1));
            if (reader.Save(true) != 0)
                return 5;
            continue;
        }
        ListObject* row = nullptr;
        if (library.LoadItem(item, row) != 0)
            return 6;
        std::vector<uint8_t> payload(static_cast<size_t>(20 + n * 40), static_cast<uint8_t>(n));
        FullValueCell cell;
        cell.SetData(TypeBinary, payload.data(), static_cast<int32_t>(payload.size()), 0);
        row->SetColumnValue(ContentFileClassTable, cell, false, false);
        row->MarkColumnChanged(0);
        if (library.SaveItem(item, nullptr) != 0)
            return 7;
        library.ReleaseItem(item);
        library.SetDescription(item, String255("a description"));
        if (n == 5)
            library.SetItemFlags(item, ItemFlagAlwaysListed);
    }
    library.SetAccessName(1, String255("Master"));
    library.SetSettingsWord(3, 0x1234);
    library.Close();
    return 0;
}

#if ZERVA_FUZZ_LIBRARY == 1
void ReadClasses(LibraryFile& library) {
    fuzz_library::UseLibrary(library, ClassTypeFile);
}
#else
void WalkDefinition(DefinitionReader& reader) {
    for (int n = 0; n < 400 && reader.NextField(); ++n) {
        String255 text;
        reader.GetFieldName(text, true);
        reader.GetFieldText(text, true);
        DefinitionFieldType type;
        reader.GetFieldType(type);
        bool first = false, second = false;
        reader.GetFieldFlags(first, second);
        reader.FieldColumn12();
        reader.FindField(text, true);
    }
    for (int16_t n = 1; n <= reader.IndexCount() && n <= 400; ++n) {
        reader.SelectIndex(n);
        String255 text;
        reader.GetIndexName(text, true);
        reader.GetIndexText(text, true);
        reader.IndexFlag();
        reader.GetIndexValue();
        for (int16_t segment = 1; segment <= 16; ++segment) {
            int16_t field = 0;
            uint8_t length = 0, start = 0;
            bool flag = false;
            if (!reader.GetIndexParts(segment, field, length, start, flag))
                break;
        }
    }
    int32_t position = 0, group = 0;
    for (int n = 0; n < 20 && reader.NextConnectedFile(position, group); ++n)
        reader.IsConnectedTo(group);
    reader.ConnectionCount();
    reader.GetClassMode();
    reader.GetExpectedRecordCount();
    reader.GetClassWord();
    reader.GetDefinitionValue();
    int32_t low = 0, high = 0, fixedSize = 0, fullSize = 0;
    reader.EstimateDataSize(0, low, high, fixedSize, fullSize);
}

void ReadDefinitions(LibraryFile& library) {
    int32_t item = 0;
    for (int n = 0; n < 100 && library.FindItemOfType(item, ClassTypeFile, nullptr, true, true); ++n) {
        DefinitionReader reader;
        int16_t error = 0;
        reader.Open(&library, item, &error);
        if (error != 0)
            continue;
        WalkDefinition(reader);
    }
}
#endif

struct Harness {
    std::string folder;
};

Harness& TheHarness() {
    static Harness* harness = [] {
        reader_fuzz::StartLibraries();
        auto* made = new Harness();
        made->folder = reader_fuzz::MemoryFolder("fuzz-library");
        return made;
    }();
    return *harness;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    InstallApplicationHost();
    for (int i = 1; i + 1 < *argc; ++i)
        if (std::string((*argv)[i]) == "--make-seed") {
            reader_fuzz::StartLibraries();
            std::exit(MakeSeed((*argv)[i + 1]));
        }
    TheHarness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    Harness& harness = TheHarness();
    reader_fuzz::WriteFile(harness.folder + "/FUZZ.LBS", bytes, size);
    ClearDataFileProblems();
    reader_fuzz::RunAsProgram([&] {
        LibraryFile library;
        if (OpenLibrary(library, harness.folder, false) != 0)
            return;
#if ZERVA_FUZZ_LIBRARY == 1
        ReadClasses(library);
#else
        ReadDefinitions(library);
#endif
        library.Close();
    });
    ResetDataSessions();
    return 0;
}
