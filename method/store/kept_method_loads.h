// The methods whose code ClassMethodTable::LoadMethodCodeOnly read more
// than once: their name, number and local variables brought in step with
// their lines, kept for the next load of the same method, so that a method
// that is not cached and is called again and again is not read and
// reconciled anew each time.
//
// An entry holds for the class's cached content (library, item and method
// list) while the classes stamp is the one it was read under: storing a
// method, its name, number, flag or locals, inserting, moving or removing
// rows, replacing the content, dropping the item from the cache and opening
// or closing a library all move the stamp on. The load that keeps a method
// also compares the stored locals' definition and the code bytes with what
// the load before read; a kept load taken again (ClassMethodTable::
// TakeKeptLoad) trusts the stamp alone, as the method cache does, and reads
// nothing of the class. A method is kept from its second load
// on (the first is only noted), so that loads made once (reading names, a
// method cache filling) pay nothing for it. A few methods are kept, the
// oldest replaced. The loads are the run state's (MethodRunState::
// keptMethodLoads): each load taken names its entry by a serial that no
// other set of loads of the process gives, and a holder goes back to the
// loads its serial names, never to another state's.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/memory/live_objects.h"
#include "core/rows/record_definition.h"
#include "data/context/data_session.h"
#include "method/method_code.h"

class Library;
class ListObject;

// What every call of one kept load gives its parameters by, the same for
// each: what the parameter code reads of the locals' definitions, field by
// field (read from the first call's code, whose locals are the load's), and
// the ways to the locals of the last context that ran the load and to the
// variable its last run returned its value to. It holds for
// the load of its serial only: a load kept anew starts with nothing read.
struct KeptCallSetup {
    uint64_t serial = 0;
    bool parametersRead = false;
    std::vector<ParameterDefinition> parameters;
    DirectValueSlot localsWay;
    DirectValueSlot returnWay;
};

class KeptMethodLoads {
public:
    KeptMethodLoads();
    ~KeptMethodLoads();
    KeptMethodLoads(const KeptMethodLoads&) = delete;
    KeptMethodLoads& operator=(const KeptMethodLoads&) = delete;

    struct Entry {
        Library* library = nullptr;
        int32_t item = 0;
        const ListObject* methods = nullptr;
        int16_t method = -1;
        uint64_t stamp = 0;
        // Compared for identity only, never followed.
        const RecordDefinition* storedLocals = nullptr;
        std::vector<uint8_t> code;
        // Whether the load below was taken (else the method was only noted).
        bool kept = false;
        uint16_t number = 0;
        std::vector<uint8_t> name;
        std::unique_ptr<RecordDefinition> locals; // reconciled; null without
        // Given to each load taken from the entry (LoadMethodCodeOnly).
        uint64_t serial = 0;
        // A holder of the kept load given back, unchanged since the load.
        std::unique_ptr<MethodCode> ready;
        // The calls of the load taken (serial above).
        KeptCallSetup call;
    };

    // A serial for a load taken: its high bit set, so that it stands apart
    // from the serials of the method cache, which count up from 1, then
    // the number these loads are registered under and a count.
    uint64_t NextSerial();
    // The loads that gave the serial, while they exist; null otherwise (a
    // holder given back after its loads went, as the program ends).
    static KeptMethodLoads* OwnerOfSerial(uint64_t serial);

    // The entry of the method; null when there is none.
    Entry* Find(Library* library, int32_t item, const ListObject* methods, int16_t method, uint64_t stamp);
    // The kept entry of the method read under the stamp; null when there is
    // none. Under one stamp a class's cached content, and so its method
    // list, stays the same, so the list need not be named.
    Entry* FindKept(Library* library, int32_t item, int16_t method, uint64_t stamp);
    static bool Holds(const Entry& entry, const RecordDefinition* storedLocals, const uint8_t* code,
                      int32_t length);
    // The entry to note a method in next: the oldest.
    Entry& Next();
    // The kept entry whose load has the serial; null when there is none.
    Entry* Kept(uint64_t serial);
    // Forgets every entry.
    void Clear();

private:
    std::array<Entry, 4> m_entries;
    size_t m_next = 0;
    // The number that sets these loads' serials apart from any other's.
    LiveObjectEntry m_owner;
    uint32_t m_lastSerial = 0;
    static constexpr int SerialCountBits = 24;
};
