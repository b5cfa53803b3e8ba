/*
 * Keeps the list of UI components and is the single gateway to their libraries. Discovery loads
 * the libraries of a folder in name order and sends each a discover message; nodes still without a
 * clipboard format afterwards are dropped. At most one library is loaded at a time, and
 * SendToLibrary swaps it when a message is for another file. Messages about an object go to the
 * owner named in its header, general notices to the front node, which is the newest. Answers come
 * back in the record passed along, so a true result from sending does not mean the library agreed.
 */
#include "externals/host/ui_component_registry.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "core/host/program_state.h"
#include "core/memory/scoped_value.h"
#include "core/text/resource_text.h"
#include "externals/host/module_format.h"
#include "externals/host/ui_component_callback.h"
#include "externals/host/ui_component_fields.h"
#include "core/memory/memory_block.h"
#include "data/context/variable_reference.h"
#include "shell/drawing/geometry.h"
#include "shell/native_windows/visual_object.h"
#include "output/clipboard_transfers.h"
#include "platform/clipboard/clipboard.h"

namespace {

// The folder name is read from this text, cut to this many characters, and
// so are the libraries' file names.
constexpr int32_t TextUiComponentFolder = 332;
constexpr size_t LongestName = 15;
// The library that is never loaded as a UI component library.
constexpr const char* RefusedLibrary = "ZERV2UI.so";

std::string Lower(std::string text) {
    // The cast matters: tolower is undefined for negative values, which a plain char can hold.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The current folder, set for the length of a load and put back whatever
// the outcome.
class CurrentFolderGuard {
public:
    explicit CurrentFolderGuard(const std::string& folder) {
        char here[4096];
        // The old folder has to be read before chdir; the destructor goes back only if it was read
        // and the change succeeded.
        if (::getcwd(here, sizeof here) != nullptr)
            m_saved = here;
        if (!folder.empty())
            m_changed = ::chdir(folder.c_str()) == 0;
    }
    ~CurrentFolderGuard() {
        if (m_changed && !m_saved.empty() && ::chdir(m_saved.c_str()) != 0)
            m_changed = false;
    }
    // A copy would change the folder back a second time, at the end of its own life.
    CurrentFolderGuard(const CurrentFolderGuard&) = delete;
    CurrentFolderGuard& operator=(const CurrentFolderGuard&) = delete;

private:
    std::string m_saved;
    bool m_changed = false;
};

std::unique_ptr<UiComponentRegistry>& ProgramRegistry() {
    // Created on first use and empty until a registry is installed; callers get a reference so
    // that they can replace the pointer itself.
    static std::unique_ptr<UiComponentRegistry> registry;
    return registry;
}

ComponentWord Word(const void* pointer) {
    return reinterpret_cast<ComponentWord>(pointer);
}

} // namespace

// ---- Nodes ----

bool UiComponentNode::NextFormat(bool restart, uint32_t& value, std::string& name) {
    // Start with restart set, then call without it until false comes back. With two formats the
    // calls give the first, the second and then false, which leaves value and name untouched.
    if (restart)
        m_formatCursor = 0;
    if (m_formatCursor >= m_formats.size())
        return false;
    value = m_formats[m_formatCursor].value;
    name = m_formats[m_formatCursor].name;
    ++m_formatCursor;
    return true;
}

// ---- Libraries ----

const std::string& UiComponentRegistry::LibraryFolder() {
    // Worked out once, on the first call; later calls return the same text.
    static const std::string folder = [] {
        std::string name = ResourceTextString(TextUiComponentFolder).substr(0, LongestName);
        return GetExternalFolderPath() + "/" + name;
    }();
    return folder;
}

void UiComponentRegistry::DiscoverLibraries() {
    DiscoverLibrariesIn(LibraryFolder());
}

void UiComponentRegistry::DiscoverLibrariesIn(const std::string& folder) {
    // Set before any loading, because LoadLibrary builds its path from m_folder and refuses to
    // work while it is empty.
    m_folder = folder;
    std::error_code error;
    std::vector<std::string> files;
    // The error code forms do not throw, so a missing folder simply yields no files.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        std::string name = it->path().filename().string();
        if (name.size() > 3 && Lower(name.substr(name.size() - 3)) == ".so")
            files.push_back(name.substr(0, LongestName));
    }
    // In name order, so that the registry is the same whatever order the
    // file system lists them in.
    std::sort(files.begin(), files.end());
    ComponentWord mainWindow = Word(ProgramState().application.mainWindow());
    for (const std::string& file : files)
        if (LoadLibrary(file))
            SendToLibrary(file, UiMessageDiscover, mainWindow, nullptr);
    DropComponentsWithoutFormats();
}

bool UiComponentRegistry::LoadLibrary(const std::string& fileName) {
    // The previous library goes first, so a failed load leaves none loaded rather than the old
    // one.
    UnloadLibrary();
    if (fileName == RefusedLibrary || m_folder.empty())
        return false;
    platform::HMODULE module = nullptr;
    {
        // The guard lives only for this block: the module's start-up code runs with the library
        // folder as current folder, and the old folder is back before the checks below.
        CurrentFolderGuard inFolder(m_folder);
        module = platform::LoadLibrary((m_folder + "/" + fileName).c_str());
    }
    if (module == nullptr)
        return false;
    const auto* version =
        static_cast<const uint32_t*>(platform::GetProcAddress(module, ZERVA_UI_PROTOCOL_SYMBOL));
    // The exported symbol is a number, not a function. A module without it, or with another
    // protocol version, is released before it can be sent a message.
    if (version == nullptr || *version != ZervaUiProtocolVersion) {
        platform::FreeLibrary(module);
        return false;
    }
    m_loaded = module;
    m_loadedFile = fileName;
    return true;
}

void UiComponentRegistry::UnloadLibrary() {
    if (m_loaded != nullptr)
        platform::FreeLibrary(m_loaded);
    m_loaded = nullptr;
    // The name must go along with the handle: SendToLibrary compares names to decide whether to
    // load, and a leftover name would make it skip a load it needs.
    m_loadedFile.clear();
}

bool UiComponentRegistry::SendToLibrary(const std::string& fileName, ComponentWord message,
                                        ComponentWord argument1, void* argument2) {
    // Messages that alternate between two files reload a library each time, so a library cannot
    // count on keeping its static data from one message to the next.
    if (fileName != m_loadedFile && !LoadLibrary(fileName))
        return false;
    // An empty file name equals the empty m_loadedFile and gets past the test above with nothing
    // loaded.
    if (m_loaded == nullptr)
        return false;
    auto entry =
        reinterpret_cast<UiComponentEntryFunction>(platform::GetProcAddress(m_loaded, ZERVA_UI_ENTRY_SYMBOL));
    if (entry == nullptr)
        return false;
    // The library's requests go to this registry while its entry runs.
    ScopedValue<UiComponentRegistry*> calling(CallingUiRegistry(), this);
    entry(Word(ProgramState().application.instance()), message, argument1, Word(argument2),
          UiComponentCallback);
    return true;
}

// ---- Nodes ----

UiComponentNode* UiComponentRegistry::FindComponent(uint16_t libraryId, uint16_t componentId) {
    // The list runs from newest to oldest, so of two nodes with the same ids the newer one is
    // found.
    for (auto& node : m_nodes)
        if (node->Matches(libraryId, componentId))
            return node.get();
    return nullptr;
}

UiComponentNode* UiComponentRegistry::AddComponent(uint16_t componentId, uint8_t libraryId,
                                                   bool takesClipboardData, bool pasteRestricted) {
    auto node = std::make_unique<UiComponentNode>();
    // The file is taken from the library loaded at this moment, so a component has to be added
    // while its own library is the current one.
    node->m_libraryFile = m_loadedFile;
    node->m_libraryId = libraryId;
    node->m_componentId = componentId;
    node->m_takesClipboardData = takesClipboardData;
    node->m_pasteRestricted = pasteRestricted;
    // Inserting at the front makes the newest node the one SendToFirst addresses and gives it
    // precedence in searches. The nodes are held by pointer, so addresses handed out earlier stay
    // valid when the list shifts.
    m_nodes.insert(m_nodes.begin(), std::move(node));
    return m_nodes.front().get();
}

void UiComponentRegistry::DropComponentsWithoutFormats() {
    // Removal destroys the nodes, so pointers to them must not be kept across this call.
    m_nodes.erase(
        std::remove_if(m_nodes.begin(), m_nodes.end(),
                       [](const std::unique_ptr<UiComponentNode>& node) { return node->m_formats.empty(); }),
        m_nodes.end());
}

int16_t UiComponentRegistry::CountFileTypes() const {
    size_t count = 0;
    for (const auto& node : m_nodes)
        count += node->m_fileTypes.size();
    return static_cast<int16_t>(count);
}

UiComponentNode* UiComponentRegistry::FileTypeByIndex(int32_t index, UiFileType& out) {
    if (index <= 0)
        return nullptr;
    for (auto& node : m_nodes) {
        int32_t count = static_cast<int32_t>(node->m_fileTypes.size());
        if (index <= count) {
            // Indexes start at 1 and count each node's file types from last to first. If the first
            // node has two and the second three, index 1 gives the first node's second type, index
            // 2 its first, and index 3 becomes 1 in the second node and gives its third.
            out = node->m_fileTypes[static_cast<size_t>(count - index)];
            return node.get();
        }
        index -= count;
    }
    return nullptr;
}

uint16_t UiComponentRegistry::ComponentIdsByIndex(int32_t index, uint16_t& componentId) {
    UiFileType type;
    UiComponentNode* node = FileTypeByIndex(index, type);
    // For an index out of range the result is 0 and componentId keeps its old value.
    if (node == nullptr)
        return 0;
    componentId = node->m_componentId;
    return node->m_libraryId;
}

UiComponentNode* UiComponentRegistry::FindPasteableComponent(uint32_t& format, bool restricted) {
    // The first match wins: newer components come before older ones, and within a component the
    // formats count in the order they are stored. format is written only on a match.
    for (auto& node : m_nodes) {
        if (restricted && node->m_pasteRestricted)
            continue;
        for (const UiFormat& f : node->m_formats) {
            bool available = false;
            if (f.value < UiFormatOleObject) {
                available = platform::IsClipboardFormatAvailable(f.value & 0xFFFF);
            } else if (f.value == UiFormatOleObject) {
                available = QueryOleClipboard("StdFileEditing", 1, 8, 2);
            } else if (f.value == UiFormatAskLibrary) {
                // Starts at 0, so a library that leaves the byte alone counts as unable to paste.
                // Asking may also replace the loaded library.
                uint8_t can = 0;
                available = SendToLibrary(node->m_libraryFile, UiMessageCanPaste, node->m_libraryId, &can) &&
                            can != 0;
            }
            if (available) {
                format = f.value;
                return node.get();
            }
        }
    }
    return nullptr;
}

// ---- Messages ----

UiComponentNode* UiComponentRegistry::OwnerOf(const uint8_t* object, size_t length) {
    // The length check comes before the header is read, so shorter data has no owner instead of
    // being read past its end.
    if (object == nullptr || length < static_cast<size_t>(UiObjectHeaderSize))
        return nullptr;
    uint16_t componentId =
        static_cast<uint16_t>(object[UiObjectComponentIdOffset] | object[UiObjectComponentIdOffset + 1] << 8);
    return FindComponent(object[UiObjectLibraryIdOffset], componentId);
}

bool UiComponentRegistry::Draw(UiDrawRecord& record) {
    UiComponentNode* owner = OwnerOf(record.data, record.length);
    return owner != nullptr &&
           SendToLibrary(owner->m_libraryFile, UiMessageDraw, owner->m_libraryId, &record);
}

bool UiComponentRegistry::NaturalSize(const uint8_t* object, size_t length, bool flag, int32_t& width,
                                      int32_t& height) {
    UiComponentNode* owner = OwnerOf(object, length);
    if (owner == nullptr)
        return false;
    UiSizeRecord record{};
    record.data = object;
    record.length = static_cast<uint32_t>(length);
    record.flag = flag ? 1 : 0;
    // On failure width and height keep the caller's values; after a delivered message they are
    // overwritten with whatever the record holds, 0 if the library set nothing.
    if (!SendToLibrary(owner->m_libraryFile, UiMessageSize, owner->m_libraryId, &record))
        return false;
    width = record.width;
    height = record.height;
    return true;
}

bool UiComponentRegistry::SendToFirst(ComponentWord message, void* argument2) {
    if (m_nodes.empty())
        return false;
    // Used for messages that concern no particular object; the front node stands in for the
    // components as a whole.
    UiComponentNode& first = *m_nodes.front();
    return SendToLibrary(first.m_libraryFile, message, first.m_libraryId, argument2);
}

void UiComponentRegistry::NotifyPictureFieldWindow(bool disabled, void* window) {
    UiWindowRecord record{window, static_cast<uint8_t>(disabled ? 1 : 0)};
    SendToFirst(UiMessagePictureWindow, &record);
}

void UiComponentRegistry::PassFocus() {
    SendToFirst(UiMessageFocus, nullptr);
}

void UiComponentRegistry::NotifyActivation(bool activated) {
    uint8_t flag = activated ? 1 : 0;
    SendToFirst(UiMessageActivation, &flag);
}

void UiComponentRegistry::PassObjectReference(bool taken, const MemoryBlock* object,
                                              const VariableReference& variable) {
    if (object == nullptr)
        return;
    UiComponentNode* owner = OwnerOf(object->Data(), static_cast<size_t>(object->Length()));
    if (owner == nullptr)
        return;
    UiObjectRecord record{};
    record.data = object->Data();
    record.length = static_cast<uint32_t>(object->Length());
    VariableReference held;
    held.Reset();
    held.CopyFrom(variable);
    // The library gets the variable as plain numbers, group and field, since the record has no
    // place for the reference itself.
    record.group = static_cast<uint32_t>(held.GetGroup());
    record.field = static_cast<uint16_t>(held.GetFieldNumber());
    held.Clear();
    SendToLibrary(owner->m_libraryFile, taken ? UiMessageTakeReference : UiMessageDropReference,
                  owner->m_libraryId, &record);
}

bool UiComponentRegistry::SameObject(const uint8_t* object, uint32_t length, const uint8_t* other,
                                     uint32_t otherLength) {
    // Objects of different length are never the same and the library is not asked. The equal
    // length also makes the three-byte comparison below valid for the second object, as OwnerOf
    // checks only the first.
    if (object == nullptr || other == nullptr || length == 0 || length != otherLength)
        return false;
    UiComponentNode* owner = OwnerOf(object, length);
    // The library id and the component id, header bytes 1 to 3.
    if (owner == nullptr || std::memcmp(object + UiObjectLibraryIdOffset, other + UiObjectLibraryIdOffset, 3) != 0)
        return false;
    UiCompareRecord record{};
    record.first = object;
    record.firstLength = length;
    record.second = other;
    record.secondLength = otherLength;
    return SendToLibrary(owner->m_libraryFile, UiMessageCompare, owner->m_libraryId, &record) &&
           record.same != 0;
}

bool UiComponentRegistry::SendEvent(UiComponentEventRecord& record) {
    UiComponentNode* owner = OwnerOf(record.data, record.length);
    return owner != nullptr && SendToLibrary(owner->m_libraryFile, UiMessageEvent, owner->m_libraryId, &record);
}

void UiComponentRegistry::PaintActiveObject(const MemoryBlock* content, const Rect* rect) {
    UiPaintRecord record{};
    // A rectangle of four -1 values goes out when there is no object or no rectangle.
    record.rect = UiRect{-1, -1, -1, -1};
    if (content != nullptr) {
        record.data = content->Data();
        record.length = static_cast<uint32_t>(content->Length());
    }
    if (content != nullptr && rect != nullptr)
        record.rect = UiRect{static_cast<int16_t>(rect->left - 1), static_cast<int16_t>(rect->top - 1),
                             static_cast<int16_t>(rect->right - 1), static_cast<int16_t>(rect->bottom - 1)};
    SendToFirst(UiMessagePaintActive, &record);
}

int16_t MakeObjectIntoCurrentField(UiComponentRegistry& registry, const MemoryBlock& source,
                                   uint16_t libraryId, uint16_t componentId) {
    UiComponentNode* owner = registry.FindComponent(libraryId, componentId);
    // 1 is returned only for an unknown component; the other ways out give 0, whether or not an
    // object reached the field.
    if (owner == nullptr)
        return 1;
    MemoryBlock made;
    UiBlockReference block{0, &made, made.Data()};
    UiMakeRecord record{};
    record.source = source.Data();
    record.sourceLength = static_cast<uint32_t>(source.Length());
    record.block = &block;
    record.fromFile = 1;
    // An object the library stored itself needs no further work, so that case leaves here together
    // with a refused or empty one.
    if (!registry.SendToLibrary(owner->m_libraryFile, UiMessageMake, owner->m_libraryId, &record) ||
        record.made == 0 || record.storedByLibrary != 0 || made.Length() == 0)
        return 0;
    VisualObject* field = CurrentUiPictureField();
    VariableReference variable;
    variable.Reset();
    if (field == nullptr || !field->GetDataReference(variable))
        return 0;
    // Data and length are read from the block after the message, not from the reference, whose
    // values date from before it.
    StoreUiObjectIntoField(*field, variable, made.Data(), made.Length());
    variable.Clear();
    return 0;
}

void UiComponentRegistry::Broadcast(ComponentWord message) {
    // The targets are taken first: the libraries' requests may change the
    // list.
    std::vector<std::pair<std::string, uint16_t>> targets;
    // The file name is copied as well, so a target outlives its node. A library with two
    // components is listed, and gets the message, twice.
    for (const auto& node : m_nodes)
        targets.emplace_back(node->m_libraryFile, node->m_libraryId);
    for (const auto& [file, id] : targets)
        SendToLibrary(file, message, id, nullptr);
}

void UiComponentRegistry::Shutdown() {
    // No message is sent here; a library that should hear of the shutdown must get its Broadcast
    // earlier, while the nodes still exist.
    UnloadLibrary();
    m_nodes.clear();
}

// ---- The program's registry ----

UiComponentRegistry* UiComponents() {
    // Null before the registry is created and after it is deleted, so callers have to check.
    return ProgramRegistry().get();
}

void CreateProgramUiComponentRegistry() {
    auto& registry = ProgramRegistry();
    if (registry)
        return;
    // The registry is installed before discovery starts, so UiComponents() already finds it while
    // libraries answer the discover message. A second call does nothing.
    registry = std::make_unique<UiComponentRegistry>();
    registry->DiscoverLibraries();
}

void DeleteProgramUiComponentRegistry() {
    auto& registry = ProgramRegistry();
    if (!registry)
        return;
    // The libraries are told while the registry is still in place and its list intact; reset comes
    // last.
    registry->Broadcast(UiMessageShutdown);
    registry.reset();
}

std::unique_ptr<UiComponentRegistry>
ReplaceProgramUiComponentRegistry(std::unique_ptr<UiComponentRegistry> registry) {
    // After the swap the parameter holds the former registry, which passes to the caller and may
    // be null. Neither registry is sent a message.
    std::swap(ProgramRegistry(), registry);
    return registry;
}
