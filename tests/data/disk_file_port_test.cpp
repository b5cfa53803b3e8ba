// Ports as disk files: a serial port over a pseudo-terminal (COM1 mapped to
// its slave side in the settings store) and a parallel port over a FIFO.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "data/data_errors.h"
#include "data/files/disk_file.h"
#include "shell/app/poll_for_cancel.h"
#include "shell/app/settings_store.h"

namespace {

namespace fs = std::filesystem;

// Checks how DiskFile opens, configures, reads and writes ports, using a real terminal line in
// place of hardware. PortTest builds the line in SetUp and stores the slave's path under COM1; a
// test then opens the port, configures it where needed, and compares bytes at the master end and
// line settings at the slave end. The cancel poll is replaced by ScriptedPoll, which counts its
// calls in one PollScript shared by the whole process, so a test can tell how often DiskFile
// polled and make it give up at a chosen poll. The PortSettingItems tests need no port: they check
// parsing and error mapping alone.
String255 Text(const char* text) {
    String255 out;
    out.AssignCText(text);
    return out;
}

// The pump's answers while a test runs: the number of polls, and from which
// poll on the user cancels (0: never).
struct PollScript {
    // Atomic, so that a count made on one thread can be read on another.
    std::atomic<int> polls{0};
    int cancelFrom = 0;
};
PollScript& Script() {
    static PollScript script;
    return script;
}
bool ScriptedPoll(bool, bool& answer) {
    // The count is raised before it is compared, so polls are numbered from 1: with cancelFrom 3,
    // the first two calls answer false, the third and later ones true.
    int poll = ++Script().polls;
    answer = Script().cancelFrom > 0 && poll >= Script().cancelFrom;
    return true;
}

// Reads from the master side until count bytes came or a second passed.
std::string ReadMaster(int master, size_t count) {
    // Returns what came, which may be less than count after a timeout, or more, since one read
    // takes up to 4096 bytes. The poll waits at most 50 ms at a time, so the deadline is looked at
    // again even when the line stays silent.
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (got.size() < count && std::chrono::steady_clock::now() < end) {
        pollfd entry{master, POLLIN, 0};
        if (::poll(&entry, 1, 50) <= 0)
            continue;
        char buffer[4096];
        ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

class PortTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep runs that go on at the same time out of each
        // other's folders.
        root = fs::temp_directory_path() / ("zerva-ports-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "program");
        // Without the registry, the settings live in files under this test's own folder. This has
        // to come before WriteSettingText below, which would otherwise write to whatever store was
        // configured before.
        SettingsStoreConfig config;
        config.registryMode = false;
        config.productName = "Zerva";
        config.programFolder = (root / "program").string() + "/";
        config.iniFileName = "zerva.ini";
        config.settingsFileName = "zerva.set";
        ConfigureSettingsStore(config);
        char name[256] = {};
        ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        slaveName = name;
        // The master is read without waiting; the slave stays open so that
        // the line does not hang up while the port is closed.
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        ASSERT_TRUE(WriteSettingText("Ports", "COM1", slaveName));
        // The script and the port characters outlive a test, so both are set back here; otherwise
        // counts, a cancel or characters from an earlier test would show in this one.
        Script().polls = 0;
        Script().cancelFrom = 0;
        SetReportOutputPoll(ScriptedPoll);
        ThePortCharacters() = PortCharacters{};
    }
    void TearDown() override {
        // The scripted poll is taken out first, so closing the port can no longer reach it.
        SetReportOutputPoll(nullptr);
        port.Close();
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
        fs::remove_all(root);
    }

    // Terminal settings belong to the line and not to a descriptor, so what the port set through
    // its own handle can be read through the slave kept open here.
    termios LineSettings() {
        termios settings{};
        EXPECT_EQ(::tcgetattr(slave, &settings), 0);
        return settings;
    }

    // Configures from text alone, with no saved state. The flag starts as true so that the check
    // proves ConfigurePort cleared it, and that is checked for refused settings too.
    int16_t Configure(const char* settings) {
        bool outFlag = true;
        String255 text = Text(settings);
        int16_t code = port.ConfigurePort(nullptr, outFlag, &text);
        EXPECT_FALSE(outFlag);
        return code;
    }

    fs::path root;
    // -1 means there is no descriptor to close; TearDown tests for it, which covers a SetUp that
    // stopped early.
    int master = -1;
    int slave = -1;
    std::string slaveName;
    DiskFile port;
};

TEST(PortSettingItems, ItemsAreCutUpperCasedAndTaken) {
    // An item is trimmed, upper-cased and cut to three characters, so "9600" comes out as "960"
    // and " n " as "N". NextSettingItem takes each item off the front of the text, which is
    // therefore empty at the end.
    String255 text = Text("9600, n ,8,1,x,255");
    String255 item;
    std::vector<std::string> items;
    while (NextSettingItem(text, item))
        items.emplace_back(reinterpret_cast<const char*>(item.Text()), item.Length());
    EXPECT_EQ(items, (std::vector<std::string>{"960", "N", "8", "1", "X", "255"}));
    EXPECT_EQ(text.Length(), 0);
}

TEST(PortSettingItems, PortErrorsMapAsDocumented) {
    struct Case {
        uint32_t windowsError;
        // 87 and 0 both give 1, the general answer for codes without one of their own.
        int16_t code;
    } cases[] = {{2, 1244}, {5, 1248}, {85, 1218}, {110, 1250}, {87, 1}, {0, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(MapPortError(c.windowsError), c.code) << c.windowsError;
}

TEST(PortSettingItems, TheModeSyntax) {
    // The device name in front is optional, and short rates are accepted: "96" gives 9600 and "19"
    // gives 19200. Items left out at the end get defaults, so "19,s" means 8 data bits and one
    // stop bit. In the refused rows the zeros are only fillers, as the loop stops at the failed
    // parse.
    struct Case {
        const char* text;
        bool ok;
        uint32_t rate;
        uint8_t parity, bits, stop;
    } cases[] = {
        {"COM1:9600,n,8,1", true, 9600, platform::NOPARITY, 8, platform::ONESTOPBIT},
        {"COM2:96,E,7,2", true, 9600, platform::EVENPARITY, 7, platform::TWOSTOPBITS},
        {"1200,o,5,1.5", true, 1200, platform::ODDPARITY, 5, platform::ONE5STOPBITS},
        {"31250,m,6", true, 31250, platform::MARKPARITY, 6, platform::ONESTOPBIT},
        {"19,s", true, 19200, platform::SPACEPARITY, 8, platform::ONESTOPBIT},
        {"COM1:", false, 0, 0, 0, 0},
        {"9600,x,8,1", false, 0, 0, 0, 0},
        {"9600,n,9,1", false, 0, 0, 0, 0},
        {"9600,n,8,3", false, 0, 0, 0, 0},
        {"9600,n,8,1,H", false, 0, 0, 0, 0},
        {"-9600,n,8,1", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        platform::DCB state;
        ASSERT_EQ(platform::BuildCommDCB(c.text, state), c.ok) << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(state.BaudRate, c.rate) << c.text;
        EXPECT_EQ(state.Parity, c.parity) << c.text;
        EXPECT_EQ(state.ByteSize, c.bits) << c.text;
        EXPECT_EQ(state.StopBits, c.stop) << c.text;
    }
}

TEST_F(PortTest, OpenGivesThePortNameAndIsExclusive) {
    // The setting is stored as "COM1", so the name is looked up without regard to case, while
    // GetPath gives back the name as the caller wrote it, not the path of the device. Size and
    // Seek answer 0 because a port has neither a length nor a position.
    ASSERT_EQ(port.OpenPort(Text("com1")), 0);
    EXPECT_TRUE(port.IsPort());
    String255 path;
    port.GetPath(path, true);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(path.Text()), path.Length()), "com1");
    EXPECT_EQ(port.Size(), 0);
    EXPECT_EQ(port.Seek(100), 0);

    DiskFile second;
    EXPECT_EQ(second.OpenPort(Text("COM1")), PortInUse);
    EXPECT_FALSE(second.IsPort());
    EXPECT_FALSE(second.GetPortName(path));

    // COM3 has a setting whose path does not exist, and PRN7 gets no setting here; both end in the
    // same error.
    ASSERT_TRUE(WriteSettingText("Ports", "COM3", (root / "missing").string()));
    EXPECT_EQ(second.OpenPort(Text("COM3")), PortNotFound);
    EXPECT_EQ(second.OpenPort(Text("PRN7")), PortNotFound);

    port.Close();
    EXPECT_FALSE(port.IsPort());
    EXPECT_EQ(second.OpenPort(Text("COM1")), 0);
}

TEST_F(PortTest, SettingsReachTheLine) {
    ASSERT_EQ(port.OpenPort(Text("COM1")), 0);

    ASSERT_EQ(Configure("9600,n,8,1,X"), 0);
    termios line = LineSettings();
    EXPECT_EQ(::cfgetospeed(&line), static_cast<speed_t>(B9600));
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
    EXPECT_EQ(line.c_cc[VSTART], 17);
    EXPECT_EQ(line.c_cc[VSTOP], 19);
    // With both at 0 a read returns at once with whatever has arrived, so waiting for more bytes
    // is left to the loop in DiskFile::Read.
    EXPECT_EQ(line.c_cc[VMIN], 0);
    EXPECT_EQ(line.c_cc[VTIME], 0);
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO), 0u);

    // A pseudo-terminal keeps 8 data bits without parity whatever it is
    // told; the parser's table below covers those items.
    ASSERT_EQ(Configure("19200,e,7,2,H,13,0"), 0);
    line = LineSettings();
    EXPECT_EQ(::cfgetospeed(&line), static_cast<speed_t>(B19200));
    EXPECT_EQ(line.c_cflag & (CSTOPB | CRTSCTS), static_cast<tcflag_t>(CSTOPB | CRTSCTS));
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF), 0u);
    EXPECT_EQ(ThePortCharacters().first, 13);
    // The text gave 0 for the second character, yet 6 is what is kept.
    EXPECT_EQ(ThePortCharacters().second, 6);

    // A rate without a termios constant.
    ASSERT_EQ(Configure("31250,o,8,1"), 0);
    // Read back through GetCommState, since cfgetospeed has no constant to compare this rate with.
    platform::DCB state;
    ASSERT_TRUE(platform::GetCommState(port.Handle(), state));
    EXPECT_EQ(state.BaudRate, 31250u);

    // Three characters are kept: 255 is 255; 256 and -5 are refused and
    // leave the characters as they were.
    ASSERT_EQ(Configure("9600,n,8,1,,255,0"), 0);
    EXPECT_EQ(ThePortCharacters().first, 255);
    EXPECT_EQ(Configure("9600,n,8,1,,256"), PortCharacterInvalid);
    EXPECT_EQ(Configure("9600,n,8,1,,-5"), PortCharacterInvalid);
    // The characters are taken one after the other: 12 is stored before 999 is refused, so the
    // first changes from 255 to 12 and the second stays 6.
    EXPECT_EQ(Configure("9600,n,8,1,,12,999"), PortCharacterInvalid);
    EXPECT_EQ(ThePortCharacters().first, 12);
    EXPECT_EQ(ThePortCharacters().second, 6);

    EXPECT_EQ(Configure("fast,n,8,1"), ErrorFailed);
    EXPECT_EQ(Configure("9600,q,8,1"), ErrorFailed);
}

TEST_F(PortTest, WithoutSettingsTheSavedStateIsTaken) {
    ASSERT_EQ(port.OpenPort(Text("COM1")), 0);
    // The state asks for parity and 7 bits as well, but only the rate and the handshakes are
    // checked, for the reason given above about pseudo-terminals. Setting fInX alone is enough to
    // turn on both IXON and IXOFF.
    platform::DCB saved;
    saved.BaudRate = 2400;
    saved.ByteSize = 7;
    saved.Parity = platform::EVENPARITY;
    saved.fOutxCtsFlow = true;
    saved.fDtrControl = platform::DTR_CONTROL_HANDSHAKE;
    saved.fInX = true;
    bool outFlag = true;
    ASSERT_EQ(port.ConfigurePort(&saved, outFlag, nullptr), 0);
    EXPECT_FALSE(outFlag);
    termios line = LineSettings();
    EXPECT_EQ(::cfgetospeed(&line), static_cast<speed_t>(B2400));
    EXPECT_EQ(line.c_cflag & CRTSCTS, static_cast<tcflag_t>(CRTSCTS));
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));

    DiskFile closed;
    EXPECT_EQ(closed.ConfigurePort(&saved, outFlag, nullptr), FileNotOpen);
}

TEST_F(PortTest, BytesGoBothWays) {
    ASSERT_EQ(port.OpenPort(Text("COM1")), 0);
    ASSERT_EQ(Configure("9600,n,8,1"), 0);
    // Position -1 means no seek, the only sensible choice on a port.
    ASSERT_EQ(port.Write("hello", -1, 5), 0);
    EXPECT_EQ(ReadMaster(master, 5), "hello");

    ASSERT_EQ(::write(master, "abc", 3), 3);
    char buffer[16] = {};
    int32_t countRead = -1;
    // ReadAvailable does not wait: it answers 0 with a count of 0 while nothing has arrived, so it
    // is asked again until bytes come or a second has passed.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    do
        ASSERT_EQ(port.ReadAvailable(buffer, -1, 16, countRead), 0);
    while (countRead == 0 && std::chrono::steady_clock::now() < end);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(countRead)), "abc");
}

TEST_F(PortTest, ReadWaitsForTheRestOrACancel) {
    ASSERT_EQ(port.OpenPort(Text("COM1")), 0);
    ASSERT_EQ(Configure("9600,n,8,1"), 0);
    ASSERT_EQ(::write(master, "0123", 4), 4);
    // Only four of the ten bytes are there when Read starts; the rest follow about 150 ms later,
    // so a Read that returned early would fail the comparison.
    std::thread late([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        ASSERT_EQ(::write(master, "456789", 6), 6);
    });
    char buffer[10] = {};
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.Read(buffer, -1, 10), 0);
    auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    late.join();
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    // It waited a tick between polls rather than spinning.
    EXPECT_LE(Script().polls.load(), elapsed.count() / 8 + 5);

    ASSERT_EQ(::write(master, "wxyz", 4), 4);
    // The count runs on from the first read, so the cancel is set relative to it: the fifth poll
    // from here. The four bytes that came before the cancel stay in the caller's buffer although
    // Read reports an error.
    Script().cancelFrom = Script().polls + 5;
    char kept[10] = {};
    EXPECT_EQ(port.Read(kept, -1, 10), ErrorCancelled);
    EXPECT_EQ(std::string(kept, 4), "wxyz");
}

TEST_F(PortTest, LongWritesGoInPieces) {
    ASSERT_EQ(port.OpenPort(Text("COM1")), 0);
    ASSERT_EQ(Configure("9600,n,8,1"), 0);
    std::string data(2000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>('a' + i % 26);
    ASSERT_EQ(port.Write(data.data(), -1, 2000), 0);
    // The count covers everything since SetUp, so it also shows that opening and configuring did
    // not poll. A piece size that changes the number of polls has to change this number too.
    EXPECT_EQ(Script().polls.load(), 4);
    EXPECT_EQ(ReadMaster(master, 2000), data);
}

TEST_F(PortTest, AHangUpFailsReadsAndWrites) {
    ASSERT_EQ(port.OpenPort(Text("COM1")), 0);
    ASSERT_EQ(Configure("9600,n,8,1"), 0);
    ::close(master);
    // Cleared so that TearDown does not close the number again, which by then might belong to
    // another file.
    master = -1;
    char buffer[4];
    EXPECT_EQ(port.Read(buffer, -1, 4), PortReadFailed);
    EXPECT_EQ(port.Write("abcd", -1, 4), PortWriteFailed);
}

TEST_F(PortTest, AParallelPortTakesOnlyThePortCharacters) {
    // Nobody reads the FIFO, and a plain open for writing would wait for a reader, so OpenPort has
    // to manage without one. The rate, parity and handshake items are accepted here though a FIFO
    // has no line to set.
    fs::path fifo = root / "lp0";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(WriteSettingText("Ports", "LPT1", fifo.string()));
    ASSERT_EQ(port.OpenPort(Text("LPT1")), 0);
    EXPECT_EQ(Configure("9600,n,8,1,H,12,0"), 0);
    EXPECT_EQ(ThePortCharacters().first, 12);
    EXPECT_EQ(ThePortCharacters().second, 6);
    EXPECT_EQ(Configure("9600,n,8,1,H,300"), PortCharacterInvalid);
    ASSERT_EQ(port.Write("page", -1, 4), 0);
}

} // namespace
