// Field links: a field's variable linked by DDE to an item of another
// program.
//
// Copy Link puts the service, topic and item that name a field's variable
// on the clipboard in the registered format "Link"; another program (or
// another instance of this one, through the desktop's clipboard) pastes a
// link to it. Paste Link reads the "Link" data another program put there,
// opens or reuses a client conversation of the current library's DDE
// session with that service and topic, starts an advise loop on the item
// for the field's variable and fetches the item's present value into it.
// Remove Links stops every advise loop started for the variable as a link.
//
// Link data: three NUL-terminated ANSI strings one after another, the
// service, the topic and the item:
//
//   offset   size      field
//   0        s + 1     service name, NUL
//   s + 1    t + 1     topic, NUL
//   s+t+2    i + 1     item, NUL
//
// Data another program put on the clipboard is read with care: each string
// must end inside the data, or there is no link.
//
// Every failure (no open library, an unbound field, no DDE session, a
// clipboard that cannot be opened, no link data, a failed connection, a
// refused advise) makes the operation do nothing more; nothing is shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/memory/counted_string.h"

class DdeSession;
class VariableReference;
class VisualObject;
struct DdeConversation;

// The plain text put beside the link of a list field or a text-button
// control.
constexpr int32_t TextFieldLinkPlainText = 2496;

// The three names of a link.
struct DdeLinkNames {
    String255 service;
    String255 topic;
    String255 item;
};

// Link data from the three names.
std::string BuildDdeLinkData(const DdeLinkNames& names);
// The names in link data; false unless each of the three strings ends
// inside the data and is at most 255 characters long.
bool ParseDdeLinkData(const uint8_t* bytes, size_t size, DdeLinkNames& names);

// The field's data reference (not resolved), when a library is open and the
// reference names something.
bool GetLinkableReference(const VisualObject& field, VariableReference& out);

// The names of the link to the variable: the program's service, the topic
// its DDE server answers for the current library, the variable's name.
void GetDdeLinkNames(const VariableReference& reference, DdeLinkNames& names);
// Puts the link of the variable on the clipboard, emptying it first when
// asked; false when nothing was put there.
bool PutDdeLinkOnClipboard(const VariableReference& reference, bool emptyFirst);
// Copy Link of a field: its link, and for a list field or a text-button
// control the plain text beside it.
void CopyFieldLink(VisualObject& field, bool emptyFirst);

// The link on the clipboard: the names read from a copy of its data; false
// when the clipboard holds no readable link.
bool ReadDdeLinkFromClipboard(DdeLinkNames& names);

// A client conversation of the session with the service and topic, or
// null.
DdeConversation* FindDdeConversation(DdeSession& session, const CountedString& service,
                                     const CountedString& topic);
// Connects to the service and topic under a new conversation number of the
// process; the conversation, or null when the connection failed.
DdeConversation* OpenDdeConversation(DdeSession& session, const CountedString& service,
                                     const CountedString& topic);
// Links the variable to the item on the conversation: the variable's loops
// on it are stopped, a new loop is started and the item's value fetched.
// False when the loop was refused.
bool StartDdeLinkToField(DdeSession& session, DdeConversation& conversation, VariableReference& reference,
                         const CountedString& item);

// Paste Link into a field.
void PasteFieldLink(VisualObject& field);
// Remove Links of a field.
void RemoveFieldLinks(VisualObject& field);

// The commands of links: Paste Link and Remove Links of the current field
// (nothing without one); false for other commands.
constexpr int32_t CommandRemoveFieldLinks = 134;
constexpr int32_t CommandPasteFieldLink = 9000;
bool RunFieldLinkCommand(int32_t command, int16_t& result);
