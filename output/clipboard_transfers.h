// The clipboard queue and its text formats.
//
// Data goes to the clipboard through a queue of at most 7 entries, each a
// kind, the library it belongs to (or none) and a block the queue owns;
// writing the queue opens and empties the clipboard once and puts every
// entry on it. The text kinds are plain text (16, CF_TEXT: the text and a
// NUL) and the program's styled text (17, "CF_J2RichText": a 32-bit
// little-endian byte count, then the bytes), which also goes on as plain
// text with its codes removed. Unless the line-end setting is off, a lone
// CR gets an LF on the way out and a CR LF loses its LF on the way in.
// Reading styled text that is not there tries plain text. A picture (18) is
// a picture block: monochrome pictures and device-dependent bitmaps go as
// a bitmap (CF_BITMAP), device-independent bitmaps as a packed DIB (CF_DIB,
// with CF_PALETTE when they have a palette), portable colour bitmaps as the
// packed DIB they convert to, metafiles as a metafile picture
// (CF_METAFILEPICT) and enhanced metafiles as CF_ENHMETAFILE; read back, a
// packed DIB or a bitmap comes as a device-independent bitmap picture, a
// metafile as a metafile picture.
//
// Writing the queue first adds, when it holds no text or no picture, the
// text or the picture the first entry that converts gives (window and
// report objects bring theirs); then it puts, in queue order, its first
// text entry (16 or 17),
// its first picture entry (18 or 19), its first method-line sequence (20)
// and its first entry of another kind (class items), once the queue holds
// a text, a picture or class items; a method-line sequence alone writes
// nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class Library;
class MemoryBlock;

// The kinds of class items on the clipboard: the stored content of a class
// (variable definitions, window objects, report objects, line items,
// method lines) as "CF_J2Field", and a sequence of method lines as
// "CF_J2Sequence". Their bytes are the class content the library's class
// item handles write and read (BuildClipboardItems and
// InsertClipboardItems, output/clipboard_items.h); read back, "CF_J2Field"
// content must be of the class type asked for (kind 5, method lines, takes
// any). Kind 19 is counted as a picture when the queue is written.
constexpr int32_t ClipboardKindVariables = 1;
constexpr int32_t ClipboardKindWindowObjects = 2;
constexpr int32_t ClipboardKindReportObjects = 3;
constexpr int32_t ClipboardKindLineItems = 4;
constexpr int32_t ClipboardKindMethodLines = 5;
constexpr int32_t ClipboardKindPictureItems = 19;
constexpr int32_t ClipboardKindMethodSequence = 20;
#define ZERVA_CLIPBOARD_FIELD_FORMAT "CF_J2Field"
#define ZERVA_CLIPBOARD_SEQUENCE_FORMAT "CF_J2Sequence"
#define ZERVA_CLIPBOARD_STYLED_TEXT_FORMAT "CF_J2RichText"

class ClassObjectIterator;

// The window or report objects of the iterator as the clipboard's text or
// picture: kind in, the text kinds (16, 17) or the picture kinds (18, 19),
// and out the kind found (the first text object's styled text, else the
// first named object's name; the first picture object's picture); false
// when no object has one.
bool RenderClassObjects(ClassObjectIterator& objects, int32_t& kind, MemoryBlock& out);
// A queued block of the kind converted to the target kind: window and
// report objects (2, 3) rendered by their objects, styled text (17) as
// plain text (16); 0 and the new block in out, the target kind set to the
// kind made, or 1 when it does not convert.
int16_t ClipboardFormatForKind(int32_t kind, Library* owner, const MemoryBlock& data, int32_t& targetKind,
                               std::unique_ptr<MemoryBlock>& out);

// Errors of the clipboard.
constexpr int16_t ErrorClipboardRefused = 1043; // cannot be opened or emptied, or refused a format
constexpr int16_t ErrorClipboardQueueFull = 1222;
constexpr int32_t ClipboardQueueSize = 7;

// Queues the block (taken from the holder) unless the kind is 0; with
// write, writes the queue and empties it. The queue is emptied after any
// error.
int16_t QueueClipboardPut(int32_t kind, Library* owner, std::unique_ptr<MemoryBlock>& holder, bool write,
                          bool fileFormat);
int16_t QueueClipboardPutBytes(int32_t kind, Library* owner, const uint8_t* bytes, int32_t length, bool write,
                               bool fileFormat);
// The clipboard's data of the kind into the holder: 0, or 1 when it holds
// none (styled text falls back to plain text).
int16_t ClipboardGetItems(int32_t kind, Library* owner, std::unique_ptr<MemoryBlock>& holder);
// The number of entries queued.
int32_t ClipboardQueueLength();

// The mapping mode and extents of a metafile picture whose bits begin with
// a placeable-metafile header (22 bytes, key 0x9AC6CDD7): mode 8 and the
// extents in hundredths of a millimetre (both 0 when either is above
// 32767). False, and mode 1 with zero extents, when the bytes hold no such
// header, its checksum is wrong or it gives 0 units per inch.
bool PlaceableMetafileExtents(const uint8_t* bytes, size_t length, int32_t& mappingMode, int32_t& width,
                              int32_t& height);
// Whether an object linked (query kind 1) or embedded (2) from the
// clipboard could be made; there is no OLE client library here, so the
// answer is false, and the first query remembers that for every later one.
bool QueryOleClipboard(const char* protocol, int32_t renderOption, uint32_t format, int32_t queryKind);
// Whether the OLE client library was looked for and is missing.
bool OleClipboardMissing();

// Puts these functions into the clipboard transfer services
// (core/host/clipboard_transfers.h).
void InstallClipboardTransferServices();
