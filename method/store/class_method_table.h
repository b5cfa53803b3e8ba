// The accessor of a class's methods, over classes kept in memory.
//
// The class store of the library files comes later; until then the classes
// whose methods can run live here, per library and class item: the class's
// name, whether it is a temporary item of its library, and its methods by
// number (0 to 500), each with its name and code. What execution contexts,
// the method cache and method names use is the same as the stored form will
// offer: open the table for a class, load a method's code, store a method
// (which drops the cached copy), and the class's name.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/memory/counted_string.h"

class Library;
class MethodCode;
class RecordDefinition;

// The most code a method may hold.
constexpr int32_t MaximumMethodCode = 30000;
// Methods are numbered 0 to this.
constexpr int16_t LastMethodNumber = 500;

class ClassMethodTable {
public:
    // Opens the table of the class; error receives 0 or the error that
    // kept it from opening (the class is not there, or cannot be read).
    ClassMethodTable(Library* library, int32_t classItem, int16_t& error);
    bool IsOpen() const { return m_class != nullptr; }

    // Copies method n's number, code and local variable definitions into
    // the holder; true when the method exists and has lines.
    bool LoadMethodCodeOnly(int16_t n, MethodCode& holder) const;
    // Stores the holder as its method number's method, with a copy of its
    // local variable definitions; 0, or 2864 when the
    // code exceeds 30000 bytes (nothing is stored then). The method cache
    // drops its copy.
    int16_t StoreMethod(const MethodCode& holder);
    int16_t GetMethodCount() const;
    void GetClassName(CountedString& out) const;

    // ---- The classes in memory ----
    // Defines (or redefines, keeping its methods) a class.
    static void DefineClass(Library* library, int32_t classItem, const char* name, bool temporary = false);
    static void RemoveClass(Library* library, int32_t classItem);
    static void RemoveAllClasses();
    // From now on the class cannot be opened: opening answers the error.
    static void SetOpenError(Library* library, int32_t classItem, int16_t error);
    static bool IsTemporaryItem(Library* library, int32_t classItem);
    // The class's name; empty when it is not there.
    static void ClassNameOf(Library* library, int32_t classItem, CountedString& out);

    struct StoredMethod {
        String255 name;
        std::vector<uint8_t> code;
        std::unique_ptr<RecordDefinition> locals; // null when it has none
    };
    struct StoredClass {
        String255 name;
        bool temporary = false;
        int16_t openError = 0;
        std::map<int16_t, StoredMethod> methods;
    };

private:
    Library* m_library;
    int32_t m_classItem;
    StoredClass* m_class = nullptr;
};
