// The coverage-guided harness over the method records of older libraries
// (ClassDefinitionRecord): each input is a record as the older library
// reader hands it over. Its byte order is turned both ways, every entry and
// the class variables are read, and its methods are rebuilt in a scratch
// class of a library (older_class_use.h).
//
//   --make-seed FOLDER   writes seed records there (both orders)
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/older_class_harness.h"
#include "tests/fuzz/older_class_use.h"
#include "tests/fuzz/readers/reader_support.h"
#include "tests/library/old_library_writer.h"

namespace {

older_class_use::Harness& TheHarness() {
    return older_class_use::TheHarness("method-records");
}

int MakeSeeds(const std::string& folder) {
    for (bool other : {false, true}) {
        OldDefinitionBuilder variables;
        variables.fields = {{"COUNT", "", 8, 0, 4}, {"NAME", "", 0, 0, 20}};
        OldMethodBuilder methods;
        methods.variables = variables.Build(other);
        OldMethodBuilder::Method first{"$start", 0x1000, {}, {}, false};
        first.lines = {OldMethodBuilder::TextLine(145, 0, "a comment"),
                       {OldMethodBuilder::Header(40, 2, 1), 0x0102, {0x03, 0x04}},
                       OldMethodBuilder::TextLine(22, 1, "1+2", static_cast<int16_t>(~5)),
                       OldMethodBuilder::TextLine(244, 0, "$CONTROL/rest"),
                       {OldMethodBuilder::Header(392), static_cast<int16_t>(~4), {}}};
        OldMethodBuilder::Method second{
            "$other", 2, {OldMethodBuilder::TextLine(79, 3, "\x05name")}, variables.Build(other), false};
        methods.methods = {first, {}, second};
        std::vector<uint8_t> record = AsReaderGivesIt(methods.BuildRecord(other));
        reader_fuzz::WriteFile(folder + (other ? "/methods_other" : "/methods"), record.data(),
                               record.size());
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    reader_fuzz::StartHarness(*argc, *argv, MakeSeeds);
    TheHarness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    older_class_use::Harness& harness = TheHarness();
    reader_fuzz::RunAsProgram([&] {
        older_class_use::UseRecord(older_class_use::MethodRecord, bytes, size, harness.library.get(),
                                   harness.figures);
    });
    return 0;
}
