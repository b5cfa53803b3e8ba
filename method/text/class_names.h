// Class and method names as commands give them: a class name (with its
// library before the library separator), a class name with a number, a
// method number alone, or a method designator of up to three parts
// (library, class, method).
//
// A name is turned into a class address (the library and the class's item
// word; no library and word 0 for a built-in target) and, where asked, a
// number. A failure that the user should read sets the shared error text
// (8109 no such class, 8110 a class of the wrong kind, 8112 a number too
// large, each with the name at its "$") and answers 101; a name that is
// empty or names nothing without an error answers 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CommandLine;
class CountedString;
class Library;
struct ItemAddress;

struct ResolvedClass {
    Library* library = nullptr;
    int32_t classItem = 0;
};

// Kinds of class a command may want: any, and (as the wanted kind) a
// window or a menu; a method found through a notation path is of this kind
// too.
constexpr int32_t AnyClassKind = 0;
constexpr int32_t MenuClassKind = 5;
constexpr int32_t WindowClassKind = 2;
constexpr int32_t WindowOrMenuKind = 20;
// Method numbers from this one up stand for built-in command n - this.
constexpr int32_t BuiltInCommandBase = 11000;
// The largest method or class number a name may carry.
constexpr int32_t LargestNamedNumber = 30000;

int16_t ResolveClassName(const CountedString& name, Library* classLibrary, int32_t classItem,
                         const ItemAddress& address, ResolvedClass& out, int16_t& number, bool acceptNumber,
                         bool acceptWildcard, int32_t wantedKind, int32_t otherKind);

// The parameter bytes of a call: those the line keeps where it keeps them
// (a cached line's), else a copy.
class CallParameterBytes {
public:
    const uint8_t* data() const { return m_bytes; }
    size_t size() const { return static_cast<size_t>(m_length); }
    bool empty() const { return m_length == 0; }
    void clear() {
        m_bytes = nullptr;
        m_length = 0;
        m_copy.clear();
    }
    void Keep(const uint8_t* bytes, int32_t length);
    void Copy(const uint8_t* bytes, int32_t length);

private:
    const uint8_t* m_bytes = nullptr;
    int32_t m_length = 0;
    std::vector<uint8_t> m_copy;
};

// The callee of a method-call line: its class, method number and, when
// parameter 0 is a list of more than one item, the whole parameter as the
// call's parameter bytes. 0 resolved, 1 nothing to call, or 101.
int16_t ResolveMethodCallParameter(CommandLine& line, Library* classLibrary, int32_t classItem,
                                   const ItemAddress& address, ResolvedClass& out, int16_t& methodNumber,
                                   CallParameterBytes& parameter, bool lock);

// The class named by parameter 0 of the line: evaluated at run time,
// otherwise its source text (a name built by a calculation, with "[",
// answers 1: it is known only at run time).
int16_t ResolveClassNameParameter(CommandLine& line, bool atRunTime, Library* classLibrary, int32_t classItem,
                                  const ItemAddress& address, ResolvedClass& out, int16_t& number,
                                  bool acceptNumber, bool acceptWildcard, int32_t wantedKind,
                                  int32_t otherKind);
