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
// with CF_PALETTE when they have a palette) and portable colour bitmaps as
// the packed DIB they convert to; read back, a packed DIB or a bitmap comes
// as a device-independent bitmap picture, a metafile as a metafile
// picture.
#pragma once

#include <cstdint>
#include <memory>

class Library;
class MemoryBlock;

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

// Puts these functions into the clipboard transfer services
// (core/host/clipboard_transfers.h).
void InstallClipboardTransferServices();
