// The client side: channels to other programs and the transactions on them.
#include <memory>
#include <string>

#include "core/memory/memory_block.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "shell/dde/dde_data.h"
#include "shell/dde/dde_session.h"
#include "shell/native_windows/window_services.h"

using namespace platform;

namespace {

// The copy ends in a zero, which DdeCreateStringHandle needs and a counted length alone doesn't
// promise.
std::string Text(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

} // namespace

// Returns null on failure. The caller owns the handle and gives it back through FreeHandle, unless
// a conversation record takes it over as in Connect.
HSZ DdeSession::MakeItemHandle(const CountedString& item) {
    InDdeCallGuard dde;
    return DdeCreateStringHandle(m_instance, Text(item).c_str(), codePage);
}

// Null is accepted, so Connect can release both handles without checking which of them exist.
void DdeSession::FreeHandle(HSZ handle) {
    if (handle == nullptr)
        return;
    InDdeCallGuard dde;
    DdeFreeStringHandle(m_instance, handle);
}

// A size of 0xFFFFFFFF tells DDEML that bytes is a data handle and not a buffer. A time-out of
// zero or less becomes 0; passed on unsigned, -1 would be TIMEOUT_ASYNC and the call would no
// longer wait. While it waits, DDEML runs a message loop, so callbacks can change session state
// before this returns.
HDDEDATA DdeSession::Transact(const void* bytes, uint32_t size, HCONV conversation, HSZ item, uint32_t format,
                              uint32_t type, uint32_t* result) {
    InDdeCallGuard dde;
    uint32_t limit = timeout > 0 ? static_cast<uint32_t>(timeout) : 0;
    return DdeClientTransaction(bytes, size, conversation, item, format, type, limit, result);
}

// Opens a conversation on the current channel number. An empty service or topic goes out as a null
// handle, which DDEML takes as "any".
bool DdeSession::Connect(const CountedString& service, const CountedString& topic) {
    if (!Initialize())
        return false;
    HSZ serviceHandle = service.IsEmpty() ? nullptr : MakeItemHandle(service);
    HSZ topicHandle = topic.IsEmpty() ? nullptr : MakeItemHandle(topic);
    bool connected = false;
    // Separates a handle left null on purpose from one that couldn't be created. Without this test
    // a failed creation would turn into a wildcard connection.
    if ((service.IsEmpty() || serviceHandle) && (topic.IsEmpty() || topicHandle)) {
        HCONV conversation = nullptr;
        {
            InDdeCallGuard dde;
            conversation = DdeConnect(m_instance, serviceHandle, topicHandle, nullptr);
        }
        if (conversation != nullptr) {
            // On success the conversation's record keeps both string handles, so they are not
            // freed here. If it can't be added, the conversation is disconnected at once, since
            // nothing would refer to it any more.
            connected = clientConversations.Add(conversation, m_channel, serviceHandle, topicHandle);
            if (!connected) {
                InDdeCallGuard dde;
                DdeDisconnect(conversation);
            }
        }
    }
    if (!connected) {
        FreeHandle(serviceHandle);
        FreeHandle(topicHandle);
    }
    UpdateServer();
    return connected;
}

// Asks for the item in each format of the variable until one arrives and converts. The value is
// then assigned at once, or queued for later when queue is set.
bool DdeSession::RequestInto(VariableReference& reference, const CountedString& item, bool queue) {
    DdeConversation* conversation = CurrentConversation();
    if (conversation == nullptr)
        return false;
    HSZ itemHandle = MakeItemHandle(item);
    if (itemHandle == nullptr)
        return false;
    DdeItemFormats formats;
    DdeItemFormats::Build(formats, reference);
    bool received = false;
    // In this loop continue jumps to the NextFormat test, so a refused or unreadable format leads
    // to the next one, and the loop ends after the last.
    do {
        HDDEDATA data = Transact(nullptr, 0, conversation->conversation, itemHandle,
                                 static_cast<uint32_t>(formats.Current()), XTYP_REQUEST, nullptr);
        if (data == nullptr)
            continue;
        auto value = std::make_unique<FullValueCell>();
        received = DdeDataToValue(data, formats, *value);
        {
            // A handle returned by a request belongs to this side and is freed whether or not its
            // conversion succeeded.
            InDdeCallGuard dde;
            DdeFreeDataHandle(data);
        }
        if (!received)
            continue;
        // The queue takes over the value, which is why it lives on the heap. The result is then
        // that of queueing; a failure there doesn't try another format.
        if (queue)
            received = QueueAssignment(reference, DdeAssignAdviseData, std::move(value), item, m_channel);
        else
            SetVariableValue(reference, *value, false);
        break;
    } while (formats.NextFormat());
    FreeHandle(itemHandle);
    return received;
}

bool DdeSession::PokeFrom(VariableReference& reference, const CountedString& item) {
    DdeConversation* conversation = CurrentConversation();
    if (conversation == nullptr)
        return false;
    HSZ itemHandle = MakeItemHandle(item);
    if (itemHandle == nullptr)
        return false;
    DdeItemFormats formats;
    DdeItemFormats::Build(formats, reference);
    bool poked = false;
    do {
        // ValueToDdeData can convert the cell in place, so each format starts from a freshly read
        // value.
        FullValueCell value;
        GetVariableValue(reference, TypeAnyCharacter, SubtypeNotGiven, value, false);
        HDDEDATA data = nullptr;
        {
            InDdeCallGuard dde;
            data = ValueToDdeData(value, formats.Current(), itemHandle, m_instance);
        }
        // Formats that can't be built are passed over. For a TypeBinary variable the metafile and
        // the bitmap give no data here, so text, its third format, is what goes out.
        if (data == nullptr)
            continue;
        // The transaction takes the data handle over.
        poked = Transact(data, 0xFFFFFFFFu, conversation->conversation, itemHandle,
                         static_cast<uint32_t>(formats.Current()), XTYP_POKE, nullptr) != nullptr;
    } while (!poked && formats.NextFormat());
    FreeHandle(itemHandle);
    return poked;
}

// An execute transaction carries its command string as data and has neither item nor format. The
// caller's cell may come back converted to characters.
bool DdeSession::Execute(ValueCell& value) {
    DdeConversation* conversation = CurrentConversation();
    if (conversation == nullptr)
        return false;
    HDDEDATA data = nullptr;
    {
        InDdeCallGuard dde;
        data = ValueToDdeData(value, CF_TEXT, nullptr, m_instance);
    }
    if (data == nullptr)
        return false;
    return Transact(data, 0xFFFFFFFFu, conversation->conversation, nullptr, 0, XTYP_EXECUTE, nullptr) !=
           nullptr;
}

bool DdeSession::StartAdvise(VariableReference& reference, const CountedString& item, uint8_t flag) {
    DdeConversation* conversation = CurrentConversation();
    if (conversation == nullptr)
        return false;
    HSZ itemHandle = MakeItemHandle(item);
    if (itemHandle == nullptr)
        return false;
    // The link is entered before the transaction, so it is already listed if the server sends data
    // while the start is still being waited for.
    RefreshMarkers();
    DdeAdviseLink* link =
        clientLinks.Add(m_instance, conversation->conversation, itemHandle, reference, flag, 0);
    RefreshMarkers();
    DdeItemFormats formats;
    DdeItemFormats::Build(formats, reference);
    bool started = false;
    do {
        // XTYPF_ACKREQ makes the server wait for an acknowledgement of one update before it sends
        // the next.
        started = Transact(nullptr, 0, conversation->conversation, itemHandle,
                           static_cast<uint32_t>(formats.Current()), XTYP_ADVSTART | XTYPF_ACKREQ,
                           nullptr) != nullptr;
    } while (!started && formats.NextFormat());
    // No format was accepted, so the link entered above is taken out again; otherwise it would
    // stand for a loop that doesn't run.
    if (!started && link != nullptr) {
        clientLinks.Remove(link);
        RefreshMarkers();
    }
    FreeHandle(itemHandle);
    return started;
}

// Drops the variable's links on the current channel, or on all channels. flaggedOnly matters only
// together with allChannels. Returns whether a link was removed.
bool DdeSession::StopAdvise(VariableReference& reference, bool allChannels, bool flaggedOnly) {
    HCONV only = nullptr;
    if (!allChannels) {
        DdeConversation* conversation = CurrentConversation();
        if (conversation == nullptr)
            return false;
        only = conversation->conversation;
    }
    bool any = false;
    DdeAdviseLink* link = clientLinks.FindByReference(nullptr, reference);
    while (link != nullptr) {
        // Fetched now because link may be gone after Remove.
        DdeAdviseLink* next = clientLinks.FindByReference(link, reference);
        bool take = (allChannels ? (!flaggedOnly || link->flag != 0) : link->conversation == only);
        if (take) {
            // Conversation and item are copied out because the link can't be read after Remove.
            // The extra hold on the string handle keeps it valid for the transactions below, and
            // FreeHandle gives that hold back.
            HCONV conversation = link->conversation;
            HSZ item = link->item;
            {
                InDdeCallGuard dde;
                DdeKeepStringHandle(m_instance, item);
            }
            clientLinks.Remove(link);
            any = true;
            // The loop ends at the server only when no other link of this
            // side still needs it.
            if (clientLinks.FindByConversationAndItem(nullptr, conversation, item) == nullptr) {
                // StartAdvise may have succeeded with any of the variable's formats, so the stop
                // is sent for each of them and the results are ignored.
                DdeItemFormats formats;
                DdeItemFormats::Build(formats, reference);
                do {
                    Transact(nullptr, 0, conversation, item, static_cast<uint32_t>(formats.Current()),
                             XTYP_ADVSTOP, nullptr);
                } while (formats.NextFormat());
            }
            FreeHandle(item);
            // The walk goes on from the start: a transaction may have
            // changed the list.
            next = clientLinks.FindByReference(nullptr, reference);
            // Applies the same choice as above, so links that were passed over before the restart
            // are passed over again.
            while (next != nullptr &&
                   !(allChannels ? (!flaggedOnly || next->flag != 0) : next->conversation == only))
                next = clientLinks.FindByReference(next, reference);
        }
        link = next;
    }
    RefreshMarkers();
    return any;
}

bool DdeSession::ChannelRequest(MemoryBlock& block, const WordHolder& code) {
    DdeConversation* conversation = CurrentConversation();
    const char* name = ItemName();
    if (conversation == nullptr || name == nullptr)
        return false;
    HSZ item = nullptr;
    {
        InDdeCallGuard dde;
        item = DdeCreateStringHandle(m_instance, name, codePage);
    }
    if (item == nullptr)
        return false;
    HDDEDATA data = Transact(nullptr, 0, conversation->conversation, item,
                             static_cast<uint32_t>(ChannelFormat(code)), XTYP_REQUEST, nullptr);
    // The copy is skipped when no data came, and the handle is freed below even if the copy
    // failed.
    bool copied = data != nullptr && DdeDataToBlock(block, data);
    if (data != nullptr) {
        InDdeCallGuard dde;
        DdeFreeDataHandle(data);
    }
    FreeHandle(item);
    return copied;
}

bool DdeSession::ChannelPoke(const MemoryBlock& block, const WordHolder& code) {
    DdeConversation* conversation = CurrentConversation();
    const char* name = ItemName();
    if (conversation == nullptr || name == nullptr)
        return false;
    int32_t format = ChannelFormat(code);
    HSZ item = nullptr;
    {
        InDdeCallGuard dde;
        item = DdeCreateStringHandle(m_instance, name, codePage);
    }
    if (item == nullptr)
        return false;
    HDDEDATA data = nullptr;
    {
        InDdeCallGuard dde;
        data = TextToDdeData(block, format, item, m_instance);
    }
    // Without data nothing is sent. ChannelFormat's CF_DIF and CF_SYLK end here, because
    // TextToDdeData builds CF_TEXT alone.
    bool poked = data != nullptr && Transact(data, 0xFFFFFFFFu, conversation->conversation, item,
                                             static_cast<uint32_t>(format), XTYP_POKE, nullptr) != nullptr;
    FreeHandle(item);
    return poked;
}
