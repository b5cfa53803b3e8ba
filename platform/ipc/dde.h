// Dynamic data exchange between the program's processes: the DDE
// management calls (instances, string handles, data handles, services,
// conversations, transactions and advise loops) with the values and the
// behaviour programs written for them rely on.
//
// Transport. Every registered service of every process listens on a Unix
// socket of its own in InstanceChannelFolder() (a folder only the user may
// enter), named "dde-" + the service folded to upper case (bytes outside
// letters, digits, "_", "." and "-" written as %XX) + "-" + the process id +
// "-" + the instance + ".sock". A client finds a service by listing the folder; a socket nobody
// listens on any more is removed when found, and a process that registers a
// service removes those of processes that are gone. Both folders are checked
// first (socket_folder.h): one of another user, or open to others' writes,
// is refused with a message naming it, and no service is registered. Each conversation is one
// connection; the peer's user is checked (SO_PEERCRED) before anything is
// read or answered, and a peer of another user is refused and logged.
//
// Callbacks run only inside the program's own pumps: DdeServe (called by the
// message queue while it looks for and waits for messages, and by a waiting
// client transaction), never from a signal or another thread. A client
// transaction that waits for its answer goes on serving every other
// connection, so a process talking to itself, or two processes asking each
// other at once, cannot deadlock. A peer that closes or dies ends its
// conversations: a transaction waiting on one fails at once, and the
// callback gets XTYP_DISCONNECT at the next pump.
//
// The frames on a connection are documented beside their reader in dde.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ipc/dde_limits.h"

namespace platform {

struct DdeStringTag;
struct DdeConversationTag;
struct DdeDataTag;
using HSZ = DdeStringTag*;
using HCONV = DdeConversationTag*;
using HDDEDATA = DdeDataTag*;

using DdeCallbackFunction = HDDEDATA (*)(uint32_t type, uint32_t format, HCONV conversation, HSZ hsz1,
                                         HSZ hsz2, HDDEDATA data, uintptr_t data1, uintptr_t data2);

// Transaction flags and classes.
constexpr uint32_t XTYPF_NOBLOCK = 0x0002;
constexpr uint32_t XTYPF_NODATA = 0x0004;
constexpr uint32_t XTYPF_ACKREQ = 0x0008;
constexpr uint32_t XCLASS_MASK = 0xFC00;
constexpr uint32_t XCLASS_BOOL = 0x1000;
constexpr uint32_t XCLASS_DATA = 0x2000;
constexpr uint32_t XCLASS_FLAGS = 0x4000;
constexpr uint32_t XCLASS_NOTIFICATION = 0x8000;
constexpr uint32_t XTYP_MASK = 0x00F0;

// Transaction types.
constexpr uint32_t XTYP_ERROR = 0x8002;
constexpr uint32_t XTYP_ADVDATA = 0x4010;
constexpr uint32_t XTYP_ADVREQ = 0x2022;
constexpr uint32_t XTYP_ADVSTART = 0x1030;
constexpr uint32_t XTYP_ADVSTOP = 0x8040;
constexpr uint32_t XTYP_EXECUTE = 0x4050;
constexpr uint32_t XTYP_CONNECT = 0x1062;
constexpr uint32_t XTYP_CONNECT_CONFIRM = 0x8072;
constexpr uint32_t XTYP_XACT_COMPLETE = 0x8080;
constexpr uint32_t XTYP_POKE = 0x4090;
constexpr uint32_t XTYP_REGISTER = 0x80A2;
constexpr uint32_t XTYP_REQUEST = 0x20B0;
constexpr uint32_t XTYP_DISCONNECT = 0x80C2;
constexpr uint32_t XTYP_UNREGISTER = 0x80D2;
constexpr uint32_t XTYP_WILDCONNECT = 0x20E2;

// Filter flags of DdeInitialize: the server refuses these before its
// callback sees them.
constexpr uint32_t CBF_FAIL_SELFCONNECTIONS = 0x00001000;
constexpr uint32_t CBF_FAIL_CONNECTIONS = 0x00002000;
constexpr uint32_t CBF_FAIL_ADVISES = 0x00004000;
constexpr uint32_t CBF_FAIL_EXECUTES = 0x00008000;
constexpr uint32_t CBF_FAIL_POKES = 0x00010000;
constexpr uint32_t CBF_FAIL_REQUESTS = 0x00020000;
constexpr uint32_t CBF_FAIL_ALLSVRXACTIONS = 0x0003F000;
constexpr uint32_t CBF_SKIP_CONNECT_CONFIRMS = 0x00040000;
constexpr uint32_t CBF_SKIP_REGISTRATIONS = 0x00080000;
constexpr uint32_t CBF_SKIP_UNREGISTRATIONS = 0x00100000;
constexpr uint32_t CBF_SKIP_DISCONNECTS = 0x00200000;
constexpr uint32_t CBF_SKIP_ALLNOTIFICATIONS = 0x003C0000;
constexpr uint32_t APPCLASS_STANDARD = 0x00000000;
constexpr uint32_t APPCMD_CLIENTONLY = 0x00000010;
constexpr uint32_t APPCMD_FILTERINITS = 0x00000020;

// Errors (DdeGetLastError).
constexpr uint32_t DMLERR_NO_ERROR = 0;
constexpr uint32_t DMLERR_ADVACKTIMEOUT = 0x4000;
constexpr uint32_t DMLERR_BUSY = 0x4001;
constexpr uint32_t DMLERR_DATAACKTIMEOUT = 0x4002;
constexpr uint32_t DMLERR_DLL_NOT_INITIALIZED = 0x4003;
constexpr uint32_t DMLERR_DLL_USAGE = 0x4004;
constexpr uint32_t DMLERR_EXECACKTIMEOUT = 0x4005;
constexpr uint32_t DMLERR_INVALIDPARAMETER = 0x4006;
constexpr uint32_t DMLERR_LOW_MEMORY = 0x4007;
constexpr uint32_t DMLERR_MEMORY_ERROR = 0x4008;
constexpr uint32_t DMLERR_NOTPROCESSED = 0x4009;
constexpr uint32_t DMLERR_NO_CONV_ESTABLISHED = 0x400A;
constexpr uint32_t DMLERR_POKEACKTIMEOUT = 0x400B;
constexpr uint32_t DMLERR_POSTMSG_FAILED = 0x400C;
constexpr uint32_t DMLERR_REENTRANCY = 0x400D;
constexpr uint32_t DMLERR_SERVER_DIED = 0x400E;
constexpr uint32_t DMLERR_SYS_ERROR = 0x400F;
constexpr uint32_t DMLERR_UNADVACKTIMEOUT = 0x4010;

// DdeNameService commands.
constexpr uint32_t DNS_REGISTER = 0x0001;
constexpr uint32_t DNS_UNREGISTER = 0x0002;

// Acknowledgement flags of poke, execute and advise data results.
constexpr uint32_t DDE_FACK = 0x8000;
constexpr uint32_t DDE_FBUSY = 0x4000;
constexpr uint32_t DDE_FNOTPROCESSED = 0x0000;

// Data handle ownership: an application-owned handle is not freed when it
// is handed over.
constexpr uint32_t HDATA_APPOWNED = 0x0001;

constexpr int CP_WINANSI = 1004;
constexpr uint32_t CF_TEXT = 1;
constexpr uint32_t CF_METAFILEPICT = 3;
constexpr uint32_t CF_SYLK = 4;
constexpr uint32_t CF_DIF = 5;
constexpr uint32_t CF_DIB = 8;

// A pair of names answered for XTYP_WILDCONNECT (an array ended by a pair of
// nulls).
struct HSZPAIR {
    HSZ hszSvc;
    HSZ hszTopic;
};

// Instances. A second call with an instance already made changes only its
// filter flags (the APPCMD_ and CBF_ bits).
uint32_t DdeInitialize(uint32_t* instance, DdeCallbackFunction callback, uint32_t command, uint32_t reserved);
bool DdeUninitialize(uint32_t instance);
uint32_t DdeGetLastError(uint32_t instance);

// String handles: counted texts that compare without regard to letter
// case. A handle lives until it has been freed once more than kept.
HSZ DdeCreateStringHandle(uint32_t instance, const char* text, int codePage);
bool DdeFreeStringHandle(uint32_t instance, HSZ handle);
bool DdeKeepStringHandle(uint32_t instance, HSZ handle);
// Copies the text (cut to size - 1 and ended by a zero) when text is given;
// answers the text's full length, 0 for an unknown handle.
uint32_t DdeQueryString(uint32_t instance, HSZ handle, char* text, uint32_t size, int codePage);
// -1, 0 or 1 comparing the texts without case (a null handle comes first).
int DdeCmpStringHandles(HSZ first, HSZ second);

// Data handles.
HDDEDATA DdeCreateDataHandle(uint32_t instance, const void* bytes, uint32_t size, uint32_t offset, HSZ item,
                             uint32_t format, uint32_t command);
HDDEDATA DdeAddData(HDDEDATA data, const void* bytes, uint32_t size, uint32_t offset);
uint32_t DdeGetData(HDDEDATA data, void* bytes, uint32_t size, uint32_t offset);
uint8_t* DdeAccessData(HDDEDATA data, uint32_t* size);
bool DdeUnaccessData(HDDEDATA data);
bool DdeFreeDataHandle(HDDEDATA data);

// Services: DNS_REGISTER opens the service's socket; DNS_UNREGISTER closes
// it (a null service: every service of the instance).
HDDEDATA DdeNameService(uint32_t instance, HSZ service, HSZ reserved, uint32_t command);

// Conversations. A null service tries every live service, a null topic
// asks the server for any topic (XTYP_WILDCONNECT).
HCONV DdeConnect(uint32_t instance, HSZ service, HSZ topic, const void* context);
bool DdeDisconnect(HCONV conversation);
// Sends one transaction and waits at most timeout milliseconds, serving
// everything else meanwhile. Requests answer a data handle the caller
// frees; the others answer a non-null handle on success, with the
// acknowledgement flags in result.
HDDEDATA DdeClientTransaction(const void* bytes, uint32_t size, HCONV conversation, HSZ item, uint32_t format,
                              uint32_t type, uint32_t timeout, uint32_t* result);
// Sends the current data of every advise link of the topic and item (asked
// from the callback with XTYP_ADVREQ).
bool DdePostAdvise(uint32_t instance, HSZ topic, HSZ item);

// The pump: takes everything waiting on the sockets (accepting, reading,
// calling callbacks, delivering disconnects) and waits at most timeoutMs
// (0: not at all, -1: until something arrives) for the first of it;
// answers whether anything was handled.
bool DdeServe(int timeoutMs);
// Whether any socket is open (a service registered or a conversation up).
bool DdeHasSockets();

// What a waiting client transaction runs between its rounds of serving:
// the message queue installs its nested pump here, so that the program's
// windows stay served while it waits.
using DdeWaitPump = void (*)();
void SetDdeWaitPump(DdeWaitPump pump);

// The socket path a service of this process listens on (for tests and
// messages); empty while it is not registered.
std::string DdeServiceSocketPath(uint32_t instance, const char* service);

} // namespace platform
