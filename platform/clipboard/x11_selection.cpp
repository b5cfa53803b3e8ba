// The CLIPBOARD selection through Xlib.
#include "platform/clipboard/x11_selection.h"

#include <atomic>
#include <chrono>
#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clipboard/picture_files.h"

#ifdef ZERVA_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

// Run on the thread that asks for content, by OwnedHere and WaitForOwner; the serving thread does
// not call it.
void (*waitHook)() = nullptr;

// The target under which instances of the program hand each other a field
// link: the bytes of the "Link" format as they stand.
[[maybe_unused]] constexpr const char* LinkTarget = "application/x-zerva7-link";

#ifdef ZERVA_HAVE_X11

// False makes the display create a name it does not know yet, so an atom is there even if no other
// client has used it. The member property names the place on the asking window where the
// selection's owner is told to leave its answer.
struct Atoms {
    Atom clipboard, targets, utf8, text, plain, bmp, png, link, incr, property;
    explicit Atoms(Display* d)
        : clipboard(XInternAtom(d, "CLIPBOARD", False)), targets(XInternAtom(d, "TARGETS", False)),
          utf8(XInternAtom(d, "UTF8_STRING", False)), text(XInternAtom(d, "TEXT", False)),
          plain(XInternAtom(d, "text/plain;charset=utf-8", False)), bmp(XInternAtom(d, "image/bmp", False)),
          png(XInternAtom(d, "image/png", False)), link(XInternAtom(d, LinkTarget, False)),
          incr(XInternAtom(d, "INCR", False)), property(XInternAtom(d, "ZERVA_SELECTION", False)) {}
};

// Latin-1 from UTF-8 (code points above 255 become '?') and back.
std::string Latin1(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        // Only two-byte sequences can hold a code below 256: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
        // The others get 0x100, which the next line turns into one '?' for the whole sequence. A
        // second byte cut off at the end of the string counts as 0.
        unsigned code =
            length == 2 ? ((c & 0x1F) << 6) | (i + 1 < utf8.size() ? utf8[i + 1] & 0x3F : 0) : 0x100;
        out += code < 0x100 ? static_cast<char>(code) : '?';
        i += length;
    }
    return out;
}

std::string Utf8FromLatin1(const std::string& latin1) {
    std::string out;
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // Codes 0x80 to 0xFF always take two bytes: 0xE9 becomes 0xC0 | 3 = C3, then 0x80 |
            // 0x29 = A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Work is split by connection: once the constructor has started the thread, owner_ belongs to it
// until it is joined, while asker_ is used by the callers of Text, Picture and Link. An offer
// crosses over through the pending strings under mutex_, with a byte in the pipe to wake the
// thread. Without a display asker_ stays null, and each public call gives up at once.
class X11Selection {
public:
    X11Selection() {
        const char* name = std::getenv("DISPLAY");
        if (!name || !*name)
            return;
        owner_ = XOpenDisplay(name);
        asker_ = XOpenDisplay(name);
        if (!owner_ || !asker_ || pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
            Close();
            return;
        }
        ownerAtoms_ = std::make_unique<Atoms>(owner_);
        askerAtoms_ = std::make_unique<Atoms>(asker_);
        ownerWindow_ = XCreateSimpleWindow(owner_, DefaultRootWindow(owner_), 0, 0, 1, 1, 0, 0, 0);
        askerWindow_ = XCreateSimpleWindow(asker_, DefaultRootWindow(asker_), 0, 0, 1, 1, 0, 0, 0);
        // The parts of an incremental transfer are announced by property
        // changes.
        XSelectInput(asker_, askerWindow_, PropertyChangeMask);
        // Both windows must exist on the display before they are used across connections:
        // OwnedHere compares ownerWindow_ with an answer that came over asker_.
        XSync(owner_, False);
        XSync(asker_, False);
        // Both limits count units of 4 bytes, and the extended one is 0 where the display lacks
        // large requests. 1024 bytes are left for the request's own header: 65535 units give
        // 262140 - 1024 = 261116 bytes, which is less than IncrementalAbove.
        long most = XExtendedMaxRequestSize(owner_);
        maxBytes_ = static_cast<size_t>((most ? most : XMaxRequestSize(owner_)) * 4 - 1024);
        // Started last, since Serve uses the atoms, the window and maxBytes_ without further
        // checks.
        server_ = std::thread([this] { Serve(); });
    }
    ~X11Selection() {
        // The thread is joined before Close, because it still uses owner_ and the pipe. It was
        // never started if the display could not be opened.
        if (server_.joinable()) {
            stop_ = true;
            Wake();
            server_.join();
        }
        Close();
    }
    X11Selection(const X11Selection&) = delete;
    X11Selection& operator=(const X11Selection&) = delete;

    bool Available() const { return asker_ != nullptr; }

    // Takes the selection with the content; false when the display did not
    // give it.
    bool Offer(const std::string& utf8, const std::string& bmp, const std::string& link) {
        if (!Available())
            return false;
        // The lock is held until wait_for releases it, so the thread cannot take half an offer,
        // nor signal before this side is waiting. offerTaken_ means something only once offerDone_
        // is set, hence the test of both.
        std::unique_lock lock(mutex_);
        pendingText_ = utf8;
        pendingPicture_ = bmp;
        pendingLink_ = link;
        offerPending_ = true;
        offerDone_ = false;
        Wake();
        done_.wait_for(lock, std::chrono::seconds(2), [this] { return offerDone_; });
        return offerDone_ && offerTaken_;
    }

    bool Text(std::string& utf8) {
        if (!Available())
            return false;
        // Content of our own is copied straight from memory. TakeOffer stores it and takes the
        // selection under the same mutex, so whoever sees ownerWindow_ as the owner and then locks
        // does not find the content from before that offer.
        if (OwnedHere()) {
            std::lock_guard lock(mutex_);
            utf8 = text_;
            return !text_.empty();
        }
        if (Ask(askerAtoms_->utf8, utf8))
            return true;
        // Owners that know no UTF8_STRING may still give STRING, which is Latin-1. Each Ask has
        // its own time limit, so a silent owner can cost two waits.
        std::string latin1;
        if (!Ask(XA_STRING, latin1))
            return false;
        utf8 = Utf8FromLatin1(latin1);
        return true;
    }

    bool Picture(std::string& bmp) {
        if (!Available())
            return false;
        if (OwnedHere()) {
            std::lock_guard lock(mutex_);
            bmp = picture_;
            return !picture_.empty();
        }
        // A PNG image first, which most programs put; else a BMP file.
        std::string png;
        if (Ask(askerAtoms_->png, png)) {
            // A PNG that cannot be decoded does not end the search; the BMP target is tried next.
            bmp = BmpFromPng(png);
            if (!bmp.empty())
                return true;
        }
        // 14 bytes are the BMP file header alone, so anything that short holds no picture.
        return Ask(askerAtoms_->bmp, bmp) && bmp.size() > 14;
    }

    bool Link(std::string& link) {
        if (!Available())
            return false;
        if (OwnedHere()) {
            std::lock_guard lock(mutex_);
            link = link_;
            return !link_.empty();
        }
        return Ask(askerAtoms_->link, link) && !link.empty();
    }

private:
    void Close() {
        if (owner_)
            XCloseDisplay(owner_);
        if (asker_)
            XCloseDisplay(asker_);
        // Resetting everything makes a second call harmless and lets Available report false after
        // a failed start.
        owner_ = asker_ = nullptr;
        for (int& end : wake_) {
            if (end >= 0)
                close(end);
            end = -1;
        }
    }

    void Wake() {
        char byte = 1;
        // The pipe does not block. If it is full the write fails, but the bytes already in it wake
        // the thread just as well.
        [[maybe_unused]] ssize_t written = write(wake_[1], &byte, 1);
    }

    // Asked of the display itself: the thread may not have heard yet that
    // another client took the selection. The hook runs first, so that a
    // library on the program's thread has sent what it did to the selection.
    bool OwnedHere() {
        if (waitHook)
            waitHook();
        return XGetSelectionOwner(asker_, askerAtoms_->clipboard) == ownerWindow_;
    }

    // False once the time is up; else a short wait for the owner's answer,
    // the hook run first.
    bool WaitForOwner(std::chrono::steady_clock::time_point until) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        if (waitHook)
            waitHook();
        // The wait is cut into slices of 5 ms so that the hook runs again soon even when nothing
        // arrives. If this process owns the selection through another library, only the hook gets
        // that library to answer.
        pollfd ready{ConnectionNumber(asker_), POLLIN, 0};
        poll(&ready, 1, 5);
        return true;
    }

    // The owner's content for the target, from this thread.
    bool Ask(Atom target, std::string& bytes) {
        const Atoms& a = *askerAtoms_;
        if (XGetSelectionOwner(asker_, a.clipboard) == None)
            return false;
        // Clears what an earlier request may have left, so that it cannot be read as the answer to
        // this one.
        XDeleteProperty(asker_, askerWindow_, a.property);
        XConvertSelection(asker_, a.clipboard, target, a.property, askerWindow_, CurrentTime);
        XFlush(asker_);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        for (;;) {
            XEvent event;
            // XPending also counts events Xlib has already read from the socket, which poll would
            // not report. They have to be used up before waiting. Other events, such as the
            // property changes of the answer itself, are dropped here.
            while (XPending(asker_)) {
                XNextEvent(asker_, &event);
                if (event.type == SelectionNotify && event.xselection.requestor == askerWindow_)
                    return event.xselection.property != None && Read(bytes);
            }
            if (!WaitForOwner(until))
                return false;
        }
    }

    // The property's bytes, deleted once read; type gets its type.
    bool TakeProperty(std::string& bytes, Atom& type) {
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // The length counts units of 4 bytes, so LONG_MAX / 4 asks for everything. True deletes
        // the property once it is read whole, which for INCR is also the signal to send the next
        // part.
        int status = XGetWindowProperty(asker_, askerWindow_, askerAtoms_->property, 0, LONG_MAX / 4, True,
                                        AnyPropertyType, &type, &format, &count, &after, &data);
        // Format 8 makes count a number of bytes. An INCR announcement has format 32 and carries
        // only a size, so it is accepted without filling bytes. A property that does not exist has
        // format 0 and fails.
        bool good = status == Success && (format == 8 || type == askerAtoms_->incr);
        if (good && format == 8)
            bytes.assign(reinterpret_cast<const char*>(data), count);
        if (data)
            XFree(data);
        return good;
    }

    bool Read(std::string& bytes) {
        Atom type = None;
        if (!TakeProperty(bytes, type))
            return false;
        return type != askerAtoms_->incr || ReadIncrementally(bytes);
    }

    // An incremental transfer: deleting the property asked for the first
    // part; each part comes as a new value of the property, and an empty
    // one ends it. Each part is waited for a second at most, and the whole
    // may not grow past the limit.
    bool ReadIncrementally(std::string& bytes) {
        // TakeProperty left bytes as the caller passed it when it met INCR, so old content is
        // removed before parts are added.
        bytes.clear();
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        for (;;) {
            XEvent event;
            while (XPending(asker_)) {
                XNextEvent(asker_, &event);
                // Our own deletions raise events for the same property too; only a new value means
                // that a part is there.
                if (event.type != PropertyNotify || event.xproperty.window != askerWindow_ ||
                    event.xproperty.atom != askerAtoms_->property || event.xproperty.state != PropertyNewValue)
                    continue;
                std::string part;
                Atom type = None;
                if (!TakeProperty(part, type))
                    return false;
                if (part.empty())
                    return true;
                if (bytes.size() + part.size() > LargestTransfer)
                    return false;
                bytes += part;
                // The second starts anew with each part, so a long transfer may go on as long as
                // its owner keeps sending.
                until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            }
            if (!WaitForOwner(until))
                return false;
        }
    }

    void Serve() {
        for (;;) {
            pollfd ready[2] = {{ConnectionNumber(owner_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
            // Events already in Xlib's queue would not wake poll, so it is entered only when the
            // queue is empty. When it is skipped, revents stays 0 and the pipe is drained in a
            // later round.
            if (!XPending(owner_))
                poll(ready, 2, 100);
            if (stop_)
                return;
            // Drained before TakeOffer looks: an offer made after the draining leaves a new byte,
            // so the next poll returns at once.
            if (ready[1].revents & POLLIN) {
                char drain[64];
                while (read(wake_[0], drain, sizeof drain) > 0) {
                }
            }
            TakeOffer();
            while (XPending(owner_)) {
                XEvent event;
                XNextEvent(owner_, &event);
                if (event.type == SelectionRequest)
                    Answer(event.xselectionrequest);
                else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete)
                    SendNextPart(event.xproperty.window, event.xproperty.atom);
                else if (event.type == SelectionClear) {
                    std::lock_guard lock(mutex_);
                    text_.clear();
                    picture_.clear();
                    png_.clear();
                    link_.clear();
                }
            }
        }
    }

    void TakeOffer() {
        std::lock_guard lock(mutex_);
        if (!offerPending_)
            return;
        offerPending_ = false;
        text_ = pendingText_;
        picture_ = pendingPicture_;
        link_ = pendingLink_;
        // Converted once here, so that Answer can serve image/png at once. If the conversion fails
        // png_ is empty, and only image/bmp is listed.
        png_ = picture_.empty() ? std::string() : PngFromBmp(picture_);
        // Setting the owner brings no reply, so asking for it afterwards is how a refusal is
        // noticed.
        XSetSelectionOwner(owner_, ownerAtoms_->clipboard, ownerWindow_, CurrentTime);
        offerTaken_ = XGetSelectionOwner(owner_, ownerAtoms_->clipboard) == ownerWindow_;
        offerDone_ = true;
        done_.notify_all();
    }

    void Answer(const XSelectionRequestEvent& request) {
        const Atoms& a = *ownerAtoms_;
        // Old clients may send no property; by convention the target's name then serves as the
        // property.
        Atom property = request.property == None ? request.target : request.property;
        bool answered = false;
        {
            // Held through Put, which therefore must not lock mutex_ itself; SendNextPart is
            // called straight from Serve and takes its own lock.
            std::lock_guard lock(mutex_);
            bool isText = request.target == a.utf8 || request.target == a.plain || request.target == a.text ||
                          request.target == XA_STRING;
            std::string bytes;
            Atom type = None;
            if (request.target == a.targets) {
                // Only formats that have content now are listed. Xlib takes format 32 data as an
                // array of longs, which is what an Atom is in memory.
                std::vector<Atom> list{a.targets};
                if (!text_.empty())
                    list.insert(list.end(), {a.utf8, a.plain, a.text, XA_STRING});
                if (!png_.empty())
                    list.push_back(a.png);
                if (!picture_.empty())
                    list.push_back(a.bmp);
                if (!link_.empty())
                    list.push_back(a.link);
                XChangeProperty(owner_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(list.data()), static_cast<int>(list.size()));
                answered = true;
            } else if (isText && !text_.empty()) {
                bytes = request.target == XA_STRING ? Latin1(text_) : text_;
                // TEXT leaves the encoding to the owner, so the type says which was used:
                // UTF8_STRING. The other text targets are answered under their own name.
                type = request.target == XA_STRING ? XA_STRING
                       : request.target == a.text  ? a.utf8
                                                   : request.target;
            } else if (request.target == a.bmp && !picture_.empty()) {
                bytes = picture_;
                type = a.bmp;
            } else if (request.target == a.png && !png_.empty()) {
                bytes = png_;
                type = a.png;
            } else if (request.target == a.link && !link_.empty()) {
                bytes = link_;
                type = a.link;
            }
            if (type != None)
                answered = Put(request.requestor, property, type, std::move(bytes));
        }
        // Sent in every case and only after the property has been written, because the requestor
        // reads it on this event. None tells it that the target is refused or that no transfer
        // could be started.
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = owner_;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.property = answered ? property : None;
        reply.xselection.time = request.time;
        XSendEvent(owner_, request.requestor, False, NoEventMask, &reply);
        XFlush(owner_);
    }

    // The bytes into the requestor's property: at once when they are small,
    // else in parts (INCR): the property first gets their size, and each
    // time the requestor deletes it, the next part, an empty one last. A
    // requestor that stops asking is given up after a few seconds.
    bool Put(Window requestor, Atom property, Atom type, std::string bytes) {
        if (bytes.size() <= std::min(maxBytes_, IncrementalAbove)) {
            XChangeProperty(owner_, requestor, property, type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
            return true;
        }
        // Transfers given up by their requestors are cleared before counting, so that they do not
        // hold the places of new ones. This is the only point where they are looked for.
        DropStaleTransfers();
        if (transfers_.size() >= MostTransfers)
            return false;
        // Selected before the INCR value is written, else the deletion that asks for the first
        // part could go unnoticed. Event masks are kept per client, so the requestor's own choice
        // on its window is untouched.
        XSelectInput(owner_, requestor, PropertyChangeMask);
        long size = static_cast<long>(std::min<size_t>(bytes.size(), LONG_MAX));
        XChangeProperty(owner_, requestor, property, ownerAtoms_->incr, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&size), 1);
        transfers_.push_back(
            Transfer{requestor, property, type, std::move(bytes), 0, std::chrono::steady_clock::now()});
        return true;
    }

    void SendNextPart(Window requestor, Atom property) {
        std::lock_guard lock(mutex_);
        for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
            if (it->requestor != requestor || it->property != property)
                continue;
            // 600000 bytes go as 262144, 262144 and 75712 where maxBytes_ allows it, then as 0,
            // which is the empty part that ends the transfer.
            size_t part = std::min(it->bytes.size() - it->sent, std::min(maxBytes_, IncrementalAbove));
            XChangeProperty(owner_, requestor, property, it->type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(it->bytes.data() + it->sent),
                            static_cast<int>(part));
            it->sent += part;
            it->last = std::chrono::steady_clock::now();
            // The empty part has gone: the transfer is over.
            if (part == 0) {
                // Erased before StopWatching, which keeps the watch as long as it finds a transfer
                // for this requestor.
                transfers_.erase(it);
                StopWatching(requestor);
            }
            XFlush(owner_);
            return;
        }
    }

    void DropStaleTransfers() {
        auto now = std::chrono::steady_clock::now();
        for (auto it = transfers_.begin(); it != transfers_.end();)
            if (now - it->last > std::chrono::seconds(5)) {
                Window requestor = it->requestor;
                it = transfers_.erase(it);
                StopWatching(requestor);
            } else {
                ++it;
            }
    }

    // The requestor's property changes are no longer wanted once none of
    // its transfers is left.
    void StopWatching(Window requestor) {
        for (const Transfer& t : transfers_)
            if (t.requestor == requestor)
                return;
        XSelectInput(owner_, requestor, NoEventMask);
    }

    // Holds its own copy of the bytes, so a transfer under way goes on unchanged when a new offer
    // replaces the content or another client takes the selection. last is the time of the latest
    // part, from which DropStaleTransfers counts its five seconds.
    struct Transfer {
        Window requestor;
        Atom property;
        Atom type;
        std::string bytes;
        size_t sent;
        std::chrono::steady_clock::time_point last;
    };
    // Content above this size goes in parts of this size.
    static constexpr size_t IncrementalAbove = 256 * 1024;
    static constexpr size_t MostTransfers = 8;
    // The most another client's content may bring in.
    static constexpr size_t LargestTransfer = 64 * 1024 * 1024;
    // Touched by the serving thread alone, in the order in which the transfers began.
    std::vector<Transfer> transfers_;

    Display* owner_ = nullptr;
    Display* asker_ = nullptr;
    std::unique_ptr<Atoms> ownerAtoms_;
    std::unique_ptr<Atoms> askerAtoms_;
    Window ownerWindow_ = None;
    Window askerWindow_ = None;
    size_t maxBytes_ = 0;
    int wake_[2] = {-1, -1};
    std::thread server_;
    // Atomic because Serve reads it without holding mutex_.
    std::atomic<bool> stop_{false};

    std::mutex mutex_;
    std::condition_variable done_;
    std::string text_, picture_, png_, link_;                // what the thread serves while it owns the selection
    std::string pendingText_, pendingPicture_, pendingLink_; // an offer the thread has yet to take
    bool offerPending_ = false;
    bool offerDone_ = false;
    bool offerTaken_ = false;
};

X11Selection& Selection() {
    // Opened at the first call and kept until the program ends, when the destructor stops the
    // thread.
    static X11Selection selection;
    return selection;
}

bool Available() {
    return Selection().Available();
}
bool SetText(const std::string& utf8) {
    // The empty picture and link replace those of an earlier offer, so text set alone does not
    // leave an old picture beside it.
    return Selection().Offer(utf8, {}, {});
}
bool GetText(std::string& utf8) {
    return Selection().Text(utf8);
}
bool SetContent(const std::string& utf8, const std::string& bmp) {
    return Selection().Offer(utf8, bmp, {});
}
bool GetPicture(std::string& bmp) {
    return Selection().Picture(bmp);
}
bool SetContentWithLink(const std::string& utf8, const std::string& bmp, const std::string& link) {
    return Selection().Offer(utf8, bmp, link);
}
bool GetLink(std::string& link) {
    return Selection().Link(link);
}

// Filled by position: the order must follow the members of DesktopClipboard.
const DesktopClipboard X11{Available, SetText, GetText, SetContent, GetPicture, SetContentWithLink, GetLink};

#else

bool Unavailable() {
    return false;
}
// The remaining members keep their null defaults, so available is the one function that may be
// called here.
const DesktopClipboard X11{Unavailable, nullptr, nullptr};

#endif

} // namespace

const DesktopClipboard* X11DesktopClipboard() {
    return &X11;
}

void SetX11SelectionWaitHook(void (*hook)()) {
    waitHook = hook;
}

} // namespace platform
