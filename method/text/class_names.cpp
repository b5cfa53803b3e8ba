/*
 * Works out which class and method a command means, from a name, a number or a calculated
 * designator. ResolveMethodCallParameter serves call lines: it locates the designator in parameter
 * 0, tries what earlier lookups kept, then splits the text into library, class and method, and
 * falls back to ResolveClassName. ResolveClassNameParameter fetches the text of parameter 0 and
 * hands it to the same ResolveClassName. Kept results live in the line's KeptCallee or in the
 * process-wide NamedCallees, and both are checked against the classes stamp and the library
 * separator before use.
 */
#include "method/text/class_names.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_session.h"
#include "data/data_errors.h"
#include "data/files/shared_error_text.h"
#include "library/manage/open_libraries.h"
#include "library/store/item_cache.h"
#include "library/store/library.h"
#include "method/method_code.h"
#include "method/method_services.h"
#include "method/store/class_method_table.h"
#include "method/store/parameter_access.h"
#include "method/stored_method_line.h"
#include "method/text/calculation_words.h"
#include "method/text/parameter_kinds.h"

namespace {

constexpr int32_t TextNoSuchClass = 8109;
constexpr int32_t TextWrongClassKind = 8110;
constexpr int32_t TextNumberTooLarge = 8112;

// Parameter kinds of a call's designator.
constexpr int16_t NameKind = 0;
constexpr int16_t ListKind = 4;
constexpr int16_t RawTextKind = 16;
// The longest part of a method designator.
constexpr size_t LongestPart = 255;

// Puts the name at the "$" of the numbered text and leaves the result as the shared error text.
// Its answer is the error code, so a caller can return it directly.
int16_t Explain(int32_t textNumber, const std::string& name) {
    String255 text;
    LoadResourceText(textNumber, text);
    String255 insert(name.c_str());
    text.SubstituteDollar(insert);
    SetSharedErrorText(text);
    return ErrorExplained;
}

std::string Trim(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string AsString(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), static_cast<size_t>(text.Length()));
}

// The guards turn away a missing library and a name that is empty or longer than 255 characters
// before the library is asked. In those cases item and kind keep their earlier values.
bool FindClass(Library* library, const std::string& name, bool sameLibrary, bool visible, int32_t& item,
               int32_t& kind) {
    if (library == nullptr || name.empty() || name.size() > LongestPart)
        return false;
    String255 text(name.c_str());
    return library->FindItem(text, item, kind, sameLibrary, visible);
}

bool AllDigits(const std::string& text) {
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The method of the class named by text: a number up to the largest, or the
// name of one of its methods.
bool FindMethod(const ResolvedClass& owner, const std::string& text, int16_t& number) {
    if (AllDigits(text)) {
        // The length test runs first, so stol is never given a number too long to convert. "00012"
        // is method 12 and "30001" fails. A number is accepted without looking in the method
        // table, so it may be one the class does not have.
        if (text.size() > 5 || std::stol(text) > LargestNamedNumber)
            return false;
        number = static_cast<int16_t>(std::stol(text));
        return true;
    }
    // Without a class there is no method table to search, so only a number can succeed for such an
    // owner.
    if (owner.classItem == 0)
        return false;
    int16_t error = 0;
    ClassMethodTable table(owner.library, owner.classItem, error);
    if (error != 0)
        return false;
    String255 name(text.c_str());
    int16_t found = table.FindMethodWithLinesByName(name);
    if (found < 0)
        return false;
    number = found;
    return true;
}

// The methods that call lines which keep nothing of their own (the lines
// of a method that is not cached, read anew at every run) found by a plain
// name in the caller's class: each holds, as a cached line's KeptCallee
// does, for that class while the classes stamp and the library separator
// are those it was found with. Opening or closing a library, renaming or
// dropping a cached class and changing a method list move the stamp on,
// which empties the table. A few names are kept, the oldest replaced.
class NamedCallees {
public:
    static NamedCallees& Instance() {
        static NamedCallees names;
        return names;
    }
    bool Find(Library* library, int32_t classItem, const uint8_t* name, int32_t length, uint8_t separator,
              int16_t& method) {
        // Entries from an older stamp or another separator are ignored here but stay in place
        // until the next Keep clears them.
        if (m_stamp != LibraryClassesStamp() || m_separator != separator)
            return false;
        // The library is compared by address and never dereferenced. An entry matches only for the
        // same class and a name equal byte for byte, so upper and lower case count as different
        // here.
        for (const Entry& entry : m_entries)
            if (entry.method >= 0 && entry.classItem == classItem && entry.library == library &&
                entry.name.size() == static_cast<size_t>(length) &&
                std::memcmp(entry.name.data(), name, static_cast<size_t>(length)) == 0) {
                method = entry.method;
                return true;
            }
        return false;
    }
    void Keep(Library* library, int32_t classItem, const uint8_t* name, int32_t length, uint8_t separator,
              int16_t method) {
        uint64_t stamp = LibraryClassesStamp();
        if (m_stamp != stamp || m_separator != separator) {
            for (Entry& entry : m_entries)
                entry = Entry();
            m_stamp = stamp;
            m_separator = separator;
            m_next = 0;
        }
        // The slots are used in a ring: the ninth name kept under one stamp replaces the first. No
        // equal entry is looked for, so call this after a failed Find, or one name may take two
        // slots.
        Entry& entry = m_entries[m_next];
        m_next = (m_next + 1) % m_entries.size();
        entry.library = library;
        entry.classItem = classItem;
        entry.name.assign(reinterpret_cast<const char*>(name), static_cast<size_t>(length));
        entry.method = method;
    }

private:
    NamedCallees() = default;
    struct Entry {
        Library* library = nullptr;
        int32_t classItem = 0;
        std::string name;
        // -1 while the entry holds nothing.
        int16_t method = -1;
    };
    std::array<Entry, 8> m_entries;
    size_t m_next = 0;
    uint64_t m_stamp = 0;
    uint8_t m_separator = 0;
};

} // namespace

int16_t ResolveClassName(const CountedString& nameText, Library* classLibrary, int32_t classItem,
                         const ItemAddress& address, ResolvedClass& out, int16_t& number, bool acceptNumber,
                         [[maybe_unused]] bool acceptWildcard, int32_t wantedKind, int32_t otherKind) {
    std::string name = Trim(AsString(nameText));
    if (name.empty())
        return 1;
    // -1 tells the caller that the name carried no number. An empty name returns before this,
    // leaving number as it was.
    number = -1;
    if (acceptNumber) {
        int32_t value = 0;
        int32_t place = 1;
        size_t i = name.size();
        // The digits are read from the right, each times its place: "Main/120" adds 0, 20 and 100,
        // then stops at the "/". The place stops growing at 100000, so a long run of leading zeros
        // cannot overflow, and the test on each digit keeps the value within an int16_t.
        while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9') {
            int32_t digit = (name[i - 1] - '0') * place;
            if (digit >= LargestNamedNumber || (place >= 100000 && name[i - 1] != '0'))
                return Explain(TextNumberTooLarge, name);
            value += digit;
            place = place >= 100000 ? place : place * 10;
            --i;
        }
        size_t digits = name.size() - i;
        // The whole name was digits, so it is a number without a class. Clearing the name sends it
        // to the branch for bare numbers below.
        if (i == 0) {
            number = static_cast<int16_t>(value);
            name.clear();
        } else if (name[i - 1] == '/' && digits > 0) {
            // "Main/120" becomes the class name "Main" with number 120. Digits without a "/"
            // before them belong to the name: "Main2" stays whole and number stays -1.
            number = static_cast<int16_t>(value);
            name.erase(i - 1);
        }
    }
    if (name.empty()) {
        if (number < 0)
            return 1;
        // A bare number up to 11000 is taken in the class passed in. A higher one is a built-in
        // command, such as 11005 for command 5, and has no class, so out is emptied.
        if (number <= BuiltInCommandBase)
            out = {classLibrary, classItem};
        else
            out = {};
        return 0;
    }
    Library* searched = classLibrary != nullptr ? classLibrary : address.m_library;
    const uint8_t separator = MethodWords::Get().LibrarySeparator();
    int32_t item = 0;
    int32_t kind = 0;
    bool found = false;
    size_t split = name.find(static_cast<char>(separator));
    // The split is at the first separator, and something must follow it. If the part before it is
    // no open library, or that library lacks the class, the whole name is still tried below as a
    // class name that contains the separator.
    if (split != std::string::npos && split + 1 < name.size()) {
        String255 libraryName(name.substr(0, split).c_str());
        if (Library* library = OpenLibraries::Find(libraryName)) {
            out = {library, 0};
            found = FindClass(library, name.substr(split + 1), library == searched, true, item, kind);
            if (found)
                out.classItem = item;
        }
    }
    if (!found && FindClass(searched, name, true, true, item, kind)) {
        found = true;
        out = {searched, item};
    }
    if (!found) {
        // Built-in menus ("*" names, with acceptWildcard) and notation paths
        // cannot be resolved yet: both name nothing.
        out = {};
        return Explain(TextNoSuchClass, name);
    }
    // WindowOrMenuKind is not compared as a kind alone: it also admits menu (5) and window (2)
    // classes. When the kind is refused, out still holds the class that was found, so the return
    // value must be checked before out is used.
    bool accepted = wantedKind == AnyClassKind || kind == wantedKind || kind == otherKind ||
                    (wantedKind == WindowOrMenuKind && (kind == MenuClassKind || kind == WindowClassKind));
    if (!accepted)
        return Explain(TextWrongClassKind, name);
    return 0;
}

// The bytes are borrowed, not copied, so they must stay in place for as long as data() is read.
// Null bytes or a length of 0 or less count as empty.
void CallParameterBytes::Keep(const uint8_t* bytes, int32_t length) {
    m_copy.clear();
    m_bytes = bytes;
    m_length = bytes != nullptr && length > 0 ? length : 0;
}

// data() then points into this object's own vector, so hand the object on by reference rather than
// by value.
void CallParameterBytes::Copy(const uint8_t* bytes, int32_t length) {
    if (bytes == nullptr || length <= 0) {
        clear();
        return;
    }
    m_copy.assign(bytes, bytes + length);
    m_bytes = m_copy.data();
    m_length = length;
}

// The call's values are settled in parameter before any lookup of the name, so the early returns
// that find a kept method already carry them. The lookups go from cheapest to dearest: the line's
// slot, the table of names, the split designator, then ResolveClassName.
int16_t ResolveMethodCallParameter(CommandLine& line, Library* classLibrary, int32_t classItem,
                                   const ItemAddress& address, ResolvedClass& out, int16_t& methodNumber,
                                   CallParameterBytes& parameter, bool lock) {
    int16_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    line.GetParameter(0, kind, bytes, length, lock);
    parameter.clear();
    if (bytes == nullptr || length <= 0 || kind == AbsentParameterKind)
        return 1;
    // A line that keeps its bytes keeps where its designator lies in them.
    KeptCallee* slot = line.KeepsParameterBytes(0) ? line.KeptCalleeSlot() : nullptr;
    uint8_t designatorKind = static_cast<uint8_t>(kind);
    const uint8_t* designator = bytes;
    int32_t designatorLength = length;
    bool plainName = false;
    // The same address and length mean the list was already taken apart on an earlier run, so the
    // kept offset and kind replace the parsing. The bytes may be borrowed here because a slot is
    // taken only from a line that keeps them.
    if (slot != nullptr && slot->listBytes == bytes && slot->listLength == length) {
        if (slot->givesValues)
            parameter.Keep(bytes, length);
        designatorKind = slot->designatorKind;
        designator = bytes + slot->designatorOffset;
        designatorLength = slot->designatorLength;
        plainName = slot->plainName;
    } else {
        // The call's values are the whole list (copied unless the line
        // keeps its bytes); the designator is read where it stands and
        // copied only to be evaluated.
        bool givesValues = kind == ListKind && GetSubParameterCount(bytes, length) > 1;
        // The first item of the list is the designator itself, so a list of one item passes no
        // values and parameter stays empty.
        if (givesValues) {
            if (line.KeepsParameterBytes(0))
                parameter.Keep(bytes, length);
            else
                parameter.Copy(bytes, length);
        }
        if (kind == ListKind) {
            int32_t offset = 0;
            // Without a first item there is nothing to call, and the values taken just above are
            // dropped again.
            if (!LocateSubParameter(1, bytes, length, designatorKind, offset, designatorLength, false)) {
                parameter.clear();
                return 1;
            }
            designator = bytes + offset;
        }
        // A "[" marks a name with a calculation inside, which must be evaluated at each run. A
        // plain name can be used as it stands and its result kept. A negative length is raised to
        // 0, since as a size_t it would become huge.
        plainName =
            designatorKind == NameKind &&
            std::memchr(designator, '[', static_cast<size_t>(std::max(designatorLength, 0))) == nullptr;
        if (slot != nullptr) {
            slot->listBytes = bytes;
            slot->listLength = length;
            slot->givesValues = givesValues;
            slot->plainName = plainName;
            slot->designatorKind = designatorKind;
            // An offset is kept rather than a pointer, and the next run adds it to the list's
            // address.
            slot->designatorOffset = static_cast<int32_t>(designator - bytes);
            slot->designatorLength = designatorLength;
        }
    }
    // A name that is not evaluated finds the same method of the caller's
    // class for as long as no class or method list changed.
    KeptCallee* kept = designatorKind == RawTextKind || plainName ? line.KeptCalleeSlot() : nullptr;
    // A method of -1 or less means nothing is kept yet. The separator is part of the check because
    // it decides how a name is split: with another one, a text that was a single method name could
    // become a class and a method.
    if (kept != nullptr && kept->method >= 0 && kept->library == classLibrary &&
        kept->classItem == classItem && kept->stamp == LibraryClassesStamp() &&
        kept->separator == MethodWords::Get().LibrarySeparator()) {
        out = {classLibrary, classItem};
        methodNumber = kept->method;
        return 0;
    }
    // A line that keeps nothing finds a name looked up before in the table
    // of names.
    const auto separatorByte = MethodWords::Get().LibrarySeparator();
    // The shared table is used only when the line offers no slot, so a name is not kept in both
    // places.
    bool named = (designatorKind == RawTextKind || plainName) && kept == nullptr && classLibrary != nullptr &&
                 designatorLength > 0;
    if (named && NamedCallees::Instance().Find(classLibrary, classItem, designator, designatorLength,
                                               separatorByte, methodNumber)) {
        out = {classLibrary, classItem};
        return 0;
    }
    std::string text;
    if (designatorKind == RawTextKind || plainName) {
        text.assign(designator, designator + designatorLength);
    } else {
        std::vector<uint8_t> copied(designator, designator + designatorLength);
        FullValueCell value;
        EvaluateParameter(CurrentDataSession(), address, designatorKind, copied.data(), designatorLength,
                          TypeAnyCharacter, SubtypeNotGiven, value);
        String255 shown;
        value.FormatText(shown, false);
        text = AsString(shown);
    }
    // A bare number is a method of the caller's class. It is neither checked against the method
    // table nor kept, since reading it again costs little.
    if (AllDigits(text) && text.size() <= 5 && std::stol(text) <= LargestNamedNumber) {
        out = {classLibrary, classItem};
        methodNumber = static_cast<int16_t>(std::stol(text));
        return 0;
    }
    // The parts, split at the separators found from the end (the last one
    // may also be "/"): a name alone is a method of the current class.
    const char separator = static_cast<char>(separatorByte);
    std::vector<std::string> parts;
    std::string rest = text;
    // With "." as the separator, "Lib.Win/Open" is cut at the "/" into "Open" and "Lib.Win", and
    // the loop then cuts off "Win", giving Lib, Win, Open. A "/" further to the left is not a cut:
    // "a/b.c" gives "a/b" and "c".
    size_t last = rest.find_last_of(std::string(1, separator) + "/");
    if (last != std::string::npos) {
        parts.insert(parts.begin(), rest.substr(last + 1));
        rest.erase(last);
        for (size_t at; (at = rest.rfind(separator)) != std::string::npos; rest.erase(at))
            parts.insert(parts.begin(), rest.substr(at + 1));
    }
    parts.insert(parts.begin(), rest);
    // An empty part, a part over 255 characters or more than three parts rules out this reading,
    // and the text goes on to ResolveClassName.
    if (!text.empty() && parts.size() <= 3) {
        bool resolved = true;
        for (const std::string& part : parts)
            if (part.empty() || part.size() > LongestPart)
                resolved = false;
        // The class starts as the current one; a library part, then a class
        // part, change it.
        ResolvedClass owner{classLibrary, classItem};
        size_t index = 0;
        // With three parts the first must be an open library, and index moves on to the class
        // part. With two parts the class is sought in the caller's library, or in the address's
        // library when the caller has none.
        if (resolved && parts.size() == 3) {
            String255 libraryName(parts[0].c_str());
            Library* library = OpenLibraries::Find(libraryName);
            resolved = library != nullptr;
            owner = {library, 0};
            index = 1;
        }
        if (resolved && parts.size() >= 2) {
            Library* searched = owner.library != nullptr ? owner.library : address.m_library;
            int32_t item = 0;
            int32_t kindFound = 0;
            resolved = FindClass(searched, parts[index], searched == classLibrary, true, item, kindFound);
            owner = {searched, item};
        }
        int16_t number = 0;
        if (resolved && FindMethod(owner, parts.back(), number)) {
            out = owner;
            methodNumber = number;
            // Only a single-part name may be kept, because a later hit answers with the caller's
            // own class. Keeping "Win/Open" would run the method number of Win in the wrong class.
            if (kept != nullptr && parts.size() == 1 && classLibrary != nullptr) {
                kept->library = classLibrary;
                kept->classItem = classItem;
                kept->stamp = LibraryClassesStamp();
                kept->separator = static_cast<uint8_t>(separator);
                kept->method = number;
            }
            if (named && parts.size() == 1)
                NamedCallees::Instance().Keep(classLibrary, classItem,
                                              reinterpret_cast<const uint8_t*>(text.data()),
                                              static_cast<int32_t>(text.size()), separatorByte, number);
            return 0;
        }
    }
    if (text.empty())
        return 1;
    String255 name(text.c_str());
    // The last attempt reads the text as a class name, perhaps with a number, and sets the error
    // text when that fails too. A text that names just a class answers 0 with methodNumber -1, so
    // callers must check the number as well.
    return ResolveClassName(name, classLibrary, classItem, address, out, methodNumber, true, true,
                            WindowOrMenuKind, AnyClassKind);
}

int16_t ResolveClassNameParameter(CommandLine& line, bool atRunTime, Library* classLibrary, int32_t classItem,
                                  const ItemAddress& address, ResolvedClass& out, int16_t& number,
                                  bool acceptNumber, bool acceptWildcard, int32_t wantedKind,
                                  int32_t otherKind) {
    String255 name;
    if (atRunTime) {
        GetParameterText(line, address, name, true);
    } else {
        MemoryBlock text;
        GetParameterAsText(line, 0, address, true, text, true);
        std::string source(reinterpret_cast<const char*>(text.Data()), static_cast<size_t>(text.Length()));
        // The "[" is looked for in the full text before it is cut to 255 characters, so one beyond
        // the cut still counts. On this return out and number are left untouched.
        if (source.find('[') != std::string::npos)
            return 1;
        name.Copy(String255(source.substr(0, LongestPart).c_str()));
    }
    return ResolveClassName(name, classLibrary, classItem, address, out, number, acceptNumber, acceptWildcard,
                            wantedKind, otherKind);
}
