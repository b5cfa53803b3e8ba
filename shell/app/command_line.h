// The program's command line.
//
// The program reads its command line in the Windows form: one text, options
// beginning with "/" among the file name's words. Since "/" also begins an
// absolute path here, only "/X" with hexadecimal digits, "/W" with its
// folder and "/" with a single letter are options. main() joins its arguments
// into that form (BuildCommandLine); the file name that a start opens is
// collected by CommandLineParser::Next; "/W folder" names the folder to start
// in, and "/X handle" with "/B" and "/N" asks to live inside a host window.
#pragma once

#include <cstdint>
#include <string>

class CountedString;

// Resource text of the library file extension (".zv7" and the like).
constexpr int32_t TextLibraryExtension = 440;

// Joins arguments into one command line; an argument holding a blank or a
// tab is put in double quotes again, so that the name survives the split
// at blanks and the quote removal of CommandLineParser::Next.
std::string BuildCommandLine(int count, const char* const* arguments);

class CommandLineParser {
public:
    // Collects the file name the command line names into name: tokens split
    // at blanks, tabs and line feeds; options ("/...") are skipped, and once
    // a name has begun an option ends it. The name's words are joined with
    // the blanks that separated them; enclosing double quotes are removed.
    // A name without an extension is tried as given and, when no such file
    // exists, gets the extension of text 440. Answers whether a name was
    // collected; second is always set to null.
    static bool Next(const char* commandLine, CountedString& name, void** second);
};

// The folder that "/W" or "/w" names: directly after it, either in double
// quotes up to the closing quote or up to the next blank. Empty when the
// option is not given. The case of the folder is kept.
std::string StartFolderOption(const char* commandLine);

// The embedding options: "/X" (either case) followed by the host window as
// a hexadecimal number; "/B" and "/N" (capitals only) are read only when a
// host window was named.
struct EmbedOptions {
    uintptr_t hostWindow = 0; // 0: free-standing
    bool borderless = false;  // "/B": a pop-up window in place of a child
    bool withEdge = false;    // "/N": keeps the 3-D edge style of the window
};
EmbedOptions ParseEmbedOptions(const char* commandLine);
