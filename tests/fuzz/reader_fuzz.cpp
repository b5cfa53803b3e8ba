// Coverage-guided harnesses over the readers of stored forms, one program
// per reader (ZERVA_FUZZ_READER): 1 packed rows, 2 stored lists of the
// current form, 3 stored lists of the older form, 4 record definitions.
// Each input is read from an exact-size copy, so that a read past its end is
// seen, and what reads is walked as its users walk it. The row environment
// is set up once per process.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "row_test_support.h"
#include "shell/app/application_host.h"

#ifndef ZERVA_FUZZ_READER
#error "ZERVA_FUZZ_READER names the reader"
#endif

namespace {

using namespace row_test;

#if ZERVA_FUZZ_READER == 1
struct Environment : RowTest {
    Environment() { SetUp(); }
    void TestBody() override {}
    using RowTest::Bind;
};
#else
struct Environment : RealDefinitionsTest {
    Environment() { SetUp(); }
    void TestBody() override {}
};
#endif

Environment& TheEnvironment() {
    static Environment* environment = new Environment();
    return *environment;
}

#if ZERVA_FUZZ_READER == 1
void ReadPackedRow(const uint8_t* bytes, size_t size) {
    static FakeDefinition* definition = [] {
        auto* made = new FakeDefinition();
        made->Add(TypeInteger)
            .Add(TypeCharacter, 0, 6)
            .Add(TypeNumber, 2)
            .Add(TypeDateTime, 4)
            .Add(TypeBinary, 0, 3)
            .Add(TypeBoolean)
            .Add(TypeInteger, 0x20)
            .Add(TypeRow);
        return made;
    }();
    if (size == 0)
        return;
    // The first byte picks the mode: own bytes, a fixed layout, bound to a slot.
    uint8_t mode = bytes[0];
    ++bytes;
    --size;
    ListObject row;
    int16_t error = 0;
    row.InitRowWithDefinition(definition->AsDefinition(), false, false, error);
    if ((mode & 1) != 0)
        row.SetFixedLayout(size == 0 ? 0 : bytes[0]);
    row.AppendRowData(bytes, static_cast<int32_t>(size), false);
    if ((mode & 2) != 0)
        TheEnvironment().Bind(row);
    row.SetRowPresent(true);
    for (int16_t column = 1; column <= 8; ++column) {
        int16_t type = 0;
        const uint8_t* data = nullptr;
        int32_t length = 0;
        row.LocateColumnData(column, type, data, length);
        const uint8_t* start = row.RowData();
        if (length > 0 && data != nullptr && type != FieldTypeByte &&
            (data < start || data + length > start + row.RowDataLength()))
            __builtin_trap();
        FullValueCell value;
        row.GetColumnValue(column, TypeAsStored, 0, value, true);
        row.GetColumnAsInteger(column);
        int16_t lengthError = 0;
        row.ColumnStoredLength(column, lengthError);
    }
    row.PackRow(false, false);
}
#endif

#if ZERVA_FUZZ_READER == 2 || ZERVA_FUZZ_READER == 3
void ReadList(const uint8_t* bytes, size_t size) {
    std::vector<uint8_t> exact(bytes, bytes + size);
    int16_t error = 0;
    std::unique_ptr<ListObject> list(ListObject::ReadStored(exact.data(), static_cast<int32_t>(exact.size()),
                                                            error, ZERVA_FUZZ_READER == 3));
    if (list == nullptr)
        return;
    for (int32_t line = 0; line <= list->LineCount() && line < 50; ++line) {
        BlockPosition at;
        int32_t length = 0;
        list->LineBytes(line, at, length);
        if (at.block != nullptr && (at.offset < 0 || at.offset + length > list->LineDataLength()))
            __builtin_trap();
        if (line > 0) {
            list->LoadLine(line, false);
            list->GetColumnInteger(1);
        }
    }
}
#endif

#if ZERVA_FUZZ_READER == 4
void ReadDefinition(const uint8_t* bytes, size_t size) {
    std::vector<uint8_t> exact(bytes, bytes + size);
    int16_t error = 0;
    std::unique_ptr<RecordDefinition> read(
        RecordDefinition::FromStored(exact.data(), static_cast<int32_t>(exact.size()), error));
    if (read == nullptr)
        return;
    std::vector<uint8_t> again(static_cast<size_t>(read->StoredSize()));
    read->WriteStored(again.data());
}
#endif

// Seeds of the reader: packed rows of the harness's definition, stored
// lists of toolbar properties (made by the toolbar harness) and stored
// definitions of a few fields.
void MakeSeeds(const std::string& folder) {
    auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(folder + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
#if ZERVA_FUZZ_READER == 1
    FakeDefinition definition;
    definition.Add(TypeInteger).Add(TypeCharacter, 0, 6).Add(TypeNumber, 2).Add(TypeDateTime, 4);
    ListObject row;
    int16_t error = 0;
    row.InitRowWithDefinition(definition.AsDefinition(), false, false, error);
    SetInteger(row, 1, 1234);
    SetText(row, 2, "abcdef");
    std::vector<uint8_t> packed = Packed(row);
    for (uint8_t mode = 0; mode < 4; ++mode) {
        std::vector<uint8_t> seed = {mode};
        seed.insert(seed.end(), packed.begin(), packed.end());
        write("row-" + std::to_string(mode) + ".bin", seed);
    }
#elif ZERVA_FUZZ_READER == 4
    for (int fields = 1; fields <= 4; ++fields) {
        int16_t error = 0;
        RecordDefinition definition(error);
        std::vector<HandField> hand;
        for (int n = 0; n < fields; ++n)
            hand.push_back({n % 2 == 0 ? TypeInteger : TypeCharacter, 0, n % 2 == 0 ? 4 : 20});
        FillByHand(definition, hand, true, fields > 1, fields > 2);
        write("definition-" + std::to_string(fields) + ".bin", StoredDefinition(definition));
    }
#else
    (void)write;
#endif
}

} // namespace

// The host interfaces, installed once before the first input;
// --make-seed FOLDER writes the reader's seeds there.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    InstallApplicationHost();
    for (int i = 1; i + 1 < *argc; ++i)
        if (std::string((*argv)[i]) == "--make-seed") {
            TheEnvironment();
            MakeSeeds((*argv)[i + 1]);
            std::exit(0);
        }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    TheEnvironment();
#if ZERVA_FUZZ_READER == 1
    ReadPackedRow(bytes, size);
#elif ZERVA_FUZZ_READER == 4
    ReadDefinition(bytes, size);
#else
    ReadList(bytes, size);
#endif
    return 0;
}
