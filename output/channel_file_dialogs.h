// The file dialogs of the output and input channels, of the insertion of a
// text or picture from a file, and of the query documents.
//
// Each routine shows its dialog (shell/dialogs/program_file_dialogs.h),
// tries its action on the chosen name, shows an error of 100 or more and
// asks again, until the action succeeds (0) or the user cancels (1). The
// output file (command action 91) is a save dialog: the channel of kind 2
// is closed and opened again on the name, a file the user agreed to replace
// coming back when that fails; given the report destination window, the
// destination becomes the file, the window is told (notice 22) and closed.
// The input file (92) is an open dialog for the channel of kind 8. Both set
// the method's flag: true after success, false after a cancel.
//
// Insertion from a file (65) offers text and the picture types (text 472)
// and reads the chosen file whole: text as it is, a picture behind a
// 16-byte picture header of its kind (4 bitmap, 3 metafile, 8 enhanced
// metafile); the bytes go onto the clipboard and a paste (command action 4)
// is pushed to the front of the main action queue, so that the focused field
// takes them. The first file type offered is the focused field's: text for
// a text field, bitmap for a picture field.
//
// The query documents belong to the SQL query tool, which installs what a
// document does (QueryDocuments() below): whether it may be saved, writing
// it, opening a document file and what is done with one.
#pragma once

#include <cstdint>

#include "core/memory/service.h"
#include "sql/query_document.h"

class CountedString;
class DiskFile;
class VisualObject;

// Resource texts of the dialogs: titles, filters and default extensions.
constexpr int32_t TextChooseOutputFileTitle = 404;
constexpr int32_t TextChooseInputFileTitle = 408;
constexpr int32_t TextOutputFileExtension = 442;
constexpr int32_t TextQueryDocumentExtension = 445;
constexpr int32_t TextOutputFileFilter = 464;
constexpr int32_t TextAnyFileFilter = 465;
constexpr int32_t TextQueryDocumentFilter = 473;
constexpr int32_t TextInsertFromFileTitle = 13086;
constexpr int32_t TextOpenQueryDocumentTitle = 22081;
constexpr int32_t TextSaveQueryDocumentTitle = 22082;
// The notice the report destination window is given once the output file
// is its destination.
constexpr int16_t NotifyOutputFileChosen = 22;
// The paste that follows an insertion.
constexpr int32_t CommandActionPaste = 4;
// The caller codes of the query tool that run a document rather than show
// it (22051, ErrorQueryDocumentOpen, is the document's).
constexpr int32_t QueryCallerRun = 7003;
constexpr int32_t QueryCallerRunFlagged = 7004;
constexpr int32_t QueryWindowRunCommand = 7112;
constexpr int32_t QueryWindowRunFlaggedCommand = 7113;

// The picture kinds of the file types 1 to 3 of the insertion.
uint8_t InsertedPictureKind(uint16_t fileType);

int16_t ChooseOutputFile(VisualObject* destinationWindow);
// Command action 91.
int16_t ChooseOutputFileDefault();
// Command action 92.
int16_t ChooseInputFile();
// Command action 65.
int16_t InsertFromFileWithDialog();

// What a query document does, installed by the SQL query tool. A document
// is a handle of the tool's.
struct QueryDocumentServices {
    // Whether the current document may be saved: 0 or the error.
    Service<int16_t()> checkSave{"QueryDocuments()", "checkSave"};
    // Writes the current document into the file: 0 or the error.
    Service<int16_t(DiskFile& file)> writeDocument{"QueryDocuments()", "writeDocument"};
    // Opens the document file: 0 and the document, 22051 when it is open
    // already, or the error.
    Service<int16_t(const CountedString& name, intptr_t& document)> openDocument{"QueryDocuments()",
                                                                                 "openDocument"};
    // Brings the window of the open document of the name to the front and,
    // when the command is not 0, tells it to run that command.
    Service<void(const CountedString& name, int32_t command)> frontOpenDocument{"QueryDocuments()",
                                                                                "frontOpenDocument"};
    // Runs the document's run item (or the document), flagged or not.
    Service<void(intptr_t document, bool flagged)> runDocument{"QueryDocuments()", "runDocument"};
    // Makes a query window on the document.
    Service<void(intptr_t document)> openQueryWindow{"QueryDocuments()", "openQueryWindow"};
};
QueryDocumentServices& QueryDocuments();

// Saves the current query document under a chosen name: 0, 1 when
// cancelled, or the error of checkSave.
int16_t SaveQueryDocumentAs();
// Opens a chosen query document for the caller's code (7003 and 7004 run
// it): 0 or 1 when cancelled.
int16_t OpenQueryDocumentWithDialog(int32_t callerCode);
