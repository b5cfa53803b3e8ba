/*
 * Fills a row service table with functions that give fixed answers for absent parts, such as null,
 * false, zero, an error code or an empty text, or that do nothing. One installer serves each group
 * of services, and InstallRowStandIns(table) runs them all, either on the live table of
 * RowServices() or on the separate one that RowStandIns() builds once. The functions capture
 * nothing and keep no state, so the same ones serve both tables. Installing overwrites whatever an
 * entry held, so it has to come before the parts install their real operations.
 */
#include "core/rows/row_stand_ins.h"

#include "core/core_errors.h"
#include "core/memory/counted_string.h"

namespace {

// The long-value store of an absent data file: none of its values can be
// read or written.
constexpr int16_t NoLongValueStore = FileNotOpen;

void InstallDefinitionStandIns(DefinitionOperations& d) {
    d.setFieldType = [](RecordDefinition*, int16_t, const FieldType&) {};
    // The int16_t behind the pointer is not written: only the null result tells the caller that no
    // copy was made.
    d.copy = [](const RecordDefinition*, int16_t*) -> RecordDefinition* { return nullptr; };
    d.isChanged = [](const RecordDefinition*) { return false; };
    d.clearChanged = [](RecordDefinition*) {};
    // The text is emptied, not left alone: a caller that uses one string for several names would
    // otherwise still read the previous name.
    d.fieldName = [](const RecordDefinition*, int16_t, CountedString& out) { out.SetLength(0); };
    d.setFieldName = [](RecordDefinition*, int16_t, const CountedString&) {};
    d.fieldReference = [](const RecordDefinition*, int16_t, VariableReference*) { return false; };
}

// Without a library no row has an owner to name.
void InstallOwnerStandIns(RowOwnerOperations& o) {
    o.damageReport = [](const ListObject*, CountedString& message) {
        message.SetLength(0);
        // The braces make the lambda return int32_t; a plain 0 would make it return int.
        return int32_t{0};
    };
}

void InstallListStandIns(ListOperations& l) {
    l.unloadLine = [](ListObject*) {};
    l.isChanged = [](const ListObject*) { return false; };
    l.clearChanged = [](ListObject*) {};
}

void InstallDataFileStandIns(DataFileOperations& f) {
    f.currentSession = []() -> DataSession* { return nullptr; };
    f.currentFileSession = []() -> FileSession* { return nullptr; };
    f.ensureRecordLoaded = [](FileSession*, ListObject*) {};
    // The error code is the whole answer: neither the 4 bytes nor the block is written, so what
    // they held before the call is no value that was read.
    f.longValue = [](int16_t, FileSession*, ListObject*, uint8_t[4], MemoryBlock*) {
        return NoLongValueStore;
    };
    f.longValuePart = [](FileSession*, ListObject*, const uint8_t[4], MemoryBlock*, int32_t, int32_t) {
        return NoLongValueStore;
    };
    // Unlike the two calls above, this one returns 0 and not FileNotOpen: the value counts as
    // having no bytes. The length is written without a check, so the pointer must not be null.
    f.longValueLength = [](FileSession*, ListObject*, const uint8_t[4], int32_t* length) {
        *length = 0;
        return int16_t{0};
    };
    f.addressLayout = [](const DataFileSlot*) { return false; };
    f.fileStamp = [](const DataFileSlot*) { return int32_t{0}; };
    // Only the data engine fills the binding beyond its head: there is
    // nothing to copy or give up.
    f.copyBinding = [](ListObject*, const ListObject*) {};
    f.releaseBinding = [](ListObject*) {};
    f.linkBuffer = [](DataFileSlot*, ListObject*) {};
    f.unlinkBuffer = [](DataFileSlot*, ListObject*) {};
    f.syncBufferKeys = [](DataFileSlot*, ListObject*) { return int16_t{0}; };
    f.rebuildIndexKeys = [](ListObject*) {};
    f.freeIndexNodes = [](ListObject*) {};
    f.releaseRecordLock = [](ListObject*, FileSession*) {};
    // popListLine and setListLine ignore the pointer they get, so the null returned here can be
    // handed to them.
    f.pushListLine = [](ListObject*, int32_t, uint8_t) -> void* { return nullptr; };
    f.popListLine = [](void*) {};
    f.setListLine = [](void*, int32_t) {};
    f.computeLegacyOffsets = [](ListObject*) {};
    f.loadLegacyColumn = [](ListObject*, int16_t) {};
    // On false neither the byte pointer nor the length is set; a caller may read them only after
    // true.
    f.legacyColumnBytes = [](ListObject*, int16_t, const uint8_t**, int32_t*) { return false; };
    f.legacyHeaderLength = [](const void*) { return int32_t{0}; };
    f.legacyFieldCount = [](const void*) { return int32_t{0}; };
}

void InstallReferenceStandIns(VariableReferenceOperations& r) {
    // No reference is ever made, and destroy, assign and clear below ignore their arguments, so
    // they accept this null as well.
    r.make = []() -> VariableReference* { return nullptr; };
    r.destroy = [](VariableReference*) {};
    r.assign = [](VariableReference*, const VariableReference*) {};
    r.clear = [](VariableReference*) {};
    // Whatever the reference holds stays unread: it counts as naming
    // something, as a reference does that nobody can look into.
    r.isUnset = [](const VariableReference*) { return false; };
    r.ownsObject = [](const VariableReference*) { return false; };
    r.attachOwnerObject = [](VariableReference*, void*) { return false; };
    // False leaves the cell with its former content; the same holds for boundColumnValue below.
    r.getValue = [](DataSession*, const VariableReference*, int32_t, uint8_t, ValueCell&) { return false; };
    r.setValue = [](DataSession*, const VariableReference*, ValueCell&) {};
    r.getFieldType = [](DataSession*, const VariableReference*, FieldType&) { return false; };
    r.boundColumnValue = [](const VariableReference*, int32_t, uint8_t, ValueCell&) { return false; };
    // False even when both pointers are the same: a reference that cannot be looked into equals
    // nothing, itself included.
    r.equals = [](const VariableReference*, const VariableReference*) { return false; };
    r.hashVariableField = [](const VariableReference*) { return int16_t{0}; };
    // No method runs: no name means anything.
    r.resolveName = [](const CountedString&, VariableReference*) { return false; };
    // A reference without an owner object resolves as it is.
    r.resolve = [](VariableReference*) { return true; };
    r.valuePointer = [](DataSession*, const VariableReference*) -> ValueCell* { return nullptr; };
    // The target reference stays as it was, whereas decodeToken below has its target cleared.
    r.dereference = [](DataSession*, const VariableReference*, VariableReference*, bool) { return false; };
    r.isHashVariable = [](const VariableReference*) { return false; };
    r.setGroup = [](VariableReference*, int32_t) {};
    // No token is read: the reference is cleared, as a failed reading
    // leaves it.
    r.displayName = [](const VariableReference*, CountedString& out) {
        out.SetLength(0);
        return false;
    };
    r.qualifiedName = [](const VariableReference*, CountedString& out) {
        out.SetLength(0);
        return false;
    };
    r.decodeToken = [](const void*, const uint8_t*, int32_t, VariableReference* out) {
        RowServices().references.clear(out);
        return false;
    };
    // The length 0 states that no token byte was written; the buffer itself is not touched.
    r.encodeToken = [](const VariableReference*, int32_t, uint8_t*, int32_t* length) {
        *length = 0;
        return false;
    };
    r.resolvedGroupAndField = [](const VariableReference*, int32_t* group, int16_t* field) {
        *group = 0;
        *field = 0;
        return false;
    };
}

void InstallEvaluatorStandIns(EvaluatorOperations& e) {
    e.evaluateToCell = [](DataSession*, const uint8_t*, int32_t, ValueCell&) { return false; };
    // A count of 0 agrees with locateSubParameter answering false: a loop over the count never
    // asks for a parameter, and one that asks anyway gets no pointer, length or type byte set.
    e.subParameterCount = [](const uint8_t*, int32_t) { return int32_t{0}; };
    e.locateSubParameter = [](const uint8_t*, int32_t, int32_t, const uint8_t**, int32_t*, uint8_t*) {
        return false;
    };
    // Nothing is evaluated: the cell is left as it was given.
    e.evaluateParameter = [](DataSession*, const void*, const uint8_t*, int32_t, ValueCell&) {};
}

void InstallMethodLanguageStandIns(MethodLanguageOperations& m) {
    m.systemFunctionState = [](void*, int16_t, ValueCell&) { return false; };
    m.assignSystemItem = [](int16_t, ValueCell&) {};
    // No interpreter: no method runs.
    m.methodRunning = []() { return false; };
    // Nothing needs stopping, since methodRunning above always answers false.
    m.stopMethodRun = []() {};
}

void InstallSearchStandIns(SearchOperations& s) {
    // Without search conditions every line meets the condition.
    s.testCondition = [](DataSession*, const MemoryBlock&) { return int16_t{0}; };
}

} // namespace

void InstallRowStandIns(RowServiceTable& table) {
    InstallDefinitionStandIns(table.definitions);
    InstallListStandIns(table.lists);
    InstallDataFileStandIns(table.dataFiles);
    InstallReferenceStandIns(table.references);
    InstallEvaluatorStandIns(table.evaluator);
    InstallMethodLanguageStandIns(table.methods);
    InstallSearchStandIns(table.search);
    InstallOwnerStandIns(table.owners);
}

void InstallRowStandIns() {
    InstallRowStandIns(RowServices());
}

const RowServiceTable& RowStandIns() {
    static const RowServiceTable standIns = [] {
        RowServiceTable table;
        InstallRowStandIns(table);
        return table;
    }();
    return standIns;
}
