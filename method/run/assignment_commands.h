// The commands every method uses beyond its blocks: assignment to a
// variable or through a notation path, the class-variable commands, method
// calls with parameters and a return value, the ways of ending methods,
// the permission to cache a method, and the message, question and
// working-message boxes.
#pragma once

#include <cstdint>

#include "core/memory/memory_block.h"
#include "data/context/variable_reference.h"
#include "method/command_table.h"

class CountedString;

int16_t ExecuteAssignCommand(CommandLine& line, const ItemAddress& address);
int16_t ExecuteNotationAssignCommand(CommandLine& line, const ItemAddress& address);
int16_t ExecuteItemFlagCommands(CommandLine& line, const ItemAddress& address);
int16_t ExecuteMethodCallCommands(CommandLine& line, const ItemAddress& address);
// The interval of the idle wait a method-call line makes before it calls.
constexpr int32_t CallIdleWaitInterval = 2;
int16_t ExecuteQuitCommands(CommandLine& line, const ItemAddress& address);
int16_t ExecuteCacheMethodCommand(CommandLine& line, const ItemAddress& address);
int16_t ExecuteMessageCommands(CommandLine& line, const ItemAddress& address);

// Redraws the fields that show the variable after it was assigned: those
// of the front window instance, or of every window instance.
void RedrawFieldsShowingReference(const VariableReference& target, bool allWindows);

// The line that opened the working message: its stored parameter 0 (kind
// byte and tokens, kept whole), the address it ran in, and the context and
// next-line offset that tell the same line running again.
class WorkingMessageLine {
public:
    static WorkingMessageLine& Instance();

    void Remember(int16_t kind, const uint8_t* bytes, int32_t length, const ItemAddress& address,
                  uint32_t context, int32_t nextLine);
    bool OpenedBy(uint32_t context, int32_t nextLine) const {
        return m_context != 0 && m_context == context && m_nextLine == nextLine;
    }
    bool OpenedByMethod() const { return m_address.m_library != nullptr || m_context != 0; }
    int32_t ParameterLength() const;
    // The stored parameter evaluated again as characters in its address.
    void EvaluateText(CountedString& out) const;
    void Clear();

private:
    WorkingMessageLine() = default;
    int16_t m_kind = 0;
    MemoryBlock m_parameter;
    ItemAddress m_address;
    uint32_t m_context = 0;
    int32_t m_nextLine = 0;
};
