// Channels: the program's few process-wide byte streams.
//
// A channel is addressed by a small number, its kind, which is also the
// number of a report destination: one output file (2), one serial port (3),
// one input file (8), one memory block that ends on the clipboard (4), in a
// DDE conversation (5) or with the DDE server (6), and, for every other kind
// (0 printer, 1 screen, 7 preview), the current output job. There is one
// channel of each kind; opening a kind again closes its previous use.
//
// The output file is written through a 10,000-byte buffer: a write that
// would fill the buffer first writes what it holds, and data that would fill
// it alone goes straight to the file; a line end always goes into the
// buffer. Whatever the buffer holds reaches the file when the channel is
// flushed or closed, and closing answers the error of that last write, so
// that no output is lost without a word.
//
// The input file and the port are read by pieces: a count of bytes, or a
// line. A line ends at CR, at CR LF, or at a LF alone (texts written on this
// system end their lines so); in the input file a Ctrl-Z (26) ends the text.
// After the last line of the input file the next read answers 1 (end of
// input).
//
// What this build cannot deliver is refused when the channel opens, never
// dropped later: the clipboard (4) and the DDE server (6) channels answer
// 1239, the DDE channel (5) 1253 as it does without a conversation; writing
// to an output job answers 3 while no job runs or it is stopped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "data/files/disk_file.h"

// Channel kinds, the numbers of the report destinations.
constexpr int16_t ChannelPrinter = 0;
constexpr int16_t ChannelScreen = 1;
constexpr int16_t ChannelOutputFile = 2;
constexpr int16_t ChannelPort = 3;
constexpr int16_t ChannelClipboard = 4;
constexpr int16_t ChannelDde = 5;
constexpr int16_t ChannelDdeServer = 6;
constexpr int16_t ChannelPreview = 7;
constexpr int16_t ChannelInputFile = 8;

// The output file's write buffer, and how much the input file and the port
// read at a time.
constexpr int32_t ChannelWriteBufferSize = 10000;
constexpr int32_t InputFileReadSize = 10240;
constexpr int32_t PortReadSize = 512;
// The end of the text of an input file.
constexpr uint8_t EndOfTextCharacter = 26;

// The port translation table, built from the resource texts 360, 361, ...
// up to the first empty one. Each text, upper-cased and stripped of every
// character but "0"-"9", "A"-"F", "[" and "]", is a run of tokens: "[XX]"
// names a source character, a plain "XX" is one more replacement byte for
// the last one named. bytes has half the texts' total length; its first byte
// is unused; a character's entry at index[c] is a count 1 + n, then its n
// replacement bytes (index 0: no entry).
struct PortTranslation {
    bool built = false;
    uint16_t index[256] = {};
    std::vector<uint8_t> bytes;

    void Build(const std::vector<std::string>& texts);
    // The bytes a character is sent as: its replacements; without an entry
    // the character itself below 127, else a space.
    void Translate(uint8_t character, std::vector<uint8_t>& out) const;
};

class Channels {
public:
    // The process's channels, all closed at first.
    static Channels& Instance();

    Channels() = default;
    ~Channels();
    Channels(const Channels&) = delete;
    Channels& operator=(const Channels&) = delete;

    // Opens the kind (closing its previous use, whose error is answered):
    // the output file is deleted and created empty (1216 when the old one
    // cannot be deleted), the port
    // opened by its name, the input file opened for reading. Folder as for
    // DiskFile (null: the name as given). 0 or an error; 1 for a kind that
    // cannot be opened.
    int16_t Open(int16_t kind, const CountedString& name, const CountedString* folder);
    // Closes the kind, ending an import that reads its file. The output
    // file's buffer is written first; its error
    // is answered (the file is closed all the same). Closing a closed
    // channel answers 0.
    int16_t Close(int16_t kind);
    // Closes the output file, the input file and the port (the channels that
    // hold files): the first error of the output file's last write, or 0.
    int16_t CloseAll();

    // Writes the data, followed by CR LF when lineEnd is set. file: the
    // record to write to in place of the channel's own (kinds 2 and 3).
    int16_t Write(int16_t kind, const uint8_t* data, int32_t length, bool lineEnd, DiskFile* file = nullptr);
    // Writes what the output file's buffer holds and frees it; 0 for other
    // kinds. A failed write closes the file and answers 1036; 3 when
    // cancelled.
    int16_t Flush(int16_t kind, DiskFile* file = nullptr);
    // The next piece: count bytes (count > 0; fewer at the end) or a line
    // (count 0, without its line end), into out. wait: the port and DDE wait
    // for data (3 when the user cancels) instead of answering 1.
    // keepPosition: the piece is read again next time. 1 at the end of the
    // input; on any error out is freed.
    int16_t Read(int16_t kind, int32_t count, bool wait, bool keepPosition, MemoryBlock& out,
                 DiskFile* file = nullptr);
    // The error a use of the channel would meet; 0 when it is usable.
    int16_t CheckOpen(int16_t kind, bool forOutput) const;

    // Sends the DDE channel's data to the conversation; 1239 without one.
    int16_t PokeDde(int16_t kind, int16_t transferKind);
    // Frees the DDE input data; the next read asks the conversation again.
    void ResetDdeInput(int16_t kind);

    // The record of kind 2, 3 or 8, else a record that is always closed.
    DiskFile& File(int16_t kind);
    // The full path, or only its folder (ending in its separator), of the
    // file or port of kind 2, 3 or 8; empty for other kinds and when closed.
    void GetPath(int16_t kind, CountedString& out, bool folderOnly);

    // Whether port output goes through the port translation table.
    void SetTranslatePortOutput(bool on) { m_translatePortOutput = on; }
    bool TranslatePortOutput() const { return m_translatePortOutput; }

private:
    // Where a record's read buffer has been read to; a LF owed by a CR that
    // ended the buffer's data is skipped by the next line.
    struct ReadCursor {
        int32_t position = 0;
        bool skipLf = false;
    };
    int16_t WriteOutputFile(DiskFile& file, const uint8_t* data, int32_t length, bool lineEnd);
    int16_t WritePort(DiskFile& port, const uint8_t* data, int32_t length, bool lineEnd);
    int16_t WriteTranslated(DiskFile& port, const uint8_t* data, int32_t length);
    int16_t WriteMemory(const uint8_t* data, int32_t length, bool lineEnd);
    // A failed write of the output file: closes it and answers 1036, or the
    // code itself when the user cancelled.
    int16_t OutputFileWriteFailed(DiskFile& file, int16_t code);
    // Reads more into the buffer; got receives the count.
    int16_t Refill(int16_t kind, DiskFile* file, MemoryBlock& buffer, int32_t& got);
    ReadCursor& CursorFor(int16_t kind, const DiskFile* file);

    DiskFile m_outputFile;
    DiskFile m_port;
    DiskFile m_inputFile;
    DiskFile m_closed;
    MemoryBlock m_writeBuffer;
    MemoryBlock m_shared;
    // The DDE input: the data of the conversation's item, whether it must
    // be asked for, and the transfer kind it is asked in.
    MemoryBlock m_ddeData;
    bool m_ddeNeedsRequest = true;
    int16_t m_ddeTransferKind = 0;
    ReadCursor m_portCursor;
    ReadCursor m_inputCursor;
    ReadCursor m_ddeCursor;
    // A record read in place of the channel's own.
    const DiskFile* m_otherFile = nullptr;
    ReadCursor m_otherCursor;
    PortTranslation m_translation;
    bool m_translatePortOutput = false;
};

// The channel operations under the names the rest of the program uses.
int16_t OpenChannel(int16_t kind, const CountedString& name, const CountedString* folder);
int16_t CloseChannel(int16_t kind);
// Closes the output file, input file and port channels at shutdown (the
// application's message 32), ending the current import and freeing the
// import and export state first; the error of the output file's last write.
int16_t CloseAllChannels();
int16_t WriteChannel(int16_t kind, const uint8_t* data, int32_t length, bool lineEnd,
                     DiskFile* file = nullptr);
int16_t FlushChannel(int16_t kind, DiskFile* file = nullptr);
int16_t ReadChannel(int16_t kind, int32_t count, bool wait, bool keepPosition, MemoryBlock& out,
                    DiskFile* file = nullptr);
int16_t CheckChannelOpen(int16_t kind, bool forOutput);
int16_t PokeDdeChannel(int16_t kind, int16_t transferKind);
void ResetDdeInput(int16_t kind);
DiskFile& ChannelFile(int16_t kind);
void GetChannelPath(int16_t kind, CountedString& out, bool folderOnly);
