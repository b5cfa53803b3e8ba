// The DDE session of an open library: the program's connection to DDE, as a
// server (other programs request, poke, execute and advise on its
// variables) and as a client (methods open numbered channels to other
// programs).
//
// The session owns the DDE instance (made on the first client connect or
// while any accept option is on, kept until the session goes), the service
// registration (while any accept option is on), the string handles of the
// service, the library's topic, "System" and its items, and the lists of
// conversations and advise loops of both sides. Only the session of the
// current library takes part: the DDE callback and every DDE command go to
// GetCurrentDdeSession. Every DDE management call runs with the in-DDE-call
// flag set (InDdeCallGuard), so that the window procedures restrict what
// they handle meanwhile.
//
// Values received from other programs are never assigned inside the
// callback: they are queued as pending assignments of the library and
// stored at idle time.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/memory/service.h"
#include "data/context/variable_reference.h"
#include "platform/ipc/dde.h"

class Library;
class FullValueCell;
class ValueCell;
struct WordHolder;

// Resource texts: the service name, the status names and the format names.
constexpr int32_t TextDdeService = 849;
constexpr int32_t TextDdeFirstStatus = 850;
constexpr int32_t TextDdeFirstFormat = 870;
// The time-out of client transactions at start, in milliseconds.
constexpr int32_t DdeDefaultTimeout = 30000;
constexpr int16_t DdeChannelCount = 8;
// Pending assignment kinds.
constexpr int16_t DdeAssignAdviseData = 2;
constexpr int16_t DdeAssignPoke = 3;

// One conversation; the service and topic handles (client conversations
// only) belong to the entry.
struct DdeConversation {
    platform::HCONV conversation = nullptr;
    int16_t channel = 0; // 0 for server conversations
    platform::HSZ service = nullptr;
    platform::HSZ topic = nullptr;
};

// Conversations, newest first.
class ConversationList {
public:
    bool Add(platform::HCONV conversation, int16_t channel, platform::HSZ service, platform::HSZ topic);
    DdeConversation* FindChannel(int16_t channel);
    DdeConversation* Find(platform::HCONV conversation);
    // Unlinks the entry and frees its handles.
    void Remove(platform::HCONV conversation, uint32_t instance);
    std::list<DdeConversation>& Entries() { return m_entries; }
    bool IsEmpty() const { return m_entries.empty(); }

private:
    std::list<DdeConversation> m_entries;
};

// One advise loop: the linked variable and the item, kept while it lasts.
struct DdeAdviseLink {
    VariableReference reference;
    platform::HSZ item = nullptr;
    uint32_t instance = 0;
    platform::HCONV conversation = nullptr;
    int16_t format = 0; // server links: the loop's format, 0 for any
    uint8_t flag = 0;   // given when a client loop starts

    DdeAdviseLink() { reference.Init(); }
    ~DdeAdviseLink() { reference.Clear(); }
    DdeAdviseLink(const DdeAdviseLink&) = delete;
    DdeAdviseLink& operator=(const DdeAdviseLink&) = delete;
};

// Advise links, newest first.
class DdeAdviseList {
public:
    using Links = std::list<std::unique_ptr<DdeAdviseLink>>;
    using Position = Links::iterator;

    // Keeps the item handle and copies the reference; null when it cannot
    // be kept.
    DdeAdviseLink* Add(uint32_t instance, platform::HCONV conversation, platform::HSZ item,
                       const VariableReference& reference, uint8_t flag, int16_t format);
    // Unlinks and frees the link (its item handle and reference).
    void Remove(DdeAdviseLink* link);
    // The first link after the given one (null: from the first) that
    // matches.
    DdeAdviseLink* FindByConversation(DdeAdviseLink* after, platform::HCONV conversation);
    DdeAdviseLink* FindByConversationAndItem(DdeAdviseLink* after, platform::HCONV conversation,
                                             platform::HSZ item);
    DdeAdviseLink* FindByReference(DdeAdviseLink* after, const VariableReference& reference);
    void RemoveConversation(platform::HCONV conversation);
    Links& Entries() { return m_links; }
    bool IsEmpty() const { return m_links.empty(); }

private:
    Position After(DdeAdviseLink* link);
    Links m_links;
};

// A counted array of string handles; an index beyond the count answers a
// spare slot.
class HandleArray {
public:
    explicit HandleArray(int16_t count)
        : m_handles(static_cast<size_t>(count) + 1, nullptr), m_count(count) {}
    platform::HSZ& operator[](int16_t index) {
        return index >= 0 && index < m_count ? m_handles[static_cast<size_t>(index)] : m_handles.back();
    }
    int16_t Count() const { return m_count; }

private:
    std::vector<platform::HSZ> m_handles;
    int16_t m_count;
};

// A value received over DDE, waiting to be stored into its variable.
struct PendingDdeAssignment {
    VariableReference reference;
    int16_t kind = 0;
    std::unique_ptr<FullValueCell> value;
    String255 item;
    int16_t channel = 0;
    int32_t id = 0;

    PendingDdeAssignment();
    ~PendingDdeAssignment();
    PendingDdeAssignment(const PendingDdeAssignment&) = delete;
    PendingDdeAssignment& operator=(const PendingDdeAssignment&) = delete;
    // Copies reference, kind, value, identifier, item and channel; the copy
    // holds a value of its own.
    void CopyFrom(const PendingDdeAssignment& other);
};

// The pending assignments of one library, oldest first.
class PendingDdeAssignments {
public:
    // False (nothing added) when no identifier can be had.
    bool Add(const VariableReference& reference, int16_t kind, std::unique_ptr<FullValueCell> value,
             const CountedString& item, int16_t channel);
    void Clear();
    PendingDdeAssignment* First() { return m_entries.empty() ? nullptr : m_entries.front().get(); }
    // Unlinks the entry and hands it over.
    std::unique_ptr<PendingDdeAssignment> RemoveFirst(PendingDdeAssignment* entry);
    bool IsEmpty() const { return m_entries.empty(); }
    size_t Count() const { return m_entries.size(); }

private:
    std::list<std::unique_ptr<PendingDdeAssignment>> m_entries;
};

// The process-wide identifiers of pending assignments.
namespace AssignmentIds {
int32_t Allocate();
// Gives the identifier back; true when it was taken.
bool Release(int32_t id);
void Clear();
size_t Count();
} // namespace AssignmentIds

class DdeSession {
public:
    DdeSession(Library* library, const CountedString& fileName);
    ~DdeSession();
    DdeSession(const DdeSession&) = delete;
    DdeSession& operator=(const DdeSession&) = delete;

    // ---- Instance and service ----
    bool Initialize();
    void Uninitialize(bool really);
    bool StartServer();
    void StopServer();
    void UpdateServer();
    bool CreateSystemItems();
    void FreeSystemItems();
    uint32_t Instance() const { return m_instance; }
    bool IsRegistered() const { return m_registered != 0; }
    Library* GetLibrary() const { return m_library; }
    // The library's topic: its file name without what follows the last ".".
    const std::string& TopicName() const { return m_topicName; }

    // ---- Conversations ----
    bool Connect(const CountedString& service, const CountedString& topic);
    void CloseChannel(int16_t channel);
    void CloseAllChannels();
    void Disconnect(ConversationList& list, platform::HCONV conversation);
    DdeConversation* CurrentConversation();
    bool HasChannel(int16_t channel);
    bool IsSystemTopic(platform::HSZ topic);
    bool IsOwnTopic(platform::HSZ topic);
    void SetItemName(const CountedString& text);
    void ClearItemName();
    // The item name, zero-terminated; null when empty.
    const char* ItemName() const;
    const MemoryBlock& ItemNameBlock() const { return m_itemName; }
    int16_t SetChannelNumber(int16_t channel);
    int16_t SetChannelNumberUnchecked(int16_t channel);
    int16_t ChannelNumber() const { return m_channel; }

    // ---- Client transactions ----
    bool RequestInto(VariableReference& reference, const CountedString& item, bool queue);
    bool PokeFrom(VariableReference& reference, const CountedString& item);
    bool Execute(ValueCell& value);
    bool StartAdvise(VariableReference& reference, const CountedString& item, uint8_t flag);
    bool StopAdvise(VariableReference& reference, bool allChannels, bool flaggedOnly);
    bool ChannelRequest(MemoryBlock& block, const WordHolder& code);
    bool ChannelPoke(const MemoryBlock& block, const WordHolder& code);

    // ---- Server ----
    platform::HDDEDATA HandleTransaction(uint32_t type, uint32_t format, platform::HCONV conversation,
                                         platform::HSZ topic, platform::HSZ item, platform::HDDEDATA data);
    bool ExecuteText(platform::HDDEDATA data);
    void PostAdviseAll();
    bool QueueAssignment(const VariableReference& reference, int16_t kind,
                         std::unique_ptr<FullValueCell> value, const CountedString& item, int16_t channel);

    // ---- Options ----
    uint8_t adviseAfterVariableChange = 1;
    uint8_t adviseAfterWindowUpdate = 1;
    uint8_t adviseAfterRecordChange = 1;
    uint8_t acceptPokes = 1;
    uint8_t acceptRequests = 1;
    uint8_t acceptAdvise = 1;
    uint8_t acceptExecutes = 1;
    int32_t timeout = DdeDefaultTimeout;
    int32_t codePage = platform::CP_WINANSI;

    ConversationList clientConversations;
    ConversationList serverConversations;
    DdeAdviseList clientLinks;
    DdeAdviseList serverLinks;

private:
    bool AnyAcceptOption() const { return acceptPokes || acceptRequests || acceptAdvise || acceptExecutes; }
    uint32_t ServerFilter() const;
    // The item's name in the session's code page; false when longer than
    // 255 characters.
    bool QueryName(platform::HSZ handle, String255& out);
    bool ResolveItem(platform::HSZ item, VariableReference& out, String255& name);
    platform::HDDEDATA SystemItemData(platform::HSZ item);
    platform::HDDEDATA NamesData(const std::vector<platform::HSZ>& names);
    platform::HSZ MakeItemHandle(const CountedString& item);
    void FreeHandle(platform::HSZ handle);
    platform::HDDEDATA Transact(const void* bytes, uint32_t size, platform::HCONV conversation,
                                platform::HSZ item, uint32_t format, uint32_t type, uint32_t* result);
    void RefreshMarkers();

    Library* m_library;
    std::string m_fileName;
    std::string m_topicName;
    uint32_t m_instance = 0;
    uint8_t m_registered = 0;
    platform::HSZ m_service = nullptr;
    platform::HSZ m_topic = nullptr;
    platform::HSZ m_systemTopic = nullptr;
    bool m_callbackSet = false;
    int16_t m_channel = 1;
    MemoryBlock m_itemName;
    HandleArray m_systemItems{4};
    HandleArray m_formatNames{5};
    HandleArray m_statusNames{6};
};

// The topic a library file's session answers for: the file's own name
// without what follows its last ".".
std::string DdeTopicOfFileName(const std::string& fileName);

// The DDE callback: each transaction goes to the current library's
// session; 0 without one.
platform::HDDEDATA DdeCallback(uint32_t type, uint32_t format, platform::HCONV conversation,
                               platform::HSZ hsz1, platform::HSZ hsz2, platform::HDDEDATA data,
                               uintptr_t data1, uintptr_t data2);

// ---- The sessions of the open libraries ----

// Makes the library's session and its empty list of pending assignments
// (when a library opens); the file name gives the topic.
DdeSession* OpenDdeSession(Library* library, const CountedString& fileName);
// The same for an opened library, with its file name.
void OpenLibraryDdeSession(Library* library);
// Deletes both (when the library goes).
void CloseDdeSession(Library* library);
// The session of the current library; null when none is current or it has
// none.
DdeSession* GetCurrentDdeSession();
// The pending assignments of the current library; null when none.
PendingDdeAssignments* CurrentPendingDdeAssignments();
// Whether a library is current and its list holds assignments (the main
// loop does not wait then).
bool AnyPending(const PendingDdeAssignments* list);

// Takes the first pending assignment of the current library off its list
// and posts it as a variable change action (shell/dde/variable_change_action.h),
// wrapped in an event of type 16, at the end of the main action queue;
// false when none waited. Without a main action queue the action runs at
// once.
bool PostNextVariableChange();

// The DDE server state of the active library while its serving option is
// on; none is kept yet, so null.
void* GetDdeServerState();

// What execute requests need of the method language: the execute text
// compiled as a temporary method of the library (true when a method
// resulted: its class item and number, with the failing line's text when a
// line did not compile), and, while the debugger is on, a method that
// failed to compile shown in the method editor. The compiler is installed
// from the start (CompileExecuteText); the display of a failed method comes
// with the application's host (InstallActionHost).
struct DdeExecuteServices {
    Service<bool(Library*, const MemoryBlock& text, int32_t& item, int16_t& method, String255& failingLine)>
        compileMethodText{"DdeExecuteServices", "compileMethodText"};
    Service<void(Library*, int32_t item, int16_t method)> showFailedMethod{"DdeExecuteServices",
                                                                           "showFailedMethod"};
};
DdeExecuteServices& ExecuteServices();

// The execute text compiled into method 0 of a new temporary class of the
// library, which the caller then owns; a line that did not compile leaves
// its message as the failing line. False when no class resulted.
bool CompileExecuteText(Library* library, const MemoryBlock& text, int32_t& item, int16_t& method,
                        String255& failingLine);
