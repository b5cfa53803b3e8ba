#include "externals/host/host_callback.h"

#include <array>

#include "externals/host/value_services.h"

namespace {

struct Arguments {
    ComponentWord a1, a2, a3, a4, a5;
};
using ServiceSlot = int16_t (*)(const Arguments& a);

int16_t Field(ComponentWord word) {
    return static_cast<int16_t>(word);
}

template <typename T> T* Pointer(ComponentWord word) {
    return reinterpret_cast<T*>(word);
}

// The two words a pair argument points at; zeros for a null pointer.
ComponentPair Pair(ComponentWord word) {
    const auto* pair = Pointer<const ComponentPair>(word);
    return pair != nullptr ? *pair : ComponentPair{0, 0};
}

int16_t Flag(bool value) {
    return value ? 1 : 0;
}

// ---- The value and field services ----

int16_t FieldReferenceByName(const Arguments& a) {
    return HostServices::FieldReferenceByName(Pointer<const uint8_t>(a.a1));
}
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

using ServiceTable = std::array<ServiceSlot, LastHostService - FirstHostService + 1>;

ServiceTable MakeServiceTable() {
    ServiceTable table{};
    auto set = [&table](ComponentWord service, ServiceSlot slot) {
        table[static_cast<size_t>(service - FirstHostService)] = slot;
    };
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
    static const ServiceTable table = MakeServiceTable();
    return table;
}

} // namespace

int16_t HostCallback(ComponentWord service, ComponentWord a1, ComponentWord a2, ComponentWord a3,
                     ComponentWord a4, ComponentWord a5) {
    int32_t number = static_cast<uint16_t>(service);
    if (number < FirstHostService || number > LastHostService)
        return 0;
    ServiceSlot slot = Services()[static_cast<size_t>(number - FirstHostService)];
    return slot != nullptr ? slot(Arguments{a1, a2, a3, a4, a5}) : 0;
}
