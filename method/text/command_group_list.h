// The command group list: which method commands the method editor's
// command list shows, in which groups and in which order.
//
// It is built once at start-up, after the external component scan (which
// tells how many external commands and event handlers it found), from the
// program's own "PLIST" resource (type "PLIST", name 1), a sequence of
// signed 16-bit little-endian words:
//
//   WORDS              MEANING
//   0                  word 0 is 0
//   h -1 c c ... -2    a group: its heading (a text number), -1, its command
//                      numbers in display order (1-499 and 1801-1999 are
//                      built-in commands), -2
//   h -1 0 -42         the last group, the external commands: the 0 stands
//                      for their place, -42 ends the resource (words after
//                      the last -42 are ignored)
//
// In the built list the 0 is replaced by the external commands, numbered
// 2001, 2002, ... here (everywhere else an external command is command 510
// with its entry number), and the list is closed by -2 and 0. Readers walk
// the words: a word after 0 or -2 is a heading, -1 opens a group's
// commands, -2 closes the group, 0 after -2 ends the list.
#pragma once

#include <cstdint>
#include <functional>

#include "core/memory/memory_block.h"

// Marks of the stored form.
constexpr int16_t GroupCommandsMark = -1;
constexpr int16_t GroupEndMark = -2;
constexpr int16_t CommandListEndMark = -42;
// The resource and the numbers of external commands in the list.
constexpr uint32_t CommandListResourceName = 1;
constexpr int16_t ExternalCommandNumberBase = 2000;

class CommandGroupList {
public:
    // Numbers the next unnumbered external command entry with the number.
    using NumberEntry = std::function<void(int32_t number)>;

    // Builds the one list from the program's resource and the external
    // commands and event handlers the component scan found (none by
    // default), numbering the scan's command entries through numberEntry.
    // Never fails loudly: without the resource the list stays empty.
    static void Load(int32_t externalCommands = 0, int32_t externalEventHandlers = 0,
                     const NumberEntry& numberEntry = NumberEntry());
    // The same from the resource's bytes and counts given by the caller.
    static void LoadFromResource(const uint8_t* bytes, uint32_t size, int32_t externalCommands,
                                 int32_t externalEventHandlers, const NumberEntry& numberEntry);
    // Frees the list (at shutdown).
    static void Release();
    // The list; null before Load and after Release.
    static CommandGroupList* Instance();

    // The word at the index (the caller keeps it below the capacity).
    int16_t* WordAt(int16_t index);
    int16_t Word(int32_t index) const;
    int32_t Capacity() const { return m_capacity; }
    bool IsLoaded() const { return m_loaded; }
    int16_t ExternalCommandCount() const { return m_externalCommands; }
    int16_t WordCount() const { return m_wordCount; }
    int16_t NumberBase() const { return m_numberBase; }
    int16_t NextNumber() const { return m_nextNumber; }

private:
    void Build(const uint8_t* bytes, uint32_t size, int32_t externalEventHandlers,
               const NumberEntry& numberEntry);

    MemoryBlock m_words;
    int32_t m_capacity = 0;
    int16_t m_externalCommands = 0;
    int16_t m_wordCount = 0;
    int16_t m_externalEventHandlers = 0;
    bool m_loaded = false;
    int16_t m_numberBase = 0;
    int16_t m_nextNumber = 0;
};
