/*
 * Routes a component's service call to the function of HostServices that does the work.
 * HostCallback takes the low half of the service word, checks it against the table's range and
 * picks a slot; the slot holds one of the small adapters here, which gets all five argument words
 * in one record. The adapter casts each word to what its service takes, splits a pair where six or
 * fewer values share the words, calls the service and turns its answer into 16 bits. Adapters
 * whose service has no answer to pass on give 0. The table is built at the first call and not
 * changed afterwards.
 */
#include "externals/host/host_callback.h"

#include <array>

#include "externals/host/command_services.h"
#include "externals/host/external_routine_field.h"
#include "externals/host/list_services.h"
#include "externals/host/record_services.h"
#include "externals/host/value_services.h"

namespace {

// All five words travel together whatever the service needs. That gives the adapters one
// signature, so they fit in one table of function pointers, and an adapter reads just the words of
// its own service.
struct Arguments {
    ComponentWord a1, a2, a3, a4, a5;
};
using ServiceSlot = int16_t (*)(const Arguments& a);

// Keeps the low 16 bits with their sign, which field numbers need because reference table entries
// lie below 0: a word of -2 stays -2, while 65536 + 200 becomes 200.
int16_t Field(ComponentWord word) {
    return static_cast<int16_t>(word);
}

// The word is taken as an address as it stands, and a null one is passed on for the service to
// deal with. The type named at the call is all that says what lies there, so it has to agree with
// the protocol for that service.
template <typename T> T* Pointer(ComponentWord word) {
    return reinterpret_cast<T*>(word);
}

// The two words a pair argument points at; zeros for a null pointer.
ComponentPair Pair(ComponentWord word) {
    // Both words are copied out, so the adapters work on their own pair. The zeros of a missing
    // pair become null pointers or the number 0 once they are cast.
    const auto* pair = Pointer<const ComponentPair>(word);
    return pair != nullptr ? *pair : ComponentPair{0, 0};
}

int16_t Flag(bool value) {
    return value ? 1 : 0;
}

// Looks at the whole word, unlike Field: 65536 counts as set here, although its low 16 bits are
// zero.
bool Option(ComponentWord word) {
    return word != 0;
}

// Texts go on as unsigned bytes, so a character code above 127 does not turn negative.
const uint8_t* Text(ComponentWord word) {
    return Pointer<const uint8_t>(word);
}

// Keeps 32 bits where Field keeps 16: 70000 stays 70000 here and would become 4464 there.
int32_t Type(ComponentWord word) {
    return static_cast<int32_t>(word);
}

// ---- The command services ----

int16_t GetFlag(const Arguments&) {
    // This is the same flag that ListColumnStatistics answers with when a column is asked for.
    return HostServices::CommandFlag();
}
int16_t RunFieldCommand(const Arguments& a) {
    return HostServices::RunFieldCommand(Type(a.a1), Field(a.a2), Option(a.a3), Option(a.a4));
}
int16_t RunCommand80Group(const Arguments& a) {
    return HostServices::RunCommand80Group(Type(a.a1));
}
int16_t RunCommand85(const Arguments&) {
    return HostServices::RunCommandWithoutParameters(85);
}
int16_t RunCommand101(const Arguments&) {
    return HostServices::RunCommandWithoutParameters(101);
}
int16_t SetProgress(const Arguments& a) {
    HostServices::SetProgress(static_cast<int32_t>(a.a1));
    return 0;
}
// Takes the same path as commands 85 and 101, but drops the command's answer: the component reads
// 0 whatever came of it.
int16_t RunCommand146(const Arguments&) {
    HostServices::RunCommandWithoutParameters(146);
    return 0;
}
int16_t RunCommand220(const Arguments& a) {
    HostServices::RunCommand220(Option(a.a1));
    return 0;
}
int16_t RequestRelease(const Arguments&) {
    HostServices::RequestRelease();
    return 0;
}
int16_t CheckUserBreak(const Arguments&) {
    return Flag(HostServices::CheckUserBreak());
}
// Unlike CheckUserBreak, this one answers 0 in either case, so the component cannot tell from the
// result whether there was a break.
int16_t CheckUserBreakAndCancel(const Arguments&) {
    HostServices::CheckUserBreakAndCancel();
    return 0;
}
int16_t RunTextCommand123(const Arguments& a) {
    HostServices::RunTextCommand123(Text(a.a1));
    return 0;
}
int16_t RunTextCommand160(const Arguments& a) {
    HostServices::RunTextCommand160(Text(a.a1));
    return 0;
}
// The first word goes on uncast; just the second is taken as the address of a text.
int16_t RunTextCommand261(const Arguments& a) {
    HostServices::RunTextCommand261(a.a1, Text(a.a2));
    return 0;
}
int16_t RunTextCommand40(const Arguments& a) {
    HostServices::RunTextCommand40(Text(a.a1));
    return 0;
}
// Uses up all five words: the type, three options and the text in the last one. RunTextCommand143
// has the same shape with a fourth option in place of the type, and no answer.
int16_t ShowMessage(const Arguments& a) {
    return HostServices::ShowMessage(Type(a.a1), Option(a.a2), Option(a.a3), Option(a.a4), Text(a.a5));
}
int16_t RunTextCommand143(const Arguments& a) {
    HostServices::RunTextCommand143(Option(a.a1), Option(a.a2), Option(a.a3), Option(a.a4), Text(a.a5));
    return 0;
}
int16_t ListCommand(const Arguments& a) {
    return HostServices::ListCommand(Type(a.a1), a.a2, static_cast<int32_t>(a.a3));
}
int16_t RunTextCommand76(const Arguments& a) {
    HostServices::RunTextCommand76(Text(a.a1), Field(a.a2));
    return 0;
}
// The result comes back through the address in the first word; the 0 returned says nothing about
// it. The get services below work the same way.
int16_t GetFunctionId(const Arguments& a) {
    HostServices::GetFunctionId(Pointer<int16_t>(a.a1));
    return 0;
}
int16_t GetCallInfo(const Arguments& a) {
    HostServices::GetCallInfo(Pointer<ComponentWord>(a.a1));
    return 0;
}
int16_t EvaluateIntoField(const Arguments& a) {
    return HostServices::EvaluateIntoField(Text(a.a1), Field(a.a2));
}
int16_t RunMethodText(const Arguments& a) {
    return HostServices::RunMethodText(Text(a.a1), Pointer<char>(a.a2));
}

// ---- The value and field services ----

int16_t FieldReferenceByName(const Arguments& a) {
    return HostServices::FieldReferenceByName(Pointer<const uint8_t>(a.a1));
}
// A double travels by its address, for reading as for writing, because casting the word itself to
// a number would lose the fraction.
int16_t GetNumber(const Arguments& a) {
    HostServices::GetNumber(Field(a.a1), Pointer<double>(a.a2));
    return 0;
}
int16_t SetValue(const Arguments& a) {
    HostServices::SetValue(Field(a.a1), Field(a.a2), a.a3);
    return 0;
}
int16_t SetNumber(const Arguments& a) {
    HostServices::SetNumber(Field(a.a1), Pointer<const double>(a.a2));
    return 0;
}
int16_t GetValue(const Arguments& a) {
    HostServices::GetValue(Field(a.a1), Field(a.a2), static_cast<int32_t>(a.a3), Pointer<void>(a.a4));
    return 0;
}
int16_t GetValueAlternate(const Arguments& a) {
    HostServices::GetValueAlternate(Field(a.a1), Field(a.a2), static_cast<int32_t>(a.a3),
                                    Pointer<void>(a.a4));
    return 0;
}
int16_t ReleaseFieldReference(const Arguments& a) {
    HostServices::ReleaseFieldReference(Field(a.a1));
    return 0;
}
int16_t GetNotationValue(const Arguments& a) {
    // Five values arrive in four words: the fourth points at two addresses, first the text to
    // read, then the buffer to fill. A null pair gives the service two null pointers.
    ComponentPair pair = Pair(a.a4);
    HostServices::GetNotationValue(Field(a.a1), Field(a.a2), static_cast<int32_t>(a.a3),
                                   Pointer<const uint8_t>(pair.first), Pointer<void>(pair.second));
    return 0;
}
int16_t GetNotationNumber(const Arguments& a) {
    HostServices::GetNotationNumber(Field(a.a1), Pointer<const uint8_t>(a.a2), Pointer<double>(a.a3));
    return 0;
}
int16_t SetNotationValue(const Arguments& a) {
    // Here the pair mixes kinds: its first word is the address of a text, its second is the value
    // word and goes on uncast. A null pair means a null text and the value 0.
    ComponentPair pair = Pair(a.a3);
    HostServices::SetNotationValue(Field(a.a1), Field(a.a2), Pointer<const uint8_t>(pair.first), pair.second);
    return 0;
}
int16_t SetNotationNumber(const Arguments& a) {
    HostServices::SetNotationNumber(Field(a.a1), Pointer<const uint8_t>(a.a2), Pointer<const double>(a.a3));
    return 0;
}
int16_t IsValueNull(const Arguments& a) {
    return Flag(HostServices::IsValueNull(Field(a.a1)));
}
int16_t SetFieldNull(const Arguments& a) {
    return Flag(HostServices::SetFieldNull(Field(a.a1)));
}

// ---- The list, record and other services ----

int16_t GetListCell(const Arguments& a) {
    // The service needs six values and the call has five words, so the line and the maximum length
    // come as a pair, in that order. Without a pair both are 0.
    ComponentPair pair = Pair(a.a5);
    HostServices::GetListCell(a.a1, Field(a.a2), Field(a.a3), Pointer<void>(a.a4),
                              static_cast<int32_t>(pair.first), static_cast<int32_t>(pair.second));
    return 0;
}
// The order differs from GetListCell: the line comes second and the column field third, as in both
// services that set a cell. Keep each adapter's order as it is, since the words are untyped and a
// swap would still compile.
int16_t GetListCellNumber(const Arguments& a) {
    HostServices::GetListCellNumber(a.a1, static_cast<int32_t>(a.a2), Field(a.a3), Pointer<double>(a.a4));
    return 0;
}
// The last word stays uncast because the value type in the fourth decides how it is read: for
// ComponentValueNumber it is the address of a double.
int16_t SetListCell(const Arguments& a) {
    HostServices::SetListCell(a.a1, static_cast<int32_t>(a.a2), Field(a.a3), Field(a.a4), a.a5);
    return 0;
}
int16_t SetListCellNumber(const Arguments& a) {
    HostServices::SetListCellNumber(a.a1, static_cast<int32_t>(a.a2), Field(a.a3),
                                    Pointer<const double>(a.a4));
    return 0;
}
// Here the column field comes before the line, the reverse of the services that set a cell.
int16_t IsListCellNull(const Arguments& a) {
    return Flag(HostServices::IsListCellNull(a.a1, Field(a.a2), static_cast<int32_t>(a.a3)));
}
int16_t GetColumnNames(const Arguments& a) {
    HostServices::GetColumnNames(a.a1, static_cast<int32_t>(a.a2), Pointer<char>(a.a3));
    return 0;
}
int16_t GetListColumns(const Arguments& a) {
    return HostServices::GetListColumns(a.a1, Pointer<ComponentListColumnsRequest>(a.a2));
}
int16_t ListColumnStatistics(const Arguments& a) {
    return HostServices::ListColumnStatistics(a.a1, Pointer<ComponentColumnStatistics>(a.a2));
}
// The block goes on as plain bytes, so its layout is known to the service alone and not checked by
// a type here. The two adapters below do the same.
int16_t DescribeVariable(const Arguments& a) {
    HostServices::DescribeVariable(Pointer<uint8_t>(a.a1));
    return 0;
}
int16_t DescribeWindowField(const Arguments& a) {
    HostServices::DescribeWindowField(Pointer<uint8_t>(a.a1));
    return 0;
}
int16_t SharedValueOperation(const Arguments& a) {
    HostServices::SharedValueOperation(Pointer<uint8_t>(a.a1));
    return 0;
}
int16_t DecodeHexData(const Arguments& a) {
    HostServices::DecodeHexData(Text(a.a1), Pointer<uint8_t>(a.a2));
    return 0;
}
int16_t DescribeField(const Arguments& a) {
    return HostServices::DescribeField(Pointer<ComponentFieldDescription>(a.a1));
}
int16_t ConvertCharacters(const Arguments& a) {
    return HostServices::ConvertCharacters(Pointer<uint8_t>(a.a1), static_cast<int32_t>(a.a2),
                                           static_cast<int32_t>(a.a3));
}
// The second word is read as unsigned, so a value with the top bit of 32 set does not turn
// negative.
int16_t RunHelp(const Arguments& a) {
    return HostServices::RunHelp(Pointer<const char>(a.a1), static_cast<uint32_t>(a.a2),
                                 Pointer<const void>(a.a3));
}

int16_t GetBindingText(const Arguments& a) {
    return HostServices::GetBindingText(a.a1, Pointer<uint8_t>(a.a2));
}
int16_t TakeLastKey(const Arguments& a) {
    return HostServices::TakeLastKey(Pointer<uint8_t>(a.a1), Pointer<char>(a.a2));
}
int16_t GetWindowInstanceData(const Arguments& a) {
    return HostServices::GetWindowInstanceData(a.a1, Pointer<int32_t>(a.a2));
}

using ServiceTable = std::array<ServiceSlot, LastHostService - FirstHostService + 1>;

// The table starts with every slot null, and a number that is not set below stays null, which
// HostCallback answers with 0. A new service needs an adapter and a line here; setting a number
// twice would keep the later adapter.
ServiceTable MakeServiceTable() {
    ServiceTable table{};
    auto set = [&table](ComponentWord service, ServiceSlot slot) {
        // Service 10 goes to slot 0 and service 70 to slot 60. The index is not checked, so a
        // service constant must lie within the first and last numbers; widen those before adding
        // one outside.
        table[static_cast<size_t>(service - FirstHostService)] = slot;
    };
    set(ServiceGetFlag, GetFlag);
    set(ServiceRunFieldCommand, RunFieldCommand);
    set(ServiceRunCommand80Group, RunCommand80Group);
    set(ServiceRunCommand85, RunCommand85);
    set(ServiceRunCommand101, RunCommand101);
    set(ServiceSetProgress, SetProgress);
    set(ServiceRunCommand146, RunCommand146);
    set(ServiceRunCommand220, RunCommand220);
    set(ServiceRequestRelease, RequestRelease);
    set(ServiceCheckUserBreak, CheckUserBreak);
    set(ServiceCheckUserBreakAndCancel, CheckUserBreakAndCancel);
    set(ServiceRunTextCommand123, RunTextCommand123);
    set(ServiceRunTextCommand160, RunTextCommand160);
    set(ServiceRunTextCommand261, RunTextCommand261);
    set(ServiceRunTextCommand40, RunTextCommand40);
    set(ServiceShowMessage, ShowMessage);
    set(ServiceRunTextCommand143, RunTextCommand143);
    set(ServiceListCommand, ListCommand);
    set(ServiceRunTextCommand76, RunTextCommand76);
    set(ServiceGetFunctionId, GetFunctionId);
    set(ServiceGetCallInfo, GetCallInfo);
    set(ServiceEvaluateIntoField, EvaluateIntoField);
    set(ServiceRunMethodText, RunMethodText);
    set(ServiceGetListCell, GetListCell);
    set(ServiceGetListCellNumber, GetListCellNumber);
    set(ServiceSetListCell, SetListCell);
    set(ServiceSetListCellNumber, SetListCellNumber);
    set(ServiceIsListCellNull, IsListCellNull);
    set(ServiceGetColumnNames, GetColumnNames);
    set(ServiceGetListColumns, GetListColumns);
    set(ServiceListColumnStatistics, ListColumnStatistics);
    set(ServiceDescribeVariable, DescribeVariable);
    set(ServiceDescribeWindowField, DescribeWindowField);
    set(ServiceSharedValue, SharedValueOperation);
    set(ServiceDecodeHexData, DecodeHexData);
    set(ServiceDescribeField, DescribeField);
    set(ServiceConvertCharacters, ConvertCharacters);
    set(ServiceRunHelp, RunHelp);
    set(ServiceGetBindingText, GetBindingText);
    set(ServiceTakeLastKey, TakeLastKey);
    set(ServiceGetWindowInstanceData, GetWindowInstanceData);
    set(ServiceFieldReferenceByName, FieldReferenceByName);
    set(ServiceGetNumber, GetNumber);
    set(ServiceSetValue, SetValue);
    set(ServiceSetNumber, SetNumber);
    set(ServiceGetValue, GetValue);
    set(ServiceGetValueAlternate, GetValueAlternate);
    set(ServiceReleaseFieldReference, ReleaseFieldReference);
    set(ServiceGetNotationValue, GetNotationValue);
    set(ServiceGetNotationNumber, GetNotationNumber);
    set(ServiceSetNotationValue, SetNotationValue);
    set(ServiceSetNotationNumber, SetNotationNumber);
    set(ServiceIsValueNull, IsValueNull);
    set(ServiceSetFieldNull, SetFieldNull);
    return table;
}

const ServiceTable& Services() {
    // Built when first asked for, so a call does not depend on the order in which static objects
    // are set up, and the language lets just one thread build it.
    static const ServiceTable table = MakeServiceTable();
    return table;
}

} // namespace

int16_t HostCallback(ComponentWord service, ComponentWord a1, ComponentWord a2, ComponentWord a3,
                     ComponentWord a4, ComponentWord a5) {
    // Going through an unsigned type drops the upper bits without bringing in a sign: 65536 + 30
    // picks service 30, and a word of -1 reads as 65535, which the range check turns away.
    int32_t number = static_cast<uint16_t>(service);
    if (number < FirstHostService || number > LastHostService)
        return 0;
    // The range check above has to come first, because the subtraction would turn a number below
    // 10 into a huge index.
    ServiceSlot slot = Services()[static_cast<size_t>(number - FirstHostService)];
    // A null slot gives 0, the same answer many served calls give, so the component cannot tell
    // from a 0 that a service is not served.
    return slot != nullptr ? slot(Arguments{a1, a2, a3, a4, a5}) : 0;
}
