// Makes the example library at build time from the method texts kept beside
// it: the file class ITEMS and the start-up menu class, whose methods are
// compiled from the text files named "<number>-<name>.txt".
//
//   make_example_library <resource library> <folder> <library file> <method text>...
//
// An existing library of the name is replaced. A line that does not compile
// stops the build with its message.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/text/resource_text.h"
#include "data/context/data_facade.h"
#include "library/store/class_store.h"
#include "library/store/library_file.h"
#include "method/text/calculation_words.h"
#include "method/text/command_group_list.h"
#include "method/text/method_line_parser.h"
#include "platform/modules/modules.h"
#include "shell/app/application_host.h"
#include "shell/app/program_message_box.h"
#include "tests/support/road_library.h"

namespace {

bool ReadMethod(const std::string& path, test_support::MethodText& out) {
    std::string file = std::filesystem::path(path).stem().string();
    size_t dash = file.find('-');
    if (dash == std::string::npos || dash == 0)
        return false;
    out.number = static_cast<int16_t>(std::atoi(file.substr(0, dash).c_str()));
    out.name = file.substr(dash + 1);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <resource library> <folder> <library file> <method text>...\n",
                     argv[0]);
        return 2;
    }
    std::vector<test_support::MethodText> methods;
    for (int i = 4; i < argc; ++i) {
        test_support::MethodText method;
        if (!ReadMethod(argv[i], method)) {
            std::fprintf(stderr, "%s: not a method text named <number>-<name>.txt\n", argv[i]);
            return 2;
        }
        methods.push_back(method);
    }
    std::string folder = argv[2];
    std::string name = argv[3];
    std::filesystem::create_directories(folder);
    std::filesystem::remove(folder + "/" + name);
    // The settings of this run stay out of the user's.
    char pattern[] = "/tmp/zerva-example-XXXXXX";
    std::string settings = ::mkdtemp(pattern);
    ::setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
    platform::HMODULE texts = platform::LoadLibrary(argv[1]);
    if (texts == nullptr) {
        std::fprintf(stderr, "%s: cannot load the resource library\n", argv[1]);
        return 3;
    }
    SetResourceLibrary(texts);
    SetMessageBoxResponder([](int32_t number, const CountedString& text) {
        std::fprintf(stderr, "message %d: %s\n", number, test_support::ToText(text).c_str());
        return true;
    });
    int result = 0;
    if (StartDataManagement() != 0) {
        std::fprintf(stderr, "data management did not start\n");
        result = 4;
    } else {
        ClassStore().SetConvertedContent(true);
        MethodWords::Get().Reload();
        CommandGroupList::Load();
        {
            LibraryFile library;
            String255 folderText((folder + "/").c_str());
            int16_t error = library.Open(nullptr, String255(name.c_str()), &folderText, 0, false, true, false,
                                         true, nullptr);
            std::string message;
            if (error == 0)
                error = test_support::BuildRoadLibrary(&library, methods, message);
            if (error != 0) {
                std::fprintf(stderr, "%s: error %d %s\n", name.c_str(), error, message.c_str());
                result = 1;
            }
            library.Close();
        }
        FreeCommandNameTables();
        CommandGroupList::Release();
        StopDataManagement();
    }
    SetMessageBoxResponder(nullptr);
    SetResourceLibrary(nullptr);
    platform::FreeLibrary(texts);
    std::filesystem::remove_all(settings);
    if (result != 0)
        std::filesystem::remove(folder + "/" + name);
    return result;
}
