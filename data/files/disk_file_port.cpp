// The port side of DiskFile: opening a port by name, setting its line from
// a settings text, and reads and writes in pieces that the user can cancel.
//
// Ports never block: between pieces the port is polled for at most one tick
// and the long-operation pump runs, so a read that waits for bytes keeps the
// windows alive and stops on a cancel (3), keeping what it moved.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/host/program_state.h"
#include "core/host/user_dialogs.h"
#include "data/data_errors.h"
#include "data/files/disk_file.h"
#include "platform/base/last_error.h"

using namespace platform;

namespace {

// Ports move at most this many bytes between two cancel polls.
constexpr int32_t PortPieceSize = 512;
// The longest wait for a port between pieces: one tick.
constexpr int PortWaitMilliseconds = 1000 / 60;
// The settings store section that maps port names to devices.
constexpr const char* PortsSection = "Ports";
// What an item of 0 stands for, for the first and the second port character.
constexpr uint8_t FirstPortCharacterForZero = 10;
constexpr uint8_t SecondPortCharacterForZero = 6;
// The XON/XOFF limits the line is given.
constexpr uint16_t XonXoffLimit = 100;
// The line state a port without a settings text starts from.
constexpr const char* DefaultPortSettings = "9600,n,8,1";
// NextSettingItem keeps this many characters of an item.
constexpr int32_t SettingItemLength = 3;

struct DefaultPort {
    const char* name;
    const char* device;
};

constexpr DefaultPort DefaultPorts[] = {
    {"COM1", "/dev/ttyS0"}, {"COM2", "/dev/ttyS1"}, {"COM3", "/dev/ttyS2"}, {"COM4", "/dev/ttyS3"},
    {"LPT1", "/dev/lp0"},   {"LPT2", "/dev/lp1"},   {"LPT3", "/dev/lp2"},
};

std::string TextOf(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

// Items 6 and 7: an integer from 0 to 255, 0 standing for the default.
int16_t SetPortCharacter(const CountedString& item, bool first) {
    std::string text = TextOf(item);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return PortCharacterInvalid;
    int value = std::stoi(text);
    if (value > 255)
        return PortCharacterInvalid;
    PortCharacters& characters = ThePortCharacters();
    if (first)
        characters.first = value == 0 ? FirstPortCharacterForZero : static_cast<uint8_t>(value);
    else
        characters.second = value == 0 ? SecondPortCharacterForZero : static_cast<uint8_t>(value);
    return 0;
}

// Reads items 1 to 7 of the settings; the handshake item goes to the state
// when one is given.
int16_t ApplySettingItems(const CountedString& settings, DCB* state) {
    String255 text;
    text.Copy(settings);
    String255 item;
    for (int number = 1; number <= 7 && NextSettingItem(text, item); ++number) {
        if (number == 5 && state != nullptr) {
            std::string handshake = TextOf(item);
            if (handshake == "H") {
                state->fOutxCtsFlow = true;
                state->fOutxDsrFlow = true;
                state->fDtrControl = DTR_CONTROL_HANDSHAKE;
                state->fRtsControl = RTS_CONTROL_HANDSHAKE;
            } else if (handshake == "X") {
                state->fOutX = true;
                state->fInX = true;
            }
        } else if (number == 6 || number == 7) {
            int16_t code = SetPortCharacter(item, number == 6);
            if (code != 0)
                return code;
        }
    }
    return 0;
}

// The settings text cut before its fourth ",": the four items of the mode
// syntax.
std::string ModePart(const std::string& settings) {
    size_t position = 0;
    for (int commas = 0; commas < 4; ++commas) {
        position = settings.find(',', position);
        if (position == std::string::npos)
            return settings;
        if (commas == 3)
            return settings.substr(0, position);
        ++position;
    }
    return settings;
}

} // namespace

PortCharacters& ThePortCharacters() {
    static PortCharacters characters;
    return characters;
}

int16_t MapPortError(uint32_t windowsError) {
    switch (windowsError) {
    case ERROR_FILE_NOT_FOUND:
        return PortNotFound;
    case ERROR_ACCESS_DENIED:
        return PortInUse;
    case ERROR_ALREADY_ASSIGNED:
        return PortAlreadyAssigned;
    case ERROR_OPEN_FAILED:
        return PortOpenFailed;
    default:
        return ErrorFailed;
    }
}

std::string PortDevicePath(const CountedString& portName) {
    std::string name = TextOf(portName);
    if (!name.empty() && name.back() == ':')
        name.pop_back();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    if (name.empty())
        return std::string();
    std::string device;
    if (ProgramState().settings.readSettingText(PortsSection, name.c_str(), device) && !device.empty())
        return device;
    for (const DefaultPort& port : DefaultPorts)
        if (name == port.name)
            return port.device;
    return std::string();
}

bool NextSettingItem(CountedString& text, CountedString& item) {
    item.SetLength(0);
    int32_t length = text.Length();
    if (length == 0)
        return false;
    const uint8_t* bytes = text.Text();
    int32_t end = 0;
    uint8_t kept[SettingItemLength];
    int32_t keptCount = 0;
    for (; end < length && bytes[end] != ','; ++end) {
        uint8_t c = bytes[end];
        if (c > ' ' && keptCount < SettingItemLength)
            kept[keptCount++] = c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
    }
    item.SetBytes(kept, keptCount);
    int32_t removed = end < length ? end + 1 : end;
    text.Delete(1, removed);
    return true;
}

int16_t DiskFile::OpenPort(const CountedString& portName) {
    if (IsOpen())
        Close();
    m_temporary = false;
    SetPortName(portName);
    std::string device = PortDevicePath(portName);
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (device.empty())
        SetLastError(ERROR_FILE_NOT_FOUND);
    else
        handle = OpenCommPort(device.c_str());
    if (handle == INVALID_HANDLE_VALUE) {
        uint32_t error = GetLastError();
        m_port = false;
        Destroy();
        return MapPortError(error);
    }
    m_handle = handle;
    m_port = true;
    m_readOnly = false;
    m_path.SetLength(0);
    return 0;
}

int16_t DiskFile::ConfigurePort(const DCB* savedState, bool& outFlag, const CountedString* settings) {
    outFlag = false;
    if (!IsOpen())
        return FileNotOpen;
    if (!m_port)
        return 0;
    DCB current;
    if (IsSerialPort(m_handle) && !GetCommState(m_handle, current))
        return MapPortError(GetLastError());
    bool hasSettings = settings != nullptr && settings->Length() > 0;
    if (!IsSerialPort(m_handle))
        return hasSettings ? ApplySettingItems(*settings, nullptr) : 0;
    String255 portName;
    GetPortName(portName);
    DCB state = current;
    std::string modeText = TextOf(portName) + ":" +
                           (hasSettings ? ModePart(TextOf(*settings)) : std::string(DefaultPortSettings));
    if (!BuildCommDCB(modeText.c_str(), state))
        return ErrorFailed;
    state.fOutxCtsFlow = false;
    state.fOutxDsrFlow = false;
    state.fDtrControl = DTR_CONTROL_DISABLE;
    state.fRtsControl = RTS_CONTROL_DISABLE;
    state.fOutX = false;
    state.fInX = false;
    state.XonLim = XonXoffLimit;
    state.XoffLim = XonXoffLimit;
    if (hasSettings) {
        int16_t code = ApplySettingItems(*settings, &state);
        if (code != 0)
            return code;
    } else if (savedState != nullptr) {
        state.BaudRate = savedState->BaudRate;
        state.ByteSize = savedState->ByteSize;
        state.Parity = savedState->Parity;
        state.StopBits = savedState->StopBits;
        state.XonLim = savedState->XonLim;
        state.XoffLim = savedState->XoffLim;
        state.fOutxCtsFlow = savedState->fOutxCtsFlow;
        state.fOutxDsrFlow = savedState->fOutxCtsFlow;
        state.fDtrControl = savedState->fDtrControl;
        state.fRtsControl =
            savedState->fDtrControl == DTR_CONTROL_HANDSHAKE ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_DISABLE;
        state.fOutX = savedState->fInX;
        state.fInX = savedState->fInX;
    }
    if (state.fOutX || state.fInX) {
        state.XonChar = 17;
        state.XoffChar = 19;
    }
    if (!SetCommState(m_handle, state))
        return MapPortError(GetLastError());
    return 0;
}

int16_t DiskFile::ReadPortAvailable(uint8_t* buffer, int32_t count, int32_t& countRead) {
    uint32_t transferred = 0;
    if (!ReadComm(m_handle, buffer, static_cast<uint32_t>(count), transferred))
        return PortReadFailed;
    countRead = static_cast<int32_t>(transferred);
    return 0;
}

int16_t DiskFile::ReadPort(uint8_t* buffer, int32_t count) {
    int32_t done = 0;
    while (done < count) {
        uint32_t transferred = 0;
        uint32_t piece = static_cast<uint32_t>(std::min(PortPieceSize, count - done));
        if (!ReadComm(m_handle, buffer + done, piece, transferred))
            return PortReadFailed;
        done += static_cast<int32_t>(transferred);
        if (UserDialogs().pollForCancel(true))
            return ErrorCancelled;
        if (done < count && transferred < piece &&
            WaitForComm(m_handle, false, PortWaitMilliseconds) == CommReady::HungUp)
            return PortReadFailed;
    }
    return 0;
}

// Waits, polling, until what was written before has left.
int16_t DiskFile::DrainPort() {
    while (PendingOutput(m_handle) > 0) {
        if (WaitForComm(m_handle, true, PortWaitMilliseconds) == CommReady::HungUp)
            return PortWriteFailed;
        if (UserDialogs().pollForCancel(true))
            return ErrorCancelled;
    }
    return 0;
}

int16_t DiskFile::WritePort(const uint8_t* buffer, int32_t count) {
    int16_t code = DrainPort();
    if (code != 0)
        return code;
    int32_t done = 0;
    while (done < count) {
        uint32_t transferred = 0;
        uint32_t piece = static_cast<uint32_t>(std::min(PortPieceSize, count - done));
        if (!WriteComm(m_handle, buffer + done, piece, transferred))
            return PortWriteFailed;
        done += static_cast<int32_t>(transferred);
        if (UserDialogs().pollForCancel(true))
            return ErrorCancelled;
        if (done < count && transferred < piece &&
            WaitForComm(m_handle, true, PortWaitMilliseconds) == CommReady::HungUp)
            return PortWriteFailed;
    }
    return 0;
}
