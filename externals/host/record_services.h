// The host services that describe variables and the fields of open windows
// through shared records, keep
// named 32-bit values for the component libraries between their calls,
// decode hexadecimal data, convert characters for the SQL session and show
// help.
//
// The named values live in one process-wide list (SharedValues()), newest
// first: a create puts a node in front even when the name is there already,
// so the newest one of a name is the one that get, set and delete find.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "externals/components/common/component_protocol.h"

// The named values of the component libraries.
class SharedValueList {
public:
    // The operation of service 47 on the record (ComponentVariableRecord).
    void Operate(uint8_t* record);
    void Clear() { m_values.clear(); }
    size_t Count() const { return m_values.size(); }

private:
    struct Node {
        std::string name;
        int32_t value = 0;
    };
    std::list<Node>::iterator Find(const std::string& name);

    std::list<Node> m_values;
};

SharedValueList& SharedValues();

namespace HostServices {

// 45: the variable of the record's name (or, without a name, of its field
// number) described; the status says whether it was found.
void DescribeVariable(uint8_t* record);
// 46: a field of the front-most window instance of the record's class
// name (optionally after a library name and "."; an empty name: the front
// instance) described (operation 2: by field ident above 1000, else order
// number), or the instance's objects counted (operation 4); the status
// says whether it was done.
void DescribeWindowField(uint8_t* record);
// 47: SharedValues().Operate.
void SharedValueOperation(uint8_t* record);
// 50: the hexadecimal digits after "DATA(" up to ")" (from the fifth
// character when there is no "DATA(") as bytes into the buffer, at most
// ComponentHexDataSize; the first pair that is not two upper-case digits
// ends them.
void DecodeHexData(const uint8_t* countedText, uint8_t* out);
// 63: see ComponentFieldDescription.
int16_t DescribeField(ComponentFieldDescription* description);
// 65: -2 while the program has no SQL session.
int16_t ConvertCharacters(uint8_t* text, int32_t length, int32_t direction);
// 67: the help file shown by context (command 1) or by key (0x101, 0x105);
// 0, or 0xFFFF for any other command.
int16_t RunHelp(const char* helpFile, uint32_t command, const void* data);

} // namespace HostServices
