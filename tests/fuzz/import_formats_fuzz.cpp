// Mutated files read through the import formats: a small file of each
// format (written by the format itself, or by hand for dBase with its memo
// file) has bytes changed, cut, doubled and inserted, then is read to its
// end the way an import reads it. Every read must end, in a number of steps
// bounded by the file's size, and nothing may draw a sanitizer report.
//
//   fuzz_import_formats [seconds] [seed] [format type 1-8]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

#include "core/memory/counted_string.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "output/channels.h"
#include "output/import_export_format.h"
#include "shell/app/application_host.h"
#include "tests/fuzz/fuzz_run.h"

namespace {

constexpr int16_t Columns = 4;

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A dBase file of a text, a number, a logical, a date and a memo field, and
// its memo file.
std::string DbaseFixture(std::string& memo) {
    auto descriptor = [](const char* name, char letter, int length) {
        std::string d(32, '\0');
        std::memcpy(d.data(), name, std::strlen(name));
        d[11] = letter;
        d[16] = static_cast<char>(length);
        return d;
    };
    std::string header(32, '\0');
    header[0] = static_cast<char>(0x83);
    header[4] = 2;
    header[8] = static_cast<char>(32 * 7);
    header[10] = static_cast<char>(1 + 10 + 19 + 1 + 8 + 10);
    std::string file = header + descriptor("NAME", 'C', 10) + descriptor("AMOUNT", 'N', 19) +
                       descriptor("FLAG", 'L', 1) + descriptor("WHEN", 'D', 8) + descriptor("TEXT", 'M', 10) +
                       std::string("\x0D", 1) + std::string(31, '\0');
    file += " abc       " + std::string("1.5") + std::string(16, ' ') + "T" + "20261220" + "         1";
    file += "*deleted   " + std::string(19, ' ') + "F" + "        " + "         2";
    file += " xyz       " + std::string("-2") + std::string(17, ' ') + "?" + "19990101" + "         2\x1A";
    memo = std::string("\x03\0\0\0", 4) + std::string(508, '\0') + "first memo\x1A\x1A" +
           std::string(500, '\0') + "second memo\x1A\x1A";
    return file;
}

// A file of the format with a few records, written by the format.
std::string Fixture(int32_t type, const std::string& path, std::string& memo) {
    if (type == FormatDbase)
        return DbaseFixture(memo);
    std::unique_ptr<ImportExportFormat> format;
    CreateImportExportFormat(format, type);
    format->Columns().columnCount = Columns;
    OpenChannel(ChannelOutputFile, String255(path.c_str()), nullptr);
    format->Open(ChannelOutputFile, ChannelFile(ChannelOutputFile), false);
    format->WriteHeader();
    for (int record = 0; record < 3; ++record) {
        FullValueCell cell;
        for (int16_t column = 1; column <= Columns; ++column) {
            if (column == 2)
                cell.SetNumber(record * 1.25, SubtypeFloating);
            else if (column == 3)
                cell.SetNullOfType(TypeCharacter, 0);
            else
                cell.SetData(TypeCharacter, "a \"b\", c;d\te", 12, 0);
            format->WriteValue(column, cell);
        }
        format->EndRecord();
    }
    format->EndExport();
    format.reset();
    CloseChannel(ChannelOutputFile);
    return ReadFile(path);
}

std::string Mutate(const std::string& fixture, std::mt19937& random) {
    std::string file = fixture;
    int changes = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < changes && !file.empty(); ++i) {
        size_t at = random() % file.size();
        switch (random() % 6) {
        case 0:
        case 1:
            file[at] = static_cast<char>(random());
            break;
        case 2:
            file.resize(at);
            break;
        case 3:
            file.insert(at, file.substr(at, random() % 64));
            break;
        case 4:
            file.insert(at, 1, static_cast<char>(random() % 2 == 0 ? 0xFF : random()));
            break;
        default:
            file.erase(at, random() % 16);
            break;
        }
    }
    return file;
}

// Reads the whole file as an import does; false when the reading did not
// end within its bound.
bool ReadsToTheEnd(int32_t type, const std::string& path, size_t size) {
    if (OpenChannel(ChannelInputFile, String255(path.c_str()), nullptr) != 0)
        return true;
    std::unique_ptr<ImportExportFormat> format;
    CreateImportExportFormat(format, type);
    format->Columns().columnCount = Columns;
    bool ended = true;
    if (format->Open(ChannelInputFile, ChannelFile(ChannelInputFile), false) == 0 &&
        format->ReadHeader(ItemAddress()) == 0) {
        // Every record takes at least one byte of the file.
        size_t bound = 2 * size + 16;
        ended = false;
        for (size_t records = 0; records < bound; ++records) {
            int16_t code = 0;
            for (int16_t column = 1; column <= Columns; ++column) {
                FullValueCell cell;
                cell.SetEmptyOfType(column == 4 ? TypeDateTime : TypeCharacter, 0);
                code = format->ReadValue(column, cell);
                if (code != 0)
                    break;
            }
            if (code != 0 && code != 1) {
                ended = true;
                break;
            }
            code = format->FinishRecord();
            if (code != 0) {
                ended = true;
                break;
            }
        }
    }
    format.reset();
    CloseChannel(ChannelInputFile);
    return ended;
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    StartDataManagement();
    double seconds = fuzz_run::RunSeconds(argc, argv, 4);
    std::mt19937 random(fuzz_run::RunSeed(argc, argv, 11));
    int32_t type = argc > 3 ? std::atoi(argv[3]) : FormatDif;
    char pattern[] = "/tmp/zerva-fuzz-import-XXXXXX";
    std::string folder = ::mkdtemp(pattern);
    std::string path = folder + "/input.dat";
    std::string memo;
    std::string fixture = Fixture(type, folder + "/fixture.dat", memo);
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long runs = 0;
    bool ok = true;
    while (ok && std::chrono::steady_clock::now() < until) {
        std::string file = Mutate(fixture, random);
        WriteFile(path, file);
        if (type == FormatDbase)
            WriteFile(folder + "/input.dbt", random() % 2 == 0 ? memo : Mutate(memo, random));
        ok = ReadsToTheEnd(type, path, file.size());
        if (!ok)
            WriteFile(folder + "/../zerva-import-failure.dat", file);
        ++runs;
    }
    CloseAllChannels();
    StopDataManagement();
    std::filesystem::remove_all(folder);
    std::printf("import format %d: %ld files read%s\n", type, runs, ok ? "" : ", a read that did not end");
    return ok ? 0 : 1;
}
