/*
 * Links a field's variable to another program's DDE item and undoes such links. Pasting works in a
 * fixed order: the field's reference, the session, the names on the clipboard, a conversation
 * found or opened, then an advise loop and a first fetch of the value. The session works on
 * whichever conversation number is selected, so connecting and starting a loop both select theirs
 * through a guard that sees to the previous number afterwards. Between calls, the code itself
 * keeps only the counter that hands out those numbers.
 */
#include "fields/field_links.h"

#include <climits>
#include <cstring>

#include "core/text/resource_text.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "platform/ipc/dde.h"
#include "shell/dde/dde_session.h"
#include "shell/dde/variable_change_action.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/visual_object.h"
#include "shell/native_windows/window_services.h"

namespace {

// Advise loops started as links carry this flag, so that Remove Links
// stops them and no other.
constexpr uint8_t LinkAdviseFlag = 1;

std::string Text(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

// A string handle of the session's instance, freed with the object.
class StringHandle {
public:
    // The instance is kept because the destructor must free the handle under the same one.
    // Creation can fail and leave a null handle, which SameName treats as matching nothing.
    StringHandle(DdeSession& session, const CountedString& text) : m_instance(session.Instance()) {
        InDdeCallGuard dde;
        m_handle = platform::DdeCreateStringHandle(m_instance, Text(text).c_str(), session.codePage);
    }
    ~StringHandle() {
        if (m_handle == nullptr)
            return;
        InDdeCallGuard dde;
        platform::DdeFreeStringHandle(m_instance, m_handle);
    }
    // A copy would free the same handle a second time.
    StringHandle(const StringHandle&) = delete;
    StringHandle& operator=(const StringHandle&) = delete;
    platform::HSZ Get() const { return m_handle; }

private:
    uint32_t m_instance;
    platform::HSZ m_handle = nullptr;
};

// Two null handles do not count as equal, so a handle that could not be created never matches an
// entry that has no name.
bool SameName(platform::HSZ first, platform::HSZ second) {
    InDdeCallGuard dde;
    return first != nullptr && second != nullptr && platform::DdeCmpStringHandles(first, second) == 0;
}

// The conversation numbers of links, one process-wide counter past the
// channel numbers of methods.
int16_t NextConversationNumber() {
    static int16_t next = DdeChannelCount;
    // The step comes before the return, so the first number given out is DdeChannelCount + 1.
    // After 32767 the count starts there again instead of overflowing into negative numbers.
    next = next >= INT16_MAX ? static_cast<int16_t>(DdeChannelCount + 1) : static_cast<int16_t>(next + 1);
    return next;
}

// The current conversation number of the session for as long as the
// object lives; the previous number is selected again afterwards (only
// when it is one of the methods' channels, unless always).
class ConversationNumberGuard {
public:
    // Selecting the number hands back the previous one, so both happen in the initializer. The
    // unchecked call is needed because link numbers lie past the methods' channels.
    ConversationNumberGuard(DdeSession& session, int16_t number, bool always)
        : m_session(session), m_previous(session.SetChannelNumberUnchecked(number)), m_always(always) {}
    ~ConversationNumberGuard() {
        if (m_always)
            m_session.SetChannelNumberUnchecked(m_previous);
        else
            m_session.SetChannelNumber(m_previous);
    }
    ConversationNumberGuard(const ConversationNumberGuard&) = delete;
    ConversationNumberGuard& operator=(const ConversationNumberGuard&) = delete;

private:
    DdeSession& m_session;
    int16_t m_previous;
    bool m_always;
};

} // namespace

// ---- Link data ----

std::string BuildDdeLinkData(const DdeLinkNames& names) {
    std::string bytes;
    // Service "Ab", topic "C" and item "D" give seven bytes: A, b, 0, C, 0, D, 0.
    for (const CountedString* part : {&names.service, &names.topic, &names.item}) {
        bytes += Text(*part);
        bytes.push_back('\0');
    }
    return bytes;
}

bool ParseDdeLinkData(const uint8_t* bytes, size_t size, DdeLinkNames& names) {
    size_t at = 0;
    for (String255* part : {&names.service, &names.topic, &names.item}) {
        // The search starts where the last string ended: with those seven bytes, at 0, 3 and 5.
        // When nothing is left, as with empty data, it is not made at all. Bytes after the third
        // NUL are ignored, so a block larger than its data does no harm.
        const void* end = at < size ? std::memchr(bytes + at, 0, size - at) : nullptr;
        if (end == nullptr)
            return false;
        size_t length = static_cast<size_t>(static_cast<const uint8_t*>(end) - (bytes + at));
        if (length > 255)
            return false;
        // The names are filled one by one, so after a false result some of them may already be
        // overwritten. An empty string is accepted.
        part->AssignBytes(255, static_cast<int32_t>(length), bytes + at);
        at += length + 1;
    }
    return true;
}

// ---- Copy Link ----

bool GetLinkableReference(const VisualObject& field, VariableReference& out) {
    // Done before any return, so that callers can call ClearIfSet on the reference whether or not
    // this succeeds.
    out.Init();
    if (LibraryState().Current() == nullptr)
        return false;
    return field.GetDataReference(out) && !out.IsUnset();
}

void GetDdeLinkNames(const VariableReference& reference, DdeLinkNames& names) {
    LoadResourceText(TextDdeService, names.service);
    // With neither a session nor a library no branch below sets the topic, and it stays empty.
    names.topic.SetLength(0);
    // The topic the server answers: the session's own, or for a library
    // without a session the one it would answer.
    if (DdeSession* session = GetCurrentDdeSession())
        names.topic.AssignCText(session->TopicName().c_str());
    else if (Library* library = LibraryState().Current()) {
        String255 fileName;
        library->GetFileName(fileName, false);
        names.topic.AssignCText(DdeTopicOfFileName(Text(fileName)).c_str());
    }
    GetVariableName(reference, false, names.item, true);
}

// ---- Paste Link ----

DdeConversation* FindDdeConversation(DdeSession& session, const CountedString& service,
                                     const CountedString& topic) {
    if (session.Instance() == 0)
        return nullptr;
    StringHandle serviceHandle(session, service), topicHandle(session, topic);
    // The first match wins. The result points at the session's own entry, so it is good only as
    // long as the session keeps that entry.
    for (DdeConversation& entry : session.clientConversations.Entries())
        if (SameName(entry.service, serviceHandle.Get()) && SameName(entry.topic, topicHandle.Get()))
            return &entry;
    return nullptr;
}

DdeConversation* OpenDdeConversation(DdeSession& session, const CountedString& service,
                                     const CountedString& topic) {
    // The number must be selected before Connect, so that the conversation is made under it.
    // Connect only tells whether it worked, hence the search by names afterwards.
    ConversationNumberGuard number(session, NextConversationNumber(), false);
    if (!session.Connect(service, topic))
        return nullptr;
    return FindDdeConversation(session, service, topic);
}

bool StartDdeLinkToField(DdeSession& session, DdeConversation& conversation, VariableReference& reference,
                         const CountedString& item) {
    // Whatever number was current comes back on both returns, even one past the methods' channels.
    ConversationNumberGuard number(session, conversation.channel, true);
    // One loop per variable and item: the variable's loops on this
    // conversation go first.
    session.StopAdvise(reference, false, false);
    if (!session.StartAdvise(reference, item, LinkAdviseFlag))
        return false;
    // An advise loop reports later changes, so without this request the variable would keep its
    // old value until the item next changed. The link counts as started whatever the request
    // brings.
    session.RequestInto(reference, item, false);
    return true;
}

void PasteFieldLink(VisualObject& field) {
    VariableReference reference;
    DdeSession* session = GetCurrentDdeSession();
    DdeLinkNames names;
    // GetLinkableReference stands first because it initializes the reference that is cleared at
    // the end. The clipboard is opened only when there is a variable and a session to link.
    if (GetLinkableReference(field, reference) && session != nullptr && ReadDdeLinkFromClipboard(names)) {
        DdeConversation* conversation = FindDdeConversation(*session, names.service, names.topic);
        if (conversation == nullptr)
            conversation = OpenDdeConversation(*session, names.service, names.topic);
        if (conversation != nullptr && StartDdeLinkToField(*session, *conversation, reference, names.item))
            TellFieldsOfVariable(reference);
    }
    reference.ClearIfSet();
}

void RemoveFieldLinks(VisualObject& field) {
    VariableReference reference;
    DdeSession* session = GetCurrentDdeSession();
    // This stop is not tied to one conversation, so no number is selected first.
    if (GetLinkableReference(field, reference) && session != nullptr)
        session->StopAdvise(reference, true, true);
    reference.ClearIfSet();
}

bool RunFieldLinkCommand(int32_t command, int16_t& result) {
    // Other commands leave the result untouched. The two handled here return true even when no
    // field is current.
    if (command != CommandRemoveFieldLinks && command != CommandPasteFieldLink)
        return false;
    result = 0;
    if (VisualObject* field = CurrentField()) {
        if (command == CommandPasteFieldLink)
            PasteFieldLink(*field);
        else
            RemoveFieldLinks(*field);
    }
    return true;
}
