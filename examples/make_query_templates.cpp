// Makes the query templates library at build time: the file named by
// resource text 22027, with the templates of
// tests/support/query_templates_library.h, in the folder given (beside the
// program, where a query looks for it last but one).
//
//   make_query_templates <resource library> <folder>
//
// An existing library of the name is replaced.
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/text/resource_text.h"
#include "data/context/data_facade.h"
#include "examples/example_tool_run.h"
#include "library/store/class_store.h"
#include "library/store/library_file.h"
#include "output/query_dialogs.h"
#include "shell/app/application_host.h"
#include "tests/support/query_templates_library.h"

int main(int argc, char** argv) {
    InstallApplicationHost();
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <resource library> <folder>\n", argv[0]);
        return 2;
    }
    std::string folder = argv[2];
    std::filesystem::create_directories(folder);
    ExampleToolRun run(argv[1]);
    if (!run.Loaded())
        return 3;
    String255 name;
    LoadResourceText(TextQueryTemplatesLibrary, name);
    std::string path = folder + "/" + name.CText();
    std::filesystem::remove(path);
    if (StartDataManagement() != 0) {
        std::fprintf(stderr, "data management did not start\n");
        return 4;
    }
    ClassStore().SetConvertedContent(true);
    int16_t error = 0;
    {
        LibraryFile library;
        String255 folderText((folder + "/").c_str());
        error = library.Open(nullptr, name, &folderText, 0, false, true, true, true, nullptr);
        if (error == 0)
            error = test_support::BuildQueryTemplates(&library);
        library.Close();
    }
    StopDataManagement();
    if (error == 0)
        return 0;
    std::fprintf(stderr, "%s: error %d\n", path.c_str(), error);
    std::filesystem::remove(path);
    return 1;
}
