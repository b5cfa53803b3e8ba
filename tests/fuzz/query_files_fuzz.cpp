// Mutation harness over saved query files: a query document over a data file
// of items (a file class, a query class with columns, a condition and a
// sort, a result report and a layout template) is saved once; each execution
// changes a few bytes of the saved file, opens it as a document, reads its
// query class, writes its select statement in both forms, generates its
// result report from the layout template and updates it, and runs it
// natively into a text file. Nothing may crash, hang or draw a sanitizer report, and no
// execution may leave a temporary file behind; a fatal error (which unwinds
// to the recovery point) is counted, as are the opens refused.
//
//   fuzz_query_files [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
//   fuzz_query_files --replay FILE        one saved file
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz_files.h"

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "library/store/class_store.h"
#include "output/channels.h"
#include "shell/app/application_host.h"
#include "shell/app/program_message_box.h"
#include "sql/query_document.h"
#include "sql/query_report_layout.h"
#include "sql/query_run.h"
#include "sql/select_statement.h"
#include "tests/fuzz/fuzz_environment.h"
#include "tests/fuzz/fuzz_run.h"
#include "tests/support/query_builder.h"
#include "tests/support/road_library.h"

namespace {

using fuzz_files::MakeFolder;
using fuzz_files::Mutate;
using fuzz_files::ReadAll;
using fuzz_files::WriteAll;

using query_builder::ItemsField;

bool WriteItems(QueryDocument& document, int32_t items) {
    for (int32_t n = 1; n <= 40; ++n) {
        FullValueCell value;
        value.SetInteger(n);
        VariableReference id = ItemsField(document, items, 1);
        MainDataSession()->SetValue(id, value);
        std::string name = "item" + std::to_string((n * 37) % 41);
        value.SetData(TypeCharacter, name.data(), static_cast<int32_t>(name.size()), 0);
        VariableReference text = ItemsField(document, items, 2);
        MainDataSession()->SetValue(text, value);
        value.SetNumber(n / 4.0, 2);
        VariableReference amount = ItemsField(document, items, 3);
        MainDataSession()->SetValue(amount, value);
        value.Release();
        if (MainDataSession()->WriteRecords(true, &id, true) != 0)
            return false;
    }
    return MainDataSession()->EndUpdate(true, false, false) == 0;
}

bool MakePristine(const std::string& folder) {
    int16_t error = 0;
    std::unique_ptr<QueryDocument> document(new QueryDocument(error));
    int32_t items = 0;
    if (error != 0 || test_support::AddFileClass(document.get(), "ITEMS", test_support::ItemsFields(), items) != 0)
        return false;
    ItemAddress query;
    if (!WriteItems(*document, items) ||
        !query_builder::MakeQueryClass(*document, items,
                                       {{1, "Id"}, {2, "Name", 1}, {3, "Amount", 0, false, "2"}},
                                       QueryDefaultMaximumRows, query) ||
        !query_builder::MakeRecordReport(*document, items, {{1, 0, 8}, {2, 8, 10}, {3, 18, 10}}) ||
        !query_builder::MakeLayoutTemplate(*document))
        return false;
    String255 folderText((folder + "/").c_str());
    DiskFile file;
    if (file.Create(String255("QUERY.QRY"), &folderText, true) != 0)
        return false;
    return document->SaveInto(file) == 0;
}

size_t FilesIn(const std::string& folder) {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++count;
    }
    return count;
}

// Everything the query tool does with a saved query file; false when the
// open failed.
bool UseQueryFile(const std::string& folder, OpenDataFile* data, long& runs, long& generated) {
    String255 folderText((folder + "/").c_str());
    DiskFile saved;
    if (saved.Open(String255("QUERY.QRY"), &folderText, false, true) != 0)
        return false;
    int16_t error = 0;
    void* window = nullptr;
    bool converted = false;
    std::unique_ptr<QueryDocument> document(QueryDocument::OpenSaved(saved, error, window, converted));
    if (document == nullptr)
        return false;
    int32_t item = 0;
    int32_t type = 0;
    ItemAddress queryClass;
    bool hasQuery = document->FindItem(String255("Query"), item, type, true, true);
    if (hasQuery)
        queryClass.SetFromLibraryItem(document.get(), item);
    QueryClassContent content;
    if (ReadQueryClass(*document, queryClass, content) == 0 && !content.columns.empty()) {
        SelectQuery select;
        for (VariableReference& column : content.columns)
            select.columns.push_back(&column);
        for (VariableReference& fileClass : content.fileClasses)
            select.fileClasses.push_back(&fileClass);
        select.condition = content.hasCondition ? &content.condition : nullptr;
        for (int16_t n = 1; n <= content.sort.count && n <= QuerySortLimit; ++n)
            select.sort.push_back({&content.sort.fields[n].reference, content.sort.fields[n].descending != 0});
        DataStatementNames names(queryClass);
        for (bool layout : {false, true}) {
            std::string text;
            int32_t rows = 0;
            BuildSelectStatement(names, select, text, nullptr, rows, layout);
        }
    }
    // The result report generated afresh from the layout template, then a
    // column's update as the query window asks for it after a move.
    int32_t report = FindQueryDocumentClass(*document, TextQueryReportName, ClassTypeReport);
    if (hasQuery && type == ClassTypeSearch && report != 0) {
        QueryReportRequest generation;
        generation.document = document.get();
        generation.queryItem = item;
        generation.reportItem = report;
        generation.sql = document->IsSql();
        for (int32_t mode : {QueryLayoutFresh, QueryLayoutMoved}) {
            generation.mode = mode;
            generation.changedLine = mode == QueryLayoutFresh ? -1 : 1;
            if (GenerateReport(generation) == 0 && mode == QueryLayoutFresh)
                ++generated;
        }
    }
    std::string out = folder + "/out.txt";
    if (OpenChannel(ChannelOutputFile, String255(out.c_str()), nullptr) == 0) {
        QueryRunRequest request;
        request.queryClass = queryClass;
        request.dataFile = data;
        request.destination = QueryToFile;
        RunQuery(document.get(), request);
        ++runs;
        CloseChannel(ChannelOutputFile);
    }
    document->Close();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    unsigned seed = fuzz_run::RunSeed(argc, argv, 20261220u);

    std::string settingsFolder = MakeFolder("fuzz-query-settings");
    platform::HMODULE texts = nullptr;
    if (int failed = fuzz_run::StartLibraryEnvironment(settingsFolder, texts); failed != 0)
        return failed;
    ClassStore().SetConvertedContent(true);
    std::string workFolder = MakeFolder("fuzz-query-work");
    std::string temporary = workFolder + "/tmp";
    std::filesystem::create_directories(temporary);
    ::setenv("TMPDIR", temporary.c_str(), 1);
    String255 workText((workFolder + "/").c_str());
    OpenDataFile* data = nullptr;
    if (CreateDataFile(String255("ITEMS.DF1"), &workText, 0, false, false, nullptr) != 0 ||
        OpenDataFileByName(data, String255("ITEMS.DF1"), &workText, false, false, false, nullptr) != 0)
        return 2;
    SetCurrentDataFile(data);

    std::string pristineFolder = MakeFolder("fuzz-query-pristine");
    if (!MakePristine(pristineFolder))
        return 3;
    const std::vector<uint8_t> pristine = ReadAll(pristineFolder + "/QUERY.QRY");
    if (FilesIn(temporary) != 0)
        return 4;

    int status = 0;
    long executions = 0, opened = 0, fatal = 0, runs = 0, generated = 0;
    auto execute = [&](const std::vector<uint8_t>& bytes) {
        WriteAll(workFolder + "/QUERY.QRY", bytes);
        ::alarm(30); // a hang ends the run
        ++executions;
        RecoveryPoint recovery;
        int result = recovery.Run([&] {
            if (UseQueryFile(workFolder, data, runs, generated))
                ++opened;
        });
        if (result != 0)
            ++fatal;
        ResetDataSessions();
        if (FilesIn(temporary) != 0) {
            std::printf("a temporary file was left behind\n");
            status = 7;
        }
    };
    // The saved file as it is: its report is generated, or the mutations
    // would reach no generation.
    execute(pristine);
    if (generated != 1) {
        std::printf("the saved query's report was not generated\n");
        return 5;
    }
    if (argc > 2 && std::string(argv[1]) == "--replay") {
        execute(ReadAll(argv[2]));
    } else {
        std::mt19937 random(seed);
        auto start = std::chrono::steady_clock::now();
        while (status == 0 &&
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
            std::vector<uint8_t> bytes = pristine;
            Mutate(bytes, random);
            execute(bytes);
        }
    }
    ::alarm(0);
    std::printf("[ figures ] %ld executions, %ld opened, %ld reports generated, %ld runs, %ld fatal errors\n",
                executions, opened, generated, runs, fatal);
    SetCurrentDataFile(nullptr);
    CloseDataFileLink(data);
    StopDataManagement();
    SetMessageBoxResponder(nullptr);
    SetResourceLibrary(nullptr);
    platform::FreeLibrary(texts);
    std::filesystem::remove_all(pristineFolder);
    std::filesystem::remove_all(workFolder);
    std::filesystem::remove_all(settingsFolder);
    if (status != 0)
        return status;
    return opened > 0 ? 0 : 1;
}
