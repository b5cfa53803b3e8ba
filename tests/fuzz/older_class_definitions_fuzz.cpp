// Mutation harness over the window, report, earlier search and method
// records of older libraries: a record of the test writer (random objects,
// texts long and short, methods with locals, class variables, lines of
// every parameter kind, in either byte order) gets a few bytes changed,
// counts, sizes and offsets more often than the rest, and is used as the
// conversion uses it (older_class_use.h): the byte order both ways (a
// refused record must stay as it was), the walk, Describe, the pixel
// rectangles, the conversion into a scratch class and into its methods.
// Nothing may crash, hang or draw a sanitizer report.
//
//   fuzz_older_class_definitions [seconds] [seed]   (or ZERVA_FUZZ_SECONDS)
//   fuzz_older_class_definitions --replay FILE      one saved input (its
//                                                   first byte the kind)
//   ZERVA_FUZZ_SAVE=FILE keeps the input under way there.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/memory/fatal_error.h"
#include "library/store/library_file.h"
#include "shell/app/application_host.h"
#include "tests/fuzz/fuzz_environment.h"
#include "tests/fuzz/fuzz_run.h"
#include "tests/fuzz/older_class_use.h"
#include "tests/library/old_library_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The length runs from 0 to most inclusive, so an empty text comes up too. Characters run from 32
// to 121, a space to 'y'; control codes and 0xFF reach a record only where a caller adds them.
std::string Text(std::mt19937& random, size_t most) {
    std::string text(random() % (most + 1), 'a');
    for (char& c : text)
        c = static_cast<char>(' ' + random() % 90);
    return text;
}

// The class variables and the locals are built into bytes here, before the record around them, so
// they need the same byte order as the later Build or BuildRecord call.
OldMethodBuilder Methods(std::mt19937& random, bool other) {
    OldMethodBuilder methods;
    if (random() % 2 == 0) {
        OldDefinitionBuilder variables;
        variables.fields = {{"COUNT", "", 8, 0, 4}, {"NAME", "x", 0, 0, 20}};
        methods.variables = variables.Build(other);
    }
    int count = static_cast<int>(random() % 8);
    for (int m = 0; m < count; ++m) {
        OldMethodBuilder::Method method;
        method.name = random() % 5 == 0 ? "" : "$m" + std::to_string(m);
        // Values stay distinct within a record, as m is below 8: method 3 gets 3 or 0x1003.
        method.value = static_cast<uint16_t>(random() % 3 == 0 ? 0x1000 + m : m);
        method.missing = random() % 7 == 0;
        if (random() % 4 == 0) {
            OldDefinitionBuilder locals;
            locals.fields = {{"L", "", 26, 0, 4}};
            method.locals = locals.Build(other);
        }
        static const uint16_t commands[] = {145, 147, 22, 27, 40, 76, 79, 72, 180, 184, 244, 280, 392, 5};
        // The inner draw picks the limit first: one method in ten may have up to 129 lines, the
        // others at most 11.
        int lines = static_cast<int>(random() % (random() % 10 == 0 ? 130 : 12));
        for (int l = 0; l < lines; ++l) {
            uint16_t command = commands[random() % std::size(commands)];
            int kind = static_cast<int>(random() % 4);
            OldMethodBuilder::Line line;
            line.header = OldMethodBuilder::Header(command, kind, static_cast<int>(random() % 16));
            // One operand in three is negative: the complement of 0 to 49, cut to 16 bits, is -1
            // to -50. The others run from 0 to 0x7FFE.
            line.operand = static_cast<int16_t>(random() % 3 == 0 ? ~(random() % 50) : random() % 0x7FFF);
            if (kind == 2)
                line.text = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random())};
            else if (random() % 6 == 0)
                line.text = {228, 73};
            else {
                std::string text = random() % 4 == 0 ? "$CONTROL/" + Text(random, 10) : Text(random, 40);
                // Half of the kind 3 texts get a first byte from 3 to 11, which Text itself cannot
                // produce.
                if (kind == 3 && random() % 2 == 0)
                    text.insert(text.begin(), static_cast<char>(3 + random() % 9));
                line.text.assign(text.begin(), text.end());
            }
            method.lines.push_back(line);
        }
        methods.methods.push_back(method);
    }
    return methods;
}

// Builds a window or report record whose counts agree with its contents; counts that disagree come
// later, from Mutate.
Bytes ClassRecord(std::mt19937& random, bool report, bool other) {
    OldClassRecordBuilder builder;
    builder.report = report;
    builder.title = Text(random, 20);
    int objects = static_cast<int>(random() % 16);
    if (!report)
        builder.backgroundCount = static_cast<int16_t>(objects == 0 ? 0 : random() % (objects + 1));
    for (int o = 0; o < objects; ++o) {
        uint8_t type = static_cast<uint8_t>(random() % 4 == 0 ? random() % 40 : random() % 17);
        // The draws are unsigned, so a subtraction may wrap, and the cast to 16 bits brings the
        // negative value back: a draw of 40 gives 40 - 100 = -60.
        auto& object = builder.Add(
            type, static_cast<int16_t>(random() % 2000 - 100), static_cast<int16_t>(random() % 800),
            static_cast<int16_t>(random() % 900 - 50), static_cast<int16_t>(random() % 300 - 20));
        object.group = static_cast<uint8_t>(random());
        object.field = static_cast<uint8_t>(random());
        object.subType = static_cast<uint8_t>(random() % 20);
        object.colours = static_cast<uint8_t>(random());
        object.pointOffset = static_cast<uint8_t>(random() % 30);
        object.attribute = static_cast<uint16_t>(random());
        object.flags = static_cast<uint16_t>(random());
        if (random() % 2 == 0) {
            // One text in twenty may grow to 70000 characters, past the 65535 that a 16-bit length
            // can count.
            std::string text = Text(random, random() % 20 == 0 ? 70000 : 30);
            if (random() % 8 == 0)
                text = std::string("\xFF\xFF\x01\x02\x03\x04", 6);
            OldClassRecordBuilder::SetText(object, text);
            // Drawn without a look at the length, so a short text can be marked long and a very
            // long one left unmarked.
            object.longText = random() % 6 == 0;
        }
    }
    for (int w = 0; w < 4; ++w)
        builder.words.push_back(
            {static_cast<int32_t>(28 + 2 * (random() % 9)), static_cast<uint16_t>(random())});
    builder.methods = Methods(random, other);
    return builder.Build(other);
}

// Kinds outside the three cases give a method record, the same default that UseRecord takes. The
// result is still without its kind byte.
Bytes Record(std::mt19937& random, uint8_t kind, bool other) {
    switch (kind) {
    case older_class_use::WindowRecord:
    case older_class_use::ReportRecord:
        return ClassRecord(random, kind == older_class_use::ReportRecord, other);
    case older_class_use::EarlierSearchRecord: {
        OldEarlierSearchBuilder search;
        int entries = static_cast<int>(random() % 12);
        for (int e = 0; e < entries; ++e)
            search.Add(static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                       static_cast<uint8_t>(random() % 12), Text(random, 20));
        if (random() % 2 == 0)
            search.methods = Methods(random, other);
        return search.Build(other);
    }
    default:
        return Methods(random, other).BuildRecord(other, random() % 4 == 0 ? 20 : 5);
    }
}

// The record must come in with at least 24 bytes: the second case writes at 8 to 23 without
// looking at the size, and the other two take a remainder by it.
void Mutate(Bytes& bytes, std::mt19937& random) {
    int count = 1 + static_cast<int>(random() % 5);
    for (int i = 0; i < count; ++i) {
        size_t at = 0;
        // Two of the three cases aim at the front. In a record of 11200 bytes the second case hits
        // a given byte from 8 to 23 once in 16 draws, the last case once in 11200.
        switch (random() % 3) {
        case 0:
            at = random() % std::min<size_t>(bytes.size(), 112);
            break;
        case 1:
            at = 8 + random() % 16;
            break;
        default:
            at = random() % bytes.size();
            break;
        }
        bytes[at] = random() % 2 ? static_cast<uint8_t>(random())
                                 : static_cast<uint8_t>(bytes[at] ^ (1u << (random() % 8)));
    }
    // The new size runs from 24 to the old size plus 23, so a record of 100 bytes ends with 24 to
    // 123 and any growth is zeros. It stays at 24 or more because UseRecord passes over anything
    // shorter.
    if (random() % 10 == 0)
        bytes.resize(24 + random() % bytes.size());
}

// A file that cannot be opened gives an empty result, which the caller has to check before it
// takes the kind byte.
Bytes ReadAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    std::string folder;
    platform::HMODULE texts = nullptr;
    if (int failed = fuzz_run::StartLibraryRun("/tmp/zerva-older-classes-XXXXXX", folder, texts); failed != 0)
        return failed;
    LibraryFile library;
    if (fuzz_run::CreateLibraryIn(library, folder, "SCRATCH.LBS") != 0)
        return 7;
    older_class_use::Figures figures;
    long fatal = 0, runs = 0;
    // The input must not be empty, as its first byte is the kind and the size is taken less one. A
    // nonzero result of Run is counted and the run goes on, but a refused record that was changed
    // still ends the process, through abort in UseRecord.
    auto use = [&](const Bytes& input) {
        RecoveryPoint recovery;
        if (recovery.Run([&] {
                older_class_use::UseRecord(input[0], input.data() + 1, input.size() - 1, &library, figures);
            }) != 0)
            ++fatal;
    };
    // A saved input is used just as it is: it was written after AsReaderGivesIt and Mutate, so
    // neither may be applied again.
    if (argc > 2 && std::string(argv[1]) == "--replay") {
        Bytes input = ReadAll(argv[2]);
        if (!input.empty())
            use(input);
        std::printf("replayed: %ld records, %ld refused, %ld fatal errors\n", figures.records,
                    figures.refused, fatal);
    } else {
        double seconds = fuzz_run::RunSeconds(argc, argv, 10);
        std::mt19937 random(fuzz_run::RunSeed(argc, argv, 20261220u));
        const char* save = std::getenv("ZERVA_FUZZ_SAVE");
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            ++runs;
            uint8_t kind = static_cast<uint8_t>(random() % older_class_use::RecordKinds);
            bool other = random() % 2 == 0;
            // The reader's step comes before the mutation, so changed bytes reach the conversion
            // as Mutate left them. One record in eight goes on unchanged.
            Bytes record = AsReaderGivesIt(Record(random, kind, other));
            if (random() % 8 != 0)
                Mutate(record, random);
            // Put in front after the mutation, so the kind cannot be changed and the offsets in
            // Mutate count from the record itself.
            record.insert(record.begin(), kind);
            // Written before the record is used, and the temporary stream closes at the end of the
            // statement, so after a crash the file holds the input that caused it.
            if (save != nullptr)
                std::ofstream(save, std::ios::binary | std::ios::trunc)
                    .write(reinterpret_cast<const char*>(record.data()),
                           static_cast<std::streamsize>(record.size()));
            ::alarm(30);
            // The alarm is set anew for each record, so the 30 seconds limit one record and not
            // the run; SIGALRM by default ends the process.
            use(record);
        }
        ::alarm(0);
        std::printf(
            "older class definitions: %ld runs, %ld records, %ld refused, %ld objects, %ld converted, "
            "%ld with methods, %ld fatal errors\n",
            runs, figures.records, figures.refused, figures.objects, figures.converted, figures.methods,
            fatal);
    }
    // Closed before the environment is stopped, as the library lies in the folder handed over
    // there.
    library.Close();
    fuzz_run::StopLibraryEnvironment(texts, folder);
    // With fewer than two arguments, a run that converted no class or no methods returns 1, which
    // shows a harness that no longer gets past the refusals. Fatal errors change only the printed
    // figure.
    return argc > 2 || (figures.converted > 0 && figures.methods > 0) ? 0 : 1;
}
