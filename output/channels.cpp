/*
 * Moves program output and input through channels told apart by a kind number, held by one
 * Channels object that the functions at the end forward to. Output file text gathers in a single
 * write buffer and reaches the disk when that fills, or at a flush or close, so the file is
 * complete only after one of these. Port output is written at once, translated if asked for;
 * memory kinds add to one shared block; other kinds become a line of the current output job.
 * Reading cuts pieces out of a transfer buffer, with a cursor that remembers where the next piece
 * starts.
 */
#include "output/channels.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/core_errors.h"
#include "core/host/user_dialogs.h"
#include "core/text/resource_text.h"
#include "output/import_export_state.h"
#include "output/output_errors.h"
#include "output/output_job.h"
#include "shell/printer/printer_device.h"

namespace {

// The first of the texts that make the port translation table.
constexpr int32_t TextFirstPortTranslation = 360;
// Translated port output is collected and written in pieces of this size.
constexpr int32_t TranslatedPieceSize = 512;
// The memory channels grow by this much beyond what they need.
constexpr int32_t SharedBlockStep = 1000;

// Knows capital letters only; PortTranslation::Build turns its text to upper case before asking.
// The -1 marks a character that is no digit.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsHexPair(const std::string& text, size_t at) {
    return at + 1 < text.size() && HexDigit(text[at]) >= 0 && HexDigit(text[at + 1]) >= 0;
}

// Needs IsHexPair to hold at this place: "4F" gives 4 * 16 + 15 = 79, but a character that is no
// digit would mix its -1 into the sum.
uint8_t HexByte(const std::string& text, size_t at) {
    return static_cast<uint8_t>(HexDigit(text[at]) * 16 + HexDigit(text[at + 1]));
}

// Makes out the piece's bytes; an empty piece still has memory, so that it is
// told from an error.
bool CopyPiece(MemoryBlock& out, const uint8_t* data, int32_t length) {
    if (!out.Resize(std::max(length, 1)))
        return false;
    if (length > 0)
        std::memcpy(out.Data(), data, static_cast<size_t>(length));
    out.SetLength(length);
    return true;
}

} // namespace

// ---- Port translation ----

void PortTranslation::Build(const std::vector<std::string>& texts) {
    // The texts hold a source character in brackets followed by its replacement, all in hex:
    // [41]4243 sends byte 41 out as 42 43. It is stored as index[0x41] = 1, bytes[1] = 3 (a count
    // that includes itself), bytes[2] = 0x42 and bytes[3] = 0x43.
    std::fill(std::begin(index), std::end(index), 0);
    size_t total = 0;
    for (const std::string& text : texts)
        total += text.size();
    // Half the characters is enough: a replacement byte takes two, a bracketed source takes four
    // for its one count byte, and that spare byte covers slot 0, which stays unused so that an
    // index of 0 can mean no entry.
    bytes.assign(std::max<size_t>(total / 2, 1), 0);
    size_t next = 1;
    int32_t current = 0; // the offset of the last source character's count, 0 for none
    for (const std::string& raw : texts) {
        std::string text;
        for (char c : raw) {
            char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (HexDigit(upper) >= 0 || upper == '[' || upper == ']')
                text.push_back(upper);
        }
        for (size_t at = 0; at < text.size();) {
            if (text[at] == '[' && IsHexPair(text, at + 1) && at + 3 < text.size() && text[at + 3] == ']') {
                if (next >= bytes.size())
                    break;
                // A source with no replacement behind it keeps a count of 1 and is sent out as
                // nothing; a source that appears again replaces its earlier entry.
                current = static_cast<int32_t>(next);
                bytes[next++] = 1;
                index[HexByte(text, at + 1)] = static_cast<uint16_t>(current);
                at += 4;
            } else if (IsHexPair(text, at)) {
                // Pairs before the first bracketed source belong to nothing and are skipped. As
                // current outlives a text, pairs that open the next text still extend the last
                // source.
                if (current != 0 && next < bytes.size()) {
                    bytes[next++] = HexByte(text, at);
                    ++bytes[static_cast<size_t>(current)];
                }
                at += 2;
            } else {
                ++at;
            }
        }
    }
    built = true;
}

void PortTranslation::Translate(uint8_t character, std::vector<uint8_t>& out) const {
    uint16_t entry = index[character];
    if (entry == 0) {
        // Without an entry, bytes up to 126 pass unchanged, control characters included, and those
        // from 127 up become a blank.
        out.push_back(character < 127 ? character : static_cast<uint8_t>(' '));
        return;
    }
    int32_t count = bytes[entry] - 1;
    for (int32_t n = 1; n <= count; ++n)
        out.push_back(bytes[entry + static_cast<size_t>(n)]);
}

// ---- Channels ----

Channels& Channels::Instance() {
    static Channels channels;
    return channels;
}

Channels::~Channels() {
    // The shutdown has closed the channels (CloseAllChannels) before the
    // process's objects go; the file layer may be gone by now, so nothing
    // is closed here.
}

DiskFile& Channels::File(int16_t kind) {
    switch (kind) {
    case ChannelOutputFile:
        return m_outputFile;
    case ChannelPort:
        return m_port;
    case ChannelInputFile:
        return m_inputFile;
    default:
        return m_closed;
    }
}

void Channels::GetPath(int16_t kind, CountedString& out, bool folderOnly) {
    out.SetLength(0);
    if (kind != ChannelOutputFile && kind != ChannelPort && kind != ChannelInputFile)
        return;
    DiskFile& file = File(kind);
    if (!file.IsOpen())
        return;
    if (file.IsPort()) {
        file.GetPath(out, true);
        return;
    }
    out.Copy(file.FullPath());
    if (!folderOnly)
        return;
    // At counts from 1. The scan stops on the last separator and keeps it, so C:\a\b.txt is cut to
    // its first 5 characters; a path without a separator becomes empty.
    int32_t end = out.Length();
    while (end > 0 && out.At(end) != '/' && out.At(end) != '\\')
        --end;
    out.SetLength(end);
}

int16_t Channels::Open(int16_t kind, const CountedString& name, const CountedString* folder) {
    switch (kind) {
    case ChannelOutputFile: {
        // The previous file's last output failing is answered, not lost.
        if (int16_t closed = Close(ChannelOutputFile); closed != 0)
            return closed;
        int16_t deleted = DeleteDiskFile(name, folder);
        if (deleted != 0 && deleted != FileNotFound)
            return FileCannotDelete;
        return m_outputFile.Create(name, folder, false);
    }
    case ChannelPort:
        Close(ChannelPort);
        return m_port.OpenPort(name);
    case ChannelInputFile: {
        Close(ChannelInputFile);
        int16_t error = m_inputFile.Open(name, folder, true, false);
        if (error == 0) {
            m_inputFile.GetTransferBuffer().SetLength(0);
            m_inputCursor = {};
        }
        return error;
    }
    case ChannelDde:
        // No DDE session is kept by this build, so there is never a
        // conversation to send to.
        return ErrorNoDdeConversation;
    case ChannelClipboard:
    case ChannelDdeServer:
        // Neither the clipboard queue nor the DDE server takes a channel's
        // data in this build: refused here, so that no output collects
        // only to be dropped at the close.
        return ErrorChannelKindNotUsable;
    default:
        return ChannelNotValidOrEnded;
    }
}

int16_t Channels::Close(int16_t kind) {
    // An import that reads the channel's file ends with it.
    if (kind == ChannelOutputFile || kind == ChannelPort || kind == ChannelInputFile)
        CloseCurrentImport(&File(kind));
    switch (kind) {
    case ChannelOutputFile: {
        // The flush needs the file still open. After a failed write that was not a cancel it has
        // closed the file itself, and its error takes precedence over one from the close below.
        int16_t error = Flush(ChannelOutputFile);
        m_writeBuffer.Resize(0);
        int16_t closed = m_outputFile.Close();
        if (error == 0 && closed > 0)
            error = ErrorOutputFileWrite;
        return error;
    }
    case ChannelPort:
        m_port.Close();
        m_portCursor = {};
        return 0;
    case ChannelInputFile:
        m_inputFile.Close();
        m_inputCursor = {};
        return 0;
    // These kinds share one block, so closing any of them drops what was written for the others.
    case ChannelClipboard:
    case ChannelDde:
    case ChannelDdeServer:
        m_shared.Resize(0);
        return 0;
    default:
        return 0;
    }
}

int16_t Channels::CloseAll() {
    // Only the output file has buffered text whose last write can fail; the other two closes
    // answer 0.
    int16_t error = Close(ChannelOutputFile);
    Close(ChannelInputFile);
    Close(ChannelPort);
    return error;
}

// ---- Writing ----

int16_t Channels::OutputFileWriteFailed(DiskFile& file, int16_t code) {
    // A cancelled write leaves the file open and the buffer in place. After any other failure the
    // buffer is freed as well as the file closed, and WriteOutputFile takes the missing buffer as
    // the sign to stop.
    if (code == ErrorCancelled)
        return code;
    // What the buffer still holds can reach no file now.
    m_writeBuffer.Resize(0);
    file.Close();
    return ErrorOutputFileWrite;
}

// The one buffer serves whichever file is passed, and held bytes go to the file of the call that
// empties it. A caller changing files must first flush with the earlier one.
int16_t Channels::WriteOutputFile(DiskFile& file, const uint8_t* data, int32_t length, bool lineEnd) {
    if (!file.IsOpen())
        return ErrorOutputFileNotOpen;
    if (!m_writeBuffer.HasMemory()) {
        if (!m_writeBuffer.Resize(ChannelWriteBufferSize))
            return ErrorMemoryChannel;
        m_writeBuffer.SetLength(0);
    }
    uint8_t end[2];
    int32_t endLength = 0;
    if (lineEnd)
        LineEndBytes(end, endLength);
    const int32_t capacity = ChannelWriteBufferSize;
    int16_t result = 0;
    bool written = false;
    // Reaching the capacity exactly also empties the buffer: with 100 bytes free, a line of 98 and
    // a two-byte line end trigger the write. At most capacity - 1 bytes are therefore held.
    if (m_writeBuffer.Length() + length + endLength >= capacity) {
        int16_t code = file.Write(m_writeBuffer.Data(), -1, m_writeBuffer.Length());
        m_writeBuffer.SetLength(0);
        if (code != 0) {
            result = OutputFileWriteFailed(file, code);
        } else if (length + endLength >= capacity) {
            // A line too long for the empty buffer goes straight to the file, after the older text
            // so that the order holds; its line end is buffered below.
            code = file.Write(data, -1, length);
            if (code != 0)
                result = OutputFileWriteFailed(file, code);
            written = true;
        }
    }
    if (!m_writeBuffer.HasMemory())
        return result; // the file was closed by a failed write
    if (!written) {
        // After a cancelled write only what fits is kept; the line is
        // dropped whole, its line end with it.
        if (length + endLength >= capacity)
            return result;
        std::memcpy(m_writeBuffer.Data() + m_writeBuffer.Length(), data, static_cast<size_t>(length));
        m_writeBuffer.SetLength(m_writeBuffer.Length() + length);
    }
    if (endLength > 0) {
        std::memcpy(m_writeBuffer.Data() + m_writeBuffer.Length(), end, static_cast<size_t>(endLength));
        m_writeBuffer.SetLength(m_writeBuffer.Length() + endLength);
    }
    return result;
}

int16_t Channels::WriteTranslated(DiskFile& port, const uint8_t* data, int32_t length) {
    // The table is built on the first translated write from the texts numbered 360 upward, ending
    // at the first empty one, so the numbers must have no gap.
    if (!m_translation.built) {
        std::vector<std::string> texts;
        for (int32_t number = TextFirstPortTranslation;; ++number) {
            std::string text = ResourceTextString(number);
            if (text.empty())
                break;
            texts.push_back(text);
        }
        m_translation.Build(texts);
    }
    std::vector<uint8_t> piece;
    // The size is tested after a whole replacement is added. 511 bytes plus the longest
    // replacement, 254 bytes since its count is one byte, make 765, within the 768 reserved.
    piece.reserve(TranslatedPieceSize + 256);
    for (int32_t i = 0; i < length; ++i) {
        m_translation.Translate(data[i], piece);
        if (static_cast<int32_t>(piece.size()) >= TranslatedPieceSize) {
            if (int16_t code = port.Write(piece.data(), -1, static_cast<int32_t>(piece.size())); code != 0)
                return code;
            piece.clear();
        }
    }
    if (piece.empty())
        return 0;
    return port.Write(piece.data(), -1, static_cast<int32_t>(piece.size()));
}

int16_t Channels::WritePort(DiskFile& port, const uint8_t* data, int32_t length, bool lineEnd) {
    int16_t code = m_translatePortOutput ? WriteTranslated(port, data, length) : port.Write(data, -1, length);
    // The line end is sent untranslated, in a separate write, and not at all when the data failed.
    if (code == 0 && lineEnd) {
        uint8_t end[2];
        int32_t endLength = 0;
        LineEndBytes(end, endLength);
        code = port.Write(end, -1, endLength);
    }
    if (code == 0 || code == ErrorCancelled)
        return code;
    return ErrorPortWrite;
}

int16_t Channels::WriteMemory(const uint8_t* data, int32_t length, bool lineEnd) {
    // The block must exist already; of the memory kinds, only DDE gets it made, in Write.
    if (!m_shared.HasMemory())
        return ErrorMemoryChannel;
    uint8_t end[2];
    int32_t endLength = 0;
    if (lineEnd)
        LineEndBytes(end, endLength);
    int32_t need = m_shared.Length() + length + endLength;
    // The extra step saves a resize per line: with 1000 bytes of room, 990 used and 22 to add,
    // need is 1012 and the block grows to 2012.
    if (need > m_shared.Capacity() && !m_shared.Resize(need + SharedBlockStep))
        return ErrorMemoryChannel;
    if (length > 0)
        std::memcpy(m_shared.Data() + m_shared.Length(), data, static_cast<size_t>(length));
    if (endLength > 0)
        std::memcpy(m_shared.Data() + m_shared.Length() + length, end, static_cast<size_t>(endLength));
    m_shared.SetLength(need);
    return 0;
}

int16_t Channels::Write(int16_t kind, const uint8_t* data, int32_t length, bool lineEnd, DiskFile* file) {
    // Bad input becomes an empty write rather than an error, so a file or port with lineEnd set
    // still gets a bare line end.
    if (length < 0 || (data == nullptr && length > 0))
        length = 0;
    switch (kind) {
    case ChannelOutputFile:
        return WriteOutputFile(file != nullptr ? *file : m_outputFile, data, length, lineEnd);
    case ChannelPort:
        return WritePort(file != nullptr ? *file : m_port, data, length, lineEnd);
    case ChannelDde:
        if (!m_shared.HasMemory()) {
            if (!m_shared.Resize(SharedBlockStep))
                return ErrorMemoryChannel;
            m_shared.SetLength(0);
        }
        return WriteMemory(data, length, lineEnd);
    case ChannelClipboard:
    case ChannelDdeServer:
        return WriteMemory(data, length, lineEnd);
    default: {
        // The other kinds write one line to the current output job.
        OutputJob* job = CurrentOutputJob();
        if (job == nullptr || job->stopped)
            return ErrorCancelled;
        job->AppendTextLine(data, length);
        return 0;
    }
    }
}

int16_t Channels::Flush(int16_t kind, DiskFile* file) {
    if (kind != ChannelOutputFile || !m_writeBuffer.HasMemory())
        return 0;
    DiskFile& target = file != nullptr ? *file : m_outputFile;
    int16_t code =
        m_writeBuffer.Length() > 0 ? target.Write(m_writeBuffer.Data(), -1, m_writeBuffer.Length()) : 0;
    // The memory goes even when the write failed or was cancelled, so the held text is not tried
    // again; a later write makes a new buffer.
    m_writeBuffer.Resize(0);
    return code != 0 ? OutputFileWriteFailed(target, code) : 0;
}

// ---- Reading ----

Channels::ReadCursor& Channels::CursorFor(int16_t kind, const DiskFile* file) {
    if (kind == ChannelDde)
        return m_ddeCursor;
    // The channels' own files have cursors that last between calls. Files of the callers share one
    // cursor, tied to the latest file's address: turning to another file starts at position 0.
    if (file == nullptr || file == &m_port || file == &m_inputFile)
        return kind == ChannelPort ? m_portCursor : m_inputCursor;
    if (file != m_otherFile) {
        m_otherFile = file;
        m_otherCursor = {};
    }
    return m_otherCursor;
}

int16_t Channels::Refill(int16_t kind, DiskFile* file, MemoryBlock& buffer, int32_t& got) {
    got = 0;
    if (kind == ChannelDde) {
        // The conversation's item would be asked for once; no DDE session is
        // kept by this build, so the request fails.
        m_ddeNeedsRequest = false;
        return ErrorChannelRead;
    }
    int32_t size = kind == ChannelInputFile ? InputFileReadSize : PortReadSize;
    int32_t length = buffer.Length();
    // New bytes go behind the unread ones, so room is needed for both. Growing may move the
    // memory, which is why Read fetches the data pointer again each round.
    if (buffer.Capacity() < length + size && !buffer.Resize(length + size))
        return static_cast<int16_t>(ErrorOutOfMemory);
    buffer.SetLength(length);
    int16_t code = file->ReadAvailable(buffer.Data() + length, -1, size, got);
    if (code != 0) {
        got = 0;
        return ErrorChannelRead;
    }
    buffer.SetLength(length + got);
    return 0;
}

// Answers one piece: count bytes, or with count 0 the text up to a line end, which is consumed but
// not returned. The loop searches the buffered bytes from the cursor and refills until a piece is
// complete. With keepPosition the cursor stays before the piece, so the next call answers the same
// one; on an error out is emptied.
int16_t Channels::Read(int16_t kind, int32_t count, bool wait, bool keepPosition, MemoryBlock& out,
                       DiskFile* file) {
    DiskFile* record = nullptr;
    MemoryBlock* buffer = nullptr;
    if (kind == ChannelPort || kind == ChannelInputFile) {
        record = file != nullptr ? file : &File(kind);
        buffer = &record->GetTransferBuffer();
        if (!buffer->HasMemory()) {
            out.Resize(0);
            return static_cast<int16_t>(ErrorOutOfMemory);
        }
    } else if (kind == ChannelDde) {
        buffer = &m_ddeData;
    } else {
        out.Resize(0);
        return static_cast<int16_t>(ErrorOutOfMemory);
    }
    const bool inputFile = kind == ChannelInputFile;
    ReadCursor& cursor = CursorFor(kind, file);
    if (buffer->Length() == 0)
        cursor.position = 0;
    if (count < 0)
        count = 0;
    for (;;) {
        uint8_t* data = buffer->Data();
        int32_t length = buffer->Length();
        int32_t at = std::min(cursor.position, length);
        bool skipLf = cursor.skipLf;
        if (count == 0 && skipLf && at < length) {
            // The LF of a CR LF pair that the last read split.
            if (data[at] == '\n')
                ++at;
            skipLf = false;
        }
        int32_t pieceLength = -1; // -1 while the buffer holds no whole piece
        int32_t next = at;        // where the read goes on after the piece
        bool last = false;
        if (count > 0) {
            if (length - at >= count) {
                pieceLength = count;
                next = at + count;
            }
        } else {
            if (inputFile && at < length && data[at] == EndOfTextCharacter) {
                out.Resize(0);
                return ChannelNotValidOrEnded;
            }
            for (int32_t i = at; i < length; ++i) {
                uint8_t c = data[i];
                if (c == '\r' || c == '\n' || (inputFile && c == EndOfTextCharacter)) {
                    // For ab CR LF cd the piece has 2 bytes and next is 4. An end-of-text mark is
                    // left unread, so the next line read finds it and reports the end.
                    pieceLength = i - at;
                    next = c == EndOfTextCharacter ? i : i + 1;
                    // If the CR is the last byte buffered, its LF may not have arrived yet. The
                    // line is answered now and skipLf tells the next line read to drop an LF that
                    // comes first; waiting for it could hold up a port.
                    if (c == '\r') {
                        if (next < length && data[next] == '\n')
                            ++next;
                        else if (next == length)
                            skipLf = true;
                    }
                    break;
                }
            }
        }
        if (pieceLength < 0) {
            // Not yet a whole piece: the unread bytes move to the start and
            // more is read.
            if (at > 0) {
                std::memmove(data, data + at, static_cast<size_t>(length - at));
                buffer->SetLength(length - at);
                cursor.position = 0;
            }
            // Stored together with the moved bytes: an LF just skipped is gone from the buffer,
            // and a flag still set would swallow a second one.
            cursor.skipLf = skipLf;
            int32_t got = 0;
            int16_t error = Refill(kind, record, *buffer, got);
            if (error != 0) {
                out.Resize(0);
                return error;
            }
            if (got > 0)
                continue;
            int32_t rest = buffer->Length();
            if (inputFile) {
                if (rest == 0) {
                    out.Resize(0);
                    return ChannelNotValidOrEnded;
                }
                // What remains is the last piece.
                data = buffer->Data();
                at = 0;
                // With count 10 and 4 bytes left, the 4 are answered. A line without a line end is
                // answered whole and marked as the last.
                pieceLength = count > 0 ? std::min(count, rest) : rest;
                next = pieceLength;
                last = count == 0;
            } else {
                if (kind == ChannelDde) {
                    buffer->SetLength(0);
                    cursor = {};
                }
                // The unread bytes stay buffered, so a later call can still complete the piece; on
                // a port this answer does not mean that the input has ended.
                if (!wait) {
                    out.Resize(0);
                    return ChannelNotValidOrEnded;
                }
                if (UserDialogs().pollForCancel(false)) {
                    out.Resize(0);
                    return ErrorCancelled;
                }
                continue;
            }
        }
        // The copy is made before the cursor moves, so running out of memory does not lose the
        // piece.
        if (!CopyPiece(out, data + at, pieceLength)) {
            out.Resize(0);
            return static_cast<int16_t>(ErrorOutOfMemory);
        }
        if (!keepPosition) {
            cursor.skipLf = skipLf;
            cursor.position = next;
            if (last) {
                // The next line read meets the end of the text.
                buffer->Data()[0] = EndOfTextCharacter;
                buffer->SetLength(1);
                cursor.position = 0;
            }
        }
        return 0;
    }
}

// ---- Checks and DDE ----

int16_t Channels::CheckOpen(int16_t kind, bool forOutput) const {
    if (forOutput) {
        switch (kind) {
        case ChannelOutputFile:
            return m_outputFile.IsOpen() ? 0 : ErrorOutputFileNotOpen;
        case ChannelPort:
            return m_port.IsOpen() ? 0 : ErrorPortNotOpen;
        case ChannelDde:
        case ChannelInputFile:
            return ErrorChannelKindNotUsable; // DDE: no conversation in this build
        default:
            // The remaining kinds pass if they lie between 0 and ChannelInputFile (8); -1 or 9 is
            // refused.
            return kind < 0 || kind > ChannelInputFile ? ErrorChannelKindNotUsable : 0;
        }
    }
    switch (kind) {
    case ChannelPort:
        return m_port.IsOpen() ? 0 : ErrorPortNotOpen;
    case ChannelInputFile:
        return m_inputFile.IsOpen() ? 0 : ErrorInputFileNotOpen;
    default:
        return ErrorChannelKindNotUsable;
    }
}

int16_t Channels::PokeDde(int16_t kind, int16_t transferKind) {
    (void)transferKind;
    if (kind != ChannelDde)
        return 0;
    if (int16_t error = CheckOpen(kind, true); error != 0)
        return error;
    return ErrorDdePokeFailed;
}

void Channels::ResetDdeInput(int16_t kind) {
    if (kind != ChannelDde)
        return;
    m_ddeData.Resize(0);
    m_ddeNeedsRequest = true;
    m_ddeCursor = {};
}

// ---- The program's names ----

int16_t OpenChannel(int16_t kind, const CountedString& name, const CountedString* folder) {
    return Channels::Instance().Open(kind, name, folder);
}
int16_t CloseChannel(int16_t kind) {
    return Channels::Instance().Close(kind);
}
int16_t CloseAllChannels() {
    // Released while the channel files are still open, as an import may be reading one of them.
    ReleaseImportExportState();
    return Channels::Instance().CloseAll();
}
int16_t WriteChannel(int16_t kind, const uint8_t* data, int32_t length, bool lineEnd, DiskFile* file) {
    return Channels::Instance().Write(kind, data, length, lineEnd, file);
}
int16_t FlushChannel(int16_t kind, DiskFile* file) {
    return Channels::Instance().Flush(kind, file);
}
int16_t ReadChannel(int16_t kind, int32_t count, bool wait, bool keepPosition, MemoryBlock& out,
                    DiskFile* file) {
    return Channels::Instance().Read(kind, count, wait, keepPosition, out, file);
}
int16_t CheckChannelOpen(int16_t kind, bool forOutput) {
    return Channels::Instance().CheckOpen(kind, forOutput);
}
int16_t PokeDdeChannel(int16_t kind, int16_t transferKind) {
    return Channels::Instance().PokeDde(kind, transferKind);
}
void ResetDdeInput(int16_t kind) {
    Channels::Instance().ResetDdeInput(kind);
}
// The channel's own object, not a copy. Closing it directly passes by the write buffer;
// CloseChannel writes that out first.
DiskFile& ChannelFile(int16_t kind) {
    return Channels::Instance().File(kind);
}
void GetChannelPath(int16_t kind, CountedString& out, bool folderOnly) {
    Channels::Instance().GetPath(kind, out, folderOnly);
}
