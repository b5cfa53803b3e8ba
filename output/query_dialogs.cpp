/*
 * Runs the dialogs around a query: choosing a layout template for a new or an open query, changing
 * its page settings, choosing where its output goes, and opening a saved query from a file. The
 * function that opens a dialog first closes one of the same kind, then makes the window and only
 * after that calls Prepare, which needs the window. The template dialog changes the document when
 * it is confirmed, while the page settings gather in members until Closing saves them. The
 * destination dialog holds a run action, which it either queues with the choice made or runs as
 * not chosen. Opening a saved query puts handlers into the shared query document services for one
 * call, and these tell each other about the file through one static record.
 */
#include "output/query_dialogs.h"

#include <algorithm>

#include "core/core_errors.h"
#include "core/host/action_queue.h"
#include "core/host/program_state.h"
#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/memory/live_objects.h"
#include "core/memory/memory_block.h"
#include "core/memory/scoped_value.h"
#include "core/text/resource_text.h"
#include "core/text/tick_count.h"
#include "data/context/data_facade.h"
#include "data/files/disk_file.h"
#include "fields/class_object_painting.h"
#include "fields/combo_fields.h"
#include "fields/list_field_base.h"
#include "fields/picture_control.h"
#include "fields/query_report_generation.h"
#include "fields/template_layout.h"
#include "fields/text_button_control.h"
#include "library/manage/class_management.h"
#include "library/manage/library_nearby.h"
#include "library/manage/open_libraries.h"
#include "library/manage/style_value.h"
#include "library/store/class_transfer.h"
#include "library/store/library_file.h"
#include "output/channel_file_dialogs.h"
#include "output/channels.h"
#include "output/query_tool.h"
#include "output/setup_dialogs.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"
#include "shell/native_windows/window_activation.h"
#include "sql/query_document.h"
#include "sql/query_report_layout.h"
#include "sql/query_run.h"
#include "sql/sql_session_services.h"
#include "sql/sql_sessions.h"
#include "windows/object_descriptor.h"

// The one shared set of services, made at the first call, so that code filling in its entries does
// not depend on the order in which files are initialised.
QueryDialogWindowServices& QueryDialogWindows() {
    static QueryDialogWindowServices services;
    return services;
}

namespace {

// The section markers the page settings look at: the record section (kind
// 2), and the kinds 3 to 12 that carry totals; option 35 of the record
// section's marker (spacing when consecutive) makes the spacing editable.
constexpr int32_t SectionKindRecords = 2;
constexpr int32_t FirstTotalsSection = 3;
constexpr int32_t LastTotalsSection = 12;
constexpr int16_t OptionSpacing = 35;
// Measures and the column count are shown in at most so many characters.
constexpr int32_t MeasureWidth = 5;
constexpr int32_t CountWidth = 3;

// Goes by the stored length and not by a closing zero, so a zero byte inside the text is kept.
std::string TextOf(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), static_cast<size_t>(text.Length()));
}

// The item of the class of the name and type in the library, else 0.
int32_t ClassOfName(Library& library, const CountedString& name, int32_t type) {
    int32_t item = 0, found = 0;
    // The search fills found with the type of the class it met, so a class that has the name but
    // another type also gives 0.
    if (!library.FindItem(name, item, found, true, true) || found != type)
        return 0;
    return item;
}

// The class of the name and type in the document, created when it has none.
int16_t ClassInDocument(QueryDocument& document, const CountedString& name, int32_t type, int32_t& item) {
    item = ClassOfName(document, name, type);
    if (item != 0)
        return 0;
    ClassLocator address{&document, 0};
    String255 text;
    text.Copy(name);
    // The command number carries the type, as ClassCreate plus the type. The address starts with
    // item 0 and is read back after the call, so on an error the caller must not use the item.
    int16_t error = ManageClass(address, static_cast<int16_t>(ClassCreate + type), &text, 0, false);
    item = address.item;
    return error;
}

// Greys a field or makes it usable again; a button is drawn dimmed while
// it is greyed.
void Grey(BuiltInDialog& dialog, int32_t identifier, bool greyed) {
    // Redrawing is switched on before the state changes, so that the change is seen. Where there
    // is no button of that identifier, the field is just enabled or disabled.
    if (TextButtonControl* button = dialog.Button(identifier))
        button->SetRedrawOnEnable(true);
    dialog.EnableField(identifier, !greyed);
}

// Cuts the text at limit characters without rounding: with a limit of 5, "12.345" becomes "12.34".
void Shown(const CountedString& text, int32_t limit, String255& out) {
    out.Copy(text);
    if (out.Length() > limit)
        out.SetLength(limit);
}

} // namespace

// ---------------------------------------------------------------------------
// The templates library

std::unique_ptr<LibraryFile> OpenQueryTemplateLibrary(int16_t& error) {
    auto library = std::make_unique<LibraryFile>();
    String255 name;
    LoadResourceText(TextQueryTemplatesLibrary, name);
    error = OpenLibraryNearby(*library, name);
    // A library that could not be opened is dropped, so the caller gets null together with the
    // error code. Otherwise the caller owns an open library and has to see to its closing.
    if (error != 0)
        library.reset();
    return library;
}

// ---------------------------------------------------------------------------
// Applying a template

int16_t ApplyQueryTemplate(const ClassLocator& templateClass, Library* templates, QueryDocument& document,
                           VisualObject* window, bool sql, const std::string& session) {
    int16_t error = 0;
    String255 titleName;
    LoadResourceText(TextQueryTitleClassName, titleName);
    // A templates library without the title class is no error: the document then keeps the title
    // class it has, if any.
    if (int32_t title = ClassOfName(*templates, titleName, ClassTypeFile)) {
        int32_t own = 0;
        error = ClassInDocument(document, titleName, ClassTypeFile, own);
        if (error == 0)
            error = CopyClassContent(ClassLocator{templates, title}, ClassLocator{&document, own});
    }
    String255 name, description;
    templateClass.library->GetItemName(templateClass.item, name);
    templateClass.library->GetDescription(templateClass.item, description);
    // From here on each step is taken only while error is 0, instead of returning at once, because
    // the end must be reached: a window has to be restored after a failure.
    if (error == 0) {
        String255 layoutName;
        LoadResourceText(TextQueryLayoutTemplateName, layoutName);
        int32_t layout = 0;
        error = ClassInDocument(document, layoutName, ClassTypeReport, layout);
        // An empty description is not stored, so the layout class then keeps the description it
        // had.
        if (error == 0 && !description.IsEmpty()) {
            ClassLocator address{&document, layout};
            error = ManageClass(address, ClassDescribe, &description, 0, false);
        }
        if (error == 0)
            error = CopyClassContent(templateClass, ClassLocator{&document, layout});
        if (error == 0) {
            // Both names begin with the same prefix, but the templates library keeps the window
            // under the template's name and the document under the fixed layout name. If the
            // prefix were "Win-", the template "Wide" would be looked up as "Win-Wide" and stored
            // under "Win-" and the layout name. A template applied later thus replaces the window
            // class of the earlier one instead of adding a second.
            String255 windowName, ownWindowName;
            LoadResourceText(TextQueryWindowPrefix, windowName);
            ownWindowName.Copy(windowName);
            windowName.Append(name);
            ownWindowName.Append(layoutName);
            if (int32_t windowClass = ClassOfName(*templates, windowName, ClassTypeWindow)) {
                int32_t own = 0;
                error = ClassInDocument(document, ownWindowName, ClassTypeWindow, own);
                if (error == 0)
                    error =
                        CopyClassContent(ClassLocator{templates, windowClass}, ClassLocator{&document, own});
            }
        }
    }
    // With a window the outcome is shown there, by its snapshots after an error and by a fresh
    // layout otherwise, and the error is returned either way. Storing the title and binding the
    // session below are left to a document that has no window yet.
    if (window != nullptr) {
        if (error != 0)
            QueryDialogWindows().restoreSnapshots(window);
        else
            QueryDialogWindows().regenerate(window, QueryLayoutFresh);
        return error;
    }
    if (error != 0)
        return error;
    document.StoreTitle();
    if (sql) {
        document.BindSession(true, session);
        document.CheckSession();
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The template dialog

QueryTemplateDialog::QueryTemplateDialog(Library* templates, VisualObject* window)
    : BuiltInDialog(QueryTemplateDialogKind, nullptr), m_templates(templates),
      m_window(window != nullptr ? LiveObjectIdOf(window, LiveObjectKind::VisualObject) : 0) {}

// The window is looked up by its identifier at each call, so one that was closed meanwhile gives
// null and not a stale pointer. An identifier of 0 means that the dialog was opened without a
// window, which Confirm has to tell apart from a closed one.
VisualObject* QueryTemplateDialog::Window() const {
    return m_window != 0 ? static_cast<VisualObject*>(FindLiveObject(m_window, LiveObjectKind::VisualObject))
                         : nullptr;
}

// The dialog owns the templates library while m_templates is set, so the library is closed and
// deleted along with it.
QueryTemplateDialog::~QueryTemplateDialog() {
    if (m_templates != nullptr) {
        m_templates->Close();
        delete m_templates;
    }
}

QueryTemplateDialog* QueryTemplateDialog::Find() {
    return dynamic_cast<QueryTemplateDialog*>(BuiltInDialog::Find(QueryTemplateDialogKind));
}

// The session list is filled again at each showing, before it becomes visible. Hiding does not
// empty it, so m_sql and not the text of the field tells whether the session counts.
void QueryTemplateDialog::ShowSessions(bool shown, const std::string* selected) {
    if (shown)
        FillSessionNameCombo(dynamic_cast<ComboBoxField*>(FindChild(FieldSessionList, true)), selected);
    ShowField(FieldSessionLabel, shown);
    ShowField(FieldSessionList, shown);
}

std::string QueryTemplateDialog::ChosenSession() const {
    String255 text;
    GetFieldText(FieldSessionList, text);
    return TextOf(text);
}

// Fills the fields for one of two cases. Without a document the user chooses the kind of data for
// a new query; with one the dialog offers a change of layout, and the kind of data is fixed.
void QueryTemplateDialog::Prepare() {
    // The preview is a picture control in the place of the template's child.
    if (VisualObject* placeholder = FindChild(FieldTemplatePreview, false)) {
        // The new control takes over the identifier and rectangle of the placeholder, so that
        // Preview finds it by the same number. It is put in place before the placeholder is
        // deleted, so the dialog does not hold a deleted child.
        Rect rect;
        placeholder->GetRect(rect);
        auto* picture = new PictureControl(static_cast<int16_t>(FieldTemplatePreview), this, rect);
        ReplaceChild(picture, placeholder);
        delete placeholder;
        picture->SetDisabled(true);
        picture->Realise();
    }
    VisualObject* window = Window();
    QueryDocument* document = window == nullptr ? nullptr : QueryWindows().documentOf(window);
    if (document == nullptr) {
        m_sql = 0;
        Button(FieldOwnData)->SetChecked(true);
        ShowSessions(false, nullptr);
        // SQL data is greyed when there is not a single session to take it from.
        Grey(*this, FieldSqlData, NextSqlSession(nullptr) == nullptr);
    } else {
        // An open query keeps its kind of data: the matching button is checked to show it, and
        // both are greyed.
        m_sql = document->IsSql() ? 1 : 0;
        Button(m_sql != 0 ? FieldSqlData : FieldOwnData)->SetChecked(true);
        Grey(*this, FieldOwnData, true);
        Grey(*this, FieldSqlData, true);
        std::string session = document->SessionName();
        ShowSessions(m_sql != 0, &session);
        String255 text;
        LoadResourceText(TextQueryApplyButton, text);
        SetFieldText(FieldConfirm, text);
        String255 title, query;
        LoadResourceText(TextQueryTemplateTitle, title);
        document->GetTitle(query);
        // The title of the query takes the place of the dollar sign in the dialog's title text.
        title.SubstituteDollar(query);
        m_nativeWindow->SetTitle(title);
        // After an error the address is reset, because a library in m_layout is what the code
        // below takes as the sign that there is a layout of the document's own to offer.
        if (document->FindLayoutTemplate(m_layout) != 0)
            m_layout = ItemAddress();
    }
    ListFieldBase* list = List(FieldTemplateList);
    if (m_layout.m_library != nullptr) {
        String255 text;
        LoadResourceText(TextQueryOwnLayout, text);
        // This line carries a special value, while the lines of the templates carry their item
        // numbers. Preview and Confirm tell the two apart by that value.
        list->InsertLine(0, text, OwnLayoutLineValue);
    }
    int32_t item = 0;
    String255 name;
    // The item is both result and search position: it starts at 0, and each call goes on from the
    // one found before.
    while (m_templates->FindItemOfType(item, ClassTypeReport, &name, true, true)) {
        String255 text;
        m_templates->GetDescription(item, text);
        // A template without a description is listed by its name. The value holds the item number,
        // so the class is never searched for by the text shown.
        list->InsertLine(0, text.IsEmpty() ? name : text, static_cast<uint32_t>(item));
    }
    list->RefreshAll(false);
    Preview(1);
    m_nativeWindow->BringToFront(true);
}

// Shows the picture of a line and makes the line current. The line shown last is remembered, so a
// repeated click does not read the library again. A line outside the list puts an empty block into
// the picture control.
void QueryTemplateDialog::Preview(int32_t line) {
    if (line == m_previewed)
        return;
    m_previewed = line;
    ListFieldBase* list = List(FieldTemplateList);
    auto picture = std::make_unique<MemoryBlock>();
    if (line >= 1 && line <= list->LineCount()) {
        uint32_t value = list->GetLineValue(line);
        Library* library = m_templates;
        int32_t item = static_cast<int32_t>(value);
        // The document's own layout lies in another library, and its address holds the item number
        // raised by LibraryItemBias, which is taken off because the iterator wants the plain
        // number.
        if (value == OwnLayoutLineValue) {
            library = m_layout.m_library;
            item = static_cast<int32_t>(m_layout.m_word2 - LibraryItemBias);
        }
        int16_t error = 0;
        ClassObjectIterator it(library, item, true, &error);
        // Only the first object of the class can be the preview, and only if it is a picture. In
        // any other case the block stays empty.
        if (error == 0 && it.SeekIndex(1) && it.ObjectType() == ObjectTypePicture) {
            uint8_t kind = 0;
            const uint8_t* bytes = nullptr;
            int32_t length = 0;
            it.GetObjectText(kind, bytes, length);
            if (length > 0 && picture->Resize(length)) {
                // The bytes are copied because the block goes to the picture control and outlives
                // the iterator they were read through.
                std::copy(bytes, bytes + length, picture->Data());
                picture->SetLength(length);
            }
        }
        list->SetCurrentLine(line, true);
    }
    FindChild(FieldTemplatePreview, true)->SetTextBlock(std::move(picture), true);
}

// Lays the report out again from the document's own layout. The settings and size of the record
// section are read before the regeneration and written back after it, so that they outlast it.
int16_t QueryTemplateDialog::ApplyOwnLayout(QueryDocument& document) {
    String255 reportName;
    LoadResourceText(TextQueryReportName, reportName);
    int32_t report = ClassOfName(document, reportName, ClassTypeReport);
    ReportClassSettings settings;
    int32_t size = 0;
    {
        // The iterator lives only in this block and a new one is opened further down, so none is
        // held on the report class while it is regenerated.
        int16_t error = 0;
        ClassObjectIterator it(&document, report, true, &error);
        if (error != 0)
            return error;
        ReadRecordSectionSize(it, settings, size);
    }
    QueryDialogWindows().regenerate(Window(), QueryLayoutFresh);
    {
        int16_t error = 0;
        ClassObjectIterator it(&document, report, true, &error);
        if (error != 0)
            return error;
        WriteRecordSectionSize(it, settings, size);
        // An error here returns before the session is bound and the window retitled, though the
        // report has been regenerated by then.
        if ((error = it.Save(true)) != 0)
            return error;
    }
    if (m_sql != 0)
        document.BindSession(true, ChosenSession());
    QueryDialogWindows().changedAndRetitled(Window());
    return 0;
}

// Applies a template to the document of the window or, if there is none, to a new document that
// then gets a window of its own.
int16_t QueryTemplateDialog::ApplyTemplate(int32_t item) {
    VisualObject* window = Window();
    QueryDocument* document = window == nullptr ? nullptr : QueryWindows().documentOf(window);
    bool fresh = document == nullptr;
    if (fresh) {
        int16_t error = 0;
        document = new QueryDocument(error);
        if (error != 0) {
            delete document;
            return error;
        }
    }
    // A null window tells ApplyQueryTemplate that nothing is shown yet, so it stores the title and
    // binds the session instead of regenerating.
    int16_t error = ApplyQueryTemplate(ClassLocator{m_templates, item}, m_templates, *document,
                                       fresh ? nullptr : window, m_sql != 0, ChosenSession());
    if (!fresh)
        return error;
    // Until a window takes it the new document belongs to this method, so after a failure it is
    // closed and deleted here.
    if (error != 0) {
        document->Close();
        delete document;
        return error;
    }
    // The window takes the document; an error leaves neither.
    return QueryToolParts().makeQueryWindow(document, false);
}

// Answers whether the dialog may close. After a false it stays open, so that the user can choose
// another line.
bool QueryTemplateDialog::Confirm() {
    // A message shown or a window made meanwhile takes the activation, which
    // must not close the dialog.
    ScopedValue<bool> confirming(m_confirming, true);
    // The query window it was opened for has closed: nothing to apply to.
    if (m_window != 0 && Window() == nullptr)
        return true;
    ListFieldBase* list = List(FieldTemplateList);
    int32_t line = list->CurrentLine();
    if (line < 1 || line > list->LineCount()) {
        Beep();
        return false;
    }
    // The button is pressed and released from code, since a double click in the list leads here as
    // well and does not touch the button.
    if (TextButtonControl* button = Button(FieldConfirm)) {
        button->SetPressed(true);
        button->SetPressed(false);
    }
    uint32_t value = list->GetLineValue(line);
    int16_t error = 0;
    if (value == OwnLayoutLineValue) {
        VisualObject* window = Window();
        QueryDocument* document = window == nullptr ? nullptr : QueryWindows().documentOf(window);
        // The document can be missing even when the window still exists, so this is reported as an
        // error and not taken for granted.
        error = document == nullptr ? ErrorQueryLayoutTemplateMissing : ApplyOwnLayout(*document);
    } else {
        error = ApplyTemplate(static_cast<int32_t>(value));
    }
    if (error == 0)
        return true;
    ShowOkMessage(error, nullptr);
    Beep();
    return false;
}

void QueryTemplateDialog::HandleDialogEvent(DialogEvent event, int32_t identifier) {
    if (event == DialogEvent::Click && identifier == FieldTemplateList) {
        int32_t line = List(FieldTemplateList)->CurrentLine();
        // With no current line the preview stays as it is.
        if (line > 0)
            Preview(line);
        return;
    }
    if (event == DialogEvent::Click && identifier == FieldOwnData) {
        // The choice is only noted here and takes effect at the confirmation. Prepare greys both
        // buttons for an open query, so it concerns new ones.
        m_sql = 0;
        ShowSessions(false, nullptr);
        return;
    }
    if (event == DialogEvent::Click && identifier == FieldSqlData) {
        m_sql = 1;
        ShowSessions(true, nullptr);
        return;
    }
    if ((event == DialogEvent::DoubleClick && identifier == FieldTemplateList) || event == DialogEvent::Ok) {
        // Closing waits for the answer of Confirm, by which time the flag that holds off
        // OnActivate has been put back.
        if (Confirm())
            CloseDialog(true);
        return;
    }
    BuiltInDialog::HandleDialogEvent(event, identifier);
}

// The dialog goes away without applying anything when another window becomes active, unless
// Confirm is at work.
void QueryTemplateDialog::OnActivate(bool active) {
    if (!active && !m_confirming)
        CloseDialog(false);
}

// Once the dialog has its window it owns the templates library and closes it at its end.
int16_t OpenQueryTemplateDialog(Library* templates, VisualObject* window) {
    if (QueryTemplateDialog* open = QueryTemplateDialog::Find()) {
        open->CloseDialog(false);
        // The closed dialog is deleted at once, so that it is gone before another one of the same
        // kind is made.
        DeleteClosedWindows();
    }
    auto* dialog = new QueryTemplateDialog(templates, window);
    if (BuiltInDialog::OpenWindow(dialog) == nullptr) {
        // This has to come before the delete, as the destructor closes and deletes a templates
        // library that the dialog still holds.
        dialog->ReleaseTemplates();
        delete dialog;
        return ErrorOutOfMemory;
    }
    dialog->Prepare();
    return 0;
}

// ---------------------------------------------------------------------------
// The page settings dialog

QueryPageSettingsDialog::QueryPageSettingsDialog(Library* library, int32_t reportItem, VisualObject* owner)
    : BuiltInDialog(QueryPageSettingsDialogKind, library), m_reportItem(reportItem), m_owner(owner) {}

QueryPageSettingsDialog* QueryPageSettingsDialog::Find() {
    return dynamic_cast<QueryPageSettingsDialog*>(BuiltInDialog::Find(QueryPageSettingsDialogKind));
}

// The unit is a setting of the whole program and not of this dialog, so it is asked for anew at
// each formatting and parsing.
bool QueryPageSettingsDialog::Metric() const {
    return ProgramState().settings.shellFlags()->metricOption != 0;
}

// Ties a measure field to the setting it edits, for showing and for reading alike. The record size
// has no slot here: ShowMeasures and TakeField take null to mean that size, so they must be given
// no other field without a slot.
int16_t* QueryPageSettingsDialog::MeasureSlot(int32_t identifier) {
    switch (identifier) {
    case FieldColumnWidth:
        return &m_settings.value8;
    case FieldRecordSpacing:
        return &m_settings.values[3];
    case FieldLeftMargin:
        return &m_settings.values[0];
    case FieldTopMargin:
        return &m_settings.values[1];
    case FieldBottomMargin:
        return &m_settings.values[2];
    default:
        return nullptr;
    }
}

// Writes the measures from the stored numbers, so a change of unit alters the texts and not the
// settings.
void QueryPageSettingsDialog::ShowMeasures() {
    for (int32_t field : {FieldColumnWidth, FieldRecordSize, FieldRecordSpacing, FieldLeftMargin,
                          FieldTopMargin, FieldBottomMargin}) {
        int16_t* slot = MeasureSlot(field);
        String255 text, shown;
        FormatMeasure(slot != nullptr ? *slot : m_recordSize, false, text, Metric());
        Shown(text, MeasureWidth, shown);
        SetFieldText(field, shown);
    }
    Button(FieldCentimetres)->SetChecked(Metric());
    Button(FieldInches)->SetChecked(!Metric());
}

// Draws on two classes: the layout template decides which fields are of use, and the report class
// gives the values to show in them.
void QueryPageSettingsDialog::Prepare() {
    // A library that is no query document gives null here; the look at the layout and the title of
    // the query are then left out.
    QueryDocument* document = dynamic_cast<QueryDocument*>(m_library);
    ItemAddress layout;
    if (document != nullptr && document->FindLayoutTemplate(layout) == 0) {
        int16_t error = 0;
        ClassObjectIterator it(layout, true, &error);
        if (error == 0) {
            ReportClassSettings settings;
            ReadClassSettings(it, settings);
            m_multiColumn = settings.flag6;
            for (int32_t n = 1; n <= it.ObjectCount(); ++n) {
                if (!it.SeekIndex(n) || it.ObjectType() != ObjectTypeSection)
                    continue;
                int32_t kind = it.GetColumn(ObjectColumnSectionKind);
                // The first record section decides: 0 means none seen so far, 1 that the spacing
                // can be edited, 2 that it cannot. Later record sections find a number other than
                // 0 and change nothing.
                if (kind == SectionKindRecords && m_spacing == 0) {
                    ObjectDescriptor descriptor;
                    it.GetObjectDescriptor(descriptor, false);
                    m_spacing = descriptor.on.Test(OptionSpacing) ? 1 : 2;
                }
                if (kind >= FirstTotalsSection && kind <= LastTotalsSection)
                    m_totals = 1;
            }
        }
    }
    {
        int16_t error = 0;
        ClassObjectIterator it(m_library, m_reportItem, true, &error);
        if (error == 0)
            ReadRecordSectionSize(it, m_settings, m_recordSize);
    }
    // A size below 1 is replaced only for a multi-column layout, where the size field is shown.
    if (m_recordSize < 1 && m_multiColumn != 0)
        m_recordSize = DefaultMultiColumnRecordSize;
    // A label has the identifier of its field plus LabelOffset, so the two are shown or hidden as
    // a pair.
    for (int32_t field : {FieldColumnCount, FieldColumnWidth, FieldRecordSize}) {
        ShowField(field, m_multiColumn != 0);
        ShowField(field + LabelOffset, m_multiColumn != 0);
    }
    ShowField(FieldRecordSpacing, m_spacing == 1);
    ShowField(FieldRecordSpacing + LabelOffset, m_spacing == 1);
    ShowField(FieldTotals, m_totals != 0);
    String255 count, shown;
    count.AssignCText(std::to_string(m_settings.value7).c_str());
    Shown(count, CountWidth, shown);
    SetFieldText(FieldColumnCount, shown);
    // The setting runs against the box: 0 in values[4] means checked. A layout without totals
    // sections leaves the box unchecked whatever the setting says.
    Button(FieldTotals)->SetChecked(m_totals != 0 && m_settings.values[4] == 0);
    ShowMeasures();
    if (document != nullptr) {
        String255 title, query;
        m_nativeWindow->GetTitle(title);
        document->GetTitle(query);
        title.SubstituteDollar(query);
        m_nativeWindow->SetTitle(title);
    }
    // The dialog stays the owner of its own window, so that its fields get
    // the clicks and keys; it goes with its document (BelongsToLibrary).
}

// Checks the text of a field and takes it into the members; the report class is not touched before
// Closing. A false means that a message was shown and the former value kept.
bool QueryPageSettingsDialog::TakeField(int32_t identifier) {
    String255 text;
    GetFieldText(identifier, text);
    if (identifier == FieldColumnCount) {
        std::string typed = TextOf(text);
        // At most three digits get through to the conversion, so it cannot overflow. An empty text
        // or "12a" counts as 0 and fails the range test below.
        bool digits = !typed.empty() && typed.size() <= CountWidth &&
                      std::all_of(typed.begin(), typed.end(), [](char c) { return c >= '0' && c <= '9'; });
        int32_t value = digits ? std::stoi(typed) : 0;
        if (value >= 1 && value <= LargestColumnCount) {
            m_settings.value7 = static_cast<int16_t>(value);
            return true;
        }
        // These limits are written out as texts, so a change of LargestColumnCount has to be made
        // here too. The low one is put in first, as the first dollar sign stands for it.
        String255 message, low("1"), high("6");
        LoadResourceText(MessageIntegerOutOfRange, message);
        message.SubstituteDollar(low);
        message.SubstituteDollar(high);
        ShowOkMessage(MessageIntegerOutOfRange, &message);
        return false;
    }
    int32_t value = 0;
    if (!ParseMeasure(text, value, Metric())) {
        ShowOkMessage(Metric() ? MessageBadMeasureCentimetres : MessageBadMeasureInches, nullptr);
        return false;
    }
    // The record size is the one measure without a slot, so it is what remains here.
    if (int16_t* slot = MeasureSlot(identifier))
        *slot = static_cast<int16_t>(value);
    else
        m_recordSize = value;
    return true;
}

void QueryPageSettingsDialog::HandleDialogEvent(DialogEvent event, int32_t identifier) {
    if (event == DialogEvent::LeaveField &&
        (identifier == FieldColumnCount || identifier == FieldRecordSize ||
         MeasureSlot(identifier) != nullptr)) {
        // After a refused text the focus goes back to the field, so that the user can correct it.
        if (!TakeField(identifier))
            if (VisualObject* field = FindChild(identifier, true))
                SetFocusObject(field);
        return;
    }
    if (event == DialogEvent::Click && identifier == FieldTotals) {
        // As in Prepare the setting is the reverse of the box: checked stores 0, unchecked 1.
        m_settings.values[4] = Button(FieldTotals)->IsChecked() ? 0 : 1;
        return;
    }
    if (event == DialogEvent::Click && (identifier == FieldInches || identifier == FieldCentimetres)) {
        bool metric = identifier == FieldCentimetres;
        // Clicking the unit already in use does nothing. Otherwise the setting is changed first,
        // because both ShowMeasures and the windows notified after it go by the new unit. This
        // change is made at once and is not undone by Cancel.
        if (metric != Metric()) {
            ProgramState().settings.shellFlags()->metricOption = metric ? 1 : 0;
            ShowMeasures();
            NotifyAllWindows(NotifyMeasureUnitChanged, 0, 0);
        }
        return;
    }
    // The flag has to be cleared before the event goes on to the base class, because Closing saves
    // the settings unless it finds the flag false.
    if (event == DialogEvent::Cancel)
        m_commit = false;
    if (event == DialogEvent::DoubleClick || event == DialogEvent::Ok) {
        CloseDialog(true);
        return;
    }
    BuiltInDialog::HandleDialogEvent(event, identifier);
}

// Saves the settings into the report class. The argument is not looked at: m_commit alone decides,
// so closing by another way than Cancel saves too.
void QueryPageSettingsDialog::Closing(bool) {
    if (!m_commit)
        return;
    int16_t error = 0;
    ClassObjectIterator it(m_library, m_reportItem, true, &error);
    if (error != 0)
        return;
    ReportClassSettings settings;
    int32_t size = 0;
    // The class is read again and the dialog's settings are laid over it, so that settings not
    // named below keep what the class holds now.
    ReadRecordSectionSize(it, settings, size);
    // The five values are the left, top and bottom margins, the record spacing and the totals
    // switch, in this order.
    for (int n = 0; n < 5; ++n)
        settings.values[n] = m_settings.values[n];
    // The multi-column flag is the layout template's.
    settings.flag6 = m_multiColumn;
    settings.value7 = m_settings.value7;
    settings.value8 = m_settings.value8;
    settings.flag9 = m_settings.flag9;
    settings.value10 = m_settings.value10;
    WriteRecordSectionSize(it, settings, m_recordSize);
    // Only error codes from 100 up are shown to the user; lower ones pass without a message.
    if ((error = it.Save(true)) >= 100)
        ShowOkMessage(error, nullptr);
}

int16_t OpenQueryPageSettings(Library* library, int32_t reportItem, VisualObject* owner) {
    if (QueryPageSettingsDialog* open = QueryPageSettingsDialog::Find()) {
        // The open dialog is sent a Cancel and not merely closed, since that clears m_commit;
        // otherwise its Closing would save the settings.
        open->HandleDialogEvent(DialogEvent::Cancel, 0);
        DeleteClosedWindows();
    }
    auto* dialog = new QueryPageSettingsDialog(library, reportItem, owner);
    if (BuiltInDialog::OpenWindow(dialog) == nullptr)
        return ErrorOutOfMemory;
    // Prepare reads and sets the window title, so it can run only after the window has been made.
    dialog->Prepare();
    return 0;
}

// ---------------------------------------------------------------------------
// The destination dialog

QueryDestinationDialog::QueryDestinationDialog(std::unique_ptr<QueryRunAction> action)
    : BuiltInDialog(QueryDestinationDialogKind, nullptr), m_action(std::move(action)) {}

QueryDestinationDialog::~QueryDestinationDialog() = default;

QueryDestinationDialog* QueryDestinationDialog::Find() {
    return dynamic_cast<QueryDestinationDialog*>(BuiltInDialog::Find(QueryDestinationDialogKind));
}

void QueryDestinationDialog::Prepare() {
    ListFieldBase* list = List(FieldOutputOptions);
    // The output options are resource texts with consecutive numbers, and the first empty one ends
    // the list. A text added behind the last one thus appears without a change here, while a gap
    // would hide those after it.
    for (int32_t number = TextQueryFirstOutputOption;; ++number) {
        String255 text;
        LoadResourceText(number, text);
        if (text.IsEmpty())
            break;
        // Notify passes the number of the line on as the chosen option, so the order of the
        // resource texts has a meaning.
        list->InsertLine(0, text, 0);
    }
    // The first option is selected in advance, so that there is a choice without a click.
    if (list->LineCount() > 0)
        list->SetCurrentLine(1, true);
    list->RefreshAll(false);
    // The DDE server data has no set-up here.
    Grey(*this, FieldDestinationLast, true);
    m_nativeWindow->BringToFront(true);
}

// Notes the destination and starts its set-up. A file or port is reported back through Notify when
// its own dialog is done; the clipboard needs no set-up and is reported at once.
void QueryDestinationDialog::Choose(int16_t destination) {
    m_destination = destination;
    // Both channels are closed whatever is chosen, so that a file or port set up by an earlier
    // choice does not stay open.
    CloseChannel(ChannelOutputFile);
    CloseChannel(ChannelPort);
    // The file dialog and a message take the activation, which must not
    // close this dialog.
    ScopedValue<bool> choosing(m_choosing, true);
    int16_t error = 0;
    switch (destination) {
    case QueryToFile:
        // A chosen file tells this dialog (22) and closes it.
        ChooseOutputFile(this);
        return;
    case QueryToPort:
        // The port dialog tells this one (22) and closes it on its OK.
        error = OpenPortSetupDialog(this);
        break;
    case QueryToClipboard:
        // The order matters: Notify hands the action on, and if the dialog were closed first,
        // Closing would still find the action and run it as not chosen.
        Notify(NotifyDestinationChosen, 0, 0);
        CloseDialog(true);
        return;
    // The DDE server comes here as well, so choosing it only closes the channels and leaves the
    // dialog open.
    default:
        return;
    }
    if (error >= 100)
        ShowOkMessage(error, nullptr);
}

void QueryDestinationDialog::HandleDialogEvent(DialogEvent event, int32_t identifier) {
    if (event == DialogEvent::Click && identifier >= FieldDestinationFirst &&
        identifier <= FieldDestinationLast) {
        // The table is indexed by the distance from the first destination field, so its order must
        // follow the identifiers: the field after FieldDestinationFirst has index 1 and gives
        // QueryToPort.
        static constexpr int16_t Destinations[] = {QueryToFile, QueryToPort, QueryToClipboard,
                                                   QueryToDdeServer};
        Choose(Destinations[identifier - FieldDestinationFirst]);
        return;
    }
    // A double click on an option chooses output to a file, just as the Ok event below does.
    if (event == DialogEvent::DoubleClick && identifier == FieldOutputOptions) {
        Choose(QueryToFile);
        return;
    }
    if (event == DialogEvent::Ok) {
        Choose(QueryToFile);
        return;
    }
    BuiltInDialog::HandleDialogEvent(event, identifier);
}

// Receives the word that the destination is set up, and passes the run action on with it. Other
// codes, and a repeated message after the action has gone, are left to the base class.
void QueryDestinationDialog::Notify(int16_t code, intptr_t value, int32_t value2) {
    if (code != NotifyDestinationChosen || m_action == nullptr) {
        BuiltInDialog::Notify(code, value, value2);
        return;
    }
    ListFieldBase* list = List(FieldOutputOptions);
    int32_t line = list->CurrentLine();
    // Without a valid current line the first option is taken, so the action gets a line number of
    // at least 1.
    if (line < 1 || line > list->LineCount())
        line = 1;
    m_action->SetDestination(m_destination, static_cast<int16_t>(line));
    // The action goes to the front of the main queue, ahead of those already waiting, and is run
    // from there and not inside this call.
    if (ActionQueue* queue = QueueEntry(QueueEntryMain))
        queue->PushFront(std::move(m_action));
    // The pointer is emptied even when there was no queue to take the action, since Closing goes
    // by it to tell whether a choice was made.
    m_action.reset();
}

// Closes the dialog when it loses the activation, with two exceptions: m_choosing covers only the
// time Choose is running, so an open port dialog is looked for as well.
void QueryDestinationDialog::OnActivate(bool active) {
    if (active) {
        SetCurrentToolWindow(nullptr, nullptr);
        return;
    }
    // A set-up dialog opened on behalf of this one takes the activation.
    if (m_choosing || PortSetupDialog::Find() != nullptr)
        return;
    // Closing then finds the action still here and ends it as not chosen.
    CloseDialog(false);
}

void QueryDestinationDialog::Closing(bool) {
    // An empty pointer means that Notify has already passed the action on, so there is nothing to
    // wind up.
    if (m_action == nullptr)
        return;
    // Nothing was chosen: a document opened only for printing goes.
    std::unique_ptr<QueryRunAction> action = std::move(m_action);
    // The action is run even though no destination was chosen, because only its run can clear away
    // what was opened for it.
    action->SetDestination(QueryToBeChosen, 0);
    action->Run();
}

int16_t OpenQueryDestinationDialog(std::unique_ptr<QueryRunAction> action) {
    if (QueryDestinationDialog* open = QueryDestinationDialog::Find()) {
        // Closing the earlier dialog also ends the action it still holds, through Closing, before
        // the new action gets a dialog.
        open->CloseDialog(false);
        DeleteClosedWindows();
    }
    auto* dialog = new QueryDestinationDialog(std::move(action));
    NativeWindow* window = NativeWindowDialog(dialog, QueryDestinationTemplate, false);
    if (window == nullptr)
        return ErrorOutOfMemory;
    // This window is made straight from a template and not through BuiltInDialog::OpenWindow, so
    // the kind by which Find looks for the dialog is set by hand.
    window->m_windowKind = QueryDestinationDialogKind;
    dialog->Realise();
    dialog->Prepare();
    return 0;
}

// ---------------------------------------------------------------------------
// Opening a saved query from the query menu

namespace {

// What the open of the chosen file told beside the document: the window
// that shows the file already, and whether an older form was converted.
struct ChosenQuery {
    void* showingWindow = nullptr;
    bool converted = false;
};
// The record is static because the handlers are plain functions that share no object.
// OpenChosenQuery fills it, the others read it, and the end of OpenQueryFileDialog clears it.
ChosenQuery& ChosenFile() {
    static ChosenQuery chosen;
    return chosen;
}

// Opens the file as a query document and gives it out as a number, which RunChosenQuery or
// OpenChosenQueryWindow turns back into the pointer.
int16_t OpenChosenQuery(const CountedString& name, intptr_t& out) {
    DiskFile file;
    if (int16_t error = file.Open(name, nullptr, false, true))
        return error;
    int16_t error = 0;
    QueryDocument* document =
        QueryDocument::OpenSaved(file, error, ChosenFile().showingWindow, ChosenFile().converted);
    // A document may come back together with an error and is then deleted here; deleting null does
    // nothing.
    if (error != 0) {
        delete document;
        return error;
    }
    // No document and no error is reported as lack of memory, so the caller does not get a handle
    // of 0 as a success.
    if (document == nullptr)
        return ErrorOutOfMemory;
    out = reinterpret_cast<intptr_t>(document);
    return 0;
}

void RunChosenQuery(intptr_t handle, bool ask) {
    auto* document = reinterpret_cast<QueryDocument*>(handle);
    QueryRunRequest request;
    // Without a search class of that name the request names the document alone, with no item.
    if (int32_t item = FindQueryDocumentClass(*document, TextQueryClassName, ClassTypeSearch))
        request.queryClass.SetFromLibraryItem(document, item);
    else
        request.queryClass.m_library = document;
    // No window takes this document, so it is marked for deletion before the run begins.
    document->MarkForDeletion();
    // The destination is left open on purpose, which leaves it to be chosen in the course of the
    // run.
    request.destination = QueryToBeChosen;
    request.ask = ask ? 1 : 0;
    request.dataFile = GetCurrentDataFile();
    request.option = 0;
    request.printerDialog = 1;
    request.passDocument = 0;
    int16_t result = RunQuery(document, request);
    if (result >= 100)
        ShowOkMessage(result, nullptr);
}

// Whether an older form was converted is known only from the record that OpenChosenQuery filled,
// so this must run before the record is cleared.
void OpenChosenQueryWindow(intptr_t handle) {
    int16_t error =
        QueryToolParts().makeQueryWindow(reinterpret_cast<QueryDocument*>(handle), ChosenFile().converted);
    if (error >= 100)
        ShowOkMessage(error, nullptr);
}

} // namespace

int16_t OpenQueryFileDialog(int16_t command) {
    QueryDocumentServices& documents = QueryDocuments();
    // The dialog's view of the query documents for the length of the call.
    struct Installed {
        explicit Installed(QueryDocumentServices& services)
            : services(services), open(services.openDocument.Installation()),
              front(services.frontOpenDocument.Installation()), run(services.runDocument.Installation()),
              window(services.openQueryWindow.Installation()) {
            // The former handlers were saved by the initialisers above, before this body replaces
            // them; the other way round the destructor would put back the new ones.
            services.openDocument = OpenChosenQuery;
            // The name and number passed in are not needed, since the open has already noted which
            // window shows the file.
            services.frontOpenDocument = [](const CountedString&, int32_t) {
                if (ChosenFile().showingWindow != nullptr)
                    QueryDialogWindows().bringForward(ChosenFile().showingWindow);
            };
            services.runDocument = RunChosenQuery;
            services.openQueryWindow = OpenChosenQueryWindow;
        }
        ~Installed() {
            // Being in a destructor, this is done however the call ends. Clearing the record as
            // well keeps the next open from finding the window of this one.
            services.openDocument = open;
            services.frontOpenDocument = front;
            services.runDocument = run;
            services.openQueryWindow = window;
            ChosenFile() = ChosenQuery{};
        }
        // The reference is declared first because the types of the members after it are worked out
        // from it.
        QueryDocumentServices& services;
        decltype(services.openDocument.Installation()) open;
        decltype(services.frontOpenDocument.Installation()) front;
        decltype(services.runDocument.Installation()) run;
        decltype(services.openQueryWindow.Installation()) window;
    } installed(documents);
    // Bringing the showing window forward is all the open does then: the
    // window is not told to run.
    return OpenQueryDocumentWithDialog(command);
}

// Makes the destination dialog known to the query reports, which open it through this entry of
// their services.
void InstallQueryDialogs() {
    QueryReports().openDestinationDialog = OpenQueryDestinationDialog;
}
