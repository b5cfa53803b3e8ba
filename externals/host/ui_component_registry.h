// The UI component libraries and the registry of what they announced.
//
// UI component libraries add object kinds of their own to picture fields.
// At start-up the registry loads each library of the UI component folder
// (the externals folder and the folder of resource text 332) in turn and
// sends it message 0; while its entry runs, the library announces its
// components, their clipboard formats and their file types through the
// callback (ui_component_callback.h). A component that announced no
// clipboard format is dropped after the scan. From then on every task about
// an object goes to the library that owns it, found by the library id and
// component id of the object's header. One library is loaded at a time:
// sending to a component of another library frees the loaded one first.
//
// The registry is made by the shell at start-up (UiComponents() gives it)
// and deleted at shutdown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "externals/components/common/ui_component_protocol.h"
#include "platform/modules/modules.h"

class MemoryBlock;
class VariableReference;
struct Rect;

// A registered file type: the extension (at most 5 bytes, NUL-padded), the
// description's length and its characters (at most 16, unterminated).
struct UiFileType {
    uint8_t extension[UiExtensionLength] = {};
    uint8_t descriptionLength = 0;
    uint8_t description[UiNameLength] = {};
};
static_assert(sizeof(UiFileType) == 22);

// A registered clipboard format.
struct UiFormat {
    uint32_t value = 0;
    std::string name;
};

class UiComponentNode {
public:
    // True when the library ids are equal and the node's component id is 0
    // (every component of the library) or the given one.
    bool Matches(uint16_t libraryId, uint16_t componentId) const {
        return m_libraryId == libraryId && (m_componentId == 0 || m_componentId == componentId);
    }
    // The format at the cursor (restart: the first), the cursor moved past
    // it; false when none is left.
    bool NextFormat(bool restart, uint32_t& value, std::string& name);

    std::string m_libraryFile;
    uint16_t m_libraryId = 0;
    uint16_t m_componentId = 0;
    bool m_pasteRestricted = false;
    bool m_takesClipboardData = false;
    std::vector<UiFormat> m_formats;
    size_t m_formatCursor = 0;
    std::vector<UiFileType> m_fileTypes;
    bool m_routesCommands = true;
    bool m_extraEvents = false;
    uint8_t m_eventMask[10] = {};
};

class UiComponentRegistry {
public:
    UiComponentRegistry() = default;
    ~UiComponentRegistry() { Shutdown(); }
    UiComponentRegistry(const UiComponentRegistry&) = delete;
    UiComponentRegistry& operator=(const UiComponentRegistry&) = delete;

    // The folder of the libraries: the externals folder, "/" and the folder
    // name of resource text 332 (at most 15 characters), made on first use.
    static const std::string& LibraryFolder();
    // The scan of the folder (the program's, or the one given): each
    // "*.so" file (in any case, in name order) sent message 0 with the main
    // window; the components without formats dropped. The library loaded
    // last stays loaded.
    void DiscoverLibraries();
    void DiscoverLibrariesIn(const std::string& folder);

    // Makes the file of the folder the loaded library (the one loaded
    // before freed); false when it cannot be loaded, is refused or is of
    // another protocol version.
    bool LoadLibrary(const std::string& fileName);
    void UnloadLibrary();
    const std::string& LoadedFile() const { return m_loadedFile; }
    bool IsLoaded() const { return m_loaded != nullptr; }
    // Sends the message to the library of the file, loading it when another
    // one is loaded; false when it cannot be loaded or has no entry.
    bool SendToLibrary(const std::string& fileName, ComponentWord message, ComponentWord argument1,
                       void* argument2);

    // ---- The nodes (the list runs from the newest to the oldest) ----
    UiComponentNode* FindComponent(uint16_t libraryId, uint16_t componentId);
    // A node of the loaded library at the head of the list.
    UiComponentNode* AddComponent(uint16_t componentId, uint8_t libraryId, bool takesClipboardData,
                                  bool pasteRestricted);
    void DropComponentsWithoutFormats();
    int16_t CountFileTypes() const;
    // The node holding file type number index (from 1, over the nodes in
    // list order, each node's from its last registered to its first), its
    // entry copied out; null for 0 or beyond the last.
    UiComponentNode* FileTypeByIndex(int32_t index, UiFileType& out);
    // The library id of that node and its component id; 0 when none.
    uint16_t ComponentIdsByIndex(int32_t index, uint16_t& componentId);
    // The first node with a format the clipboard holds (the nodes in list
    // order, each node's formats in registration order), skipping
    // paste-restricted nodes for a restricted search; its format value.
    UiComponentNode* FindPasteableComponent(uint32_t& format, bool restricted);
    const std::vector<std::unique_ptr<UiComponentNode>>& Nodes() const { return m_nodes; }

    // ---- Messages ----
    // The owner of the object (a picture block) from its header; null when
    // none is registered or the block is too short.
    UiComponentNode* OwnerOf(const uint8_t* object, size_t length);
    // Message 4 to the owner; false when it was not sent.
    bool Draw(UiDrawRecord& record);
    // Message 7: the natural size; false when it was not sent.
    bool NaturalSize(const uint8_t* object, size_t length, bool flag, int32_t& width, int32_t& height);
    // Message 2 (taken) or 3 (let go) to the owner of the object, with the
    // variable that holds it; nothing without an object or its owner.
    void PassObjectReference(bool taken, const MemoryBlock* object, const VariableReference& variable);
    // Whether two objects are one: both of the same non-zero length, the
    // first one's owner registered, both of its library and component, and
    // the owner says so (message 10).
    bool SameObject(const uint8_t* object, uint32_t length, const uint8_t* other, uint32_t otherLength);
    // Message 9 to the owner of the record's object; false when it was not
    // sent.
    bool SendEvent(UiComponentEventRecord& record);
    // Messages 11, 13, 14 and 15 go to the library of the newest node.
    void NotifyPictureFieldWindow(bool disabled, void* window);
    void PassFocus();
    void NotifyActivation(bool activated);
    // The window's content object (null: none) and its Rect.
    void PaintActiveObject(const MemoryBlock* content, const Rect* rect);
    // The message, with no record, to every node in list order.
    void Broadcast(ComponentWord message);
    // Frees the loaded library and every node.
    void Shutdown();

private:
    bool SendToFirst(ComponentWord message, void* argument2);
    std::string m_folder;
    // Newest first.
    std::vector<std::unique_ptr<UiComponentNode>> m_nodes;
    platform::HMODULE m_loaded = nullptr;
    std::string m_loadedFile;
};

// An object made by its component from a file's contents (message 6) and
// stored into the current field; 1 when no registered component matches.
int16_t MakeObjectIntoCurrentField(UiComponentRegistry& registry, const MemoryBlock& source,
                                   uint16_t libraryId, uint16_t componentId);

// The program's registry; null before start-up made it and after shutdown.
UiComponentRegistry* UiComponents();
// Makes the program's registry and runs its scan; deletes it.
void CreateProgramUiComponentRegistry();
void DeleteProgramUiComponentRegistry();
// Puts the registry in the program's place and gives back the one that was
// there (tests).
std::unique_ptr<UiComponentRegistry>
ReplaceProgramUiComponentRegistry(std::unique_ptr<UiComponentRegistry> registry);
