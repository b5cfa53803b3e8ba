/*
 * Keeps a DDE session and a queue of pending assignments for each open library that has been given
 * one, and runs the session's life. DDEML calls DdeCallback, which passes the transaction to the
 * session of the current library; values that arrive are queued, and PostNextVariableChange later
 * turns them one by one into actions. UpdateServer brings the server into line with the accept
 * options, starting or stopping it as needed. Conversations need the DDEML instance they were made
 * under, so the destructor ends them before it uninitializes.
 */
#include "shell/dde/dde_session.h"

#include <map>
#include <set>

#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "data/context/data_facade.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "shell/dde/variable_change_action.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/window_services.h"

using namespace platform;

// ---- Conversation lists ----

bool ConversationList::Add(HCONV conversation, int16_t channel, HSZ service, HSZ topic) {
    m_entries.push_front(DdeConversation{conversation, channel, service, topic});
    return true;
}

DdeConversation* ConversationList::FindChannel(int16_t channel) {
    for (DdeConversation& entry : m_entries)
        if (entry.channel == channel)
            return &entry;
    return nullptr;
}

DdeConversation* ConversationList::Find(HCONV conversation) {
    for (DdeConversation& entry : m_entries)
        if (entry.conversation == conversation)
            return &entry;
    return nullptr;
}

// Frees the name handles the entry owns but does not end the conversation; Disconnect does that
// beforehand. A conversation not in the list is left alone, which lets XTYP_DISCONNECT try both
// lists.
void ConversationList::Remove(HCONV conversation, uint32_t instance) {
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->conversation != conversation)
            continue;
        InDdeCallGuard dde;
        if (it->service)
            DdeFreeStringHandle(instance, it->service);
        if (it->topic)
            DdeFreeStringHandle(instance, it->topic);
        m_entries.erase(it);
        return;
    }
}

// ---- Advise lists ----

DdeAdviseLink* DdeAdviseList::Add(uint32_t instance, HCONV conversation, HSZ item,
                                  const VariableReference& reference, uint8_t flag, int16_t format) {
    auto link = std::make_unique<DdeAdviseLink>();
    {
        InDdeCallGuard dde;
        // DDEML frees a callback's string handles when the callback returns, so the link takes a
        // hold of its own, given back by Remove. If that fails the link is still added, without an
        // item.
        link->item = DdeKeepStringHandle(instance, item) ? item : nullptr;
    }
    link->instance = instance;
    link->conversation = conversation;
    link->reference.Assign(reference);
    link->flag = flag;
    link->format = format;
    m_links.push_front(std::move(link));
    return m_links.front().get();
}

void DdeAdviseList::Remove(DdeAdviseLink* link) {
    for (auto it = m_links.begin(); it != m_links.end(); ++it) {
        if (it->get() != link)
            continue;
        if (link->item) {
            InDdeCallGuard dde;
            DdeFreeStringHandle(link->instance, link->item);
        }
        m_links.erase(it);
        return;
    }
}

// Where a search goes on: at the start for null, else just past the link given. A link no longer
// in the list gives the end, so the next one must be found before the link is removed.
DdeAdviseList::Position DdeAdviseList::After(DdeAdviseLink* link) {
    if (link == nullptr)
        return m_links.begin();
    for (auto it = m_links.begin(); it != m_links.end(); ++it)
        if (it->get() == link)
            return std::next(it);
    return m_links.end();
}

DdeAdviseLink* DdeAdviseList::FindByConversation(DdeAdviseLink* after, HCONV conversation) {
    for (auto it = After(after); it != m_links.end(); ++it)
        if ((*it)->conversation == conversation)
            return it->get();
    return nullptr;
}

// DdeCmpStringHandles compares the texts without regard to case; two handles can differ as numbers
// and still name the same item.
DdeAdviseLink* DdeAdviseList::FindByConversationAndItem(DdeAdviseLink* after, HCONV conversation, HSZ item) {
    for (auto it = After(after); it != m_links.end(); ++it) {
        if ((*it)->conversation != conversation)
            continue;
        InDdeCallGuard dde;
        if (DdeCmpStringHandles((*it)->item, item) == 0)
            return it->get();
    }
    return nullptr;
}

DdeAdviseLink* DdeAdviseList::FindByReference(DdeAdviseLink* after, const VariableReference& reference) {
    for (auto it = After(after); it != m_links.end(); ++it)
        if ((*it)->reference.Equals(reference, false))
            return it->get();
    return nullptr;
}

void DdeAdviseList::RemoveConversation(HCONV conversation) {
    while (DdeAdviseLink* link = FindByConversation(nullptr, conversation))
        Remove(link);
}

// ---- Pending assignments ----

PendingDdeAssignment::PendingDdeAssignment() {
    reference.Init();
}

PendingDdeAssignment::~PendingDdeAssignment() {
    reference.Clear();
}

// Copies the id as well, without taking a new one from AssignmentIds, so both then stand for one
// id and a single Release frees it.
void PendingDdeAssignment::CopyFrom(const PendingDdeAssignment& other) {
    reference.Assign(other.reference);
    kind = other.kind;
    value.reset();
    if (other.value) {
        // A value of its own: an assignment would take the other's storage
        // over and leave it pointing at what this copy frees.
        value = std::make_unique<FullValueCell>();
        value->AssignShared(*other.value);
        value->MakeIndependent();
    }
    id = other.id;
    item.Copy(other.item);
    channel = other.channel;
}

namespace {

std::set<int32_t>& TakenIds() {
    static std::set<int32_t> ids;
    return ids;
}
int32_t& NextId() {
    static int32_t next = 0;
    return next;
}

} // namespace

// Hands out 1, 2, 3 and so on; 0 is the failure answer. A number still taken gives 0, but the
// counter has moved on, so the next call tries the number after it.
int32_t AssignmentIds::Allocate() {
    int32_t id = ++NextId();
    if (id <= 0) // after two thousand million, from the start again
        id = NextId() = 1;
    if (!TakenIds().insert(id).second)
        return 0;
    return id;
}

bool AssignmentIds::Release(int32_t id) {
    return TakenIds().erase(id) != 0;
}

void AssignmentIds::Clear() {
    TakenIds().clear();
}

size_t AssignmentIds::Count() {
    return TakenIds().size();
}

// New entries go to the back, which keeps them in order of arrival. When no id can be had the
// value is destroyed with the parameter, as the caller has already given it up.
bool PendingDdeAssignments::Add(const VariableReference& reference, int16_t kind,
                                std::unique_ptr<FullValueCell> value, const CountedString& item,
                                int16_t channel) {
    auto entry = std::make_unique<PendingDdeAssignment>();
    entry->id = AssignmentIds::Allocate();
    if (entry->id == 0)
        return false;
    entry->reference.Assign(reference);
    entry->kind = kind;
    entry->value = std::move(value);
    entry->item.Copy(item);
    entry->channel = channel;
    m_entries.push_back(std::move(entry));
    return true;
}

void PendingDdeAssignments::Clear() {
    for (auto& entry : m_entries)
        AssignmentIds::Release(entry->id);
    m_entries.clear();
}

// Takes out the entry given, wherever it stands, and hands it to the caller. Its id stays taken,
// unlike in Clear.
std::unique_ptr<PendingDdeAssignment> PendingDdeAssignments::RemoveFirst(PendingDdeAssignment* entry) {
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (it->get() == entry) {
            std::unique_ptr<PendingDdeAssignment> taken = std::move(*it);
            m_entries.erase(it);
            return taken;
        }
    return nullptr;
}

// ---- The sessions of the open libraries ----

namespace {

struct LibraryDde {
    std::unique_ptr<DdeSession> session;
    PendingDdeAssignments pending;
};

std::map<Library*, LibraryDde>& Sessions() {
    static std::map<Library*, LibraryDde> sessions;
    return sessions;
}

LibraryDde* CurrentEntry() {
    Library* current = LibraryState().Current();
    if (current == nullptr)
        return nullptr;
    // Looked up with find, as operator[] would insert an entry, and CurrentPendingDdeAssignments
    // would then hand out a list for a library that has no session.
    auto it = Sessions().find(current);
    return it == Sessions().end() ? nullptr : &it->second;
}

} // namespace

DdeSession* OpenDdeSession(Library* library, const CountedString& fileName) {
    CloseDdeSession(library);
    LibraryDde& entry = Sessions()[library];
    // The entry is already in the map while the constructor runs, but its session is still null,
    // so a callback arriving then finds no session and is answered with null.
    entry.session = std::make_unique<DdeSession>(library, fileName);
    return entry.session.get();
}

void OpenLibraryDdeSession(Library* library) {
    String255 fileName;
    library->GetFileName(fileName, false);
    OpenDdeSession(library, fileName);
}

void CloseDdeSession(Library* library) {
    auto it = Sessions().find(library);
    if (it == Sessions().end())
        return;
    // reset empties the pointer before it destroys the session, so a callback raised during the
    // disconnecting finds none. Clear then gives back the ids, which only the entries know, before
    // the entries go.
    it->second.session.reset();
    it->second.pending.Clear();
    Sessions().erase(it);
}

DdeSession* GetCurrentDdeSession() {
    LibraryDde* entry = CurrentEntry();
    return entry ? entry->session.get() : nullptr;
}

PendingDdeAssignments* CurrentPendingDdeAssignments() {
    LibraryDde* entry = CurrentEntry();
    return entry ? &entry->pending : nullptr;
}

bool AnyPending(const PendingDdeAssignments* list) {
    return LibraryState().Current() != nullptr && list != nullptr && !list->IsEmpty();
}

// Turns at most one assignment into an action per call; true means one was taken, so a caller can
// go on until false.
bool PostNextVariableChange() {
    PendingDdeAssignments* list = CurrentPendingDdeAssignments();
    if (list == nullptr || list->IsEmpty())
        return false;
    std::unique_ptr<PendingAction> action =
        std::make_unique<VariableChangeAction>(list->RemoveFirst(list->First()));
    EventObject::RetypeAction(EventRelabelledMessage, action);
    // Without the main loop's queue (a run of the DDE session alone) the
    // change is made at once.
    if (ActionQueue* main = QueueEntry(QueueEntryMain))
        main->Append(std::move(action));
    else
        action->Run();
    return true;
}

void* GetDdeServerState() {
    return nullptr;
}

DdeExecuteServices& ExecuteServices() {
    static DdeExecuteServices services = [] {
        DdeExecuteServices installed;
        installed.compileMethodText = CompileExecuteText;
        return installed;
    }();
    return services;
}

HDDEDATA DdeCallback(uint32_t type, uint32_t format, HCONV conversation, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                     uintptr_t, uintptr_t) {
    DdeSession* session = GetCurrentDdeSession();
    if (session == nullptr)
        return nullptr;
    return session->HandleTransaction(type, format, conversation, hsz1, hsz2, data);
}

// ---- Session lifetime ----

std::string DdeTopicOfFileName(const std::string& fileName) {
    // The topic is the file's own name: a folder in front is not part of it.
    size_t slash = fileName.find_last_of("/\\");
    std::string name = fileName.substr(slash == std::string::npos ? 0 : slash + 1);
    // Only the last dot counts: C:\data\stock.v2.lib gives the topic stock.v2, and a name without
    // a dot stays whole. As the folder is cut off first, a dot in its name does no harm.
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

DdeSession::DdeSession(Library* library, const CountedString& fileName)
    : m_library(library), m_fileName(reinterpret_cast<const char*>(fileName.Text()), fileName.Length()) {
    // Set before UpdateServer, which may make the topic's handle from it at once in
    // CreateSystemItems.
    m_topicName = DdeTopicOfFileName(m_fileName);
    m_itemName.Resize(0);
    UpdateServer();
    AssignmentIds::Clear();
}

DdeSession::~DdeSession() {
    if (m_instance != 0) {
        // StopServer first keeps new connects out, then the conversations are ended, and only then
        // does the instance go, as Disconnect and the freeing of name handles need it.
        StopServer();
        while (!clientConversations.IsEmpty())
            Disconnect(clientConversations, clientConversations.Entries().front().conversation);
        while (!serverConversations.IsEmpty())
            Disconnect(serverConversations, serverConversations.Entries().front().conversation);
        Uninitialize(true);
    }
    FreeSystemItems();
    while (!clientLinks.IsEmpty())
        clientLinks.Remove(clientLinks.Entries().front().get());
    while (!serverLinks.IsEmpty())
        serverLinks.Remove(serverLinks.Entries().front().get());
}

// Does nothing when there is an instance already, so it can be called before each use. This first
// filter only holds back registration notices and connects to unregistered names; StartServer sets
// the one for the accept options.
bool DdeSession::Initialize() {
    if (m_instance == 0) {
        InDdeCallGuard dde;
        uint32_t instance = 0;
        if (DdeInitialize(&instance, DdeCallback, APPCMD_FILTERINITS | CBF_SKIP_REGISTRATIONS, 0) ==
            DMLERR_NO_ERROR) {
            m_instance = instance;
            m_callbackSet = true;
        } else {
            m_instance = 0;
            m_callbackSet = false;
        }
    }
    return m_instance != 0;
}

void DdeSession::Uninitialize(bool really) {
    if (!really || m_instance == 0)
        return;
    {
        InDdeCallGuard dde;
        DdeUninitialize(m_instance);
    }
    m_instance = 0;
    m_callbackSet = false;
    m_registered = 0;
}

// An option that is off lets DDEML refuse those transactions itself. Requests get no flag, as it
// would also bar the system topic, which HandleTransaction answers whatever acceptRequests says.
// With requests alone accepted, the filter bars advises, executes and pokes.
uint32_t DdeSession::ServerFilter() const {
    uint32_t filter = CBF_SKIP_REGISTRATIONS;
    if (!acceptAdvise)
        filter |= CBF_FAIL_ADVISES;
    if (!acceptExecutes)
        filter |= CBF_FAIL_EXECUTES;
    if (!acceptPokes)
        filter |= CBF_FAIL_POKES;
    return filter;
}

// Needs an instance, which UpdateServer makes first. The service is registered once; a later call
// only renews the filter, so a changed accept option takes effect.
bool DdeSession::StartServer() {
    if (!m_registered) {
        if (!CreateSystemItems()) {
            FreeSystemItems();
            return false;
        }
        InDdeCallGuard dde;
        if (DdeNameService(m_instance, m_service, nullptr, DNS_REGISTER) == nullptr) {
            FreeSystemItems();
            return false;
        }
        m_registered = 1;
    }
    InDdeCallGuard dde;
    // Given an existing instance number, DdeInitialize makes no new instance but sets new filter
    // flags. The local copy keeps m_instance from being written.
    uint32_t instance = m_instance;
    DdeInitialize(&instance, DdeCallback, ServerFilter(), 0);
    return m_registered != 0;
}

void DdeSession::StopServer() {
    if (!m_registered)
        return;
    {
        InDdeCallGuard dde;
        uint32_t instance = m_instance;
        // The filter comes first, so no server transaction gets in while the names are withdrawn.
        // Null in place of a service name withdraws all names the instance has registered.
        DdeInitialize(&instance, DdeCallback, CBF_FAIL_ALLSVRXACTIONS, 0);
        DdeNameService(m_instance, nullptr, nullptr, DNS_UNREGISTER);
    }
    FreeSystemItems();
    m_registered = 0;
}

void DdeSession::UpdateServer() {
    if (AnyAcceptOption()) {
        if (Initialize())
            StartServer();
    } else if (m_registered) {
        // The instance itself stays, since client conversations use it too. Withdrawing the
        // service name does not end conversations already open, so they are disconnected one by
        // one.
        StopServer();
        while (!serverConversations.IsEmpty())
            Disconnect(serverConversations, serverConversations.Entries().front().conversation);
    }
}

bool DdeSession::CreateSystemItems() {
    FreeSystemItems();
    InDdeCallGuard dde;
    auto make = [&](const char* text) { return DdeCreateStringHandle(m_instance, text, codePage); };
    auto text = [](int32_t number) {
        String255 loaded;
        LoadResourceText(number, loaded);
        return std::string(reinterpret_cast<const char*>(loaded.Text()), loaded.Length());
    };
    m_service = make(text(TextDdeService).c_str());
    m_topic = make(m_topicName.c_str());
    m_systemTopic = make("System");
    const char* items[4] = {"SysItems", "Topics", "Formats", "Status"};
    bool made = m_service && m_topic && m_systemTopic;
    // make stands before && made, so each handle is tried even after a failure; StartServer then
    // frees whatever was made.
    for (int16_t i = 0; i < 4; ++i)
        made = (m_systemItems[i] = make(items[i])) != nullptr && made;
    for (int16_t i = 0; i < 5; ++i)
        made = (m_formatNames[i] = make(text(TextDdeFirstFormat + i).c_str())) != nullptr && made;
    for (int16_t i = 0; i < 6; ++i)
        made = (m_statusNames[i] = make(text(TextDdeFirstStatus + i).c_str())) != nullptr && made;
    return made;
}

void DdeSession::FreeSystemItems() {
    InDdeCallGuard dde;
    auto drop = [&](HSZ& handle) {
        if (handle)
            DdeFreeStringHandle(m_instance, handle);
        // Set to null so that a second call frees nothing twice: StopServer and the destructor
        // both come here.
        handle = nullptr;
    };
    drop(m_service);
    drop(m_topic);
    drop(m_systemTopic);
    for (int16_t i = 0; i < 4; ++i)
        drop(m_systemItems[i]);
    for (int16_t i = 0; i < 5; ++i)
        drop(m_formatNames[i]);
    for (int16_t i = 0; i < 6; ++i)
        drop(m_statusNames[i]);
}

// ---- Conversations and names ----

void DdeSession::CloseChannel(int16_t channel) {
    if (DdeConversation* entry = clientConversations.FindChannel(channel))
        Disconnect(clientConversations, entry->conversation);
    UpdateServer();
}

void DdeSession::CloseAllChannels() {
    while (!clientConversations.IsEmpty())
        Disconnect(clientConversations, clientConversations.Entries().front().conversation);
    UpdateServer();
}

// The links go first, so none is left naming a conversation that has ended. The entry is removed
// here by hand, because DDEML sends XTYP_DISCONNECT to the partner and not to the side that calls
// DdeDisconnect.
void DdeSession::Disconnect(ConversationList& list, HCONV conversation) {
    clientLinks.RemoveConversation(conversation);
    serverLinks.RemoveConversation(conversation);
    RefreshMarkers();
    {
        InDdeCallGuard dde;
        DdeDisconnect(conversation);
    }
    list.Remove(conversation, m_instance);
}

DdeConversation* DdeSession::CurrentConversation() {
    return clientConversations.FindChannel(m_channel);
}

bool DdeSession::HasChannel(int16_t channel) {
    return clientConversations.FindChannel(channel) != nullptr;
}

bool DdeSession::IsSystemTopic(HSZ topic) {
    InDdeCallGuard dde;
    return m_systemTopic && DdeCmpStringHandles(topic, m_systemTopic) == 0;
}

bool DdeSession::IsOwnTopic(HSZ topic) {
    if (IsSystemTopic(topic))
        return true;
    InDdeCallGuard dde;
    return m_topic && DdeCmpStringHandles(topic, m_topic) == 0;
}

// Appends to the name already held. With AB in the block the length is 3, so C is written at index
// 2, over the old zero byte, and the new length is 4. A fresh name needs ClearItemName first. If
// the block cannot be resized, nothing is appended.
void DdeSession::SetItemName(const CountedString& text) {
    // The block holds the name and a zero byte after it.
    int32_t length = m_itemName.Length() > 0 ? m_itemName.Length() - 1 : 0;
    if (!m_itemName.Resize(length + text.Length() + 1))
        return;
    for (int32_t i = 0; i < text.Length(); ++i)
        m_itemName.Data()[length + i] = text.Text()[i];
    m_itemName.Data()[length + text.Length()] = 0;
    m_itemName.SetLength(length + text.Length() + 1);
}

void DdeSession::ClearItemName() {
    m_itemName.Resize(0);
}

// A length of 1 is the zero byte alone, so an empty name answers null just as no name does.
const char* DdeSession::ItemName() const {
    if (m_itemName.Length() <= 1)
        return nullptr;
    return reinterpret_cast<const char*>(m_itemName.Data());
}

// Answers the number in use before, so a caller can put it back. A number outside 1 to
// DdeChannelCount gives 0 and changes nothing.
int16_t DdeSession::SetChannelNumber(int16_t channel) {
    if (channel < 1 || channel > DdeChannelCount)
        return 0;
    return SetChannelNumberUnchecked(channel);
}

int16_t DdeSession::SetChannelNumberUnchecked(int16_t channel) {
    int16_t previous = m_channel;
    m_channel = channel;
    return previous;
}

bool DdeSession::QueueAssignment(const VariableReference& reference, int16_t kind,
                                 std::unique_ptr<FullValueCell> value, const CountedString& item,
                                 int16_t channel) {
    PendingDdeAssignments* list = CurrentPendingDdeAssignments();
    if (list == nullptr)
        return false;
    return list->Add(reference, kind, std::move(value), item, channel);
}

void DdeSession::RefreshMarkers() {
    // Marking the windows of linked variables needs the server state, which
    // none keeps yet (GetDdeServerState answers null).
    if (GetDdeServerState() == nullptr)
        return;
}
