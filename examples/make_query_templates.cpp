// Makes the query templates library at build time: the file named by
// resource text 22027, with the templates of
// tests/support/query_templates_library.h, in the folder given (beside the
// program, where a query looks for it last but one).
//
//   make_query_templates <resource library> <folder>
//
// An existing library of the name is replaced.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/text/resource_text.h"
#include "data/context/data_facade.h"
#include "library/store/class_store.h"
#include "library/store/library_file.h"
#include "platform/modules/modules.h"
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
    // The settings of this run stay out of the user's.
    char pattern[] = "/tmp/zerva-templates-XXXXXX";
    std::string settings = ::mkdtemp(pattern);
    ::setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
    platform::HMODULE texts = platform::LoadLibrary(argv[1]);
    if (texts == nullptr) {
        std::fprintf(stderr, "%s: cannot load the resource library\n", argv[1]);
        return 3;
    }
    SetResourceLibrary(texts);
    String255 name;
    LoadResourceText(22027, name);
    std::string path = folder + "/" + name.CText();
    std::filesystem::remove(path);
    int result = 0;
    if (StartDataManagement() != 0) {
        std::fprintf(stderr, "data management did not start\n");
        result = 4;
    } else {
        ClassStore().SetConvertedContent(true);
        LibraryFile library;
        String255 folderText((folder + "/").c_str());
        int16_t error = library.Open(nullptr, name, &folderText, 0, false, true, true, true, nullptr);
        if (error == 0)
            error = test_support::BuildQueryTemplates(&library);
        library.Close();
        if (error != 0) {
            std::fprintf(stderr, "%s: error %d\n", path.c_str(), error);
            result = 1;
        }
        StopDataManagement();
    }
    SetResourceLibrary(nullptr);
    platform::FreeLibrary(texts);
    std::filesystem::remove_all(settings);
    if (result != 0)
        std::filesystem::remove(path);
    return result;
}
