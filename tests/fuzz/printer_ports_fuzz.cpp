// Random "PrinterPorts" entries, names and values of any bytes and length,
// split into the printer dialog's lines. Nothing may crash or draw a
// sanitizer report; every line is the printer's name cut with the port to
// 255 characters, holds a port that begins with a letter or a backslash,
// and there are no more lines than items after the driver.
//
//   fuzz_printer_ports [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <cctype>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "output/setup_dialogs.h"
#include "shell/app/application_host.h"
#include "tests/fuzz/fuzz_run.h"

namespace {

// Bytes that make items: commas, blanks, letters, digits, backslashes, and
// now and then any byte.
std::string RandomText(std::mt19937& random, size_t longest) {
    static const char pieces[] = ",,, \\aZ09:.";
    std::string text(random() % (longest + 1), ' ');
    for (char& c : text)
        c = random() % 8 == 0 ? static_cast<char>(random()) : pieces[random() % (sizeof pieces - 1)];
    return text;
}

bool LinesHold(const std::string& printer, const std::string& value, const std::vector<std::string>& lines) {
    size_t commas = 0;
    for (char c : value)
        commas += c == ',';
    if (lines.size() > commas)
        return false;
    for (const std::string& line : lines) {
        if (line.size() > 255 || line.compare(0, std::min(printer.size(), line.size()), printer, 0,
                                              std::min(printer.size(), line.size())) != 0)
            return false;
        if (printer.size() + 1 < line.size()) {
            unsigned char first = static_cast<unsigned char>(line[printer.size() + 1]);
            if (!std::isalpha(first) && first != '\\')
                return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    uint32_t seed = fuzz_run::RunSeed(argc, argv, std::random_device{}());
    std::printf("fuzz_printer_ports: %.0f s, seed %u\n", seconds, seed);
    std::mt19937 random(seed);
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long rounds = 0;
    while (std::chrono::steady_clock::now() < end) {
        std::string printer = RandomText(random, random() % 10 == 0 ? 400 : 30);
        std::string value = RandomText(random, random() % 10 == 0 ? 5000 : 80);
        std::vector<std::string> lines = PrinterPortLines(printer, value);
        if (!LinesHold(printer, value, lines)) {
            std::printf("fuzz_printer_ports: a line broke its bounds (seed %u)\n", seed);
            return 1;
        }
        ++rounds;
    }
    std::printf("fuzz_printer_ports: %ld entries split\n", rounds);
    return 0;
}
