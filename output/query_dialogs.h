// The dialogs of the query tool and opening a saved query from the query
// menu.
//
// The template dialog (window 7191) starts a new query from a template of
// the query templates library, or gives an open query another template:
// each template is a report class of that library, listed by its
// description (its name when that is empty); beside it the library may
// hold the title's file class (text 22029) and a window class named by text
// 22030 followed by the template's name, which travel with it. The dialog
// owns the library and closes and deletes it when it goes.
//
// The page settings dialog (window 7106) edits the settings block and the
// record-section size of a query's result report; the layout template
// decides which of its controls show. The destination dialog (window 7192,
// template 2270) holds a query run that waits for its destination until the
// user picks one (or none, which lets a document opened only for printing
// go).
//
// What the dialogs ask of the query window (making one on a new document,
// regenerating its report, restoring its snapshots, telling it that it
// changed, bringing it forward) goes through QueryDialogWindows(), which
// the query window installs; a slot nobody installed fails loudly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "core/memory/service.h"
#include "fields/builtin_dialog.h"
#include "library/store/library.h"
#include "windows/class_properties.h"

class LibraryFile;
class QueryDocument;
class QueryRunAction;
class VisualObject;

constexpr int32_t QueryTemplateDialogKind = 7191;
constexpr int32_t QueryPageSettingsDialogKind = 7106;
constexpr int32_t QueryDestinationDialogKind = 7192;
constexpr int32_t QueryDestinationTemplate = 2270;

// Texts of the dialogs.
constexpr int32_t TextQueryTemplatesLibrary = 22027; // the templates library's file name
constexpr int32_t TextQueryApplyButton = 22031;      // button 254 for an open query
constexpr int32_t TextQueryTemplateTitle = 22032;    // "$": the open query's title
constexpr int32_t TextQueryOwnLayout = 22033;        // the list line of the query's own layout
constexpr int32_t TextQueryFirstOutputOption = 10001;
// Refusals of the page settings: an integer out of its range ("$" and "$"
// the range), a measure in inches, a measure in centimetres.
constexpr int16_t MessageIntegerOutOfRange = 6101;
constexpr int16_t MessageBadMeasureInches = 5070;
constexpr int16_t MessageBadMeasureCentimetres = 5071;

// The template dialog's children.
constexpr int32_t FieldTemplateList = 1;
constexpr int32_t FieldTemplatePreview = 2;
constexpr int32_t FieldOwnData = 4;
constexpr int32_t FieldSqlData = 5;
constexpr int32_t FieldSessionLabel = 6;
constexpr int32_t FieldSessionList = 7;
constexpr int32_t FieldConfirm = 254;
// The value of the list line that stands for the query's own layout.
constexpr uint32_t OwnLayoutLineValue = 0xFFFFFFFFu;

// The page settings dialog's children: 10 the column count, 11 the column
// width, 12 the record-section size, 13 the record spacing, 14 the totals
// check box, 15 to 17 the margins, 50 and 51 inches and centimetres, 910 to
// 913 the labels of 10 to 13.
constexpr int32_t FieldColumnCount = 10;
constexpr int32_t FieldColumnWidth = 11;
constexpr int32_t FieldRecordSize = 12;
constexpr int32_t FieldRecordSpacing = 13;
constexpr int32_t FieldTotals = 14;
constexpr int32_t FieldLeftMargin = 15;
constexpr int32_t FieldTopMargin = 16;
constexpr int32_t FieldBottomMargin = 17;
constexpr int32_t FieldInches = 50;
constexpr int32_t FieldCentimetres = 51;
constexpr int32_t LabelOffset = 900;
constexpr int32_t LargestColumnCount = 6;
// The record-section size a multi-column report without one takes.
constexpr int32_t DefaultMultiColumnRecordSize = 1500;
// The notice every window gets when the unit of measures changed.
constexpr int16_t NotifyMeasureUnitChanged = 7;

// The destination dialog's children: buttons 3 to 6 choose the file, the
// port, the clipboard and the DDE server data; list 10 the output option.
constexpr int32_t FieldDestinationFirst = 3;
constexpr int32_t FieldDestinationLast = 6;
constexpr int32_t FieldOutputOptions = 10;
// The notice that hands the waiting run on.
constexpr int16_t NotifyDestinationChosen = 22;

// What the dialogs ask of the query windows (a new window is made through
// the query tool's QueryToolParts().makeQueryWindow).
struct QueryDialogWindowServices {
    // Regenerates the window's result report in the mode: the result.
    Service<int16_t(VisualObject* window, int32_t mode)> regenerate{"QueryDialogWindows()", "regenerate"};
    // Puts the window's classes back from its snapshots.
    Service<void(VisualObject* window)> restoreSnapshots{"QueryDialogWindows()", "restoreSnapshots"};
    // Marks the window changed and shows its title again.
    Service<void(VisualObject* window)> changedAndRetitled{"QueryDialogWindows()", "changedAndRetitled"};
    // Brings the window to the front.
    Service<void(void* window)> bringForward{"QueryDialogWindows()", "bringForward"};
};
QueryDialogWindowServices& QueryDialogWindows();

// The query templates library (text 22027), opened by OpenLibraryNearby; null and the
// error when none opens.
std::unique_ptr<LibraryFile> OpenQueryTemplateLibrary(int16_t& error);

// Applies the template (a report class of the templates library) to the
// document: the title's file class, the layout template and the
// template's window class are copied in. With a window an error restores
// its snapshots and success regenerates its report; without one the title
// is stored and, for an SQL query, the session bound and checked.
int16_t ApplyQueryTemplate(const ClassLocator& templateClass, Library* templates, QueryDocument& document,
                           VisualObject* window, bool sql, const std::string& session);

class QueryTemplateDialog : public BuiltInDialog {
public:
    // Takes the templates library.
    QueryTemplateDialog(Library* templates, VisualObject* window);
    ~QueryTemplateDialog() override;
    static QueryTemplateDialog* Find();
    void HandleDialogEvent(DialogEvent event, int32_t identifier) override;
    void OnActivate(bool active) override;

    // Builds the children's states, the list and the first preview.
    void Prepare();
    void Preview(int32_t line);
    // The confirm: false (the dialog stays) after an error or without a
    // current line.
    bool Confirm();
    uint8_t SqlChoice() const { return m_sql; }
    int32_t PreviewedLine() const { return m_previewed; }
    // Gives the templates library back (a dialog that never opened).
    Library* ReleaseTemplates() { return std::exchange(m_templates, nullptr); }

private:
    void ShowSessions(bool shown, const std::string* selected);
    std::string ChosenSession() const;
    int16_t ApplyOwnLayout(QueryDocument& document);
    int16_t ApplyTemplate(int32_t item);

    Library* m_templates;
    // The query window, or null for a new query; held by its live-object
    // id, so a window gone meanwhile reads as none.
    VisualObject* Window() const;
    uint32_t m_window;
    ItemAddress m_layout;
    int32_t m_previewed = 0;
    uint8_t m_sql = 0;
    bool m_confirming = false;
};

// Opens the template dialog over the library for the window or, with null,
// a new query. 0: the dialog owns the library from then on; 1109 (the
// dialog could not be made) leaves it with the caller.
int16_t OpenQueryTemplateDialog(Library* templates, VisualObject* window);

class QueryPageSettingsDialog : public BuiltInDialog {
public:
    QueryPageSettingsDialog(Library* library, int32_t reportItem, VisualObject* owner);
    static QueryPageSettingsDialog* Find();
    void HandleDialogEvent(DialogEvent event, int32_t identifier) override;

    void Prepare();
    const ReportClassSettings& Settings() const { return m_settings; }
    int32_t RecordSize() const { return m_recordSize; }

protected:
    void Closing(bool store) override;

private:
    bool Metric() const;
    void ShowMeasures();
    bool TakeField(int32_t identifier);
    int16_t* MeasureSlot(int32_t identifier);

    int32_t m_reportItem;
    VisualObject* m_owner;
    ReportClassSettings m_settings;
    int32_t m_recordSize = 0;
    bool m_commit = true;
    uint8_t m_multiColumn = 0;
    uint8_t m_spacing = 0;
    uint8_t m_totals = 0;
};

// Opens the page settings dialog on the report class of the query
// document, owned by the window: 0 or 1109.
int16_t OpenQueryPageSettings(Library* library, int32_t reportItem, VisualObject* owner);

class QueryDestinationDialog : public BuiltInDialog {
public:
    explicit QueryDestinationDialog(std::unique_ptr<QueryRunAction> action);
    ~QueryDestinationDialog() override;
    static QueryDestinationDialog* Find();
    void HandleDialogEvent(DialogEvent event, int32_t identifier) override;
    void Notify(int16_t code, intptr_t value, int32_t value2) override;
    void OnActivate(bool active) override;

    void Prepare();
    void Choose(int16_t destination);
    int16_t Chosen() const { return m_destination; }
    bool HoldsAction() const { return m_action != nullptr; }

protected:
    void Closing(bool store) override;

private:
    int16_t m_destination = 2;
    std::unique_ptr<QueryRunAction> m_action;
    // Set while a set-up dialog of the destination runs on its behalf.
    bool m_choosing = false;
};

// Closes an open destination dialog and opens one holding the action: 0,
// or 1109 when its window cannot be made.
int16_t OpenQueryDestinationDialog(std::unique_ptr<QueryRunAction> action);

// The query menu's open (7002: in a query window) and print commands (7003
// to the printer, 7004 to a destination asked for): asks for a query file
// and opens it for exclusive reading and writing; the file shown in a
// window already brings that window forward. 0, 1 when cancelled.
int16_t OpenQueryFileDialog(int16_t command);

// Installs the destination dialog behind the query runs and what the query
// file dialog does with a chosen file.
void InstallQueryDialogs();
