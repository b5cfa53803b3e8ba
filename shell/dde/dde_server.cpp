// The transactions other programs send to this program's DDE server.
#include <memory>
#include <string>
#include <vector>

#include "core/host/debugger_services.h"
#include "core/memory/memory_block.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "library/store/item_cache.h"
#include "method/name_resolution.h"
#include "method/run/execution_context.h"
#include "method/run/method_queue.h"
#include "method/run/run_state.h"
#include "method/text/method_text_compiler.h"
#include "shell/dde/dde_data.h"
#include "shell/dde/dde_session.h"
#include "shell/native_windows/window_services.h"

using namespace platform;

namespace {

// DDEML takes the callback's answer as a data handle, so yes, no and acknowledge numbers travel
// cast to one.
HDDEDATA Answer(uintptr_t value) {
    return reinterpret_cast<HDDEDATA>(value);
}

} // namespace

// Asks for the length first, which does not count the zero byte, so a name of 255 characters just
// fits the buffer of 256. A longer name is refused rather than cut, since a cut one could resolve
// to another variable.
bool DdeSession::QueryName(HSZ handle, String255& out) {
    InDdeCallGuard dde;
    uint32_t length = DdeQueryString(m_instance, handle, nullptr, 0, codePage);
    if (length > 255)
        return false;
    char text[256] = {};
    DdeQueryString(m_instance, handle, text, sizeof text, codePage);
    out.SetText(text);
    return true;
}

// Looks the name up with only this session's library filled into the scope. With an unreadable or
// empty name, out is left as the caller had it.
bool DdeSession::ResolveItem(HSZ item, VariableReference& out, String255& name) {
    if (!QueryName(item, name) || name.IsEmpty())
        return false;
    ItemAddress scope;
    scope.m_library = m_library;
    out.Init();
    out.SetAddress(scope);
    return ResolveNameInContext(scope, name.Text(), name.Length(), out, 0);
}

// Joins the names with TAB and adds a zero byte, which size() counts and so is sent: AB and C give
// the five bytes A, B, TAB, C and zero. One unreadable name gives no data at all.
HDDEDATA DdeSession::NamesData(const std::vector<HSZ>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        String255 name;
        if (!QueryName(names[i], name))
            return nullptr;
        if (i > 0)
            text += '\t';
        text.append(reinterpret_cast<const char*>(name.Text()), name.Length());
    }
    text += '\0';
    InDdeCallGuard dde;
    return DdeCreateDataHandle(m_instance, text.data(), static_cast<uint32_t>(text.size()), 0, nullptr,
                               CF_TEXT, 0);
}

HDDEDATA DdeSession::SystemItemData(HSZ item) {
    auto is = [&](int16_t index) {
        InDdeCallGuard dde;
        return DdeCmpStringHandles(item, m_systemItems[index]) == 0;
    };
    if (is(0))
        return NamesData({m_systemItems[0], m_systemItems[1], m_systemItems[2], m_systemItems[3]});
    if (is(1))
        return NamesData({m_topic});
    if (is(2))
        return NamesData(
            {m_formatNames[0], m_formatNames[1], m_formatNames[2], m_formatNames[3], m_formatNames[4]});
    if (is(3)) {
        // Modes 1 to 3 take status names 3 to 5, so mode 2 sends m_statusNames[4]; with another
        // mode the request gets no data.
        int32_t mode = RunState().interactionMode;
        if (mode >= 1 && mode <= 3)
            return NamesData({m_statusNames[static_cast<int16_t>(mode + 2)]});
    }
    return nullptr;
}

// Serves both roles of the program, server and client. Values received are not assigned here but
// go through QueueAssignment, so an acknowledgement means queued, not yet done. What null means
// depends on the type: no data for a request, refusal for a connect or poke, nothing for a
// notification.
HDDEDATA DdeSession::HandleTransaction(uint32_t type, uint32_t format, HCONV conversation, HSZ topic,
                                       HSZ item, HDDEDATA data) {
    switch (type) {
    case XTYP_CONNECT:
        // For a connect, item is the service name. Only the topic is tested, since
        // APPCMD_FILTERINITS already holds back connects to service names that are not registered.
        return Answer(AnyAcceptOption() && IsOwnTopic(topic) ? 1 : 0);
    case XTYP_CONNECT_CONFIRM:
        // The partner opened this conversation, so it has no channel number and no name handles
        // for ConversationList::Remove to free.
        serverConversations.Add(conversation, 0, nullptr, nullptr);
        return nullptr;
    case XTYP_DISCONNECT: {
        // The transaction does not tell which side the conversation was on, so both pairs of lists
        // are searched.
        clientLinks.RemoveConversation(conversation);
        serverLinks.RemoveConversation(conversation);
        RefreshMarkers();
        // The conversation has ended: only the entries go.
        clientConversations.Remove(conversation, m_instance);
        serverConversations.Remove(conversation, m_instance);
        UpdateServer();
        return nullptr;
    }
    case XTYP_REQUEST: {
        if (IsSystemTopic(topic))
            return SystemItemData(item);
        if (!acceptRequests)
            return nullptr;
        VariableReference reference;
        String255 name;
        bool resolved = ResolveItem(item, reference, name);
        HDDEDATA answer = nullptr;
        if (resolved) {
            DdeItemFormats formats;
            DdeItemFormats::Build(formats, reference);
            if (formats.Select(static_cast<int32_t>(format))) {
                FullValueCell value;
                GetVariableValue(reference, TypeAnyCharacter, SubtypeNotGiven, value, false);
                InDdeCallGuard dde;
                answer = ValueToDdeData(value, static_cast<int32_t>(format), item, m_instance);
            }
        }
        reference.Clear();
        return answer;
    }
    case XTYP_POKE: {
        if (!acceptPokes)
            return nullptr;
        VariableReference reference;
        String255 name;
        bool queued = false;
        if (ResolveItem(item, reference, name)) {
            DdeItemFormats formats;
            DdeItemFormats::Build(formats, reference);
            auto value = std::make_unique<FullValueCell>();
            if (formats.Select(static_cast<int32_t>(format)) && DdeDataToValue(data, formats, *value))
                queued = QueueAssignment(reference, DdeAssignPoke, std::move(value), name, m_channel);
        }
        reference.Clear();
        return Answer(queued ? DDE_FACK : 0);
    }
    case XTYP_EXECUTE:
        if (!acceptExecutes)
            return nullptr;
        return Answer(ExecuteText(data) ? DDE_FACK : 0);
    case XTYP_ADVSTART: {
        if (!acceptAdvise)
            return nullptr;
        VariableReference reference;
        String255 name;
        bool added = false;
        if (ResolveItem(item, reference, name)) {
            DdeItemFormats formats;
            DdeItemFormats::Build(formats, reference);
            if (formats.Select(static_cast<int32_t>(format))) {
                RefreshMarkers();
                added = serverLinks.Add(m_instance, conversation, item, reference, 0,
                                        static_cast<int16_t>(format)) != nullptr;
                RefreshMarkers();
            }
        }
        reference.Clear();
        return Answer(added ? 1 : 0);
    }
    case XTYP_ADVREQ: {
        // DdePostAdvise leads here. The value is read now, not when the change was posted, so the
        // client gets the present one.
        DdeAdviseLink* link = serverLinks.FindByConversationAndItem(nullptr, conversation, item);
        if (link == nullptr)
            return nullptr;
        DdeItemFormats formats;
        DdeItemFormats::Build(formats, link->reference);
        if (!formats.Select(static_cast<int32_t>(format)))
            return nullptr;
        FullValueCell value;
        GetVariableValue(link->reference, TypeAnyCharacter, SubtypeNotGiven, value, false);
        InDdeCallGuard dde;
        return ValueToDdeData(value, static_cast<int32_t>(format), item, m_instance);
    }
    case XTYP_ADVSTOP: {
        DdeAdviseLink* link = serverLinks.FindByConversationAndItem(nullptr, conversation, item);
        while (link != nullptr) {
            // Found first, since Remove destroys the link from which the search goes on.
            DdeAdviseLink* next = serverLinks.FindByConversationAndItem(link, conversation, item);
            // A format of 0 on either side matches any format.
            if (format == 0 || link->format == 0 || link->format == static_cast<int16_t>(format))
                serverLinks.Remove(link);
            link = next;
        }
        RefreshMarkers();
        return nullptr;
    }
    case XTYP_ADVDATA: {
        bool matched = false;
        String255 name;
        if (!QueryName(item, name))
            return nullptr;
        // Several variables can be linked to one item. Each gets a value converted afresh, because
        // the formats depend on the variable and QueueAssignment takes the value over. A link that
        // cannot take the format is passed over.
        for (DdeAdviseLink* link = clientLinks.FindByConversationAndItem(nullptr, conversation, item); link;
             link = clientLinks.FindByConversationAndItem(link, conversation, item)) {
            DdeItemFormats formats;
            DdeItemFormats::Build(formats, link->reference);
            if (!formats.Select(static_cast<int32_t>(format)))
                continue;
            auto value = std::make_unique<FullValueCell>();
            if (!DdeDataToValue(data, formats, *value) ||
                !QueueAssignment(link->reference, DdeAssignAdviseData, std::move(value), name, m_channel))
                return nullptr;
            matched = true;
        }
        return Answer(matched ? DDE_FACK : 0);
    }
    default:
        return nullptr;
    }
}

// Compiles the received text as a method and puts it at the front of the method queue. Nothing has
// run when true comes back, so the sender's acknowledgement covers only compiling and queueing.
bool DdeSession::ExecuteText(HDDEDATA data) {
    uint32_t size = 0;
    const uint8_t* bytes = nullptr;
    {
        InDdeCallGuard dde;
        bytes = DdeAccessData(data, &size);
    }
    if (bytes == nullptr || size > DdeLongestData)
        return false;
    // Four bytes more than the data, zeroed: a text without a zero byte of
    // its own ends at its size.
    MemoryBlock text;
    if (!text.ResizeZeroed(static_cast<int32_t>(size) + 4))
        return false;
    int32_t length = 0;
    // Stops at the first zero byte or at size: six bytes holding five characters and a zero give
    // length 5.
    for (; static_cast<uint32_t>(length) < size && bytes[length] != 0; ++length)
        text.Data()[length] = bytes[length];
    text.SetLength(length);
    int32_t item = 0;
    int16_t method = 0;
    String255 failingLine;
    if (!ExecuteServices().compileMethodText(m_library, text, item, method, failingLine) || item == 0)
        return false;
    // A text with a failing line still leaves an item. It stays loaded for showFailedMethod to
    // show; with no debugger active it is unloaded at once.
    if (!failingLine.IsEmpty()) {
        if (DebuggerServices().active())
            ExecuteServices().showFailedMethod(m_library, item, method);
        else
            UnloadLibraryItem(m_library, item);
        return false;
    }
    MethodQueue* queue = TheMethodQueue();
    if (queue == nullptr)
        return false;
    // The qualified name picks ActionQueue's own PushFront, whatever MethodQueue declares under
    // that name.
    queue->ActionQueue::PushFront(std::make_unique<ExecutionContext>(m_library, item, method));
    return true;
}

// The compiler's answers 0 and 1 both yield an item, 1 with a message; any other answer, or an
// unset class, is refused with item and method untouched. ExecuteText knows a failure by a
// failingLine that is not empty, hence the question mark when the message is empty. The caller
// answers for the item afterwards.
bool CompileExecuteText(Library* library, const MemoryBlock& text, int32_t& item, int16_t& method,
                        String255& failingLine) {
    TemporaryClass compiled;
    String255 message;
    int16_t answer = CompileMethodText(library, text, compiled, message, nullptr, nullptr, nullptr, false, false);
    failingLine.SetLength(0);
    if (!compiled.IsSet() || (answer != 0 && answer != 1))
        return false;
    if (answer == 1) {
        failingLine.Copy(message);
        if (failingLine.IsEmpty())
            failingLine.SetText("?");
    }
    item = compiled.Item();
    method = 0;
    compiled.Release();
    return true;
}

// Each post makes DDEML ask for the value with XTYP_ADVREQ, which HandleTransaction serves. The
// items are gathered first, so the list is not being walked while those callbacks come in. Links
// on items A, B and A make two posts; a link without an item handle makes none.
void DdeSession::PostAdviseAll() {
    if (m_instance == 0 || !m_topic)
        return;
    InDdeCallGuard dde;
    // Each item once: a post reaches every link of the item.
    std::vector<HSZ> items;
    for (auto& link : serverLinks.Entries()) {
        bool seen = !link->item;
        for (HSZ known : items)
            seen = seen || DdeCmpStringHandles(known, link->item) == 0;
        if (!seen)
            items.push_back(link->item);
    }
    for (HSZ item : items)
        DdePostAdvise(m_instance, m_topic, item);
}
