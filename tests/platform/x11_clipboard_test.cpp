// The clipboard shared with other programs through the X11 selection: what
// the program puts there another client pastes, and what another client
// copies the program reads, text and pictures. Runs on a display server
// (Xvfb, see CMakeLists.txt); the other program is a client of the test's
// own on a connection of its own.
#include "platform/clipboard/clipboard.h"

#include <gtest/gtest.h>

#ifdef ZERVA_HAVE_X11_TESTS

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/base/global_memory.h"
#include "platform/clipboard/picture_files.h"
#include "platform/clipboard/x11_selection.h"
#include "platform/draw/images.h"

namespace {

using namespace platform;

// Another X11 client: pastes what the clipboard's owner offers, or copies
// content of its own and answers for it until it is destroyed.
class OtherClient {
public:
    OtherClient() {
        const char* name = std::getenv("DISPLAY");
        display_ = name ? XOpenDisplay(name) : nullptr;
        if (!display_)
            return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
        property_ = XInternAtom(display_, "OTHER_CLIENT_PASTE", False);
        incr_ = XInternAtom(display_, "INCR", False);
        XSelectInput(display_, window_, PropertyChangeMask);
    }
    ~OtherClient() {
        StopServing();
        if (display_)
            XCloseDisplay(display_);
    }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    bool Connected() const { return display_ != nullptr; }

    // The owner's content for the target; false when it answered none.
    bool Paste(const char* target, std::string& bytes, std::string* type = nullptr) {
        XConvertSelection(display_, clipboard_, XInternAtom(display_, target, False), property_, window_,
                          CurrentTime);
        XFlush(display_);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < until) {
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type != SelectionNotify)
                    continue;
                if (event.xselection.property == None)
                    return false;
                Atom got = None;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                XGetWindowProperty(display_, window_, property_, 0, LONG_MAX / 4, True, AnyPropertyType, &got,
                                   &format, &count, &after, &data);
                if (got == incr_) {
                    XFree(data);
                    data = nullptr;
                    if (!PasteParts(bytes))
                        return false;
                    got = partsType_;
                } else if (format == 32) {
                    bytes.clear();
                    for (unsigned long i = 0; i < count; ++i) {
                        char* atomName = XGetAtomName(display_, reinterpret_cast<Atom*>(data)[i]);
                        bytes += atomName;
                        bytes += '\n';
                        XFree(atomName);
                    }
                } else {
                    bytes.assign(reinterpret_cast<const char*>(data), count);
                }
                if (type) {
                    char* typeName = XGetAtomName(display_, got);
                    *type = typeName;
                    XFree(typeName);
                }
                if (data)
                    XFree(data);
                return true;
            }
            pollfd ready{ConnectionNumber(display_), POLLIN, 0};
            poll(&ready, 1, 10);
        }
        return false;
    }

    // Takes the selection with text under the target's name and a picture
    // (a BMP file, or what the picture target names; none when empty),
    // answering from a thread of its own.
    bool Copy(const char* textTarget, const std::string& text, const std::string& bmp,
              const char* pictureTarget = "image/bmp") {
        textTarget_ = XInternAtom(display_, textTarget, False);
        bmpTarget_ = XInternAtom(display_, pictureTarget, False);
        text_ = text;
        bmp_ = bmp;
        XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
        if (XGetSelectionOwner(display_, clipboard_) != window_)
            return false;
        server_ = std::thread([this] { Serve(); });
        return true;
    }

    // How many parts the last pasted content came in, and the most bytes
    // this client hands over at once (more go in parts).
    int PartsPasted() const { return partsPasted_; }
    static constexpr size_t MostAtOnce = 64 * 1024;

private:
    // The parts of an incremental paste, each a new value of the property.
    bool PasteParts(std::string& bytes) {
        bytes.clear();
        partsPasted_ = 0;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type != PropertyNotify || event.xproperty.atom != property_ ||
                    event.xproperty.state != PropertyNewValue)
                    continue;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                XGetWindowProperty(display_, window_, property_, 0, LONG_MAX / 4, True, AnyPropertyType,
                                   &partsType_, &format, &count, &after, &data);
                std::string part(reinterpret_cast<const char*>(data), count);
                if (data)
                    XFree(data);
                if (part.empty())
                    return true;
                bytes += part;
                ++partsPasted_;
            }
            pollfd ready{ConnectionNumber(display_), POLLIN, 0};
            poll(&ready, 1, 10);
        }
        return false;
    }

    void StopServing() {
        stop_ = true;
        if (server_.joinable())
            server_.join();
    }

    void Serve() {
        while (!stop_) {
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == SelectionRequest)
                    Answer(event.xselectionrequest);
                else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete &&
                         event.xproperty.window == partsWindow_ && event.xproperty.atom == partsProperty_)
                    SendPart();
            }
            pollfd ready{ConnectionNumber(display_), POLLIN, 0};
            poll(&ready, 1, 10);
        }
    }

    void Answer(const XSelectionRequestEvent& request) {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        const std::string* bytes = request.target == textTarget_                   ? &text_
                                   : request.target == bmpTarget_ && !bmp_.empty() ? &bmp_
                                                                                   : nullptr;
        if (bytes && bytes->size() > MostAtOnce) {
            // In parts: the size first, each part once the last is taken.
            partsWindow_ = request.requestor;
            partsProperty_ = request.property;
            partsTarget_ = request.target;
            parts_ = *bytes;
            partsSent_ = 0;
            XSelectInput(display_, request.requestor, PropertyChangeMask);
            long size = static_cast<long>(bytes->size());
            XChangeProperty(display_, request.requestor, request.property, incr_, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&size), 1);
            reply.xselection.property = request.property;
        } else if (bytes) {
            XChangeProperty(display_, request.requestor, request.property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(bytes->data()),
                            static_cast<int>(bytes->size()));
            reply.xselection.property = request.property;
        }
        XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
        XFlush(display_);
    }

    void SendPart() {
        size_t part = std::min(MostAtOnce, parts_.size() - partsSent_);
        XChangeProperty(display_, partsWindow_, partsProperty_, partsTarget_, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(parts_.data() + partsSent_), static_cast<int>(part));
        partsSent_ += part;
        if (part == 0)
            partsWindow_ = None;
        XFlush(display_);
    }

    Window partsWindow_ = None;
    Atom partsProperty_ = None, partsTarget_ = None, partsType_ = None, incr_ = None;
    std::string parts_;
    size_t partsSent_ = 0;
    int partsPasted_ = 0;

    Display* display_ = nullptr;
    Window window_ = None;
    Atom clipboard_ = None, property_ = None, textTarget_ = None, bmpTarget_ = None;
    std::string text_, bmp_;
    std::thread server_;
    std::atomic<bool> stop_{false};
};

HGLOBAL Block(const std::string& bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

std::string Bytes(ClipboardHandle handle) {
    auto* bytes = static_cast<const char*>(GlobalLock(handle));
    std::string out(bytes, GlobalSize(handle));
    GlobalUnlock(handle);
    return out;
}

void Put32(std::string& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

// A packed DIB of width 2 and height 2; its colour table (colours entries)
// and pixels are filled with a counting pattern.
std::string Dib(uint16_t bitCount, uint32_t compression, uint32_t colours, size_t tableAndPixels) {
    std::string dib;
    Put32(dib, 40);
    Put32(dib, 2);
    Put32(dib, 2);
    dib += std::string("\x01\x00", 2);
    dib += static_cast<char>(bitCount & 0xFF);
    dib += static_cast<char>(bitCount >> 8);
    Put32(dib, compression);
    Put32(dib, 0);
    Put32(dib, 2835);
    Put32(dib, 2835);
    Put32(dib, colours);
    Put32(dib, 0);
    for (size_t i = 0; i < tableAndPixels; ++i)
        dib += static_cast<char>(i * 7 + 3);
    return dib;
}

std::string Bmp(const std::string& dib, uint32_t pixelsAt) {
    std::string bmp = "BM";
    Put32(bmp, static_cast<uint32_t>(14 + dib.size()));
    Put32(bmp, 0);
    Put32(bmp, pixelsAt);
    return bmp + dib;
}

class X11ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!X11DesktopClipboard()->available())
            GTEST_SKIP() << "no X11 display";
        SetDesktopClipboard(X11DesktopClipboard());
    }
    void TearDown() override { SetDesktopClipboard(nullptr); }

    static void Put(const char* text, const std::string& dib) {
        HWND window = reinterpret_cast<HWND>(0x404);
        ASSERT_TRUE(OpenClipboard(window));
        EmptyClipboard();
        SetClipboardData(CF_TEXT, Block(std::string(text) + '\0'));
        if (!dib.empty())
            SetClipboardData(CF_DIB, Block(dib));
        CloseClipboard();
    }
};

TEST_F(X11ClipboardTest, OurTextAndPicturesArePastedByAnotherClient) {
    OtherClient other;
    ASSERT_TRUE(other.Connected());
    // The file header tells where the pixels start: after the info header,
    // the colour table (all the entries of its bit count unless it says how
    // many) and a bit-fields DIB's three masks.
    struct Case {
        const char* what;
        std::string dib;
        uint32_t pixelsAt;
    } cases[] = {
        {"24 bits, no table", Dib(24, 0, 0, 16), 54},
        {"8 bits, two colours", Dib(8, 0, 2, 8 + 8), 62},
        {"4 bits, the whole table", Dib(4, 0, 0, 64 + 8), 118},
        {"16 bits with masks", Dib(16, 3, 0, 12 + 8), 66},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put("Men\xFC\r\nzwei", c.dib);
        std::string targets, text, type, bmp;
        ASSERT_TRUE(other.Paste("TARGETS", targets));
        EXPECT_NE(targets.find("UTF8_STRING\n"), std::string::npos) << targets;
        EXPECT_NE(targets.find("image/bmp\n"), std::string::npos) << targets;
        ASSERT_TRUE(other.Paste("UTF8_STRING", text, &type));
        EXPECT_EQ(text, "Men\xC3\xBC\nzwei");
        EXPECT_EQ(type, "UTF8_STRING");
        ASSERT_TRUE(other.Paste("STRING", text, &type));
        EXPECT_EQ(text, "Men\xFC\nzwei");
        EXPECT_EQ(type, "STRING");
        ASSERT_TRUE(other.Paste("image/bmp", bmp));
        EXPECT_EQ(bmp, Bmp(c.dib, c.pixelsAt));
    }

    // Text alone offers no picture, and none is handed out.
    Put("nur Text", {});
    std::string targets, bmp;
    ASSERT_TRUE(other.Paste("TARGETS", targets));
    EXPECT_EQ(targets.find("image/bmp"), std::string::npos) << targets;
    EXPECT_FALSE(other.Paste("image/bmp", bmp));
}

TEST_F(X11ClipboardTest, AnotherClientsTextAndPicturesArePastedHere) {
    Put("ours", Dib(24, 0, 0, 16));
    const std::string dib = Dib(8, 0, 2, 16);
    struct Case {
        const char* target;
        std::string theirs;
        const char* ours; // Windows-1252, CR LF
    } cases[] = {
        {"UTF8_STRING", "theirs \xC3\xA9\nnext \xE2\x82\xAC", "theirs \xE9\r\nnext \x80"},
        {"STRING", "caf\xE9", "caf\xE9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        OtherClient other;
        ASSERT_TRUE(other.Connected());
        ASSERT_TRUE(other.Copy(c.target, c.theirs, Bmp(dib, 62)));
        EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
        EXPECT_EQ(GetClipboardOwner(), nullptr);
        ASSERT_TRUE(OpenClipboard(reinterpret_cast<HWND>(0x405)));
        ClipboardHandle text = GetClipboardData(CF_TEXT);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(static_cast<const char*>(GlobalLock(text)), c.ours);
        GlobalUnlock(text);
        ClipboardHandle picture = GetClipboardData(CF_DIB);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(Bytes(picture), dib);
        CloseClipboard();
    }

    // Once the other client is gone, what we put there again is ours.
    Put("ours again", {});
    std::string text;
    OtherClient other;
    ASSERT_TRUE(other.Paste("UTF8_STRING", text));
    EXPECT_EQ(text, "ours again");
}

TEST_F(X11ClipboardTest, AFieldLinkGoesOutUnderTheProgramsOwnTargetBesideTheText) {
    // Service, topic and item, each ending in a zero byte, as a link is.
    const std::string link("Zerva7\0TEST\0#S1\0", 16);
    HWND window = reinterpret_cast<HWND>(0x406);
    ASSERT_TRUE(OpenClipboard(window));
    EmptyClipboard();
    SetClipboardData(CF_TEXT, Block(std::string("Linked field") + '\0'));
    SetClipboardData(RegisterClipboardFormat("Link"), Block(link));
    CloseClipboard();
    OtherClient other;
    ASSERT_TRUE(other.Connected());
    std::string targets, bytes, text;
    ASSERT_TRUE(other.Paste("TARGETS", targets));
    EXPECT_NE(targets.find("application/x-zerva7-link\n"), std::string::npos) << targets;
    ASSERT_TRUE(other.Paste("application/x-zerva7-link", bytes));
    EXPECT_EQ(bytes, link);
    ASSERT_TRUE(other.Paste("UTF8_STRING", text));
    EXPECT_EQ(text, "Linked field");
    // Text alone carries no link.
    Put("no link", {});
    EXPECT_FALSE(other.Paste("application/x-zerva7-link", bytes));
    EXPECT_FALSE(IsClipboardFormatAvailable(RegisterClipboardFormat("Link")));
}

// The pixels of a 24-bit DIB of width 2 and height 2 (rows bottom up, each
// padded to 8 bytes), top row first as 0xAARRGGBB.
std::vector<uint32_t> Pixels24(const std::string& dib) {
    std::vector<uint32_t> pixels;
    for (int y = 1; y >= 0; --y)
        for (int x = 0; x < 2; ++x) {
            const auto* p = reinterpret_cast<const uint8_t*>(dib.data() + 40 + y * 8 + x * 3);
            pixels.push_back(0xFF000000u | p[2] << 16 | p[1] << 8 | p[0]);
        }
    return pixels;
}

TEST_F(X11ClipboardTest, PicturesGoOutAndComeInAsPng) {
    // Our picture: another client pastes it as a PNG image of its pixels.
    const std::string dib = Dib(24, 0, 0, 16);
    Put("picture", dib);
    OtherClient other;
    ASSERT_TRUE(other.Connected());
    std::string targets, png, type;
    ASSERT_TRUE(other.Paste("TARGETS", targets));
    EXPECT_NE(targets.find("image/png\n"), std::string::npos) << targets;
    ASSERT_TRUE(other.Paste("image/png", png, &type));
    EXPECT_EQ(type, "image/png");
    ImagePixels image;
    ASSERT_TRUE(DecodePngImage(reinterpret_cast<const uint8_t*>(png.data()), static_cast<uint32_t>(png.size()),
                               image));
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.pixels, Pixels24(dib));

    // A 16-bit picture with masks has no PNG form; it still goes as BMP.
    Put("masks", Dib(16, 3, 0, 12 + 8));
    ASSERT_TRUE(other.Paste("TARGETS", targets));
    EXPECT_EQ(targets.find("image/png"), std::string::npos) << targets;
    EXPECT_NE(targets.find("image/bmp"), std::string::npos) << targets;

    // Another client's PNG image comes here as a DIB of its pixels.
    {
        OtherClient theirs;
        ASSERT_TRUE(theirs.Copy("UTF8_STRING", "theirs", png, "image/png"));
        ASSERT_TRUE(IsClipboardFormatAvailable(CF_DIB));
        ASSERT_TRUE(OpenClipboard(reinterpret_cast<HWND>(0x406)));
        ClipboardHandle picture = GetClipboardData(CF_DIB);
        ASSERT_NE(picture, nullptr);
        std::string bytes = Bytes(picture);
        CloseClipboard();
        ASSERT_GE(bytes.size(), 40u + 16u);
        EXPECT_EQ(Pixels24(bytes), Pixels24(dib));
    }
}

// Content larger than one part goes in parts (INCR) both ways: ours to
// another client and another client's to us, every byte arriving.
TEST_F(X11ClipboardTest, LargeContentGoesInParts) {
    std::string large;
    for (size_t i = 0; i < 700 * 1024; ++i)
        large += static_cast<char>('a' + i % 26);
    Put(large.c_str(), {});
    OtherClient other;
    ASSERT_TRUE(other.Connected());
    std::string pasted, type;
    ASSERT_TRUE(other.Paste("UTF8_STRING", pasted, &type));
    EXPECT_EQ(type, "UTF8_STRING");
    EXPECT_GT(other.PartsPasted(), 1);
    EXPECT_EQ(pasted.size(), large.size());
    EXPECT_TRUE(pasted == large);

    OtherClient theirs;
    ASSERT_TRUE(theirs.Copy("UTF8_STRING", large + "!", {}));
    ASSERT_TRUE(OpenClipboard(reinterpret_cast<HWND>(0x407)));
    ClipboardHandle text = GetClipboardData(CF_TEXT);
    ASSERT_NE(text, nullptr);
    std::string ours = static_cast<const char*>(GlobalLock(text));
    GlobalUnlock(text);
    CloseClipboard();
    EXPECT_EQ(ours.size(), large.size() + 1);
    EXPECT_TRUE(ours == large + "!");
}

// What the other clients send is checked before it is read: a BMP whose
// bytes end before its pixels do, or which is compressed, has no PNG form;
// bytes that are no PNG give no picture.
TEST(PictureFiles, BrokenFilesConvertToNothing) {
    const std::string bmp = Bmp(Dib(24, 0, 0, 16), 54);
    ASSERT_FALSE(PngFromBmp(bmp).empty());
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"cut short", bmp.substr(0, bmp.size() - 1)},
        {"pixels said to start past the end", Bmp(Dib(24, 0, 0, 16), 60)},
        {"run-length compressed", Bmp(Dib(8, 1, 2, 16), 62)},
        {"no file header", Dib(24, 0, 0, 16)},
        {"empty", std::string()},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(PngFromBmp(c.bytes).empty()) << c.what;
    EXPECT_TRUE(BmpFromPng("\x89PNG not really").empty());
    EXPECT_TRUE(BmpFromPng(std::string()).empty());
}

} // namespace

#endif
