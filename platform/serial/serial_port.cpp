// termios2 (asm/termbits.h) in place of <termios.h>: it carries rates without
// a constant (BOTHER). The two headers cannot meet in one file.
#include "platform/serial/serial_port.h"

#include <asm/termbits.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/base/last_error.h"

namespace platform {

namespace {

// Pairs a rate in bits per second with the code that stands for it in the CBAUD bits of c_cflag.
struct RateConstant {
    uint32_t rate;
    unsigned int constant;
};

// Searched in both directions: RateOf goes from constant to rate, SetRate from rate to constant. A
// rate missing here still works, because SetRate then leaves BOTHER in place and passes the number
// itself.
constexpr RateConstant RateConstants[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600},
};

// Sets the last error itself, so GetCommState and SetCommState can simply return false. A device
// that is not a terminal fails here, since it does not answer TCGETS2.
bool ReadTermios(HANDLE port, termios2& settings) {
    if (::ioctl(port, TCGETS2, &settings) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return false;
    }
    return true;
}

// BOTHER has no entry in the table, so a custom rate falls through to c_ospeed: B9600 gives 9600
// from the table, while BOTHER with c_ospeed 250000 gives 250000.
uint32_t RateOf(const termios2& settings) {
    unsigned int constant = settings.c_cflag & CBAUD;
    for (const RateConstant& entry : RateConstants)
        if (entry.constant == constant)
            return entry.rate;
    return settings.c_ospeed;
}

void SetRate(termios2& settings, uint32_t rate) {
    // The input rate has a field of its own, CBAUD shifted up by IBSHIFT. Zero there means input
    // runs at the output rate; bits left over from earlier settings could split the two
    // directions.
    settings.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    settings.c_cflag |= BOTHER;
    for (const RateConstant& entry : RateConstants)
        if (entry.rate == rate) {
            // BOTHER lies within the CBAUD mask, so it has to be cleared before the constant goes
            // in, or the two codes would mix into another one.
            settings.c_cflag &= ~CBAUD;
            settings.c_cflag |= entry.constant;
            break;
        }
    // With BOTHER the kernel takes the rate from these two fields; with a constant they only agree
    // with it.
    settings.c_ispeed = rate;
    settings.c_ospeed = rate;
}

// The abbreviations of the mode syntax: the first two digits of a rate.
uint32_t ExpandRate(uint32_t given) {
    // Other numbers pass through unchanged and are left to the range check in BuildCommDCB: 96
    // becomes 9600 and is accepted, 38 stays 38 and is refused as below 50.
    switch (given) {
    case 11:
        return 110;
    case 15:
        return 150;
    case 30:
        return 300;
    case 60:
        return 600;
    case 12:
        return 1200;
    case 24:
        return 2400;
    case 48:
        return 4800;
    case 96:
        return 9600;
    case 19:
        return 19200;
    default:
        return given;
    }
}

std::string Trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool ParseUnsigned(const std::string& text, uint32_t& value) {
    // Nine digits give at most 999999999, which fits in 32 bits, so the conversion cannot
    // overflow. Signs, inner blanks and empty text are refused, and value is then left untouched.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
    return true;
}

} // namespace

HANDLE OpenCommPort(const char* path) {
    // O_NONBLOCK also keeps the open itself from waiting for a carrier. O_CLOEXEC matters for the
    // lock: it belongs to the open file description, so a program started from here that inherited
    // the descriptor would keep the port held after CloseCommPort.
    int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        SetLastError(error == ENOENT || error == ENOTDIR                   ? ERROR_FILE_NOT_FOUND
                     : error == EIO || error == ENXIO || error == ENODEV   ? ERROR_OPEN_FAILED
                     : error == EBUSY || error == EACCES || error == EPERM ? ERROR_ACCESS_DENIED
                                                                           : ErrorFromErrno(error));
        return INVALID_HANDLE_VALUE;
    }
    // LOCK_NB makes a port held elsewhere fail at once instead of waiting for its holder. That
    // case arrives as EWOULDBLOCK and is reported as access denied.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close may overwrite errno.
        int error = errno;
        ::close(fd);
        SetLastError(error == EWOULDBLOCK ? ERROR_ACCESS_DENIED : ErrorFromErrno(error));
        return INVALID_HANDLE_VALUE;
    }
    return fd;
}

bool CloseCommPort(HANDLE port) {
    if (port == INVALID_HANDLE_VALUE)
        return false;
    return ::close(port) == 0;
}

bool IsSerialPort(HANDLE port) {
    return port != INVALID_HANDLE_VALUE && ::isatty(port) == 1;
}

bool GetCommState(HANDLE port, DCB& state) {
    termios2 settings{};
    if (!ReadTermios(port, settings))
        return false;
    state.BaudRate = RateOf(settings);
    // CSIZE masks two bits with four possible values, so the default case is CS8.
    switch (settings.c_cflag & CSIZE) {
    case CS5:
        state.ByteSize = 5;
        break;
    case CS6:
        state.ByteSize = 6;
        break;
    case CS7:
        state.ByteSize = 7;
        break;
    default:
        state.ByteSize = 8;
        break;
    }
    // PARENB decides whether there is parity at all. CMSPAR then turns odd and even into fixed
    // parity, where PARODD selects mark and its absence space; SetCommState builds the same
    // combinations.
    if ((settings.c_cflag & PARENB) == 0)
        state.Parity = NOPARITY;
    else if (settings.c_cflag & CMSPAR)
        state.Parity = settings.c_cflag & PARODD ? MARKPARITY : SPACEPARITY;
    else
        state.Parity = settings.c_cflag & PARODD ? ODDPARITY : EVENPARITY;
    state.StopBits = settings.c_cflag & CSTOPB ? TWOSTOPBITS : ONESTOPBIT;
    // termios has one switch, CRTSCTS, for hardware flow control, so all four handshake fields of
    // the DCB are derived from it. XonLim and XoffLim are not filled in and keep what the caller
    // had there.
    bool hardware = (settings.c_cflag & CRTSCTS) != 0;
    state.fOutxCtsFlow = hardware;
    state.fOutxDsrFlow = hardware;
    state.fDtrControl = hardware ? DTR_CONTROL_HANDSHAKE : DTR_CONTROL_DISABLE;
    state.fRtsControl = hardware ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_DISABLE;
    state.fOutX = (settings.c_iflag & IXON) != 0;
    state.fInX = (settings.c_iflag & IXOFF) != 0;
    state.XonChar = settings.c_cc[VSTART];
    state.XoffChar = settings.c_cc[VSTOP];
    return true;
}

bool SetCommState(HANDLE port, const DCB& state) {
    termios2 settings{};
    // Starting from the current settings keeps the flags not named below as they are.
    if (!ReadTermios(port, settings))
        return false;
    // Must come before the size table is indexed with ByteSize - 5: 5 gives index 0 and 8 gives
    // index 3, and a value outside that range would read past the table.
    if (state.BaudRate == 0 || state.ByteSize < 5 || state.ByteSize > 8 || state.Parity > SPACEPARITY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // A raw line: no echo, no line editing, no translation of characters.
    settings.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    settings.c_oflag &= ~OPOST;
    settings.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // The fields are cleared as a group because the steps below only add bits; a parity or size
    // bit left from the old state would combine with the new one.
    settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // CLOCAL ignores the modem control lines, so a missing carrier does not stop the port; CREAD
    // turns the receiver on.
    settings.c_cflag |= CLOCAL | CREAD;
    static constexpr unsigned int Sizes[] = {CS5, CS6, CS7, CS8};
    settings.c_cflag |= Sizes[state.ByteSize - 5];
    switch (state.Parity) {
    case ODDPARITY:
        settings.c_cflag |= PARENB | PARODD;
        break;
    case EVENPARITY:
        settings.c_cflag |= PARENB;
        break;
    case MARKPARITY:
        settings.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
    case SPACEPARITY:
        settings.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    // termios has no separate setting for 1.5 stop bits, so ONE5STOPBITS goes in as CSTOPB and
    // GetCommState reads it back as TWOSTOPBITS.
    if (state.StopBits != ONESTOPBIT)
        settings.c_cflag |= CSTOPB;
    // CRTSCTS covers both directions, so either field is enough to turn it on.
    if (state.fOutxCtsFlow || state.fRtsControl == RTS_CONTROL_HANDSHAKE)
        settings.c_cflag |= CRTSCTS;
    if (state.fOutX)
        settings.c_iflag |= IXON;
    if (state.fInX)
        settings.c_iflag |= IXOFF;
    settings.c_cc[VSTART] = state.XonChar;
    settings.c_cc[VSTOP] = state.XoffChar;
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    SetRate(settings, state.BaudRate);
    // TCSETS2 applies the settings at once, without waiting for pending output to be sent and
    // without dropping unread input.
    if (::ioctl(port, TCSETS2, &settings) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return false;
    }
    return true;
}

bool BuildCommDCB(const char* text, DCB& state) {
    std::string rest = text != nullptr ? text : "";
    size_t colon = rest.find(':');
    if (colon != std::string::npos)
        rest = rest.substr(colon + 1);
    // Items are parsed into a copy that is assigned only at the end, so a refused text leaves
    // state unchanged. For "COM1:96,e,7" the part up to the colon is dropped, the result is 9600
    // baud, even parity and 7 data bits, and the stop bits stay as they were.
    DCB built = state;
    std::string items[4];
    int count = 0;
    size_t start = 0;
    for (;;) {
        size_t comma = rest.find(',', start);
        // Reached with count 4 only when a comma followed the fourth item, so "9600,n,8,1," is
        // refused as well.
        if (count == 4)
            return false; // more than the four items
        items[count++] =
            Trimmed(rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    uint32_t number = 0;
    // The rate is the one item that must be given; null or empty text fails here.
    if (!ParseUnsigned(items[0], number))
        return false;
    number = ExpandRate(number);
    if (number < 50 || number > 4000000)
        return false;
    built.BaudRate = number;
    // An empty item counts as not given: "9600,,7" keeps the parity and sets the data bits.
    if (count > 1 && !items[1].empty()) {
        if (items[1].size() != 1)
            return false;
        switch (items[1][0]) {
        case 'n':
        case 'N':
            built.Parity = NOPARITY;
            break;
        case 'e':
        case 'E':
            built.Parity = EVENPARITY;
            break;
        case 'o':
        case 'O':
            built.Parity = ODDPARITY;
            break;
        case 'm':
        case 'M':
            built.Parity = MARKPARITY;
            break;
        case 's':
        case 'S':
            built.Parity = SPACEPARITY;
            break;
        default:
            return false;
        }
    }
    if (count > 2 && !items[2].empty()) {
        if (!ParseUnsigned(items[2], number) || number < 5 || number > 8)
            return false;
        built.ByteSize = static_cast<uint8_t>(number);
    }
    if (count > 3 && !items[3].empty()) {
        if (items[3] == "1")
            built.StopBits = ONESTOPBIT;
        else if (items[3] == "1.5")
            built.StopBits = ONE5STOPBITS;
        else if (items[3] == "2")
            built.StopBits = TWOSTOPBITS;
        else
            return false;
    }
    state = built;
    return true;
}

CommReady WaitForComm(HANDLE port, bool forWrite, int milliseconds) {
    pollfd entry{};
    entry.fd = port;
    entry.events = forWrite ? POLLOUT : POLLIN;
    // A negative time would make poll wait without limit, so it is turned into 0, a mere look at
    // the port.
    int result = ::poll(&entry, 1, milliseconds < 0 ? 0 : milliseconds);
    // A poll that fails or is interrupted by a signal counts as TimedOut too, so that answer can
    // come before the time is up.
    if (result <= 0)
        return CommReady::TimedOut;
    // Bytes that came before a hang-up are still read first.
    if (!forWrite && (entry.revents & POLLIN))
        return CommReady::Ready;
    if (entry.revents & (POLLHUP | POLLERR | POLLNVAL))
        return CommReady::HungUp;
    return CommReady::Ready;
}

bool ReadComm(HANDLE port, void* buffer, uint32_t count, uint32_t& transferred) {
    transferred = 0;
    ssize_t result = ::read(port, buffer, count);
    if (result > 0) {
        transferred = static_cast<uint32_t>(result);
        return true;
    }
    // Nothing waiting, or a signal before any byte came, is a success with transferred 0; the
    // caller can wait with WaitForComm and read again.
    if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return true;
    if (result == 0) {
        // Nothing read: a terminal with VMIN 0 answers so when nothing waits,
        // a line that hung up answers so for ever; poll tells them apart.
        pollfd entry{port, POLLIN, 0};
        if (::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLHUP | POLLERR))) {
            SetLastError(ERROR_READ_FAULT);
            return false;
        }
        return true;
    }
    SetLastError(errno == EIO ? ERROR_READ_FAULT : ErrorFromErrno(errno));
    return false;
}

bool WriteComm(HANDLE port, const void* buffer, uint32_t count, uint32_t& transferred) {
    transferred = 0;
    ssize_t result = ::write(port, buffer, count);
    // The device may take fewer bytes than offered. With count 100 and transferred 40, the caller
    // has to send the other 60 again.
    if (result >= 0) {
        transferred = static_cast<uint32_t>(result);
        return true;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return true;
    SetLastError(errno == EIO || errno == EPIPE ? ERROR_WRITE_FAULT : ErrorFromErrno(errno));
    return false;
}

uint32_t PendingOutput(HANDLE port) {
    int pending = 0;
    // A device that does not answer TIOCOUTQ counts as having nothing pending.
    if (::ioctl(port, TIOCOUTQ, &pending) != 0 || pending < 0)
        return 0;
    return static_cast<uint32_t>(pending);
}

bool PurgeComm(HANDLE port) {
    // The terminal queues exist only on a serial line; for other devices there is nothing to
    // flush, which counts as success.
    if (!IsSerialPort(port))
        return true;
    return ::ioctl(port, TCFLSH, TCIOFLUSH) == 0;
}

} // namespace platform
