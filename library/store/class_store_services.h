// What the class store asks of the layers above it.
//
// The class store keeps every class of a library, but some of what it does
// with a class belongs to the parts that give the class its meaning: the
// method language reads and writes the methods and class variables of a
// menu class (its class method table) and the compound form of a stored
// parameter, and rewrites the references held in stored parameters and
// definitions when file classes are renumbered; the output's clipboard
// items turn a class's content into the form it has on the clipboard and
// back. Each owner installs its part of this table when
// the program starts (InstallMethodAccess, InstallReferenceRenumbering,
// InstallClipboardItemServices, InstallClassObjectAccess, all called by
// InstallApplicationHost); the
// class store calls through it and never includes their headers. A call
// through a service nobody installed is a fatal error naming it.
#pragma once

#include <cstdint>

#include "core/memory/service.h"

class IntegerMap;
class ItemHandle;
class Library;
class ListObject;
class MemoryBlock;
class RecordDefinition;
class VariableReference;
struct ItemAddress;

// The class method table of a menu class, as an item handle.
struct MenuClassOperations {
    // Opens the menu class item of the library; error 0 or why it failed
    // (the handle is given in either case).
    Service<ItemHandle*(Library* library, int32_t item, int16_t& error)> open{
        "ClassStoreServices().menuClasses", "open"};
    // A handle over a new content of the class type in the block; error 0
    // or why it failed (the handle is given in either case).
    Service<ItemHandle*(MemoryBlock*& block, Library* owner, int32_t classType, int16_t& error)> openNew{
        "ClassStoreServices().menuClasses", "openNew"};
    // A copy of the class variables of the class item; false when the class
    // cannot be opened or has none.
    Service<bool(Library* library, int32_t item, RecordDefinition*& out)> classVariables{
        "ClassStoreServices().menuClasses", "classVariables"};
    // Stores the definition as the class variables of the class the handle
    // holds, adopting it (deleted when the class cannot be opened): 0 or 1
    // success, else the error.
    Service<int16_t(const ItemHandle& item, RecordDefinition* definition)> storeClassVariables{
        "ClassStoreServices().menuClasses", "storeClassVariables"};
    // Rewrites the methods of a window or menu class content row (an older
    // class being upgraded as it loads) from the older command syntax: 0,
    // or the error of opening its methods.
    Service<int16_t(Library* library, int32_t item, ListObject& content)> convertOldMethodSyntax{
        "ClassStoreServices().menuClasses", "convertOldMethodSyntax"};
};

// The compound form of a stored parameter.
struct StoredParameterOperations {
    // Appends an entry of the kind; false, nothing changed, when the list is
    // full or the data too long.
    Service<bool(uint8_t kind, const uint8_t* data, int32_t length, MemoryBlock& holder)> appendSubParameter{
        "ClassStoreServices().parameters", "appendSubParameter"};
};

// The renumbering of stored references through an integer map
// (library/store/integer_map.h), by the map's mode.
struct ReferenceRenumberingOperations {
    // Whether a group code is ever mapped.
    Service<bool(int32_t code)> isRenumberableGroup{"ClassStoreServices().renumbering",
                                                    "isRenumberableGroup"};
    // One class or group code.
    Service<void(int32_t& code, IntegerMap& map, bool& changed)> renumberCode{
        "ClassStoreServices().renumbering", "renumberCode"};
    // One reference held as a variable reference.
    Service<void(const ItemAddress& address, VariableReference& reference, IntegerMap& map, bool& changed)>
        renumberReference{"ClassStoreServices().renumbering", "renumberReference"};
    // The references of a stored parameter: the rewritten bytes in out when
    // changed.
    Service<void(const ItemAddress& address, uint8_t kind, const uint8_t* bytes, int32_t length,
                 IntegerMap& map, bool& changed, MemoryBlock& out)>
        renumberParameter{"ClassStoreServices().renumbering", "renumberParameter"};
    // The stored parameters of every field of the definitions.
    Service<void(const ItemAddress& address, RecordDefinition* definitions, IntegerMap& map, bool& changed)>
        renumberDefinitions{"ClassStoreServices().renumbering", "renumberDefinitions"};
};

// A class's content in its clipboard form, for the class type.
struct ClipboardItemOperations {
    // Rewrites the block into its clipboard form: 0, 1 for a block without
    // class content, else the error (the block unchanged).
    Service<int16_t(int32_t kind, Library* library, MemoryBlock& block)> build{
        "ClassStoreServices().clipboard", "build"};
    // Takes the clipboard form back for the library, the references
    // remapped when asked.
    Service<int16_t(int32_t kind, Library* library, MemoryBlock& block, bool remap)> insert{
        "ClassStoreServices().clipboard", "insert"};
};

// The objects of a window or report class (the iterator of the window
// objects), as an item handle whose references are those of its objects.
struct ClassObjectOperations {
    // Opens the class item of the library (a report class with report);
    // error 0 or why it failed (the handle is given in either case).
    Service<ItemHandle*(Library* library, int32_t item, bool report, int16_t& error)> open{
        "ClassStoreServices().classObjects", "open"};
    // A handle over the class content in the block; error as above.
    Service<ItemHandle*(MemoryBlock*& block, Library* owner, bool report, int16_t& error)> openNew{
        "ClassStoreServices().classObjects", "openNew"};
};

struct ClassStoreServiceTable {
    MenuClassOperations menuClasses;
    ClassObjectOperations classObjects;
    StoredParameterOperations parameters;
    ReferenceRenumberingOperations renumbering;
    ClipboardItemOperations clipboard;
};

ClassStoreServiceTable& ClassStoreServices();
