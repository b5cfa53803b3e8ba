// Makes the example library at build time from the texts kept beside it:
// the file class ITEMS, the start-up menu class, whose methods are compiled
// from the text files named "<number>-<name>.txt", the window class ENTRY
// when texts in a folder ENTRY/ give its methods (its layout is the table of
// tests/support/road_window_layout.h), the window class LINES when texts in
// a folder LINES/ give its methods (tests/support/road_lines_layout.h), a
// menu class NAME for each folder menus/NAME/ of texts (its method 0 the
// construction method and title, each other one a line), a report class
// for each layout text "<name>.report" (its format is in report_layout.h),
// and beside the library a query file "<name>.QRY" for each text
// "<name>.query" (its format is in query_file.h; its report's template is
// taken from the query templates library beside the resource library).
//
//   make_example_library <resource library> <folder> <library file> <text>...
//
// An existing library of the name is replaced. A line that does not compile,
// a block that is not closed or closes none, or a layout line the reader
// cannot take stops the build with its message, told as
// "<text>:<line>:[<column>:] <message>".
#include <algorithm>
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
#include "examples/example_tool_run.h"
#include "examples/query_file.h"
#include "examples/report_layout.h"
#include "library/store/class_store.h"
#include "library/store/library_file.h"
#include "method/method_code.h"
#include "method/store/class_method_table.h"
#include "method/stored_method_line.h"
#include "method/text/block_structure.h"
#include "method/text/calculation_words.h"
#include "method/text/command_group_list.h"
#include "method/text/method_line_parser.h"
#include "method/text/method_text_compiler.h"
#include "notation/core/notation_state.h"
#include "platform/modules/modules.h"
#include "shell/app/application_host.h"
#include "shell/app/platform_startup.h"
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

// A mistake in a method text, told the way compilers tell one: the text
// file, its line, the column where it can be told, then the message.
void TellTextMistake(const std::string& path, int32_t line, int32_t column, const std::string& message) {
    if (column > 0)
        std::fprintf(stderr, "%s:%d:%d: %s\n", path.c_str(), line, column, message.c_str());
    else
        std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), line, message.c_str());
}

std::string Text(int32_t number) {
    String255 text;
    LoadResourceText(number, text);
    return test_support::ToText(text);
}

// The blocks of each method of the class: every one closed, and no line
// that closes a block closing none. False when one is not, told at its line
// (a block left open at the line that opens it).
bool CheckBlocks(Library& library, int32_t item, const std::vector<test_support::MethodText>& methods,
                 const std::vector<std::string>& paths) {
    int16_t error = 0;
    ClassMethodTable table(&library, item, error);
    if (error != 0)
        return false;
    bool good = true;
    for (size_t m = 0; m < methods.size(); ++m) {
        table.SelectMethod(methods[m].number);
        MethodCode code;
        table.LoadMethodWithOffsets(code, false);
        std::vector<int32_t> textLines = MethodTextLineStarts(test_support::TextBlock(methods[m].text));
        auto textLine = [&textLines](int16_t n) {
            return n >= 1 && static_cast<size_t>(n) <= textLines.size()
                       ? textLines[static_cast<size_t>(n - 1)]
                       : n;
        };
        int16_t last = code.GetLastLineNumber();
        BlockCheckState state;
        state.stack.assign(static_cast<size_t>(last) + 2, 0);
        // The line that opened each open block.
        std::vector<int16_t> opened;
        for (int16_t n = 1; n <= last; ++n) {
            EditableCommandLine line;
            code.DecodeLineEditable(n, line);
            int16_t depth = state.depth;
            int16_t answer = CheckBlockStructure(line, n == 1, false, state);
            if (state.depth > depth)
                opened.push_back(n);
            else if (state.depth < depth && !opened.empty())
                opened.pop_back();
            if (answer != 0) {
                TellTextMistake(paths[m], textLine(n), 0, Text(answer));
                good = false;
                if (state.broken)
                    break;
            }
        }
        EditableCommandLine end;
        int16_t answer = CheckBlockStructure(end, last == 0, true, state);
        if (answer != 0) {
            TellTextMistake(paths[m], textLine(opened.empty() ? last : opened.back()), 0, Text(answer));
            good = false;
        }
    }
    return good;
}

// The item of the class of the name.
int32_t ClassItem(Library& library, const std::string& name) {
    int32_t item = 0;
    int32_t type = 0;
    String255 className;
    while (library.NextItemByName(item, &className, type, true, true))
        if (test_support::ToText(className) == name)
            return item;
    return 0;
}

// The report classes of the layout texts, each named by its file; false
// at the first that cannot be read, told at its line.
bool ReadLayouts(Library* library, const std::vector<std::string>& layouts) {
    for (const std::string& path : layouts) {
        int line = 0;
        std::string message;
        int error =
            ReadReportLayout(library, std::filesystem::path(path).stem().string(), path, line, message);
        if (error == 0)
            continue;
        if (error > 0) {
            String255 text;
            LoadResourceText(static_cast<int32_t>(error), text);
            if (!text.IsEmpty())
                message += ": " + std::string(text.CText());
        }
        if (line > 0)
            TellTextMistake(path, line, 0, message);
        else
            std::fprintf(stderr, "%s: %s\n", path.c_str(), message.c_str());
        return false;
    }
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
    std::vector<std::string> paths;
    // The methods of the window class, from the texts in a folder of its name.
    std::vector<test_support::MethodText> entryMethods;
    std::vector<std::string> entryPaths;
    std::vector<test_support::MethodText> linesMethods;
    std::vector<std::string> linesPaths;
    std::vector<std::string> layouts;
    // The menu classes of folders menus/NAME/, in the order first named.
    struct MenuClassTexts {
        std::string name;
        std::vector<test_support::MethodText> methods;
        std::vector<std::string> paths;
    };
    std::vector<MenuClassTexts> menus;
    std::vector<std::string> queries;
    for (int i = 4; i < argc; ++i) {
        if (std::filesystem::path(argv[i]).extension() == ".report") {
            layouts.push_back(argv[i]);
            continue;
        }
        if (std::filesystem::path(argv[i]).extension() == ".query") {
            queries.push_back(argv[i]);
            continue;
        }
        test_support::MethodText method;
        if (!ReadMethod(argv[i], method)) {
            std::fprintf(stderr, "%s: not a method text named <number>-<name>.txt\n", argv[i]);
            return 2;
        }
        std::string owner = std::filesystem::path(argv[i]).parent_path().filename().string();
        if (std::filesystem::path(argv[i]).parent_path().parent_path().filename() == "menus") {
            auto menu = std::find_if(menus.begin(), menus.end(),
                                     [&](const MenuClassTexts& texts) { return texts.name == owner; });
            if (menu == menus.end())
                menu = menus.insert(menus.end(), MenuClassTexts{owner, {}, {}});
            menu->methods.push_back(method);
            menu->paths.push_back(argv[i]);
            continue;
        }
        bool entry = owner == test_support::RoadWindowClass;
        bool lines = owner == test_support::RoadLinesClass;
        (entry ? entryMethods : lines ? linesMethods : methods).push_back(method);
        (entry ? entryPaths : lines ? linesPaths : paths).push_back(argv[i]);
    }
    std::string folder = argv[2];
    std::string name = argv[3];
    std::filesystem::create_directories(folder);
    std::filesystem::remove(folder + "/" + name);
    ExampleToolRun run(argv[1]);
    if (!run.Loaded())
        return 3;
    // Notation paths in the texts are read with the program's separators.
    LoadNationalCharacters();
    LoadNotationSeparators();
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
            // The system tables load as when the program makes a library, so
            // the objects of the classes take the library's default fonts.
            int16_t error = library.Open(nullptr, String255(name.c_str()), &folderText, 0, false, true, true,
                                         true, nullptr);
            std::string message;
            test_support::MethodTextError failed;
            test_support::RoadClass failedClass = test_support::RoadClass::Startup;
            if (error == 0)
                error = test_support::BuildRoadLibrary(&library, methods, message, &failed, entryMethods,
                                                       &failedClass, linesMethods);
            const std::vector<std::string>* menuPaths = nullptr;
            for (const MenuClassTexts& menu : menus) {
                if (error != 0)
                    break;
                int32_t item = 0;
                failed = test_support::MethodTextError{};
                error = test_support::AddMethodClass(&library, menu.name, ClassTypeMenu, menu.methods, item,
                                                     message, &failed);
                if (error != 0)
                    menuPaths = &menu.paths;
            }
            const std::vector<std::string>& failedPaths =
                menuPaths != nullptr                            ? *menuPaths
                : failedClass == test_support::RoadClass::Entry ? entryPaths
                : failedClass == test_support::RoadClass::Lines ? linesPaths
                                                                : paths;
            if (error != 0 && failed.method >= 0 && failed.where.textLine > 0) {
                // The compiler's message without the class and method it
                // named: the text file names them.
                std::string told = message;
                size_t after = told.find(": ");
                if (after != std::string::npos)
                    told.erase(0, after + 2);
                TellTextMistake(failedPaths[static_cast<size_t>(failed.method)], failed.where.textLine,
                                failed.where.firstColumn, told);
                result = 1;
            } else if (error != 0) {
                String255 text;
                LoadResourceText(error, text);
                std::fprintf(stderr, "%s: %s%s%s (error %d)\n", name.c_str(), message.c_str(),
                             message.empty() || text.IsEmpty() ? "" : ": ", text.CText(), error);
                result = 1;
            } else if (!ReadLayouts(&library, layouts)) {
                result = 1;
            } else if (!CheckBlocks(library, ClassItem(library, Text(test_support::TextStartupClassName)),
                                    methods, paths)) {
                result = 1;
            } else if (!entryMethods.empty() &&
                       !CheckBlocks(library, ClassItem(library, test_support::RoadWindowClass), entryMethods,
                                    entryPaths)) {
                result = 1;
            } else if (!linesMethods.empty() &&
                       !CheckBlocks(library, ClassItem(library, test_support::RoadLinesClass), linesMethods,
                                    linesPaths)) {
                result = 1;
            }
            for (const MenuClassTexts& menu : menus)
                if (result == 0 && !CheckBlocks(library, ClassItem(library, menu.name), menu.methods, menu.paths))
                    result = 1;
            library.Close();
        }
        for (size_t q = 0; q < queries.size() && result == 0; ++q) {
            int line = 0;
            std::string message;
            std::string templates = std::filesystem::path(argv[1]).parent_path().string();
            if (WriteExampleQueryFile(queries[q], folder, templates.empty() ? "." : templates, line, message) !=
                0) {
                if (line > 0)
                    TellTextMistake(queries[q], line, 0, message);
                else
                    std::fprintf(stderr, "%s: %s\n", queries[q].c_str(), message.c_str());
                result = 1;
            }
        }
        FreeCommandNameTables();
        CommandGroupList::Release();
        StopDataManagement();
    }
    SetMessageBoxResponder(nullptr);
    if (result != 0)
        std::filesystem::remove(folder + "/" + name);
    return result;
}
