/*
 * Turns a query text into a .QRY file: the text is parsed in full into a QueryText, then a query
 * document is built from it in memory and saved. WriteExampleQueryFile runs the path: it parses,
 * installs the document services, opens the templates library and hands both to BuildQueryFile.
 * Errors travel as a number with a message beside it, and line tells where in the text a parsing
 * mistake is. A failed build removes the target file, so no half-written one stays behind.
 */
#include "examples/query_file.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "core/text/resource_text.h"
#include "data/files/disk_file.h"
#include "fields/query_report_generation.h"
#include "library/store/library_file.h"
#include "output/query_dialogs.h"
#include "sql/query_document.h"
#include "sql/query_report_layout.h"
#include "tests/support/query_builder.h"
#include "tests/support/road_library.h"

namespace {

struct QueryText {
    std::vector<query_builder::QueryLine> lines;
    // The texts the lines point into.
    std::vector<std::unique_ptr<std::string>> texts;
    std::string templateName;
};

// Stores a copy of the text and returns a pointer that holds as long as the query's texts do. The
// strings sit behind unique_ptr because a short string keeps its characters inside the object:
// held by value, they would move when the vector grows and the pointers in lines would dangle.
const char* Keep(QueryText& query, const std::string& text) {
    query.texts.push_back(std::make_unique<std::string>(text));
    return query.texts.back()->c_str();
}

bool ReadQueryText(const std::string& path, QueryText& query, int& line, std::string& message) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        message = "cannot be read";
        return false;
    }
    const std::vector<test_support::FileField> fields = test_support::ItemsFields();
    std::string text;
    line = 0;
    while (std::getline(in, text)) {
        ++line;
        // Cuts from the # wherever it stands, so neither a heading nor a value can hold one. The
        // file is opened in binary; the \r of a CRLF line is dropped by >> as white space.
        text = text.substr(0, text.find('#'));
        std::istringstream words(text);
        std::string word;
        if (!(words >> word))
            continue;
        if (word == "template") {
            if (!(words >> query.templateName)) {
                message = "a template line names the template";
                return false;
            }
            continue;
        }
        if (word != "column") {
            message = "not a column or template line";
            return false;
        }
        std::string field, heading;
        if (!(words >> field >> heading)) {
            message = "a column line gives the field and its heading";
            return false;
        }
        // Field 0 stands for not found, as the numbers start at 1: the third entry of ItemsFields
        // gives 2 + 1 = 3.
        query_builder::QueryLine column{0, Keep(query, heading)};
        for (size_t n = 0; n < fields.size(); ++n)
            if (fields[n].name == field)
                column.field = static_cast<int16_t>(n + 1);
        if (column.field == 0) {
            message = "ITEMS has no field " + field;
            return false;
        }
        // Options are pairs of name and value in either order, and a repeated one overrides the
        // earlier. "at-least 100 sort 1" sets atLeast to the text "100" and position to 1.
        while (words >> word) {
            std::string value;
            if (!(words >> value)) {
                message = word + " without its value";
                return false;
            }
            if (word == "sort") {
                column.position = static_cast<uint8_t>(std::stoi(value));
            } else if (word == "at-least") {
                column.atLeast = Keep(query, value);
            } else {
                message = "a column line takes sort and at-least, not " + word;
                return false;
            }
        }
        query.lines.push_back(column);
    }
    // What is missing here belongs to the whole text, so the message goes without a line; the 0
    // also serves the messages of the later steps.
    line = 0;
    if (query.lines.empty() || query.templateName.empty()) {
        message = "a query needs a column line and a template line";
        return false;
    }
    return true;
}

// Walks the items until name and type both fit, passing over one of the name but of another type.
// Names compare case-sensitively; 0 means none was found.
int32_t ItemOfName(Library& library, const std::string& name, int32_t wanted) {
    int32_t item = 0, type = 0;
    String255 className;
    while (library.NextItemByName(item, &className, type, true, true))
        if (test_support::ToText(className) == name && type == wanted)
            return item;
    return 0;
}

// The query document of the text: the example's ITEMS, the query class,
// the template applied and the result report generated from it, saved into
// the file.
int16_t BuildQueryFile(const QueryText& query, Library& templates, const std::string& folder,
                       const std::string& name, std::string& message) {
    // The steps below run while error is 0, so the first failure skips the rest and control still
    // reaches Close.
    int16_t error = 0;
    auto document = std::make_unique<QueryDocument>(error);
    int32_t items = 0;
    if (error == 0)
        error = test_support::AddFileClass(document.get(), "ITEMS", test_support::ItemsFields(), items);
    ItemAddress queryClass;
    if (error == 0 && !query_builder::MakeQueryClass(*document, items, query.lines, QueryDefaultMaximumRows,
                                                     queryClass)) {
        message = "the query class could not be made";
        error = -1;
    }
    int32_t chosen = ItemOfName(templates, query.templateName, ClassTypeReport);
    if (error == 0 && chosen == 0) {
        message = "the templates library has no template " + query.templateName;
        error = -1;
    }
    if (error == 0)
        error = ApplyQueryTemplate(ClassLocator{&templates, chosen}, &templates, *document, nullptr, false, "");
    int32_t report = 0;
    if (error == 0) {
        String255 reportName;
        LoadResourceText(TextQueryReportName, reportName);
        // The report class has to exist before GenerateReport, which is given its item number.
        error = test_support::CreateClass(document.get(), test_support::ToText(reportName), ClassTypeReport,
                                          report);
    }
    if (error == 0) {
        QueryReportRequest request;
        request.mode = QueryLayoutFresh;
        request.document = document.get();
        request.queryItem = ItemOfName(*document, "Query", ClassTypeSearch);
        request.reportItem = report;
        int16_t generated = GenerateReport(request);
        if (generated != 0) {
            message = "the result report could not be generated";
            error = generated;
        }
    }
    if (error == 0) {
        DiskFile file;
        String255 folderText((folder + "/").c_str());
        error = file.Create(String255(name.c_str()), &folderText, true);
        if (error == 0)
            error = document->SaveInto(file);
    }
    document->Close();
    return error;
}

} // namespace

int WriteExampleQueryFile(const std::string& text, const std::string& folder, const std::string& templatesFolder,
                          int& line, std::string& message) {
    QueryText query;
    if (!ReadQueryText(text, query, line, message))
        return -1;
    InstallQueryDocumentServices();
    InstallQueryReportGeneration();
    // "orders.query" gives "orders.QRY": stem drops the folder and the last extension.
    std::string name = std::filesystem::path(text).stem().string() + ".QRY";
    // An earlier file goes once the text has parsed: a mistake in the text leaves it in place, a
    // templates library that cannot be opened does not.
    std::filesystem::remove(folder + "/" + name);
    String255 templatesName;
    LoadResourceText(TextQueryTemplatesLibrary, templatesName);
    LibraryFile templates;
    String255 templatesFolderText((templatesFolder + "/").c_str());
    int16_t error =
        templates.Open(nullptr, templatesName, &templatesFolderText, 0, false, false, false, true, nullptr);
    if (error != 0) {
        message = templatesFolder + "/" + templatesName.CText() + " cannot be opened";
        return error;
    }
    error = BuildQueryFile(query, templates, folder, name, message);
    templates.Close();
    if (error != 0)
        std::filesystem::remove(folder + "/" + name);
    return error;
}
