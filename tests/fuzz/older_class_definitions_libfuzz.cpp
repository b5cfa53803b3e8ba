// The coverage-guided harness over the window, report and earlier search
// records of older libraries: the input's first byte chooses the record's
// kind (0 window, 1 report, 2 earlier search), the rest is the record as
// the older library reader hands it over (the common header in this
// machine's order, the order mark kept). Its byte order is turned both
// ways, and then everything the conversion reads is read and the record
// converted into a scratch class of a library (older_class_use.h).
//
//   --make-seed FOLDER   writes seed records there (each kind, both orders)
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/older_class_harness.h"
#include "tests/fuzz/older_class_use.h"
#include "tests/fuzz/readers/reader_support.h"
#include "tests/library/old_library_writer.h"

namespace {

older_class_use::Harness& TheHarness() {
    return older_class_use::TheHarness("older-classes");
}

void WriteSeed(const std::string& folder, const std::string& name, uint8_t kind,
               std::vector<uint8_t> record) {
    record.insert(record.begin(), kind);
    reader_fuzz::WriteFile(folder + "/" + name, record.data(), record.size());
}

int MakeSeeds(const std::string& folder) {
    for (bool other : {false, true}) {
        std::string order = other ? "_other" : "";
        OldClassRecordBuilder window;
        window.backgroundCount = 1;
        OldClassRecordBuilder::SetText(window.Add(16, 5, 5, 100, 16), "Label");
        window.Add(0, 10, 30, 120, 20).flags = 0x0204;
        OldClassRecordBuilder::SetText(window.Add(3, 10, 60, 80, 24), "OK");
        window.Add(22, 5, 90, 200, 92);
        window.methods.methods = {{"$class", 0, {OldMethodBuilder::TextLine(145, 0, "x")}, {}, false},
                                  {"", 0, {}, {}, false},
                                  {"$ok", 2, {OldMethodBuilder::TextLine(40, 0, "$work")}, {}, false}};
        WriteSeed(folder, "window" + order, 0, AsReaderGivesIt(window.Build(other)));
        OldClassRecordBuilder report;
        report.report = true;
        report.words = {{26, 100}, {36, 1}, {40, 3500}, {44, 0x0301}};
        report.Add(0, 1000, 1, 500, 12).flags = 0x0400;
        report.Add(32, 0, 2, 2000, 1).subType = 17;
        report.Add(33, 0, 3, 100, 12).attribute = 5;
        WriteSeed(folder, "report" + order, 1, AsReaderGivesIt(report.Build(other)));
        OldEarlierSearchBuilder search;
        search.Add(3, 1, 4, "Smith").Add(3, 2, 8, "1+2").Add(0, 0, 9, "");
        WriteSeed(folder, "search" + order, 2, AsReaderGivesIt(search.Build(other)));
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
    if (size < 1)
        return 0;
    older_class_use::Harness& harness = TheHarness();
    reader_fuzz::RunAsProgram([&] {
        older_class_use::UseRecord(static_cast<uint8_t>(bytes[0] % 3), bytes + 1, size - 1,
                                   harness.library.get(), harness.figures);
    });
    return 0;
}
