// Running a query: the document's result report (the report class named by
// text 22007) is printed once for each result row. A native query takes its
// rows from a sorted selection over the program's own data files, built from
// the query class; an SQL query from its bound session, which runs the
// SELECT statement built from the same class and holds each row's values in
// its bound fields, where the report's fields read them.
//
// The run goes to a destination of the output layer (the destination kinds
// of the report settings). Kind 9 is resolved first: with a screen target it
// is the screen; without one, and asked to, the destination dialog asks for
// it and a QueryRunAction carries the run until the dialog is closed; else
// it is the printer.
//
// The report layer is above this one: it installs what a run asks of it
// (QueryReports(), installed by InstallQueryReportOutput in the output
// subsystem).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/host/action_queue.h"
#include "core/memory/memory_block.h"
#include "core/memory/service.h"
#include "data/context/variable_reference.h"
#include "data/search/sort_fields.h"

class Library;
class OpenDataFile;
class QueryDocument;
struct SelectQuery;

// The destination kinds of a run.
constexpr int16_t QueryToPrinter = 0;
constexpr int16_t QueryToScreen = 1;
constexpr int16_t QueryToFile = 2;
constexpr int16_t QueryToPort = 3;
constexpr int16_t QueryToClipboard = 4;
constexpr int16_t QueryToDde = 5;
constexpr int16_t QueryToDdeServer = 6;
constexpr int16_t QueryToPreview = 7;
constexpr int16_t QueryToBeChosen = 9;

// The working messages: reading the query, then printing to the kind.
constexpr int32_t TextQueryReadingNative = 22041;
constexpr int32_t TextQueryReadingSql = 22071;
constexpr int32_t TextQueryToPrinter = 22013;
constexpr int32_t TextQueryToScreen = 22014;
constexpr int32_t TextQueryToChannel = 22035;
constexpr int32_t TextQueryToClipboard = 22034;
constexpr int32_t TextQueryToDdeServer = 24013;

// The action kind of a run that waits for its destination.
constexpr int16_t QueryRunActionKind = 14;
// The defaults of the options a query class may leave unread.
constexpr int32_t QueryDefaultMaximumRows = 100000;

// What a run is asked to do.
struct QueryRunRequest {
    ItemAddress queryClass;               // the query class in the document
    void* screenTarget = nullptr;         // the object that receives screen output
    OpenDataFile* dataFile = nullptr;     // the data file a native run reads
    uint8_t ask = 0;                      // with kind 9 and no target: ask first
    int16_t destination = QueryToPrinter; // the destination kind
    int16_t option = 0;                   // the line chosen in the destination dialog
    uint8_t printerDialog = 0;            // kind 0: the printer dialog first
    uint8_t passDocument = 0;             // the report's owner object is the document
};

// The query class read: the condition (a search block, empty when the query
// has none), the sort fields (the lines placed at positions 1 to 9, whose
// four flags are descending, upper case, a new page and a subtotal: the
// last two in the entry's options), the three options, the columns and the
// file classes (each with its group code and field 0).
struct QueryClassContent {
    MemoryBlock condition;
    bool hasCondition = false;
    SortFieldList sort;
    uint8_t distinct = 0;
    uint8_t joinConnected = 1;
    int32_t maximumRows = QueryDefaultMaximumRows;
    std::vector<VariableReference> columns;
    std::vector<VariableReference> fileClasses;

    QueryClassContent() = default;
    ~QueryClassContent() { Clear(); }
    QueryClassContent(const QueryClassContent&) = delete;
    QueryClassContent& operator=(const QueryClassContent&) = delete;
    void Clear();
};

// Reads the query class of the address (the document's own: the class named
// by text 22006) into out: 0, 22065 when the class has no line list or names
// no file class, 1109 without memory. A document without the class gives 0
// and nothing.
int16_t ReadQueryClass(QueryDocument& document, const ItemAddress& queryClass, QueryClassContent& out);

// The select statement's parts from the query class read: the query's
// columns, file classes, options, condition and sort levels, pointing into
// the content (which outlives the statement).
void FillSelectQuery(QueryClassContent& query, SelectQuery& out);

// Runs the query (the running flag set for the run); the document is closed
// and deleted afterwards when it is marked for it or to close after the run,
// unless the run waits for its destination. Results of 100 and more are
// errors for the caller to show.
int16_t RunQuery(QueryDocument* document, QueryRunRequest request);
// The run itself: 0, 1 without a result report or when it cannot start, 3
// when the user stopped it, or the error.
int16_t RunQueryReport(QueryDocument& document, QueryRunRequest request);
// Deletes the query selection of the native run (QueryTool().selection).
void DeleteQuerySelection();

// A run that waits in the destination dialog for its destination.
class QueryRunAction : public PendingAction {
public:
    QueryRunAction(QueryDocument* document, const ItemAddress& queryClass, void* screenTarget,
                   OpenDataFile* dataFile, int16_t destination, int16_t option);
    // Kind 9: nothing was chosen, and a marked document goes; any other kind
    // runs the query and shows a result of 100 or more.
    void Run() override;
    std::unique_ptr<PendingAction> Clone() const override;
    void SetDestination(int16_t destination, int16_t option) {
        m_destination = destination;
        m_option = option;
    }
    QueryDocument* Document() const { return m_document; }
    int16_t Destination() const { return m_destination; }
    int16_t Option() const { return m_option; }

private:
    QueryDocument* m_document;
    ItemAddress m_queryClass;
    void* m_screenTarget;
    OpenDataFile* m_dataFile;
    int16_t m_destination;
    int16_t m_option;
};

// What a run asks of the report layer; the print settings are the report
// layer's own record of the run being prepared.
struct QueryReportServices {
    Service<bool()> outputInProgress{"QueryReports()", "outputInProgress"};
    // Ends the report run in progress.
    Service<void()> endCurrentRun{"QueryReports()", "endCurrentRun"};
    // The print settings cleared and filled from the report class.
    Service<void(Library* library, int32_t reportItem)> readSettings{"QueryReports()", "readSettings"};
    // Screen flags and the target's serial (0 without one), kinds 1 and 7.
    Service<void(void* target)> setScreenTarget{"QueryReports()", "setScreenTarget"};
    // The output option and the ask flag: the destination dialog offers
    // the export formats, so a run whose destination was asked for exports
    // (ask flag) in the format of the option.
    Service<void(uint8_t ask, int16_t option)> setOutputOption{"QueryReports()", "setOutputOption"};
    Service<void(const SortFieldList& sort)> setSortFields{"QueryReports()", "setSortFields"};
    // Whether the kind's channel can take output: 0 or the error.
    Service<int16_t(int16_t kind)> checkChannel{"QueryReports()", "checkChannel"};
    // The printer dialog: false when the user cancelled it.
    Service<bool()> printerDialog{"QueryReports()", "printerDialog"};
    // Starts the report run: false when it did not start.
    Service<bool(const ItemAddress& data, int16_t kind, void* owner)> startReport{"QueryReports()",
                                                                                  "startReport"};
    // Prints the current record: false when output ends.
    Service<bool()> printRecord{"QueryReports()", "printRecord"};
    // The printer document is marked ended (the user stopped the run).
    Service<void()> markEnded{"QueryReports()", "markEnded"};
    Service<void()> endReport{"QueryReports()", "endReport"};
    Service<void(int16_t kind)> closeChannel{"QueryReports()", "closeChannel"};
    // Opens the destination dialog over the action, which it then owns;
    // until the query windows exist the stand-in gives the action the
    // destination QueryDestinationStandIn() names and runs it at once.
    Service<int16_t(std::unique_ptr<QueryRunAction> action)> openDestinationDialog{"QueryReports()",
                                                                                   "openDestinationDialog"};
};
QueryReportServices& QueryReports();

// The destination the stand-in of the destination dialog chooses (9: the
// dialog closed without a choice).
int16_t& QueryDestinationStandIn();
// The stand-in of the destination dialog, where none is installed.
void InstallQueryDestinationStandIn();
