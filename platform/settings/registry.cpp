/*
 * Keeps a tree of keys and typed values in one text file and answers handle-based calls from a
 * copy of it in memory. A call turns its handle into an upper-cased path, which is also how the
 * copy is indexed. Reads compare the file's stamp with the remembered one and load again on a
 * difference; changes go through Mutate, which locks, reloads, applies the change and replaces the
 * file. The copy and the handle table are process-wide, and a handle stands for a path, not a
 * pointer, so it outlives a reload.
 */
#include "platform/settings/registry.h"

#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/base/character_classes.h"
#include "platform/base/last_error.h"
#include "platform/settings/settings_files.h"

namespace platform {

namespace {

// Parse demands this exact first line, so changing it makes files already written read as empty.
constexpr const char* FileHeader = "ZERVA REGISTRY 1";

struct Value {
    std::string name; // as created
    uint32_t type = REG_NONE;
    std::string bytes;
};

// A key has no list of its children; they are found by the prefix their paths share in the store's
// map.
struct Key {
    std::string path; // as created, root included
    std::vector<Value> values;
};

// What identifies one version of the registry file; a replaced file is a
// new inode.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    // Two missing files compare equal, because StampOf leaves the other fields at their defaults;
    // an absent registry is therefore not loaded again at each read.
    bool operator==(const FileStamp& other) const {
        return exists == other.exists && device == other.device && inode == other.inode &&
               size == other.size && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

struct Store {
    std::string file; // path of the file the keys were loaded from
    FileStamp stamp;
    bool loaded = false;
    // RegDeleteKey relies on the ordering: all keys below a path sort together, starting at the
    // path followed by "\".
    std::map<std::string, Key> keys; // by upper-cased path
};

Store g_store;
// Closing clears a slot and does not remove it, since removal would shift the handles behind it.
// An empty string can mark a free slot because a real path begins with a root name.
std::vector<std::string> g_openKeys; // upper-cased path of handle i + 1; empty when free

// Map keys, lookups and value names must all pass through here; a path folded in another way would
// miss its entry.
std::string UpperCased(const std::string& text) {
    std::string copy = text;
    CharUpperBuff(reinterpret_cast<uint8_t*>(copy.data()), static_cast<uint32_t>(copy.size()));
    return copy;
}

// Null means that the handle is not a root. PathOfHandle uses these names as folded paths without
// folding them, so they must stay in upper case.
const char* RootName(HKEY key) {
    switch (key) {
    case HKEY_CLASSES_ROOT:
        return "HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER:
        return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE:
        return "HKEY_LOCAL_MACHINE";
    case HKEY_USERS:
        return "HKEY_USERS";
    default:
        return nullptr;
    }
}

bool IsRootPath(const std::string& upperPath) {
    return upperPath.find('\\') == std::string::npos;
}

// --- the stored form -------------------------------------------------------

std::string Escaped(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // The format splits on blanks and line feeds and encloses names in quotes, so none of
        // these may appear raw: "My Key" becomes "My%20Key". The "%" itself becomes "%25", so that
        // reading back is unambiguous.
        if (c <= 0x20 || c >= 0x7F || c == '%' || c == '"') {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Fails on a "%" without two hexadecimal digits after it, as in "a%2", where the second digit
// counts as -1. On failure out holds the part decoded so far, and Parse drops the line.
bool Unescaped(const std::string& text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0)
            return false;
        out += static_cast<char>(high * 16 + low);
        // This lands on the second digit; the loop's own step then passes it.
        i += 2;
    }
    return true;
}

// Turns digit pairs into bytes, "4142" into "AB". An odd length is refused before the loop, which
// reads two digits at a time.
bool FromHex(const std::string& text, std::string& out) {
    out.clear();
    if (text.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = HexDigit(text[i]);
        int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        out += static_cast<char>(high * 16 + low);
    }
    return true;
}

std::string ToHex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Splits on blanks alone and yields no empty words. Paths and names stay in one piece because
// Escaped leaves no blank in them.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    size_t start = 0;
    while (start < line.size()) {
        size_t end = line.find(' ', start);
        if (end == std::string::npos)
            end = line.size();
        if (end > start)
            words.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

void Parse(const std::string& contents, std::map<std::string, Key>& keys) {
    keys.clear();
    // Points into the map. It stays valid while further keys are added, because std::map does not
    // move its elements.
    Key* current = nullptr;
    size_t start = 0;
    bool first = true;
    while (start < contents.size()) {
        size_t end = contents.find('\n', start);
        if (end == std::string::npos)
            end = contents.size();
        std::string line = contents.substr(start, end - start);
        start = end + 1;
        if (first) {
            first = false;
            if (line != FileHeader)
                return; // not a registry file: read as empty
            continue;
        }
        std::vector<std::string> words = Words(line);
        std::string text;
        if (words.size() == 2 && words[0] == "key" && Unescaped(words[1], text) && !text.empty()) {
            // A path that occurs twice leads to the same entry: the later spelling wins and the
            // values of both places are kept together.
            Key& key = keys[UpperCased(text)];
            key.path = text;
            current = &key;
            continue;
        }
        // The length check tells the empty name, two quotes, from a single quote that would pass
        // as both front and back. The ":" gives a value without bytes its fourth word, so 'value 1
        // "" :' is a default value of type 1 holding nothing.
        if (current == nullptr || words.size() != 4 || words[0] != "value" || words[2].size() < 2 ||
            words[2].front() != '"' || words[2].back() != '"' || words[3].empty() || words[3][0] != ':')
            continue;
        Value value;
        value.type = static_cast<uint32_t>(std::strtoul(words[1].c_str(), nullptr, 10));
        if (!Unescaped(words[2].substr(1, words[2].size() - 2), value.name) ||
            !FromHex(words[3].substr(1), value.bytes))
            continue;
        current->values.push_back(std::move(value));
    }
}

// Each key line must come before its values, since Parse gives a value to the last key it read. A
// value "My Name" of type 1 with the bytes "AB" is written as 'value 1 "My%20Name" :4142'.
std::string Serialised(const std::map<std::string, Key>& keys) {
    std::string out = std::string(FileHeader) + "\n";
    for (const auto& [upper, key] : keys) {
        out += "key " + Escaped(key.path) + "\n";
        for (const Value& value : key.values)
            out += "value " + std::to_string(value.type) + " \"" + Escaped(value.name) +
                   "\" :" + ToHex(value.bytes) + "\n";
    }
    return out;
}

// --- loading and writing through ---------------------------------------------

std::string RegistryFile() {
    return SettingsFolder() + "registry";
}

FileStamp StampOf(const std::string& path) {
    FileStamp stamp;
    struct stat status;
    if (::stat(path.c_str(), &status) == 0) {
        stamp.exists = true;
        stamp.device = status.st_dev;
        stamp.inode = status.st_ino;
        stamp.size = status.st_size;
        stamp.modified = status.st_mtim;
    }
    return stamp;
}

// Loads the file again when it is another file or was replaced.
void Refresh(bool force) {
    // Asked for on each call because SettingsFolder reads the environment each time; a changed
    // folder then counts as another file.
    std::string file = RegistryFile();
    // The stamp is taken before the contents are read. If the file is replaced in between, the
    // remembered stamp is the older one and the next call loads again; the reverse order could
    // pair old contents with a new stamp.
    FileStamp stamp = StampOf(file);
    if (!force && g_store.loaded && g_store.file == file && g_store.stamp == stamp)
        return;
    std::string contents;
    if (stamp.exists && ReadWholeFile(file, contents))
        Parse(contents, g_store.keys);
    else
        g_store.keys.clear();
    g_store.file = file;
    g_store.stamp = stamp;
    g_store.loaded = true;
}

// Holds the lock that orders the writers of every process.
class WriterLock {
public:
    // The lock is on a file of its own because the registry file is replaced by a rename: a lock
    // on it would stay with the old inode while the next writer locked the new one. After any
    // failure the descriptor is -1, so callers must ask Held.
    WriterLock() {
        if (!MakeSettingsFolder())
            return;
        m_descriptor =
            ::open((SettingsFolder() + "registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_descriptor < 0)
            return;
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_len = 1;
        // Waits until the lock is free. It belongs to this one opening of the file, so closing
        // another descriptor of the same file does not drop it, and it ends with the process if
        // that dies.
        if (::fcntl(m_descriptor, F_OFD_SETLKW, &lock) != 0) {
            ::close(m_descriptor);
            m_descriptor = -1;
        }
    }
    // Closing releases the lock. The lock file itself stays, because removing it would let two
    // writers lock different inodes under one name.
    ~WriterLock() {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    bool Held() const { return m_descriptor >= 0; }

private:
    int m_descriptor = -1;
};

// Runs change on the current keys and writes them through when it answers
// success. A failed write leaves the file as it was and the keys are read
// from it again.
template <typename Change> int32_t Mutate(Change change) {
    // Held until the function returns, so that reading, changing, replacing and stamping are one
    // step to other writers.
    WriterLock lock;
    if (!lock.Held()) {
        SetLastErrorFromErrno();
        return static_cast<int32_t>(GetLastError());
    }
    // Forced, so that the change builds on what the file holds now, whatever the stamp says.
    Refresh(true);
    bool changed = false;
    int32_t result = change(changed);
    // Nothing is written when change leaves changed false, as when creating a key that exists. A
    // change must not touch the keys before it answers an error: they would stay altered in
    // memory, with a stamp that still matches the file.
    if (result != ERROR_SUCCESS || !changed)
        return result;
    if (!ReplaceFileContents(g_store.file, Serialised(g_store.keys))) {
        int32_t error = static_cast<int32_t>(GetLastError());
        // Memory now holds a change the file lacks; marking it unloaded makes the next Refresh
        // drop it.
        g_store.loaded = false;
        // A failed write must not be answered as success, even if the last error reads as zero.
        return error != ERROR_SUCCESS ? error : static_cast<int32_t>(ERROR_WRITE_FAULT);
    }
    // Taken under the lock, so it describes the file just written and the next read need not parse
    // it again.
    g_store.stamp = StampOf(g_store.file);
    return ERROR_SUCCESS;
}

// --- handles and paths ---------------------------------------------------------

// The upper-cased and the written path of a handle; false when it is none.
bool PathOfHandle(HKEY key, std::string& upper) {
    if (const char* root = RootName(key)) {
        upper = root;
        return true;
    }
    // Handle n is slot n - 1. Zero is tested first, since key - 1 would wrap around.
    if (key == 0 || key > g_openKeys.size() || g_openKeys[key - 1].empty())
        return false;
    upper = g_openKeys[key - 1];
    return true;
}

// The parts of a sub-key, in the case given; empty parts are skipped.
std::vector<std::string> PartsOf(const char* subKey) {
    std::vector<std::string> parts;
    if (subKey == nullptr)
        return parts;
    std::string part;
    for (const char* p = subKey;; ++p) {
        // The terminating zero also ends a part, which brings in the last one: "\A\\B\" gives "A"
        // and "B".
        if (*p == '\\' || *p == 0) {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
            if (*p == 0)
                break;
        } else {
            part += *p;
        }
    }
    return parts;
}

HKEY NewHandle(const std::string& upper) {
    // The lowest free slot is taken again: with 1, 2 and 3 open, closing 2 makes the next handle
    // 2. A closed handle's number may thus come to name another key.
    for (size_t i = 0; i < g_openKeys.size(); ++i) {
        if (g_openKeys[i].empty()) {
            g_openKeys[i] = upper;
            return i + 1;
        }
    }
    g_openKeys.push_back(upper);
    return g_openKeys.size();
}

// A root counts as existing even when the file holds nothing for it.
bool KeyExists(const std::string& upper) {
    return IsRootPath(upper) || g_store.keys.count(upper) != 0;
}

// The key an open handle names, or the error to answer.
int32_t FindKey(HKEY key, Key*& found) {
    found = nullptr;
    std::string upper;
    if (!PathOfHandle(key, upper))
        return ERROR_INVALID_HANDLE;
    auto entry = g_store.keys.find(upper);
    if (entry != g_store.keys.end()) {
        // Points into the loaded map, so it must not be kept across a Refresh or a deletion of the
        // key.
        found = &entry->second;
        return ERROR_SUCCESS;
    }
    // A root without an entry merely holds nothing yet, and RegSetValueEx depends on being told
    // so. Any other path was present when its handle was opened, so it has gone since.
    return IsRootPath(upper) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
}

Value* FindValue(Key& key, const char* name) {
    // A null name becomes the empty one, which is the key's default value.
    std::string wanted = UpperCased(name == nullptr ? "" : name);
    for (Value& value : key.values)
        if (UpperCased(value.name) == wanted)
            return &value;
    return nullptr;
}

// The checks every open of a key below another begins with: a place for the
// answer, which is cleared, and an open key to start from.
int32_t StartFromKey(HKEY key, HKEY* result, std::string& upper) {
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = 0;
    return PathOfHandle(key, upper) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

} // namespace

int32_t RegOpenKey(HKEY key, const char* subKey, HKEY* result) {
    return RegOpenKeyEx(key, subKey, 0, KEY_ALL_ACCESS, result);
}

int32_t RegOpenKeyEx(HKEY key, const char* subKey, uint32_t options, uint32_t access, HKEY* result) {
    (void)options;
    (void)access;
    std::string upper;
    if (int32_t error = StartFromKey(key, result, upper); error != ERROR_SUCCESS)
        return error;
    Refresh(false);
    // From HKEY_CURRENT_USER, "Software\App" leads to "HKEY_CURRENT_USER\SOFTWARE\APP". A sub-key
    // without parts leaves the path alone, so the same key gets a second handle.
    for (const std::string& part : PartsOf(subKey))
        upper += "\\" + UpperCased(part);
    if (!KeyExists(upper))
        return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(upper);
    return ERROR_SUCCESS;
}

int32_t RegCreateKeyEx(HKEY key, const char* subKey, uint32_t reserved, const char* className,
                       uint32_t options, uint32_t access, const void* security, HKEY* result,
                       uint32_t* disposition) {
    (void)reserved;
    (void)className;
    (void)options;
    (void)access;
    (void)security;
    std::string upper;
    if (int32_t error = StartFromKey(key, result, upper); error != ERROR_SUCCESS)
        return error;
    bool created = false;
    // The function extends upper by reference, so after success it is the path of the last part,
    // ready for NewHandle.
    int32_t answer = Mutate([&](bool& changed) -> int32_t {
        auto start = g_store.keys.find(upper);
        // Checked after the reload, because another program may have deleted the key since the
        // handle was opened.
        if (!IsRootPath(upper) && start == g_store.keys.end())
            return ERROR_KEY_DELETED;
        std::string written = start != g_store.keys.end() ? start->second.path : std::string(RootName(key));
        for (const std::string& part : PartsOf(subKey)) {
            upper += "\\" + UpperCased(part);
            written += "\\" + part;
            auto entry = g_store.keys.find(upper);
            if (entry != g_store.keys.end()) {
                // Keys already there lend their stored case to new ones: with "Software" stored,
                // creating "SOFTWARE\App" records a path ending in "Software\App".
                written = entry->second.path;
                continue;
            }
            // Each missing key on the way gets its own entry, without which RegOpenKeyEx would not
            // find it.
            g_store.keys[upper].path = written;
            created = changed = true;
        }
        return ERROR_SUCCESS;
    });
    if (answer != ERROR_SUCCESS)
        return answer;
    *result = NewHandle(upper);
    if (disposition != nullptr)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

int32_t RegCreateKey(HKEY key, const char* subKey, HKEY* result) {
    return RegCreateKeyEx(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, result,
                          nullptr);
}

int32_t RegCloseKey(HKEY key) {
    // Roots have no slot in the handle table, so closing one changes nothing.
    if (RootName(key) != nullptr)
        return ERROR_SUCCESS;
    if (key == 0 || key > g_openKeys.size() || g_openKeys[key - 1].empty())
        return ERROR_INVALID_HANDLE;
    g_openKeys[key - 1].clear();
    return ERROR_SUCCESS;
}

int32_t RegQueryValueEx(HKEY key, const char* name, uint32_t* reserved, uint32_t* type, uint8_t* data,
                        uint32_t* size) {
    (void)reserved;
    if (data != nullptr && size == nullptr)
        return ERROR_INVALID_PARAMETER;
    Refresh(false);
    Key* found = nullptr;
    int32_t error = FindKey(key, found);
    if (error != ERROR_SUCCESS)
        return error;
    Value* value = FindValue(*found, name);
    if (value == nullptr)
        return ERROR_FILE_NOT_FOUND;
    if (type != nullptr)
        *type = value->type;
    uint32_t needed = static_cast<uint32_t>(value->bytes.size());
    if (data == nullptr) {
        if (size != nullptr)
            *size = needed;
        return ERROR_SUCCESS;
    }
    // The capacity must be saved before size is overwritten with the true length. For a text of 3
    // bytes, room for 4 gives a zero after it and size 3, room for 3 gives the bare bytes, and
    // room for 2 gives ERROR_MORE_DATA with size 3 and no bytes copied.
    uint32_t room = *size;
    *size = needed;
    if (room < needed)
        return ERROR_MORE_DATA;
    std::memcpy(data, value->bytes.data(), needed);
    bool isText = value->type == REG_SZ || value->type == REG_EXPAND_SZ;
    if (isText && room > needed && (needed == 0 || data[needed - 1] != 0))
        data[needed] = 0;
    return ERROR_SUCCESS;
}

int32_t RegSetValueEx(HKEY key, const char* name, uint32_t reserved, uint32_t type, const uint8_t* data,
                      uint32_t size) {
    (void)reserved;
    if (data == nullptr && size != 0)
        return ERROR_INVALID_PARAMETER;
    return Mutate([&](bool& changed) -> int32_t {
        Key* found = nullptr;
        int32_t error = FindKey(key, found);
        if (error == ERROR_FILE_NOT_FOUND) { // a root that holds nothing yet
            std::string upper;
            PathOfHandle(key, upper);
            found = &g_store.keys[upper];
            found->path = RootName(key);
        } else if (error != ERROR_SUCCESS) {
            return error;
        }
        Value* value = FindValue(*found, name);
        if (value == nullptr) {
            // Only a new value takes its name from the caller; one that is replaced keeps the case
            // it was created with.
            found->values.push_back(Value{name == nullptr ? "" : name, type, {}});
            // Fetched after the insertion, which may move the values to new memory.
            value = &found->values.back();
        }
        value->type = type;
        value->bytes.assign(reinterpret_cast<const char*>(data), size);
        changed = true;
        return ERROR_SUCCESS;
    });
}

int32_t RegDeleteValue(HKEY key, const char* name) {
    return Mutate([&](bool& changed) -> int32_t {
        Key* found = nullptr;
        int32_t error = FindKey(key, found);
        if (error != ERROR_SUCCESS)
            return error;
        Value* value = FindValue(*found, name);
        if (value == nullptr)
            return ERROR_FILE_NOT_FOUND;
        // The distance from the first element turns the pointer into the position that erase
        // needs; the other values keep their order.
        found->values.erase(found->values.begin() + (value - found->values.data()));
        changed = true;
        return ERROR_SUCCESS;
    });
}

int32_t RegDeleteKey(HKEY key, const char* subKey) {
    std::string upper;
    if (!PathOfHandle(key, upper))
        return ERROR_INVALID_HANDLE;
    std::vector<std::string> parts = PartsOf(subKey);
    if (parts.empty())
        return ERROR_ACCESS_DENIED; // a key is deleted from its parent
    for (const std::string& part : parts)
        upper += "\\" + UpperCased(part);
    return Mutate([&](bool& changed) -> int32_t {
        auto entry = g_store.keys.find(upper);
        if (entry == g_store.keys.end())
            return ERROR_FILE_NOT_FOUND;
        // The trailing "\" limits the test to real children: below "APP" it matches "APP\X" but
        // not "APPS".
        std::string below = upper + "\\";
        // The first path not before the prefix is a child if there is any, so one look is enough.
        auto child = g_store.keys.lower_bound(below);
        if (child != g_store.keys.end() && child->first.compare(0, below.size(), below) == 0)
            return ERROR_ACCESS_DENIED;
        // The key's values go with it. Handles still open on it answer ERROR_KEY_DELETED from
        // FindKey until a key of that path is created again.
        g_store.keys.erase(entry);
        changed = true;
        return ERROR_SUCCESS;
    });
}

} // namespace platform
