/*
 * Gives the program plain functions over one data context, held in g_context, and over the
 * sessions made on it. StartDataManagement fills the tables that row code calls through, opens the
 * environment and makes the main session; before that and after StopDataManagement, calls as a
 * rule find no context or session and come back with an empty result or a code. Names and file
 * links go to the context, values and updates to the current session. Where convert is set, text
 * is translated from Windows to stored characters on the way in and back on the way out. Errors
 * wait on a session until ReportDataError turns them into a message number and clears them.
 */
#include "data/context/data_facade.h"

#include <cstdio>
#include <cstring>

#include "core/host/program_state.h"
#include "core/host/system_sources.h"
#include "core/host/user_dialogs.h"
#include "core/lists/list_handle.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/rows/row_services.h"
#include "core/text/character_table.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_environment.h"
#include "core/values/value_types.h"
#include "data/context/builtin_variables.h"
#include "data/context/context_services.h"
#include "data/context/data_context.h"
#include "data/context/data_session.h"
#include "data/context/library_access.h"
#include "data/context/method_access.h"
#include "data/context/reference_operations.h"
#include "data/data_errors.h"
#include "data/files/data_file.h"
#include "data/files/open_data_file.h"
#include "data/files/shared_error_text.h"
#include "data/files/storage_manager.h"
#include "data/records/data_file_slot.h"

// Read by EndCurrentUpdate, which passes any nonzero value on as a request to flush; at the
// initial 0 an update ends without one.
uint8_t FlushAfterUpdate = 0;

// Returns a reference either to name itself or to copy, so both must outlive the use of the
// result. The functions below pass a local String255 as copy and use the result within the same
// call. The caller's name is never changed.
const CountedString& ConvertedName(const CountedString& name, bool convert, CountedString& copy) {
    if (!convert || !WindowsToStoredTable().IsActive())
        return name;
    // TranslateBytes works in place, so the constant name has to be copied first.
    copy.Copy(name);
    WindowsToStoredTable().TranslateBytes(copy.Text(), copy.Length());
    return copy;
}

// Changes the caller's text in place, one byte for one byte, so its length stays the same.
void OutputConvert(CountedString& text, bool convert) {
    if (convert)
        StoredToWindowsTable().TranslateBytes(text.Text(), text.Length());
}

namespace {

// The context that StartDataManagement opened. It is null before that, after a failed start and
// from the first step of StopDataManagement on, which is why the functions here test it before
// use.
DataContext* g_context = nullptr;

// The same direction as for text, from stored to Windows characters, but the table itself deals
// with the cell, whatever type of value it holds.
void OutputConvert(ValueCell& value, bool convert) {
    if (convert)
        StoredToWindowsTable().TranslateValue(value);
}

// The opposite direction, for values entering the data side. The caller's cell is changed, so it
// holds stored characters afterwards; converting it a second time would translate characters
// already translated.
void InputConvert(ValueCell& value, bool convert) {
    if (convert)
        WindowsToStoredTable().TranslateValue(value);
}

} // namespace

// ---- Start and stop ----

void InstallDataFileOperations() {
    // A reference to the shared table, so the assignments below take effect at once. The functions
    // look up the session when they are called, not now, which lets StartDataManagement install
    // them before any session exists.
    DataFileOperations& files = RowServices().dataFiles;
    files.currentSession = RowCodeSession;
    // RowCodeSession gives a DataSession; the lambda is there to hand it out as the more general
    // FileSession.
    files.currentFileSession = []() -> FileSession* { return RowCodeSession(); };
    // Without a session there is nowhere to keep the code, and it is dropped.
    files.setError = [](FileSession* session, int16_t code) {
        if (session != nullptr)
            session->SetError(code);
    };
    // The row code gets the entry as an untyped pointer, which the two functions below cast back
    // to ListLineEntry. With no current session the result is null; a push that the session
    // refuses ends the program as out of memory.
    files.pushListLine = [](ListObject* list, int32_t line, uint8_t flag) -> void* {
        DataSession* session = CurrentDataSession();
        ListLineEntry* entry = nullptr;
        if (session != nullptr && session->PushListLine(list, line, flag, entry) != 0)
            FatalOutOfMemory();
        return entry;
    };
    // The entry goes to the session that is current at the time of the pop, not to one remembered
    // from the push.
    files.popListLine = [](void* entry) {
        if (DataSession* session = CurrentDataSession())
            session->PopListLine(static_cast<ListLineEntry*>(entry));
    };
    // Moves a pushed entry to another line without a pop and a new push. The entry must be a
    // pointer that pushListLine returned and not null, as it is written through directly.
    files.setListLine = [](void* entry, int32_t line) {
        auto* held = static_cast<ListLineEntry*>(entry);
        held->line = line;
        held->shadowed = 0;
    };
    // Comes before the assignments below, so that those stand even if this call fills the same
    // entries.
    InstallReferenceOperations();
    VariableReferenceOperations& references = RowServices().references;
    references.getValue = [](DataSession* session, const VariableReference* reference, int32_t type,
                             uint8_t subtype, ValueCell& out) {
        if (session == nullptr || reference == nullptr)
            return false;
        // The caller's reference is constant, while the session works on one it may change, so it
        // gets a private copy. Init has to come before Assign, and Clear ends the copy once the
        // session is done with it. The functions below follow the same pattern.
        VariableReference copy;
        copy.Init();
        copy.Assign(*reference);
        session->GetValue(copy, type, subtype, out);
        copy.Clear();
        return true;
    };
    references.setValue = [](DataSession* session, const VariableReference* reference, ValueCell& value) {
        if (session == nullptr || reference == nullptr)
            return;
        VariableReference copy;
        copy.Init();
        copy.Assign(*reference);
        session->SetValue(copy, value);
        copy.Clear();
    };
    references.getFieldType = [](DataSession* session, const VariableReference* reference, FieldType& out) {
        if (session == nullptr || reference == nullptr)
            return false;
        VariableReference copy;
        copy.Init();
        copy.Assign(*reference);
        session->GetFieldType(copy, out);
        copy.Clear();
        return true;
    };
    // Null means no session, no reference or no value found. The false passed to GetValuePointer
    // is its forChange argument: the pointer is asked for without announcing a change.
    references.valuePointer = [](DataSession* session, const VariableReference* reference) -> ValueCell* {
        if (session == nullptr || reference == nullptr)
            return nullptr;
        VariableReference copy;
        copy.Init();
        copy.Assign(*reference);
        ValueCell* value = nullptr;
        session->GetValuePointer(copy, value, false);
        copy.Clear();
        return value;
    };
    // False stands both for a missing argument and for a reference that led nowhere; a caller
    // can't tell the two apart from the result.
    references.dereference = [](DataSession* session, const VariableReference* reference,
                                VariableReference* out, bool followChains) {
        if (session == nullptr || reference == nullptr || out == nullptr)
            return false;
        VariableReference copy;
        copy.Init();
        copy.Assign(*reference);
        bool found = session->DereferenceVariable(copy, *out, followChains);
        copy.Clear();
        return found;
    };
    references.qualifiedName = [](const VariableReference* reference, CountedString& out) {
        // The field's name after its file class's name and a full stop;
        // what has no file class keeps its plain name.
        String255 field;
        ReferenceDisplayName(*reference, field);
        VariableReference copy;
        copy.Init();
        copy.Assign(*reference);
        GetFileClassNameOfReference(copy, out, false);
        copy.Clear();
        // The stop goes in only between two names that both exist. Class "Orders" and field
        // "Total" give "Orders.Total"; with no class the result is "Total", and with no field it
        // is "Orders". The field name was read into its own text first because out is filled with
        // the class name.
        if (!out.IsEmpty() && !field.IsEmpty())
            out.AppendChar('.');
        out.Append(field);
        return true;
    };
    DataContextServices().fieldName = [](const ItemAddress& address, int32_t group, int16_t field,
                                         CountedString& out) {
        // Emptied first, so that an unknown class or a field number out of range gives an empty
        // name. Fields count from 1: with 5 fields, 1 to 5 are valid and 0 and 6 are not.
        out.SetLength(0);
        RecordDefinition* definitions = nullptr;
        if (g_context != nullptr && g_context->GetFieldDefinitions(address, group, definitions) &&
            field >= 1 && field <= definitions->FieldCount())
            definitions->FieldName(field, out);
    };
}

DataContext* CurrentDataContext() {
    return g_context;
}

namespace {

// The current library's date format n, for the value cells.
bool CurrentLibraryDateFormat(int32_t number, CountedString& out) {
    return GetLibraryDateFormat(nullptr, number, out);
}

} // namespace

// The order matters: the operation tables are filled first, then the environment is opened, then
// the main session is made on its context. A failure returns the code and leaves g_context null,
// so the rest of the functions see data management as not started.
int16_t StartDataManagement() {
    InstallRowOperations();
    InstallDataFileOperations();
    DataContext* context = nullptr;
    int16_t code = OpenDataEnvironment(context);
    if (code != 0) {
        // OpenDataEnvironment sets the context to null before it does anything else, so a pointer
        // here is one that it really made and that has to be given back.
        if (context != nullptr)
            CloseDataEnvironment(context);
        g_context = nullptr;
        return code;
    }
    g_context = context;
    // Hands out a pointer into the context itself. It must be withdrawn before the context is
    // destroyed, which both the failure path below and StopDataManagement do.
    InstallSystemVariableSettings(&context->m_settings);
    SystemSources().dates.libraryDateFormat = CurrentLibraryDateFormat;
    DataSession* session = nullptr;
    // The main session is made with no other session behind it; the later ones are created with
    // the main session as this argument.
    code = context->CreateSession(session, nullptr);
    if (code != 0) {
        // Undoes the start in an order that leaves no pointer in use: the settings are withdrawn
        // before the context that holds them is closed, and the session pointers are set to null.
        InstallSystemVariableSettings(nullptr);
        CloseDataEnvironment(context);
        g_context = nullptr;
        SetCurrentDataSession(nullptr);
        SetMainDataSession(nullptr);
        return code;
    }
    // One session takes all three parts at first. The current and the row-code session move when
    // sessions are switched; the main one stays as the session to come back to.
    SetCurrentDataSession(session);
    SetRowCodeSession(session);
    SetMainDataSession(session);
    return 0;
}

// Forgets the context before closing it, so that a function here called during the closing finds
// none instead of one half gone. The settings pointer goes before the context that owns the
// settings. CloseDataEnvironment also ends the storage manager once no context is left in its
// chain.
void StopDataManagement() {
    DataContext* context = g_context;
    g_context = nullptr;
    InstallSystemVariableSettings(nullptr);
    SystemSources().dates.libraryDateFormat = DateDefaults::NoLibraryDateFormat;
    if (context != nullptr)
        CloseDataEnvironment(context);
    SetCurrentDataSession(nullptr);
    SetRowCodeSession(nullptr);
    SetMainDataSession(nullptr);
    SetSecondaryDataSession(nullptr);
}

void ReleaseDataGlobals() {
    // The owner tokens and the case-fold table are static storage; the
    // shared definitions of the class index and class content rows belong
    // to the library code, which keeps none yet.
}

// ---- Names ----

void GetVariableName(const VariableReference& reference, bool prefix, CountedString& out, bool convert) {
    out.SetLength(0);
    if (g_context == nullptr)
        return;
    // The caller may ask for the class prefix, but can't refuse it where the library of the
    // reference demands it.
    bool withPrefix = prefix || LibraryRequiresFileClassPrefix(reference.m_library);
    g_context->GetReferenceName(reference, withPrefix, false, out);
    OutputConvert(out, convert);
}

// Leaves the class prefix out even where the library requires it, and always gives Windows
// characters; GetVariableName leaves both to its arguments and the library.
void GetVariableBareName(const VariableReference& reference, CountedString& out) {
    out.SetLength(0);
    if (g_context == nullptr)
        return;
    g_context->GetReferenceName(reference, false, false, out);
    OutputConvert(out, true);
}

// An unset reference gives an empty name. The text stays in stored characters, and the class
// prefix appears only where the library requires it.
void GetReferenceNameThroughLibrary(const VariableReference& reference, CountedString& out) {
    out.SetLength(0);
    if (reference.IsUnset())
        return;
    // On a private copy, so that an owner object the name reads through
    // stays the caller's.
    VariableReference copy;
    copy.Init();
    copy.Assign(reference);
    GetVariableName(copy, false, out, false);
    copy.Clear();
}

// With no context the result is 0 and out is left untouched; otherwise the context's own result is
// passed on.
int16_t ResolveVariableName(const ItemAddress& scope, const CountedString& name, VariableReference& out,
                            int32_t option, bool convert) {
    if (g_context == nullptr)
        return 0;
    // Must stay alive until ResolveName returns, because the translated name that it is given may
    // lie in here.
    String255 copy;
    return g_context->ResolveName(scope, ConvertedName(name, convert, copy), out, option);
}

bool FindFieldByName(VariableReference& out, const ItemAddress& scope, const CountedString& name,
                     bool convert) {
    String255 copy;
    return g_context != nullptr &&
           g_context->ResolveFileFieldName(out, scope, ConvertedName(name, convert, copy));
}

bool ResolveQualifiedVariableName(const VariableReference& reference, const CountedString& name,
                                  VariableReference& out, int32_t option, bool convert) {
    String255 copy;
    return g_context != nullptr &&
           g_context->ResolveNameOrField(reference, ConvertedName(name, convert, copy), out, option);
}

bool ResolveFieldNameInClass(const ItemAddress& scope, const CountedString& name,
                             VariableReference& reference, int32_t option, bool convert) {
    String255 copy;
    return g_context != nullptr &&
           g_context->FormatFieldReferenceName(scope, ConvertedName(name, convert, copy), reference, option);
}

bool FindFileClassGroup(const ItemAddress& scope, const CountedString& name, int32_t& group, bool convert) {
    // Set before the context is tested, so that the caller reads group 0, not an old number, when
    // there is no context.
    group = 0;
    String255 copy;
    return g_context != nullptr &&
           g_context->FindFileClassByName(scope, ConvertedName(name, convert, copy), group);
}

bool FindUserFileClassGroup(const ItemAddress& scope, const CountedString& name, int32_t& group,
                            bool convert) {
    group = 0;
    String255 copy;
    return g_context != nullptr &&
           g_context->FindFileClassByNameInScope(scope, ConvertedName(name, convert, copy), group);
}

bool FindFileClassByNameOrPath(const ItemAddress& scope, const CountedString& name, ItemAddress& out,
                               int32_t& group, bool convert) {
    group = 0;
    String255 copy;
    return g_context != nullptr &&
           g_context->ResolveFileClassName(scope, ConvertedName(name, convert, copy), out, group);
}

void GetFileClassName(const ItemAddress& address, int32_t group, CountedString& out, bool convert) {
    out.SetLength(0);
    if (g_context == nullptr)
        return;
    g_context->GetFileClassName(address, group, out);
    OutputConvert(out, convert);
}

void GetFileClassNameOfReference(VariableReference& reference, CountedString& out, bool convert) {
    // The reference serves as its own item address; only the group has to be taken from it
    // separately.
    GetFileClassName(reference, reference.GetGroup(), out, convert);
}

void SetFileClassName(const ItemAddress& address, int32_t group, const CountedString& name, bool convert) {
    if (g_context == nullptr)
        return;
    String255 copy;
    g_context->SetFileClassName(address, group, ConvertedName(name, convert, copy));
}

// ---- Values and code ----

void GetVariableValue(VariableReference& reference, int32_t type, uint8_t subtype, ValueCell& out,
                      bool convert) {
    DataSession* session = CurrentDataSession();
    if (session == nullptr) {
        // Without a session the caller still gets an empty value with a type: the one it asked
        // for, or type 21 when it asked for the value as stored and there is nothing to take the
        // type from.
        out.SetEmptyOfType(type == TypeAsStored ? 21 : type, subtype);
        return;
    }
    session->GetValue(reference, type, subtype, out);
    OutputConvert(out, convert);
}

void GetFieldVariableValue(VariableReference& reference, DirectValueSlot& way, ValueCell& out, bool convert) {
    DataSession* session = CurrentDataSession();
    if (session == nullptr) {
        out.SetEmptyOfType(21, SubtypeNotGiven);
        return;
    }
    session->GetFieldValue(reference, way, out);
    OutputConvert(out, convert);
}

// Has no convert argument, because the caller gets a pointer to the value itself and not a copy: a
// translation in place would change what it points to. The pointer is null when there is no
// session.
void GetVariableValuePointer(VariableReference& reference, ValueCell*& out, bool forChange) {
    out = nullptr;
    if (DataSession* session = CurrentDataSession())
        session->GetValuePointer(reference, out, forChange);
}

void GetVariableValueOrKey(int16_t indexField, VariableReference& reference, ValueCell& out, bool convert) {
    DataSession* session = CurrentDataSession();
    if (session == nullptr)
        return;
    session->GetValueOrKey(indexField, reference, out);
    OutputConvert(out, convert);
}

// The conversion changes the caller's own cell and happens even when there is no session to take
// the value. A caller that needs the Windows text afterwards has to keep a copy.
void SetVariableValue(VariableReference& reference, ValueCell& value, bool convert) {
    InputConvert(value, convert);
    if (DataSession* session = CurrentDataSession())
        session->SetValue(reference, value);
}

void SetVariableChangeNotification(bool on) {
    VariableChangeNotices::s_on = on;
}

void NotifyVariableChanged(const VariableReference& reference) {
    // The watchers of a library are handed the reference; a watcher does
    // nothing with it, and no library keeps one yet.
    (void)reference;
}

// Translates a copy of the text and has it compiled. The translation keeps the number of bytes, so
// errorStart and errorEnd, found in the copy, fit the caller's text as well. Without a translation
// to make, the caller's text is compiled directly.
int16_t TokeniseMethodText(const ItemAddress& scope, int16_t kind, const uint8_t* text, int32_t length,
                           MemoryBlock& out, int32_t& errorStart, int32_t& errorEnd, bool convert) {
    if (!convert || !WindowsToStoredTable().IsActive())
        return MethodAccess().compileParameter(g_context, scope, kind, text, length, out, errorStart,
                                               errorEnd);
    // Short texts need no allocation. A text of 256 bytes just fits here; from 257 on the memory
    // block is used. The block is declared outside the branch because copy points into it until
    // the compilation is over.
    uint8_t local[256];
    MemoryBlock temporary;
    uint8_t* copy = local;
    if (length >= 257) {
        if (!temporary.Resize(length))
            FatalOutOfMemory();
        copy = temporary.Data();
    }
    // An empty text may come with a null pointer, which memcpy must not be given even for 0 bytes.
    if (length > 0)
        std::memcpy(copy, text, static_cast<size_t>(length));
    WindowsToStoredTable().TranslateBytes(copy, length);
    return MethodAccess().compileParameter(g_context, scope, kind, copy, length, out, errorStart, errorEnd);
}

// The way back from TokeniseMethodText: the text is made first, in stored characters, and then
// translated in place in out, so the token bytes passed in are never touched.
void DetokeniseMethodText(const ItemAddress& scope, int16_t kind, const uint8_t* bytes, int32_t length,
                          MemoryBlock& out, bool convert) {
    MethodAccess().parameterText(g_context, scope, kind, bytes, length, out);
    if (convert)
        StoredToWindowsTable().TranslateBytes(out.Data(), out.Length());
}

void EvaluateCompiledCalculation(const ItemAddress& scope, int16_t kind, const uint8_t* bytes, int32_t length,
                                 int32_t type, uint8_t subtype, ValueCell& out, bool convert) {
    MethodAccess().evaluateParameter(CurrentDataSession(), scope, kind, bytes, length, type, subtype, out);
    OutputConvert(out, convert);
}

// The directions are reversed here: the system side works in Windows characters, so its value
// counts as input and is turned into stored characters for the caller. SetSystemVariableValue does
// the opposite.
void GetSystemVariableValue(Library* library, int32_t number, ValueCell& out) {
    MethodAccess().systemFunctionState(library, number, out);
    InputConvert(out, true);
}

// Turns the caller's cell into Windows characters in place before it is assigned. The result is
// always 0, so it tells nothing about whether the system took the value.
int16_t SetSystemVariableValue(Library* library, int32_t number, ValueCell& value) {
    OutputConvert(value, true);
    MethodAccess().assignSystemItem(library, number, value);
    return 0;
}

bool GetSystemInformationValue(Library* library, int32_t number, ValueCell& out) {
    if (!MethodAccess().systemInformation(library, number, out))
        return false;
    // Done only after a successful read; on false, out is not translated.
    InputConvert(out, true);
    return true;
}

// ---- The current list, run-time classes, date formats ----

namespace {

// The one current list of the process. As a static inside the function it is initialised on the
// first call, so Init has run before anyone can assign to it or copy from it.
VariableReference& CurrentListReference() {
    static VariableReference reference = [] {
        VariableReference made;
        made.Init();
        return made;
    }();
    return reference;
}

// The widths of the three columns of the memory listing.
constexpr int32_t MemoryUseNameLength = 30;
// Classes whose buffer and definition are both smaller are not listed.
constexpr int32_t MemoryUseThreshold = 100;
// What a line of the listing stands for: library variables, class
// variables, the fields of a file class (the texts before their ":").
constexpr int32_t TextMemoryLibraryVariables = 26106;
constexpr int32_t TextMemoryClassVariables = 26146;
constexpr int32_t TextMemoryFields = 26149;
// The separator of a file class from its field, from the national
// characters.

uint8_t FileClassSeparator() {
    // The characters count from 1, so a text exactly as long as NationalLibrarySeparator still
    // contains that character. A shorter or missing text falls back to a full stop.
    CountedText<15> separators;
    LoadResourceText(TextNationalCharacters, separators);
    return separators.Length() >= NationalLibrarySeparator ? separators.At(NationalLibrarySeparator) : '.';
}

// One line of the memory listing, when the current session holds a record
// buffer of the class along its chain and the buffer or the definition
// takes at least 100 bytes; nothing is made or loaded.
void AddMemoryUseLine(ListHandle& list, DataSession* session, const ItemAddress& address, int32_t group,
                      Library* library, const CountedString* className, int32_t text) {
    ListObject* buffer = nullptr;
    if (session == nullptr ||
        !session->FindRecordBuffer(address, nullptr, group, buffer, false, false, true) || buffer == nullptr)
        return;
    // The row is packed before its length is read, so the size reported is that of the packed
    // data.
    buffer->PackRow(true, false);
    int32_t packed = buffer->RowDataLength();
    int32_t stored = 0;
    RecordDefinition* definition = nullptr;
    if (g_context != nullptr && g_context->GetFieldDefinitions(address, group, definition) &&
        definition != nullptr)
        stored = definition->StoredSize();
    // Both sizes have to be small for the line to be left out. A buffer of 40 bytes with a
    // definition of 250 is listed; 99 and 99 is not.
    if (packed < MemoryUseThreshold && stored < MemoryUseThreshold)
        return;
    String255 name;
    LibraryAccess().name(library, name);
    uint8_t separator = FileClassSeparator();
    name.AppendChar(separator);
    // Library variables belong to no class and pass null here. With a full stop as separator,
    // library "Sales" and class "Orders" give "Sales.Orders." before the kind of the line is
    // added, and library variables give just "Sales.".
    if (className != nullptr) {
        name.Append(*className);
        name.AppendChar(separator);
    }
    String255 what;
    LoadResourceText(text, what);
    // Cuts the resource text before its first colon: "Fields: 12" would become "Fields". A text
    // without a colon is used whole. The loop must stop at the cut, since the length has just
    // changed.
    for (int k = 1; k <= what.Length(); ++k)
        if (what.At(k) == ':') {
            what.SetLength(k - 1);
            break;
        }
    name.Append(what);
    // A result of 0 or less means that the list took no line; there is nothing to fill, and the
    // entry is left out without an error.
    int32_t line = list.InsertLine(0, nullptr, 0);
    if (line <= 0)
        return;
    // One cell serves all three columns in turn, which works because it is set again before each
    // store. The order of name, buffer size and definition size must match the columns that
    // ListDataMemoryUse defines.
    FullValueCell cell;
    cell.SetData(TypeCharacter, name.Text(), name.Length(), 0);
    list.SetCellValue(line, 1, cell, false);
    cell.SetInteger(packed);
    list.SetCellValue(line, 2, cell, false);
    cell.SetInteger(stored);
    list.SetCellValue(line, 3, cell, false);
}

} // namespace

void SetCurrentListReference(const VariableReference& reference) {
    CurrentListReference().Assign(reference);
}

void GetCurrentListReference(VariableReference& out) {
    out.Assign(CurrentListReference());
}

bool LookupDefinedClassValue(const CountedString& className, ValueCell& keyValue,
                             const VariableReference& field, ValueCell& out) {
    // The evaluator defines no file classes at run time yet.
    (void)className;
    (void)keyValue;
    (void)field;
    out.SetEmptyOfType(TypeCharacter, 0);
    return false;
}

bool GetLibraryDateFormat(Library* library, int32_t entry, CountedString& out) {
    out.SetLength(0);
    // No owner, the file list of an SQL connection and the owner tokens
    // stand for the current library.
    if (library == nullptr || library == CurrentFileListLibrary() || IsOwnerToken(library))
        library = LibraryAccess().currentLibrary();
    if (library == nullptr || !LibraryAccess().isOpenLibrary(library))
        return false;
    LibraryAccess().dateFormatEntry(library, entry, out);
    return out.Length() != 0;
}

// Writes the listing into the current list, whose earlier columns and lines give way to it. With
// no current list, or a reference that is no valid list, nothing happens.
void ListDataMemoryUse() {
    VariableReference reference;
    reference.Init();
    GetCurrentListReference(reference);
    if (reference.IsUnset())
        return;
    ListHandle list(&reference);
    if (!list.IsValid())
        return;
    list.ResetList(1);
    // The columns have to be defined before the first line is added, as AddMemoryUseLine stores
    // into columns 1 to 3. The second and third column share one definition because both hold a
    // size in bytes.
    FieldType name;
    name.valueType = TypeCharacter;
    name.length = MemoryUseNameLength;
    FieldType size;
    size.valueType = TypeInteger;
    list.DefineColumn(1, name);
    list.DefineColumn(2, size);
    list.DefineColumn(3, size);
    // For every open library its variables, then for each of its classes
    // in name order the class variables and, for a file class, its fields.
    DataSession* session = CurrentDataSession();
    // Null starts the walk; each call moves library on to the next open one, so the body must not
    // change it.
    Library* library = nullptr;
    while (LibraryAccess().nextOpenLibrary(library)) {
        ItemAddress owner;
        owner.m_library = library;
        AddMemoryUseLine(list, session, owner, GroupLibraryVariables, library, nullptr,
                         TextMemoryLibraryVariables);
        int32_t item = 0;
        int32_t number = 0;
        String255 className;
        // Counts the classes of one library, so that a walk by name that never comes to an end
        // can't hang the listing. The body runs at most 999,999 times, and the count starts again
        // with the next library.
        int32_t guard = 0;
        while (LibraryAccess().nextClassByName(library, item, className, number) && ++guard < 1000000) {
            ItemAddress classAddress;
            classAddress.SetFromLibraryItem(library, item);
            AddMemoryUseLine(list, session, classAddress, GroupClassVariables, library, &className,
                             TextMemoryClassVariables);
            // A number above 0 marks a file class. Its fields are looked up by the library's
            // address with that number as the group, while the class variables above go by the
            // address of the class itself.
            if (number > 0)
                AddMemoryUseLine(list, session, owner, number, library, &className, TextMemoryFields);
        }
    }
}

// ---- Sessions and updates ----

DataSession* CurrentSession() {
    return CurrentDataSession();
}

int16_t EndCurrentUpdate(bool commit, bool keepLocks) {
    return EndCurrentUpdateWith(commit, keepLocks, FlushAfterUpdate != 0);
}

// With no session there is no update to end, which counts as success and gives 0. The version
// above differs only in taking the flush from FlushAfterUpdate.
int16_t EndCurrentUpdateWith(bool commit, bool keepLocks, bool flush) {
    DataSession* session = CurrentDataSession();
    return session != nullptr ? session->EndUpdate(commit, keepLocks, flush) : 0;
}

// The secondary session is made on the first switch and used again until SwitchToMainSession or
// ResetDataSessions destroys it. If it can't be made, its code is returned and the current session
// stays as it was. With no context the result is 0 although nothing was switched.
int16_t SwitchToSecondarySession() {
    if (g_context == nullptr)
        return 0;
    DataSession* secondary = SecondaryDataSession();
    if (secondary == nullptr) {
        int16_t code = g_context->CreateSession(secondary, MainDataSession());
        if (code != 0)
            return code;
        SetSecondaryDataSession(secondary);
    }
    SetCurrentDataSession(secondary);
    SetRowCodeSession(secondary);
    return 0;
}

// Goes back to the main session and destroys the secondary one, if there is one. The main session
// is made current first, so the secondary is no longer in use when it goes.
void SwitchToMainSession() {
    DataSession* main = MainDataSession();
    SetCurrentDataSession(main);
    SetRowCodeSession(main);
    DataSession* secondary = SecondaryDataSession();
    if (secondary == nullptr || g_context == nullptr)
        return;
    // An error still waiting on the secondary session would be lost with it, so it is moved to the
    // main session before the secondary is destroyed.
    if (secondary->PendingError() != 0 && main != nullptr)
        main->SetError(secondary->PendingError(), true);
    // Forgotten before it is destroyed, so that SecondaryDataSession can't hand out a session that
    // is going. The next switch then makes a new one.
    SetSecondaryDataSession(nullptr);
    g_context->DestroySession(secondary);
    SetCurrentDataSession(main);
    SetRowCodeSession(main);
}

// Brings the sessions back to the starting state. Unlike SwitchToMainSession, it doesn't carry
// over an error pending on the secondary session.
void ResetDataSessions() {
    DataSession* main = MainDataSession();
    SetCurrentDataSession(main);
    SetRowCodeSession(main);
    if (g_context == nullptr)
        return;
    if (DataSession* secondary = SecondaryDataSession()) {
        SetSecondaryDataSession(nullptr);
        g_context->DestroySession(secondary);
    }
    // A null link names no particular file, unlike the unlocking in FileLockHold::Release. By now
    // the secondary session is gone, so the reset that follows deals with the sessions that
    // remain.
    g_context->UnlockDataFiles(nullptr, true);
    g_context->ResetSessions();
}

// Ends the program when no session can be made, so the code after it can rely on having one. The
// session isn't made current; CurrentSessionScope does that. The holder should be empty, as
// m_session is overwritten.
void SessionHolder::Create() {
    if (g_context == nullptr)
        FatalOutOfMemory();
    int16_t code = g_context->CreateSession(m_session, MainDataSession());
    if (code != 0)
        FatalError(code, nullptr);
}

void SessionHolder::Destroy() {
    if (m_session == nullptr)
        return;
    // A session that is still current must not be destroyed under its users, so the main session
    // takes its place first.
    if (CurrentDataSession() == m_session) {
        SetCurrentDataSession(MainDataSession());
        SetRowCodeSession(MainDataSession());
    }
    if (g_context != nullptr)
        g_context->DestroySession(m_session);
    // Makes a second call do nothing. When the context has already gone, this is all that happens:
    // the pointer is dropped and no session is destroyed.
    m_session = nullptr;
}

// Saves the current and the row-code session separately, since they need not be the same one.
// There is room for one saved pair, so a second Enter on the same object before Leave would lose
// the first.
void CurrentSessionScope::Enter(DataSession* session) {
    m_savedCurrent = CurrentDataSession();
    m_savedRowCode = RowCodeSession();
    SetCurrentDataSession(session);
    SetRowCodeSession(session);
}

// The error has to be reported before the saved sessions are put back, because ReportDataError
// reads and clears the error of the session that is current at that moment.
void CurrentSessionScope::Leave() {
    DataSession* session = CurrentDataSession();
    if (session != nullptr && session->PendingError() != 0) {
        // Asks for the session's own pending error by the special code. Only a result of 100 or
        // more is the number of a message to show; a 0, for instance after a duplicate key, brings
        // up no box.
        int16_t shown = ReportDataError(DataPendingError);
        if (shown >= 100)
            UserDialogs().messageBox(false, false, MessageBoxOk, false, shown, nullptr);
    }
    SetCurrentDataSession(m_savedCurrent);
    SetRowCodeSession(m_savedRowCode);
}

// Any earlier lock is released first, so one object holds at most one lock. The library is
// remembered only on success; after a failure there is nothing for Release to undo. A result of 1
// means that the object is no library and no lock was tried.
int16_t FileLockHold::LockObject(Library* library) {
    Release();
    // The library locks its own data file; 0 when it is held.
    if (!LibraryAccess().isLibraryObject(library))
        return 1;
    int16_t code = LibraryAccess().lockFile(library);
    if (code == 0)
        m_library = library;
    return code;
}

// Works as LockObject does, with a link instead of a library: the old lock goes first, and the
// link is kept only when the result is 0. With no link or no context the result is 1.
int16_t FileLockHold::LockDataFile(OpenDataFile* link) {
    Release();
    if (g_context == nullptr || link == nullptr)
        return 1;
    int16_t code = g_context->LockDataFiles(link);
    if (code == 0)
        m_link = link;
    return code;
}

// Can be called at any time and more than once, since both pointers are null afterwards. The
// library is checked again because it may have gone since it was locked, and then there is nothing
// to unlock.
void FileLockHold::Release() {
    if (m_link != nullptr && g_context != nullptr)
        g_context->UnlockDataFiles(m_link, false);
    if (m_library != nullptr && LibraryAccess().isLibraryObject(m_library))
        LibraryAccess().unlockFile(m_library, false);
    m_link = nullptr;
    m_library = nullptr;
}

// ---- Data files ----

int16_t CreateDataFile(const CountedString& name, const CountedString* folder, int64_t length, bool replace,
                       bool library, DiskFile* existing) {
    // Creating goes straight to the storage manager and gives back just a code; the caller gets no
    // link to the file from here.
    StorageManager* manager = TheStorageManager();
    if (manager == nullptr)
        return ErrorOutOfMemory;
    return manager->CreateDataFile(g_context, name, folder, length, replace, library, existing);
}

int16_t OpenDataFileByName(OpenDataFile*& out, const CountedString& name, const CountedString* folder,
                           bool multiUser, bool readOnly, bool forLibrary, const DiskFile* existing) {
    // Cleared before anything can fail, so that a caller without a context doesn't keep an old
    // link.
    out = nullptr;
    if (g_context == nullptr)
        return ErrorOutOfMemory;
    return g_context->OpenLink(out, name, folder, multiUser, readOnly, forLibrary, existing);
}

int16_t CloseDataFileLink(OpenDataFile* link) {
    if (g_context == nullptr || link == nullptr)
        return 0;
    return g_context->CloseLink(link);
}

// The result is not simply a success code: it is 1 when the link is in multi-user mode after the
// attempt and 0 when it isn't, or the code of a failed BeginExclusiveUse. A file that another link
// also leads to keeps its mode, so asking for multi-user use can return 0.
int16_t SetDataFileMultiUser(OpenDataFile* link, bool multiUser) {
    return link != nullptr ? link->SetMultiUser(g_context, multiUser) : 0;
}

bool IsDataFileMultiUser(const OpenDataFile* link) {
    return link != nullptr && link->IsMultiUser();
}

// Walks the links of this context: null gives the first, a link gives the one after it, and null
// comes back at the end. With listedOnly, links not marked as listed are stepped over. The link
// passed in must still exist, as the next one is read from it.
OpenDataFile* NextOpenDataFile(OpenDataFile* link, bool listedOnly) {
    if (g_context == nullptr)
        return nullptr;
    OpenDataFile* next = link == nullptr ? g_context->m_firstLink : link->m_nextLink;
    while (next != nullptr && listedOnly && !next->m_listed)
        next = next->m_nextLink;
    return next;
}

// Lets a caller ask about any pointer. Nothing is read through it here; the context decides
// whether it is one of its links.
bool IsOpenDataFile(const void* pointer) {
    return pointer != nullptr && g_context != nullptr &&
           g_context->IsLink(static_cast<const OpenDataFile*>(pointer));
}

void GetFileClassDataFile(const ItemAddress& address, int32_t group, OpenDataFile*& link, uint8_t& flag) {
    // Both results get a value even without a context, so the caller can read them unchecked: no
    // link and flag 0.
    link = nullptr;
    flag = 0;
    if (g_context != nullptr)
        g_context->GetFileClassDataFile(address, group, link, flag);
}

bool SetFileClassDataFile(const ItemAddress& address, int32_t group, OpenDataFile* link, uint8_t flag) {
    return g_context != nullptr && g_context->SetFileClassDataFile(address, group, link, flag);
}

void ReplaceDefaultDataFile(Library* owner, OpenDataFile* oldLink, OpenDataFile* newLink, bool alsoFlagged,
                            bool setFlag, uint8_t flagValue, bool everyClass) {
    if (g_context != nullptr)
        g_context->ReplaceDefaultDataFile(owner, oldLink, newLink, alsoFlagged, setFlag, flagValue,
                                          everyClass);
}

// Acts on this context alone, while OpenDataFile::Close does the same for every context in the
// chain.
void DetachDataFileLink(OpenDataFile* link) {
    if (g_context != nullptr)
        g_context->DetachDataFile(link);
}

void DropClassRecordBuffers(const ItemAddress& address, int32_t group, OpenDataFile* link) {
    if (g_context != nullptr)
        g_context->DropRecordBuffers(address, group, link);
}

void DropRecordBuffersForDataFile(int32_t slotNumber, OpenDataFile* link) {
    if (g_context != nullptr)
        g_context->DropRecordBuffersForSlot(slotNumber, link);
}

// Returns 0 for no slot, which covers a missing session, link, buffer or slot alike, so a caller
// must treat 0 as no number.
int32_t GetFileClassSlotNumber(const ItemAddress& address, int32_t group, OpenDataFile* link) {
    DataSession* session = CurrentDataSession();
    ListObject* buffer = nullptr;
    if (session == nullptr || link == nullptr ||
        !session->GetRecordBuffer(address, link, group, buffer, false, false, false))
        return 0;
    DataFileSlot* slot = buffer->Slot();
    // The buffer's slot may belong to another file than the one that link leads to, and a slot
    // number means something only within its own file.
    if (slot == nullptr || slot->File() != link->File())
        return 0;
    return slot->SlotNumber();
}

// The pointer leads into the class's entry in the context and is valid only as long as that entry;
// callers should fetch it again rather than keep it.
FileClassRuntimeState* GetFileClassRuntimeState(VariableReference& reference) {
    if (g_context == nullptr)
        return nullptr;
    FileClassEntry* entry = g_context->FindFileClassEntry(reference, reference.GetGroup());
    return entry != nullptr ? &entry->m_runtime : nullptr;
}

// Null means that there is no session or that the link leads to no file, as after it has been
// closed; otherwise the file's own result is passed on.
DataFileSlot* CreateDataFileSlot(OpenDataFile* link, const CountedString& name,
                                 const RecordDefinition* definitions, bool convert) {
    DataSession* session = CurrentDataSession();
    if (session == nullptr || link == nullptr || link->File() == nullptr)
        return nullptr;
    String255 copy;
    const CountedString& converted = ConvertedName(name, convert, copy);
    // Built from pointer and length, so the name needs no terminating zero and keeps all its
    // bytes. The text is a copy and no longer depends on name or copy.
    std::string text(reinterpret_cast<const char*>(converted.Text()),
                     static_cast<size_t>(converted.Length()));
    return link->File()->CreateSlot(session, text, definitions, false, 0);
}

namespace {
// A plain pointer that owns nothing. It isn't cleared when the link closes, so it should be read
// through GetCurrentDataFile, which checks it against the context's links.
OpenDataFile* g_currentDataFile = nullptr;
} // namespace

OpenDataFile* GetCurrentDataFile() {
    // A link that has closed since it was made current is not handed out.
    return g_context != nullptr && g_context->IsLink(g_currentDataFile) ? g_currentDataFile : nullptr;
}

void SetCurrentDataFile(OpenDataFile* link) {
    g_currentDataFile = link;
}

// ---- Errors ----

int16_t ReportDataError(int16_t code) {
    // Nothing to report, and the session is left alone: an error pending there stays. Every other
    // code, including DataPendingError, goes on to the end and clears it.
    if (code == 0)
        return 0;
    DataSession* session = CurrentDataSession();
    // The special code stands for whatever error is waiting on the session. With no session, or
    // none waiting, it becomes 0 and takes the first case below.
    if (code == DataPendingError)
        code = session != nullptr ? session->PendingError() : 0;
    int16_t result = code;
    switch (code) {
    // Outcomes that need no message, such as a record not found; the caller gets 0.
    case 0:
    case 1:
    case DataFoundEqual:
    case DataNotFound:
    case DataDamaged:
        result = 0;
        break;
    case ErrorCancelled:
        result = ErrorCancelled;
        break;
    // Conditions that the running program is expected to deal with: the code is passed to it as
    // its error code, and the caller gets 0 so that no message appears.
    case ErrorLocked:
    case RecordHeldByAnotherBuffer:
    case DuplicateKey:
    case RequiredValueMissing:
        ProgramState().application.setErrorCodeAndText(code, nullptr);
        result = 0;
        break;
    default:
        // Codes from 100 up are message numbers already and go back unchanged. A smaller one has
        // no text of its own, so its number is put into a general message: 42, if no case above
        // takes it, replaces the dollar sign with "42", and ErrorExplained tells the caller that
        // the shared text holds the explanation.
        if (code < 100) {
            String255 text;
            LoadResourceText(MessageDataErrorNumber, text);
            String255 digits;
            // Large enough for any 16-bit code: the longest, "-32768", takes 6 characters and the
            // closing zero.
            char number[8];
            std::snprintf(number, sizeof number, "%d", code);
            digits.SetText(number);
            text.SubstituteDollar(digits);
            SetSharedErrorText(text);
            result = ErrorExplained;
        }
        break;
    }
    // Reporting uses the error up, whichever case was taken, so the same error isn't reported
    // again by CurrentSessionScope::Leave.
    if (session != nullptr)
        session->SetError(0, true);
    return result;
}
