/*
 * Builds the trace text of method lines and keeps it in a log file of fixed-size records used as a
 * ring. The first WriteRecord chooses and announces a new file; each call then opens it, fills one
 * slot and closes it. The slot index wraps while the sequence number keeps counting, so the
 * numbers show the order of the records once old slots are reused. A failure to choose or open the
 * file sets m_givenUp, which ends logging for that log object. Formatting is separate and touches
 * none of this state.
 */
#include "method/run/trace_log.h"

#include <cstring>

#include "core/host/user_dialogs.h"
#include "core/memory/memory_block.h"
#include "core/text/number_text.h"
#include "core/text/resource_text.h"
#include "data/files/disk_file.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "method/method_code.h"
#include "method/run/method_names.h"
#include "method/store/class_method_table.h"
#include "method/stored_method_line.h"
#include "method/text/class_names.h"
#include "method/text/method_line_formatter.h"

namespace {

constexpr uint8_t Blank = ' ';

void AppendText(CountedString& out, const char* text) {
    String255 piece(text);
    out.Append(piece);
}

// The text of a stored line, as the method editor shows it.
void AppendLineText(Library* library, int32_t classItem, const MethodCode& code, int32_t offset,
                    CountedString& out) {
    // Offset 0 and below name no line, and an offset at or past the code's end would decode bytes
    // outside it; in both cases nothing is appended.
    if (offset < 1 || offset >= code.CodeLength())
        return;
    CommandLine line;
    int32_t size = 0;
    if (!line.DecodeHeader(BlockPosition::Advance(code.CodeStart(), offset), code.CodeLength() - offset,
                           size))
        return;
    ItemAddress scope;
    scope.SetFromLibraryItem(library, classItem);
    ResolvedClass owner;
    owner.library = library;
    owner.classItem = classItem;
    String255 text;
    FormatMethodLine(line, owner, scope, text, false);
    out.Append(text);
}

// The open test comes first because the flags are read through the library pointer, which must not
// be followed for a library that is no longer open.
bool IsProtectedClass(Library* library, int32_t classItem) {
    return OpenLibraries::IsOpenLibrary(library) &&
           (library->GetItemFlags(classItem) & ItemFlagProtected) != 0;
}

} // namespace

// ---- The log ----

const CountedString* TraceLog::Folder(String255& storage) const {
    // Null stands for no folder set. Otherwise the result points into the caller's storage, which
    // has to live as long as the pointer is used.
    if (m_folder.empty())
        return nullptr;
    storage.AssignCText(m_folder.c_str());
    return &storage;
}

bool TraceLog::ChooseFile() {
    String255 folderText;
    const CountedString* folder = Folder(folderText);
    // With SEQLOG0.TXT present and SEQLOG1.TXT absent, the log becomes SEQLOG1.TXT. A name that
    // opens is passed over, which keeps earlier logs from being overwritten, and a name that
    // cannot be created only moves the search to the next number.
    for (int32_t n = 0; n <= TraceLastFileNumber; ++n) {
        String255 name("SEQLOG");
        String255 digits;
        IntegerToText(n, digits);
        name.Append(digits);
        AppendText(name, ".TXT");
        DiskFile file;
        if (file.Open(name, folder, true, false) == 0) {
            file.Close();
            continue;
        }
        if (file.Create(name, folder, false) == 0) {
            file.Close();
            m_fileName.Copy(name);
            return true;
        }
    }
    return false;
}

void TraceLog::WriteRecord(const CountedString& text) {
    if (m_givenUp)
        return;
    if (m_firstRecord) {
        m_lineEnd[0] = '\r';
        m_lineEnd[1] = '\n';
        // Cleared before the file is chosen, so the choice is made once, whether or not it
        // succeeds.
        m_firstRecord = false;
        if (!ChooseFile()) {
            m_givenUp = true;
            return;
        }
        String255 message(TraceLogAnnouncement);
        message.Append(m_fileName);
        ShowOkMessage(0, &message);
    }

    String255 folderText;
    DiskFile file;
    // The user sees this message once: m_givenUp makes later calls return before they reach the
    // file.
    if (file.Open(m_fileName, Folder(folderText), false, false) != 0) {
        String255 message(TraceLogOpenFailure);
        ShowOkMessage(0, &message);
        m_givenUp = true;
        return;
    }
    // Taken before the index moves on. Slot 0 starts at byte 0, slot 1 at TraceRecordSize, and so
    // on.
    int32_t position = m_recordIndex * TraceRecordSize;
    ++m_recordIndex;

    uint8_t record[TraceRecordSize];
    // The blanks pad short text and also wipe what an earlier record left in a reused slot.
    std::memset(record, Blank, sizeof record);
    String255 sequence;
    IntegerToText(m_sequenceNumber++, sequence);
    // A number wider than its field keeps only its leading digits, so the text after it starts at
    // the same column in every record.
    std::memcpy(record, sequence.Text(),
                sequence.Length() < TraceSequenceWidth ? sequence.Length() : TraceSequenceWidth);
    int32_t count = text.Length() < TraceTextWidth ? text.Length() : TraceTextWidth;
    std::memcpy(record + TraceSequenceWidth, text.Text(), static_cast<size_t>(count));

    // The slot after TraceLastSlot is the first again, which bounds the file's size and overwrites
    // the oldest record. The position above is already fixed, so this affects the next record
    // only.
    if (m_recordIndex > TraceLastSlot)
        m_recordIndex = 0;
    // Write errors are ignored: the log is a help for debugging, and a
    // failing disk must not stop the method.
    file.Write(record, position, TraceRecordSize - 2);
    // Fills the two bytes the first write left out, so that each slot is one text line of constant
    // length.
    file.Write(m_lineEnd, position + TraceRecordSize - 2, 2);
    file.Close();
}

TraceLog& TheTraceLog() {
    // Created at the first call and shared by all later ones, so the chosen file, slot index and
    // sequence number carry on between records.
    static TraceLog log;
    return log;
}

void WriteTraceLogRecord(const CountedString& text) {
    TheTraceLog().WriteRecord(text);
}

// ---- The trace text of a line ----

void FormatTraceLineOfCode(Library* library, int32_t classItem, int16_t methodNumber, const MethodCode& code,
                           int32_t lineOffset, int16_t kind, CountedString& out) {
    // Emptied first, so a call without library and class item answers empty text rather than what
    // the caller had in it.
    out.SetLength(0);
    if (library == nullptr && classItem == 0)
        return;
    ClassMethodTable::ClassNameOf(library, classItem, out);
    out.AppendChar('/');
    String255 number;
    IntegerToText(methodNumber, number);
    out.Append(number);
    // Kind 0 names the method instead of showing a line; neither the code nor the offset is used.
    if (kind == 0) {
        String255 name;
        int16_t found = 0;
        GetMethodNameForCall(library, classItem, methodNumber, name, found);
        AppendText(out, "  ");
        out.Append(name);
        return;
    }
    // The line's text starts at its column, or after one blank when the
    // name reaches past it.
    do
        out.AppendChar(Blank);
    while (out.Length() < TraceLineTextColumn - 1 && out.Length() < out.Capacity());
    // A protected class still shows its name and method number; only the line's text is replaced
    // by the notice.
    if (IsProtectedClass(library, classItem)) {
        String255 hidden;
        LoadResourceText(TextMethodsNotShown, hidden);
        out.Append(hidden);
        return;
    }
    AppendLineText(library, classItem, code, lineOffset, out);
}

void FormatTraceLine(Library* library, int32_t classItem, int16_t methodNumber, int32_t lineOffset,
                     int16_t kind, CountedString& out) {
    MethodCode code;
    // Kind 0 needs no code, so the load is spared. When the class's method table cannot be read,
    // formatting still runs and gives at least the class and method number.
    if (kind != 0) {
        int16_t error = 0;
        ClassMethodTable table(library, classItem, error);
        if (error == 0)
            table.LoadMethodCodeOnly(methodNumber, code);
    }
    FormatTraceLineOfCode(library, classItem, methodNumber, code, lineOffset, kind, out);
}
