/*
 * Provides printer contexts whose pages cairo draws into a PDF held in memory. MakeContext finds
 * the printer, settles the job set-up and hangs a PrintDocument on the context's PrinterPage,
 * where the later calls find it again. StartDoc opens the PDF surface, StartPage and EndPage
 * bracket the drawing of a page, and EndDoc completes the PDF and either writes it to a folder or
 * submits it to CUPS. The abort procedure is asked at the start of the document and at both ends
 * of a page; a false answer discards everything drawn so far.
 */
#include "platform/print/printers.h"

#include <cairo-pdf.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/draw/gdi_internal.h"
#include "platform/print/cups_destinations.h"
#include "platform/settings/profile.h"

namespace platform {

// Keeps just the name: the printer is looked up again when the handle is used, so a destination
// removed in the meantime is noticed.
struct PrinterHandle {
    std::string name;
};

namespace {

// Either name is enough, in any case, so the PDF driver wins whatever device name comes with it.
bool IsPdfPrinter(const char* driver, const char* device) {
    return (device && strcasecmp(device, PdfPrinterName) == 0) ||
           (driver && strcasecmp(driver, PdfDriverName) == 0);
}

// A printer known by its device name: the PDF printer (also by its driver)
// or a destination of the CUPS server. A name cut to the 31 or 32 characters
// a job set-up holds still names its destination.
struct KnownPrinter {
    bool found = false;
    std::string cupsDestination; // empty for the PDF printer
};
KnownPrinter FindPrinter(const char* driver, const char* device) {
    if (IsPdfPrinter(driver, device))
        return {true, {}};
    if (!device || !*device)
        return {};
    constexpr size_t kept = sizeof(DEVMODE::dmDeviceName) - 1;
    size_t length = std::strlen(device);
    for (const CupsDestination& destination : ListCupsDestinations()) {
        // A prefix counts only from 31 characters on: a 40-character destination is found by its
        // first 31, while a 10-character name must match in full. Where several destinations share
        // the prefix, the first in the server's order is taken. The full name is returned, because
        // the job is submitted under it.
        bool same = strcasecmp(destination.name.c_str(), device) == 0 ||
                    (length >= kept && destination.name.size() > length &&
                     strncasecmp(destination.name.c_str(), device, length) == 0);
        if (same)
            return {true, destination.name};
    }
    return {};
}

// Paper sizes in tenths of a millimetre, portrait.
bool PaperTenths(int16_t paper, int& width, int& length) {
    switch (paper) {
    case DMPAPER_LETTER:
        width = 2159, length = 2794;
        return true;
    case DMPAPER_LEGAL:
        width = 2159, length = 3556;
        return true;
    case DMPAPER_A3:
        width = 2970, length = 4200;
        return true;
    case DMPAPER_A4:
        width = 2100, length = 2970;
        return true;
    case DMPAPER_A5:
        width = 1480, length = 2100;
        return true;
    // Width and length stay untouched for an unknown paper.
    default:
        return false;
    }
}

void DefaultSetup(DEVMODE& mode, const std::string& name = PdfPrinterName) {
    // DocumentProperties hands out the whole block, so the fields not set below must be zero too.
    std::memset(&mode, 0, sizeof mode);
    // Copies at most 31 characters; the cleared last byte remains as terminator.
    std::strncpy(mode.dmDeviceName, name.c_str(), sizeof mode.dmDeviceName - 1);
    mode.dmSpecVersion = DM_SPECVERSION;
    mode.dmSize = DevModeSize;
    mode.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_SCALE | DM_COPIES |
                    DM_PRINTQUALITY | DM_COLOR | DM_YRESOLUTION | DM_COLLATE;
    mode.dmOrientation = DMORIENT_PORTRAIT;
    mode.dmPaperSize = DMPAPER_A4;
    mode.dmPaperWidth = 2100;
    mode.dmPaperLength = 2970;
    mode.dmScale = 100;
    mode.dmCopies = 1;
    mode.dmPrintQuality = PrinterDpi;
    mode.dmYResolution = PrinterDpi;
    mode.dmColor = DMCOLOR_COLOR;
}

// Takes the fields that in sets and this printer knows; values it cannot
// print are left at what out holds.
void MergeSetup(DEVMODE& out, const DEVMODE& in) {
    if ((in.dmFields & DM_ORIENTATION) &&
        (in.dmOrientation == DMORIENT_PORTRAIT || in.dmOrientation == DMORIENT_LANDSCAPE))
        out.dmOrientation = in.dmOrientation;
    int width = 0, length = 0;
    // Width and length come from the paper number, not from the incoming block, so the three paper
    // fields agree with each other.
    if ((in.dmFields & DM_PAPERSIZE) && PaperTenths(in.dmPaperSize, width, length)) {
        out.dmPaperSize = in.dmPaperSize;
        out.dmPaperWidth = static_cast<int16_t>(width);
        out.dmPaperLength = static_cast<int16_t>(length);
    }
    if ((in.dmFields & DM_COPIES) && in.dmCopies >= 1)
        out.dmCopies = in.dmCopies;
    if ((in.dmFields & DM_COLOR) && (in.dmColor == DMCOLOR_MONOCHROME || in.dmColor == DMCOLOR_COLOR))
        out.dmColor = in.dmColor;
    if ((in.dmFields & DM_COLLATE) && (in.dmCollate == 0 || in.dmCollate == 1))
        out.dmCollate = in.dmCollate;
}

// A document being printed: pages go into a PDF kept in memory.
struct PrintDocument {
    // Drop leaves it alone, so a procedure set before StartDoc holds for that document and later
    // ones.
    ABORTPROC abortProc = nullptr;
    bool started = false;
    bool inPage = false;
    // Set when the abort procedure stops the job. It outlives Drop, so that page calls can answer
    // SP_APPABORT instead of SP_ERROR, until the next StartDoc clears it.
    bool aborted = false;
    bool bandGiven = false; // NEXTBAND gave this page's band
    std::string name;
    // The PDF as cairo delivers it; complete only once the surface is finished.
    std::string bytes;
    std::string cupsDestination; // submitted there at EndDoc; empty: a PDF file
    int copies = 1;
    cairo_surface_t* surface = nullptr;
    // Page size in points, 72 to the inch, with landscape already applied.
    double widthPoints = 0;
    double heightPoints = 0;

    ~PrintDocument() { Drop(); }
    void Drop() {
        // Destroying the surface can still write to bytes through KeepBytes, so bytes is cleared
        // afterwards. A cairo context on the surface keeps it alive, so callers destroy an open
        // page first.
        if (surface)
            cairo_surface_destroy(surface);
        surface = nullptr;
        bytes.clear();
        started = inPage = bandGiven = false;
    }
};

// Null for a context that is not a printer's; the page calls rely on this to refuse it.
PrintDocument* DocumentOf(HDC dc) {
    PrinterPage* page = PrinterPageOf(dc);
    return page ? static_cast<PrintDocument*>(page->job) : nullptr;
}

void ReleaseDocument(HDC dc) {
    PrinterPage* page = PrinterPageOf(dc);
    if (!page)
        return;
    // The page holds a reference to the surface. It goes first, so that the surface ends while the
    // document its output is written to still exists.
    if (page->page)
        cairo_destroy(page->page);
    page->page = nullptr;
    delete static_cast<PrintDocument*>(page->job);
    page->job = nullptr;
}

// Cairo delivers the PDF in pieces, in order. The closure is the document itself, which therefore
// has to stay at its address as long as the surface lives.
cairo_status_t KeepBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<PrintDocument*>(closure)->bytes.append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

HDC MakeContext(const char* driver, const char* device, const DEVMODE* setup, bool information) {
    KnownPrinter printer = FindPrinter(driver, device);
    if (!printer.found)
        return nullptr;
    DEVMODE mode;
    DefaultSetup(mode, printer.cupsDestination.empty() ? PdfPrinterName : printer.cupsDestination);
    // A block shorter than 156 bytes may lack fields that MergeSetup reads, so it is ignored and
    // the defaults stand.
    if (setup && setup->dmSize >= DevModeSize)
        MergeSetup(mode, *setup);
    // The set-up keeps portrait measures in both orientations; the sides are exchanged here,
    // before any size is derived from them.
    int width = mode.dmPaperWidth, length = mode.dmPaperLength;
    if (mode.dmOrientation == DMORIENT_LANDSCAPE)
        std::swap(width, length);
    PrinterPage page;
    page.dpi = PrinterDpi;
    // Adding 5 rounds to whole millimetres: Letter's 2159 by 2794 tenths become 216 by 279.
    page.widthMm = (width + 5) / 10;
    page.heightMm = (length + 5) / 10;
    // An inch is 254 tenths of a millimetre, so Letter's 2159 is 8.5 inches, or 8.5 times
    // PrinterDpi in pixels.
    page.width = static_cast<int>(std::lround(width * PrinterDpi / 254.0));
    page.height = static_cast<int>(std::lround(length * PrinterDpi / 254.0));
    page.colour = mode.dmColor != DMCOLOR_MONOCHROME;
    page.information = information;
    // Owned by the context from here on and deleted by ReleaseDocument. A4 gives about 595.3 by
    // 841.9 points.
    auto* document = new PrintDocument;
    document->widthPoints = width * 72 / 254.0;
    document->heightPoints = length * 72 / 254.0;
    document->cupsDestination = printer.cupsDestination;
    document->copies = mode.dmCopies;
    page.job = document;
    page.release = ReleaseDocument;
    return CreatePrinterContext(page);
}

// Asks the abort procedure whether to go on; a stop abandons the document.
bool GoOn(HDC dc, PrintDocument& document) {
    // Once stopped, the procedure is not asked again for this document.
    if (document.aborted)
        return false;
    if (document.abortProc && !document.abortProc(dc, 0)) {
        AbortDoc(dc);
        document.aborted = true;
        return false;
    }
    return true;
}

// The folder documents are written to.
std::string OutputFolder() {
    // The first folder that is set wins: the win.ini entry, then XDG_DOCUMENTS_DIR, both taken
    // without a test. Otherwise it is Documents under HOME if writable, else HOME itself; /tmp
    // stands in for a missing HOME.
    char folder[1024];
    GetProfileString(PdfDriverName, "Folder", "", folder, sizeof folder);
    if (folder[0])
        return folder;
    if (const char* documents = std::getenv("XDG_DOCUMENTS_DIR"); documents && *documents)
        return documents;
    const char* home = std::getenv("HOME");
    std::string base = home && *home ? home : "/tmp";
    std::string documents = base + "/Documents";
    return ::access(documents.c_str(), W_OK) == 0 ? documents : base;
}

// A file name from a document name: no folder separators or control
// characters, never empty.
std::string FileStem(const std::string& name) {
    std::string stem;
    // The cast keeps bytes from 128 up from counting as negative, and so as control characters,
    // where char is signed.
    for (char c : name)
        stem.push_back(c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32 ? '_' : c);
    // A leading dot would hide the file. "../x" first becomes ".._x" and then "_x"; a name of dots
    // alone ends up empty and becomes "Document".
    while (!stem.empty() && (stem.front() == '.' || stem.front() == ' '))
        stem.erase(stem.begin());
    // 200 bytes leave room for the number, the extension and the temporary name's additions within
    // the usual limit of 255.
    return stem.empty() ? std::string("Document") : stem.substr(0, 200);
}

// Writes the bytes beside the final name and links them under the first
// free name; nothing is left when any step fails.
bool WriteDocument(const std::string& bytes, const std::string& docName) {
    std::string folder = OutputFolder();
    std::string stem = FileStem(docName);
    // The temporary file lies in the target folder because a hard link cannot cross file systems.
    // mkstemp replaces the X's in place, hence the writable copy with its own terminator.
    std::string aside = folder + "/." + stem + ".XXXXXX";
    std::vector<char> pattern(aside.begin(), aside.end());
    pattern.push_back('\0');
    int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return false;
    std::string temp = pattern.data();
    size_t written = 0;
    bool ok = true;
    while (ok && written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        // An interrupted write is repeated; a write of 0 bytes counts as failure, so the loop
        // cannot run forever.
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            written += static_cast<size_t>(n);
    }
    // The contents reach the disk before the final name appears, so that name does not show a
    // half-written document.
    ok = ok && ::fsync(fd) == 0;
    // close stands first so that the descriptor is released after a failure too.
    ok = ::close(fd) == 0 && ok;
    if (ok) {
        ::chmod(temp.c_str(), 0644);
        ok = false;
        // link refuses an existing name instead of replacing it, so programs printing at the same
        // time cannot overwrite each other. "Report.pdf" is tried first, then "Report (2).pdf" and
        // so on up to 9999; an error other than a taken name ends the search.
        for (int n = 1; n < 10000; ++n) {
            std::string target =
                folder + "/" + stem + (n == 1 ? "" : " (" + std::to_string(n) + ")") + ".pdf";
            if (::link(temp.c_str(), target.c_str()) == 0) {
                ok = true;
                break;
            }
            if (errno != EEXIST)
                break;
        }
    }
    ::unlink(temp.c_str());
    // Removing the temporary name leaves a linked document in place under its final name.
    return ok;
}

} // namespace

// The caller owns the handle and gives it back with ClosePrinter; after a failure it is null.
BOOL OpenPrinter(const char* name, HPRINTER* printer, void*) {
    if (!printer)
        return 0;
    *printer = nullptr;
    if (!name || !FindPrinter(nullptr, name).found)
        return 0;
    *printer = new PrinterHandle{name};
    return 1;
}

BOOL ClosePrinter(HPRINTER printer) {
    if (!printer)
        return 0;
    delete printer;
    return 1;
}

// The device name goes before the handle's name; an unknown printer answers -1.
long DocumentProperties(void*, HPRINTER printer, const char* deviceName, DEVMODE* out, const DEVMODE* in,
                        DWORD mode) {
    const char* name = deviceName ? deviceName : (printer ? printer->name.c_str() : nullptr);
    KnownPrinter known = name ? FindPrinter(nullptr, name) : KnownPrinter{};
    if (!known.found)
        return -1;
    // Mode 0 asks how large a buffer the block needs.
    if (mode == 0)
        return DevModeSize;
    // Built apart from both buffers, so in and out may be the same block.
    DEVMODE result;
    DefaultSetup(result, known.cupsDestination.empty() ? PdfPrinterName : known.cupsDestination);
    if ((mode & DM_IN_BUFFER) && in && in->dmSize >= DevModeSize)
        MergeSetup(result, *in);
    if ((mode & DM_OUT_BUFFER) && out)
        std::memcpy(out, &result, sizeof result);
    // No dialog is shown; DM_IN_PROMPT is answered as if it had been confirmed.
    return IDOK_PROPERTIES;
}

HDC CreateDC(const char* driver, const char* device, const char*, const DEVMODE* setup) {
    return MakeContext(driver, device, setup, false);
}

// An information context answers measurements like a printing one, but StartDoc refuses it.
HDC CreateIC(const char* driver, const char* device, const char*, const DEVMODE* setup) {
    return MakeContext(driver, device, setup, true);
}

// A null procedure ends the asking.
int SetAbortProc(HDC dc, ABORTPROC proc) {
    PrintDocument* document = DocumentOf(dc);
    if (!document)
        return SP_ERROR;
    document->abortProc = proc;
    return 1;
}

int StartDoc(HDC dc, const DOCINFO* info) {
    PrintDocument* document = DocumentOf(dc);
    PrinterPage* page = PrinterPageOf(dc);
    // The document is reached through the page, so page cannot be null once document is not.
    if (!document || page->information || document->started)
        return SP_ERROR;
    document->Drop();
    document->aborted = false;
    document->name = info && info->lpszDocName ? info->lpszDocName : "";
    document->surface = cairo_pdf_surface_create_for_stream(KeepBytes, document, document->widthPoints,
                                                            document->heightPoints);
    // Cairo reports failure through the surface's status, not by a null pointer.
    if (cairo_surface_status(document->surface) != CAIRO_STATUS_SUCCESS) {
        document->Drop();
        return SP_ERROR;
    }
    cairo_pdf_surface_set_metadata(document->surface, CAIRO_PDF_METADATA_TITLE, document->name.c_str());
    // Set before the procedure is asked; if it stops the job, AbortDoc clears it again.
    document->started = true;
    if (!GoOn(dc, *document))
        return SP_APPABORT;
    return 1;
}

int StartPage(HDC dc) {
    PrintDocument* document = DocumentOf(dc);
    // An abort has cleared started as well, so aborted tells a stopped job from one never begun.
    if (!document || !document->started)
        return document && document->aborted ? SP_APPABORT : SP_ERROR;
    // A repeated call keeps the open page and what is drawn on it.
    if (document->inPage)
        return 1;
    if (!GoOn(dc, *document))
        return SP_APPABORT;
    PrinterPage* page = PrinterPageOf(dc);
    page->page = cairo_create(document->surface);
    // Drawing is in printer pixels, the surface in points: page->dpi pixels make one inch, which
    // is 72 points.
    cairo_scale(page->page, 72.0 / page->dpi, 72.0 / page->dpi);
    document->inPage = true;
    document->bandGiven = false;
    return 1;
}

int EndPage(HDC dc) {
    PrintDocument* document = DocumentOf(dc);
    if (!document || !document->started || !document->inPage)
        return document && document->aborted ? SP_APPABORT : SP_ERROR;
    PrinterPage* page = PrinterPageOf(dc);
    // Emits the page into the PDF; this needs the context that is destroyed next.
    cairo_show_page(page->page);
    cairo_destroy(page->page);
    page->page = nullptr;
    document->inPage = false;
    // Asked after the page is complete; a stop discards it with the rest.
    if (!GoOn(dc, *document))
        return SP_APPABORT;
    return 1;
}

int EndDoc(HDC dc) {
    PrintDocument* document = DocumentOf(dc);
    if (!document || !document->started)
        return SP_ERROR;
    // A page left open is ended here. If the abort procedure stops the job at that point, the
    // document is already gone and nothing is delivered.
    if (document->inPage && EndPage(dc) <= 0)
        return SP_ERROR;
    // Finishing writes the closing part of the PDF through KeepBytes; bytes must not be used
    // before.
    cairo_surface_finish(document->surface);
    bool ok = cairo_surface_status(document->surface) == CAIRO_STATUS_SUCCESS &&
              (document->cupsDestination.empty() ? WriteDocument(document->bytes, document->name)
                                                 : SubmitCupsJob(document->cupsDestination, document->name,
                                                                 document->bytes, document->copies));
    // Dropped whether delivery worked or not, so a failed document has to be printed anew.
    document->Drop();
    return ok ? 1 : SP_ERROR;
}

int AbortDoc(HDC dc) {
    PrintDocument* document = DocumentOf(dc);
    if (!document)
        return SP_ERROR;
    PrinterPage* page = PrinterPageOf(dc);
    // The page's reference must go before Drop, or the surface would outlive it.
    if (page->page)
        cairo_destroy(page->page);
    page->page = nullptr;
    document->Drop();
    return 1;
}

int Escape(HDC dc, int escape, int inSize, const void* in, void* out) {
    PrinterPage* page = PrinterPageOf(dc);
    if (!page)
        return 0;
    switch (escape) {
    case QUERYESCSUPPORT: {
        if (!in || inSize < static_cast<int>(sizeof(int)))
            return 0;
        int asked = 0;
        // Copied because the caller's buffer need not be aligned for an int.
        std::memcpy(&asked, in, sizeof asked);
        return asked == NEXTBAND || asked == QUERYESCSUPPORT || asked == GETPHYSPAGESIZE ||
               asked == GETPRINTINGOFFSET;
    }
    case GETPHYSPAGESIZE:
        if (!out)
            return 0;
        *static_cast<POINT*>(out) = {page->width, page->height};
        return 1;
    // Zero because page coordinates begin at the corner of the sheet.
    case GETPRINTINGOFFSET:
        if (!out)
            return 0;
        *static_cast<POINT*>(out) = {0, 0};
        return 1;
    case NEXTBAND: {
        // The whole page is one band; the empty band that follows ends it.
        PrintDocument* document = DocumentOf(dc);
        if (!out || !document || !document->started)
            return SP_ERROR;
        auto* band = static_cast<RECT*>(out);
        // The first call starts a page and gives it whole; the second finds bandGiven set, answers
        // the empty band and ends the page; the third starts the next page. If the program called
        // StartPage itself, the first call hands out that page without starting another.
        if (!document->inPage || !document->bandGiven) {
            if (!document->inPage && StartPage(dc) <= 0)
                return SP_ERROR;
            document->bandGiven = true;
            *band = {0, 0, page->width, page->height};
            return 1;
        }
        *band = {0, 0, 0, 0};
        return EndPage(dc) > 0 ? 1 : SP_ERROR;
    }
    default:
        return 0;
    }
}

} // namespace platform
