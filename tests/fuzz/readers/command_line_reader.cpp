// The command line reader: each input is the program's command line (up to
// its first zero byte), read as a start reads it: the file name to open,
// the start folder and the embedding options. Split at its zero bytes the
// input is also a list of arguments, joined into one line and read again.
#include <cstdint>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "reader_support.h"
#include "shell/app/application_host.h"
#include "shell/app/command_line.h"

namespace {

void ReadLine(const char* line) {
    String255 name;
    void* second = &name;
    CommandLineParser::Next(line, name, &second);
    if (second != nullptr)
        __builtin_trap();
    StartFolderOption(line);
    ParseEmbedOptions(line);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InstallApplicationHost();
    reader_fuzz::StartLibraries();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    std::string text(reinterpret_cast<const char*>(bytes), size);
    ReadLine(text.c_str());
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    parts.push_back(text.substr(start));
    std::vector<const char*> arguments;
    for (const std::string& part : parts)
        arguments.push_back(part.c_str());
    std::string joined = BuildCommandLine(static_cast<int>(arguments.size()), arguments.data());
    ReadLine(joined.c_str());
    return 0;
}
