/*
 * Turns the stored command groups into the list that readers walk: the resource's words are
 * copied, the placeholder in the last group gives way to the external commands, and the end is
 * closed anew. Load finds the resource and passes its bytes to LoadFromResource, which fills a
 * fresh object through Build and then puts it behind Instance.
 */
#include "method/text/command_group_list.h"

#include <cstring>
#include <memory>

#include "core/host/program_state.h"
#include "core/memory/byte_order.h"
#include "platform/modules/modules.h"

namespace {

// The words past the resource's: the closing -2 and 0 and some spare.
constexpr int32_t SpareWords = 8;
constexpr const char* CommandListResourceType = "PLIST";

std::unique_ptr<CommandGroupList>& TheList() {
    static std::unique_ptr<CommandGroupList> list;
    return list;
}

int16_t ReadWord(const uint8_t* bytes, int32_t index) {
    // The low byte comes first whatever the machine's own order, and the cast brings the sign
    // back: bytes 214 and 255 give 65494, which is -42.
    return static_cast<int16_t>(bytes[2 * index] | (bytes[2 * index + 1] << 8));
}

} // namespace

void CommandGroupList::Load(int32_t externalCommands, int32_t externalEventHandlers,
                            const NumberEntry& numberEntry) {
    platform::HMODULE program = platform::GetModuleHandle(nullptr);
    platform::HRSRC found = platform::FindResource(program, CommandListResourceName, CommandListResourceType);
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    if (found != nullptr) {
        size = platform::SizeofResource(program, found);
        bytes = static_cast<const uint8_t*>(platform::LockResource(platform::LoadResource(program, found)));
    }
    LoadFromResource(bytes, size, externalCommands, externalEventHandlers, [&numberEntry](int32_t number) {
        // The wrapper is itself a filled function, so Build's own test passes even when the caller
        // gave none; calling an empty std::function would throw.
        if (numberEntry)
            numberEntry(number);
    });
}

void CommandGroupList::LoadFromResource(const uint8_t* bytes, uint32_t size, int32_t externalCommands,
                                        int32_t externalEventHandlers, const NumberEntry& numberEntry) {
    auto list = std::make_unique<CommandGroupList>();
    list->m_externalCommands = static_cast<int16_t>(externalCommands);
    list->Build(bytes, size, externalEventHandlers, numberEntry);
    // The new list goes in last, so numberEntry, called during Build, still sees the former one
    // through Instance; pointers to that one die here.
    TheList() = std::move(list);
}

void CommandGroupList::Build(const uint8_t* bytes, uint32_t size, int32_t externalEventHandlers,
                             const NumberEntry& numberEntry) {
    m_externalEventHandlers = static_cast<int16_t>(externalEventHandlers);
    if (bytes == nullptr || size < 2)
        return;
    m_loaded = true;
    int32_t count = static_cast<int32_t>(size / 2);
    // The count becomes the index of the last end marker.
    do
        --count;
    while (count > 1 && ReadWord(bytes, count) != CommandListEndMark);
    if (count < 1 || ReadWord(bytes, count) != CommandListEndMark) {
        // A resource without its end marker is no list.
        m_loaded = false;
        return;
    }
    // The mark itself is not copied. With the nine words 0, 700, -1, 5, -2, 701, -1, 0, -42 count
    // is 8, and the placeholder stands at word 7.
    m_wordCount = static_cast<int16_t>(count);
    m_capacity = m_externalCommands + count + m_externalEventHandlers + SpareWords;
    if (!m_words.ResizeZeroed(m_capacity * 2)) {
        m_capacity = 0;
        return;
    }
    std::memset(m_words.Data(), 0, static_cast<size_t>(m_capacity) * 2);
    m_words.SetLength(m_capacity * 2);
    for (int32_t i = 0; i < count; ++i)
        *WordAt(static_cast<int16_t>(i)) = ReadWord(bytes, i);
    m_numberBase = ExternalCommandNumberBase;
    m_nextNumber = ExternalCommandNumberBase + 1;
    // The external commands take the place of the last group's 0.
    int32_t at = count - 1;
    // For count 8 and two external commands words 7 to 10 become 2001, 2002, -2 and 0; with none,
    // the -2 falls on the placeholder itself.
    for (int32_t k = 0; k < m_externalCommands; ++k) {
        if (numberEntry)
            numberEntry(m_nextNumber);
        *WordAt(static_cast<int16_t>(at++)) = m_nextNumber++;
    }
    *WordAt(static_cast<int16_t>(at++)) = GroupEndMark;
    *WordAt(static_cast<int16_t>(at)) = 0;
}

void CommandGroupList::Release() {
    TheList().reset();
}

CommandGroupList* CommandGroupList::Instance() {
    return TheList().get();
}

int16_t* CommandGroupList::WordAt(int16_t index) {
    return reinterpret_cast<int16_t*>(m_words.Data()) + index;
}

int16_t CommandGroupList::Word(int32_t index) const {
    // Zero also ends the list, so a reader that leaves the built words simply stops.
    if (index < 0 || index >= m_capacity || m_words.Data() == nullptr)
        return 0;
    int16_t word = 0;
    std::memcpy(&word, m_words.Data() + 2 * index, 2);
    return word;
}
