// Communication ports: serial lines through termios, parallel ports as
// plain devices.
//
// The program names its ports as Windows does ("COM1", "LPT1"); the caller
// maps such a name to a device path (the settings store does) and opens the
// device here. A port is opened for reading and writing, never created,
// without becoming the controlling terminal and without blocking, and it is
// held exclusively by an advisory whole-file lock (flock), which binds every
// process, root's too, unlike the terminal's own exclusive mode.
//
// The line state is a DCB: the Windows fields the program sets, mapped onto
// termios by SetCommState. Reads and writes never block: a read returns at
// once with what has arrived (VMIN 0, VTIME 0), and WaitForComm waits at
// most the time it is given for the port to become ready.
#pragma once

#include <cstdint>

#include "platform/base/files.h"

namespace platform {

// Windows errors of ports beside those of last_error.h.
constexpr uint32_t ERROR_ALREADY_ASSIGNED = 85; // the device is in use elsewhere
constexpr uint32_t ERROR_OPEN_FAILED = 110;     // the device did not answer

// DTR and RTS control of a DCB.
constexpr uint8_t DTR_CONTROL_DISABLE = 0;
constexpr uint8_t DTR_CONTROL_HANDSHAKE = 2;
constexpr uint8_t RTS_CONTROL_DISABLE = 0;
constexpr uint8_t RTS_CONTROL_HANDSHAKE = 2;

// Parity and stop bits of a DCB.
constexpr uint8_t NOPARITY = 0;
constexpr uint8_t ODDPARITY = 1;
constexpr uint8_t EVENPARITY = 2;
constexpr uint8_t MARKPARITY = 3;
constexpr uint8_t SPACEPARITY = 4;
constexpr uint8_t ONESTOPBIT = 0;
constexpr uint8_t ONE5STOPBITS = 1;
constexpr uint8_t TWOSTOPBITS = 2;

// The line state of a serial port.
struct DCB {
    uint32_t BaudRate = 9600;
    uint8_t ByteSize = 8; // data bits, 5 to 8
    uint8_t Parity = NOPARITY;
    uint8_t StopBits = ONESTOPBIT;
    bool fOutxCtsFlow = false; // CTS output flow control
    bool fOutxDsrFlow = false; // DSR output flow control
    uint8_t fDtrControl = DTR_CONTROL_DISABLE;
    uint8_t fRtsControl = RTS_CONTROL_DISABLE;
    bool fOutX = false; // XON/XOFF on output
    bool fInX = false;  // XON/XOFF on input
    uint16_t XonLim = 0;
    uint16_t XoffLim = 0;
    uint8_t XonChar = 17;
    uint8_t XoffChar = 19;
};

// Opens the device at path (see above); INVALID_HANDLE_VALUE with the last
// error set on failure: ERROR_FILE_NOT_FOUND when it is missing,
// ERROR_ACCESS_DENIED when another handle holds it, ERROR_OPEN_FAILED when
// the device does not answer (EIO, ENXIO).
HANDLE OpenCommPort(const char* path);
// Closes the handle and its lock.
bool CloseCommPort(HANDLE port);

// Whether the port is a serial line (a terminal device); anything else is
// taken for a parallel port.
bool IsSerialPort(HANDLE port);

// Reads the line state of a serial port, false with the last error set when
// it has none.
bool GetCommState(HANDLE port, DCB& state);
// Sets the line state, a raw line that returns reads at once (VMIN 0,
// VTIME 0); rates without a termios constant go by BOTHER.
bool SetCommState(HANDLE port, const DCB& state);

// Parses the mode syntax "[NAME:]rate,parity,data,stop" into state (fields
// not given keep their value): a rate (110 to 256000, or the two-digit forms
// 11, 15, 30, 60, 12, 24, 48, 96, 19), parity N, E, O, M or S, data bits 5
// to 8, stop bits 1, 1.5 or 2. False on anything else.
bool BuildCommDCB(const char* text, DCB& state);

// What WaitForComm saw.
enum class CommReady { Ready, TimedOut, HungUp };
// Waits at most milliseconds for the port to have bytes to read (forWrite
// false) or room to write; never longer.
CommReady WaitForComm(HANDLE port, bool forWrite, int milliseconds);

// Transfer without blocking: the count moved may be 0. False with the last
// error set on a failure; a line that hung up reads as a failure too.
bool ReadComm(HANDLE port, void* buffer, uint32_t count, uint32_t& transferred);
bool WriteComm(HANDLE port, const void* buffer, uint32_t count, uint32_t& transferred);

// Bytes written but not yet sent.
uint32_t PendingOutput(HANDLE port);
// Drops what waits in both directions.
bool PurgeComm(HANDLE port);

} // namespace platform
