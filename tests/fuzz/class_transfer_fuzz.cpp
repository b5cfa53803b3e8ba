// Mutation harness over class transfer between two real library files:
// search classes of random references leave the source library as the
// clipboard carries them, their file-class tables (content column 12)
// replaced by random ones (well formed, cut short, without their end entry,
// or random bytes) and their carried variables (column 13) by random
// "#LIBVARS" definitions, and arrive in the target library through
// ResolveTransferReferences, MergeVariablesIntoLibrary and ImportClassData,
// while the target's own "#LIBVARS" changes now and then. Random stored
// parameters (compiled texts, damaged) go through the renumbering walk in
// every mode. Nothing may crash or draw a sanitizer report; a resolved class
// keeps no file-class table and a merged one no carried variables; the
// collecting modes never rewrite a parameter; and the difference between an
// arrived class and the data it came from rebuilds every column of it.
//
//   fuzz_class_transfer [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/memory/byte_order.h"
#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "library/content/line_item_reader.h"
#include "library/library_errors.h"
#include "library/store/class_content.h"
#include "library/store/class_difference.h"
#include "library/store/class_store.h"
#include "library/store/class_transfer.h"
#include "library/store/integer_map.h"
#include "library/store/item_handle.h"
#include "library/store/library_file.h"
#include "library/store/library_variables.h"
#include "method/method_errors.h"
#include "method/store/reference_renumbering.h"
#include "method/text/calculation_words.h"
#include "method/text/parameter_kinds.h"
#include "output/clipboard_items.h"
#include "platform/modules/modules.h"
#include "shell/app/application_host.h"
#include "shell/app/program_message_box.h"
#include "tests/fuzz/fuzz_environment.h"
#include "tests/fuzz/fuzz_run.h"
#include "tests/support/resource_library_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

int g_failures = 0;
// Imports that answered 0. Printed next to the number of classes carried, it shows how often the
// checks on an arrived class really ran.
long g_imported = 0;

// Reports and returns; callers decide whether they can go on after it.
void Fail(const std::string& what) {
    ++g_failures;
    std::printf("FAIL %s\n", what.c_str());
}

// Some differ only in case or by a trailing blank, and one is empty, to try name matching.
// "Orders" and "Clients" exist in both libraries, "Items" and "Gone" only in the source, "x" in
// neither.
const char* const Names[] = {"Orders", "Items", "ORDERS", "Clients", "Gone", "", "Orders ", "x"};
// Few names, some differing only in case, so that carried variables often meet variables of the
// same name in the target.
const char* const VariableNames[] = {"CITY", "city", "TOTAL", "A", "B", "Sum", "CITY2", "Z"};

// Three draws in eight give the number of a real file class; the others cover small numbers, 100
// to 127, the library variables, large numbers and any 32-bit value. The list must not be empty,
// since its size is used as a divisor.
int32_t RandomGroup(std::mt19937& random, const std::vector<int32_t>& fileClasses) {
    switch (random() % 8) {
    case 0:
    case 1:
    case 2:
        return fileClasses[random() % fileClasses.size()];
    case 3:
        return static_cast<int32_t>(1 + random() % 99);
    case 4:
        return static_cast<int32_t>(100 + random() % 28);
    case 5:
        return GroupLibraryVariables;
    case 6:
        return static_cast<int32_t>(256 + random() % 0x3FFFEE00);
    default:
        return static_cast<int32_t>(random());
    }
}

// A file-class table: entries of numbers and names, sometimes without its
// end entry, cut anywhere, or plain random bytes.
Bytes RandomTable(std::mt19937& random, const std::vector<int32_t>& fileClasses) {
    // One table in six has no structure at all: up to 39 bytes with many zeros among them.
    if (random() % 6 == 0) {
        Bytes bytes(random() % 40);
        for (auto& b : bytes)
            b = static_cast<uint8_t>(random() % 3 == 0 ? 0 : random());
        return bytes;
    }
    std::vector<TransferFileClass> entries;
    for (int n = static_cast<int>(random() % 6); n > 0; --n)
        entries.push_back(
            {RandomGroup(random, fileClasses), Names[random() % (sizeof Names / sizeof Names[0])]});
    Bytes bytes = WriteFileClassTable(entries);
    // Half of the written tables stay whole, a quarter lose their last five bytes, which hold the
    // end entry, and a quarter are cut anywhere, even to nothing. The first cut relies on
    // WriteFileClassTable giving at least five bytes even for an empty list, as a smaller size
    // would wrap around.
    switch (random() % 4) {
    case 0:
        bytes.resize(bytes.size() - 5);
        break;
    case 1:
        bytes.resize(random() % (bytes.size() + 1));
        break;
    default:
        break;
    }
    return bytes;
}

// Library variables of random names and types (some free numbers between).
RecordDefinition* RandomVariables(std::mt19937& random) {
    // Returned as a bare pointer. The callers pass it straight on to a cell or to the library and
    // do not delete it themselves.
    int16_t error = 0;
    auto* definition = new RecordDefinition(error);
    int16_t field = 0;
    for (int n = static_cast<int>(random() % 6); n > 0; --n) {
        // Numbers rise by 1 or 2, which leaves the gaps: steps of 1, 2 and 1 give fields 1, 3 and
        // 4.
        field = static_cast<int16_t>(field + 1 + (random() % 4 == 0 ? 1 : 0));
        FieldType type;
        type.valueType = random() % 2 == 0 ? TypeInteger : TypeCharacter;
        type.length = 40;
        definition->SetFieldType(field, type);
        // Names are drawn without looking at earlier ones, so one definition can hold the same
        // name twice.
        definition->SetFieldName(
            field, String255(VariableNames[random() % (sizeof VariableNames / sizeof VariableNames[0])]));
    }
    return definition;
}

// Replaces the search lines of the class by lines on random references.
void WriteSearchClass(Library* library, int32_t item, std::mt19937& random,
                      const std::vector<int32_t>& groups) {
    LineItemReader reader;
    int16_t error = 0;
    reader.LineItemReaderForItem(library, item, &error);
    if (error != 0) {
        Fail("search class does not open");
        return;
    }
    // The class starts from nothing each time and gets zero to four new lines, so an empty search
    // class is transferred as well.
    reader.DeleteAllLines();
    for (int n = static_cast<int>(random() % 5); n > 0; --n) {
        reader.SetCurrentLine(0);
        reader.InsertItemLine(LineFieldCondition, LineLimit);
        LineItem line;
        line.kind = ItemEqual;
        line.reference.Init();
        line.reference.m_library = library;
        // The group need not exist, and the field from 1 to 40 need not exist in it; the export
        // has to carry such references all the same.
        line.reference.m_group = RandomGroup(random, groups);
        line.reference.m_field = static_cast<int16_t>(1 + random() % 40);
        line.text.SetText("x");
        reader.StoreItem(line);
    }
    reader.Save(true);
    reader.Close();
}

// The class data with random transfer columns.
Bytes WithRandomTransferColumns(const MemoryBlock& data, std::mt19937& random,
                                const std::vector<int32_t>& fileClasses) {
    // An empty answer means that the data could not be turned into a row or packed again; main
    // then skips the rest of the round. Once built, the row belongs to this function and is freed
    // after packing.
    ListObject* row = nullptr;
    if (ContentFromBytes(data.Data(), data.Length(), row) != 0 || row == nullptr)
        return {};
    const Bytes table = RandomTable(random, fileClasses);
    FullValueCell cell;
    cell.SetData(TypeBinary, table.data(), static_cast<int32_t>(table.size()), 0);
    row->SetColumnValue(ContentFileClassTable, cell, false, false);
    row->MarkColumnChanged(ContentFileClassTable);
    // In a third of the cases the variables column stays as the export wrote it.
    if (random() % 3 != 0) {
        row->ColumnCell(ContentTransferVariables, true)->SetDefinition(RandomVariables(random), true);
        row->MarkColumnChanged(ContentTransferVariables);
    }
    // Packed before the row is freed, and copied out below because the block itself goes away on
    // return.
    std::unique_ptr<MemoryBlock> packed(WriteRowToBlock(*row));
    FreeContentRow(row);
    return packed != nullptr ? Bytes(packed->Data(), packed->Data() + packed->Length()) : Bytes();
}

// Missing cell, empty cell and a value of no length all count as empty. The null test has to come
// first, since the other two use the cell.
bool ColumnEmpty(ItemHandle& accessor, int16_t column) {
    ValueCell* cell = accessor.Content()->ColumnCell(column, false);
    return cell == nullptr || cell->IsEmpty() || cell->DataLength() == 0;
}

// Resize makes the room, and SetLength after the copy states how many bytes are in use. Callers
// take a new block for each step, because a step may change the one it gets.
MemoryBlock BlockOf(const Bytes& bytes) {
    MemoryBlock block;
    block.Resize(static_cast<int32_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), block.Data());
    block.SetLength(static_cast<int32_t>(bytes.size()));
    return block;
}

// The stored bytes of each column (integers as their values): an empty
// column reads the same whether its packed entry is the column's default or
// an empty value.
std::vector<Bytes> Columns(ListObject& row) {
    // The row is packed first, so that changed cells are in the stored bytes that LocateColumnData
    // finds below.
    row.PackRow(true, false);
    std::vector<Bytes> columns;
    for (int16_t column = 1; column <= ContentColumnCount; ++column) {
        if (column == ContentType || column == ContentVersion) {
            const int32_t value = row.GetColumnInteger(column);
            columns.push_back(Bytes(reinterpret_cast<const uint8_t*>(&value),
                                    reinterpret_cast<const uint8_t*>(&value) + sizeof value));
            continue;
        }
        int16_t fieldType = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        row.LocateColumnData(column, fieldType, bytes, length);
        // The pointer leads into the row, so the bytes are copied at once. A null pointer gives an
        // empty entry, the same as a value of length 0.
        columns.push_back(bytes != nullptr ? Bytes(bytes, bytes + length) : Bytes());
    }
    return columns;
}

// The arrived class against the class data it came from, as changed
// content and base: the difference rebuilds every column of it.
void DifferenceOne(Library* target, int32_t targetItem, const Bytes& carried) {
    ListObject* row = nullptr;
    // Nothing was loaded here, so nothing is released; past this point ReleaseItem at the end
    // pairs with the load.
    if (target->LoadItem(targetItem, row) != 0)
        return;
    ListObject* base = nullptr;
    if (ContentFromBytes(carried.data(), static_cast<int32_t>(carried.size()), base) == 0 &&
        base != nullptr) {
        // The arrived row stays with the library and is only lent to its cell, while the base row
        // is handed over and not freed here. The cells sit in this inner block so that they are
        // gone before the item is released.
        FullValueCell a, b, difference;
        a.SetRow(row, false);
        b.SetRow(base, true);
        const int16_t compared = ComputeClassDifference(difference, a, b);
        // Taken before the difference is applied, as the picture the rebuilt row must match.
        const std::vector<Bytes> expected = Columns(*row);
        // The result goes into the cell that held the difference, so applying in place is tried
        // too. The row compared below is therefore read from that same cell.
        const int16_t applied = ApplyClassDifference(difference, difference, b);
        // ErrorClassDifferenceNone is an accepted answer; there is then no difference to apply,
        // and what the apply step answered is ignored.
        if (compared != 0 && compared != ErrorClassDifferenceNone)
            Fail("compare answered " + std::to_string(compared));
        else if (compared == 0 && applied != 0)
            Fail("apply answered " + std::to_string(applied));
        else if (compared == 0 && Columns(*static_cast<ListObject*>(difference.GetRow(false))) != expected)
            Fail("a difference did not rebuild the class");
    }
    target->ReleaseItem(targetItem);
}

// The transfer steps one by one on the arrived class data, then the whole
// import.
void CarryOne(Library* target, int32_t targetItem, const Bytes& carried, std::mt19937& random) {
    {
        MemoryBlock block = BlockOf(carried);
        // The accessor works on this block through the pointer. The block is declared first and so
        // outlives the accessor.
        MemoryBlock* holder = &block;
        std::unique_ptr<ItemHandle> accessor(OpenClassAccessorOnBlock(ClassTypeSearch, holder, target));
        if (accessor != nullptr) {
            // References are remapped three times in four, but the file-class table has to be gone
            // either way.
            const bool remap = random() % 4 != 0;
            ResolveTransferReferences(*accessor, remap);
            if (!ColumnEmpty(*accessor, ContentFileClassTable))
                Fail("a resolved class keeps its file-class table");
            // The merge may refuse. Only an answer of 0 promises that the carried variables are
            // gone, so the column is looked at just then.
            if (MergeVariablesIntoLibrary(*accessor, random() % 2 == 0) == 0 &&
                !ColumnEmpty(*accessor, ContentTransferVariables))
                Fail("a merged class keeps its carried variables");
            accessor->Close();
        }
    }
    {
        // The clipboard route gets its own copy of the same data. Its answer is not checked; it
        // only has to survive the input.
        MemoryBlock block = BlockOf(carried);
        InsertClipboardItems(ClassTypeSearch, target, block, random() % 2 == 0);
    }
    MemoryBlock block = BlockOf(carried);
    const int16_t imported = ImportClassData({target, targetItem}, &block);
    // Both 0 and 1 are accepted answers for random input, but only 0 leads on to the checks of the
    // stored class.
    if (imported != 0 && imported != 1)
        Fail("import answered " + std::to_string(imported));
    if (imported == 0) {
        ++g_imported;
        // Compares with the carried bytes, which still hold the transfer columns that the import
        // empties. The difference must therefore also express that a column became empty.
        DifferenceOne(target, targetItem, carried);
        std::unique_ptr<ItemHandle> accessor(OpenClassAccessor({target, targetItem}));
        if (accessor == nullptr) {
            Fail("an imported class does not open");
        } else {
            if (!ColumnEmpty(*accessor, ContentFileClassTable) ||
                !ColumnEmpty(*accessor, ContentTransferVariables))
                Fail("an imported class keeps its transfer columns");
            accessor->Close();
        }
    }
}

const int16_t Kinds[] = {0, 1, 2, 3, 5, 7, 8, 14, 21, 32};
// Pieces are joined without regard to grammar, so brackets may stay open and operators may stand
// alone. Some name classes the target lacks, such as "Items:CODE".
const char* const Pieces[] = {"Orders:NAME", "Items:CODE", "CITY", "TOTAL", "#5",        "#7D2",  "1",
                              "'a'",         "+",          "*",    "(",     ")",         ";",     "con(",
                              "pow(",        "[",          "]",    " ",     "Clients:X", "nobody"};

// A compiled random text, damaged now and then, through the walk with a
// random map of every mode.
void WalkOne(const ItemAddress& scope, std::mt19937& random, const std::vector<int32_t>& groups) {
    const int16_t kind = Kinds[random() % (sizeof Kinds / sizeof Kinds[0])];
    std::string text;
    for (int n = static_cast<int>(random() % 10); n > 0; --n)
        text += Pieces[random() % (sizeof Pieces / sizeof Pieces[0])];
    MemoryBlock compiled;
    int32_t start = 0, end = 0;
    // The answer is ignored: a text that does not compile goes on with whatever bytes it left,
    // possibly none.
    CompileParameter(scope, kind, reinterpret_cast<const uint8_t*>(text.data()),
                     static_cast<int32_t>(text.size()), compiled, start, end);
    Bytes bytes(compiled.Data(), compiled.Data() + compiled.Length());
    // A third of the parameters get two bytes overwritten, and half of those are then cut to a
    // shorter length, from 0 to one byte less than before. Empty ones are left out, since the size
    // is a divisor here.
    if (!bytes.empty() && random() % 3 == 0) {
        for (int n = 0; n < 2; ++n)
            bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        if (random() % 2 == 0)
            bytes.resize(random() % bytes.size());
    }
    const int32_t mode = static_cast<int32_t>(random() % 5);
    // The two field modes need the group whose fields they handle, either the library variables or
    // a random entry of the list; the others pass 0.
    IntegerMap map(mode, mode == IntegerMapRenumberFields || mode == IntegerMapCollectFields
                             ? (random() % 2 == 0 ? GroupLibraryVariables : groups[random() % groups.size()])
                             : 0);
    // About half the groups get a new number, which may be their own, so the walk meets both
    // mapped and unmapped references.
    if (mode == IntegerMapRenumberGroups)
        for (int32_t group : groups)
            if (random() % 2 == 0)
                map.Set(group, groups[random() % groups.size()]);
    // New field numbers run from 0 to 299, so zero and numbers too large for one byte are among
    // them.
    if (mode == IntegerMapRenumberFields)
        for (int16_t field = 1; field <= 40; ++field)
            if (random() % 2 == 0)
                map.Set(field, static_cast<int32_t>(random() % 300));
    // An exact copy, so that a read past the bytes is seen.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + 1]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    bool changed = false;
    MemoryBlock out;
    ReplaceReferencesInParameter(scope, static_cast<uint8_t>(kind), exact.get(),
                                 static_cast<int32_t>(bytes.size()), map, changed, out);
    // The collecting modes may fill the map but must neither report a change nor produce output.
    if ((mode == IntegerMapCollectGroups || mode == IntegerMapCollectFields) &&
        (changed || out.Length() != 0))
        Fail("a collecting walk rewrote kind " + std::to_string(kind) + ": " + text);
    if (changed && out.Length() > 0) {
        // The rewritten parameter walks again.
        bool again = false;
        // A separate block, because the walk reads from the first result while it writes the
        // second.
        MemoryBlock twice;
        ReplaceReferencesInParameter(scope, static_cast<uint8_t>(kind), out.Data(), out.Length(), map, again,
                                     twice);
    }
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 10);
    unsigned seed = fuzz_run::RunSeed(argc, argv, 20261217u);
    std::mt19937 random(seed);

    // A char array and not a literal, because mkdtemp writes the final name over the six X
    // characters.
    char pattern[] = "/tmp/zerva-fuzz-transfer-XXXXXX";
    std::string folder = ::mkdtemp(pattern);
    platform::HMODULE texts = nullptr;
    if (int failed = fuzz_run::StartLibraryEnvironment(folder, texts); failed != 0)
        return failed;
    MethodWords::Get().Reload();
    ClassStore().SetConvertedContent(true);
    long rounds = 0, imports = 0;
    {
        String255 folderText((folder + "/").c_str());
        LibraryFile source, target;
        // Answers 7 when either library fails to open; the target is not tried if the source
        // fails.
        if (source.Open(nullptr, String255("SOURCE.LBS"), &folderText, 0, false, true, false, true,
                        nullptr) != 0 ||
            target.Open(nullptr, String255("TARGET.LBS"), &folderText, 0, false, true, false, true,
                        nullptr) != 0)
            return 7;
        // The target's file classes are a renamed and renumbered subset of
        // the source's.
        std::vector<int32_t> groups;
        // The item stays 0 if the library does not fill it in.
        auto create = [](Library& library, const char* name, int32_t type) {
            int32_t item = 0;
            library.CreateItem(String255(name), type, item);
            return item;
        };
        // Collects the numbers the source gave its file classes. With those of the target added
        // below, the list holds seven, so it is never empty when used as a divisor.
        for (const char* name : {"Orders", "Items", "Clients", "Gone"}) {
            int32_t number = 0;
            source.GetFileClassNumber(create(source, name, ClassTypeFile), number);
            groups.push_back(number);
        }
        // Created ahead of the others so that equal names sit at different places: "Orders" is
        // first in the source but third here. References can then not be carried over by number
        // alone.
        create(target, "First", ClassTypeFile);
        for (const char* name : {"Clients", "Orders", "Renamed"}) {
            int32_t number = 0;
            target.GetFileClassNumber(create(target, name, ClassTypeFile), number);
            groups.push_back(number);
        }
        SaveLibraryVariables(&source, RandomVariables(random), true, true);
        const int32_t finders[3] = {create(source, "Finder1", ClassTypeSearch),
                                    create(source, "Finder2", ClassTypeSearch),
                                    create(source, "Finder3", ClassTypeSearch)};
        // The one class that imports write into, so each arrival replaces the one before.
        const int32_t arrived = create(target, "Arrived", ClassTypeSearch);
        ItemAddress scope;
        // Only the library is set, so names in the random texts are looked up in the target.
        scope.m_library = &target;

        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline && g_failures < 20) {
            ++rounds;
            for (int n = 0; n < 8; ++n)
                WalkOne(scope, random, groups);
            const Bytes table = RandomTable(random, groups);
            // Read with an exact-size copy: nothing past the value is read.
            std::unique_ptr<uint8_t[]> exact(new uint8_t[table.size() + 1]);
            std::copy(table.begin(), table.end(), exact.get());
            // An entry takes at least five bytes, so a table of 12 bytes can give no more than 2
            // entries, however damaged it is.
            if (ReadFileClassTable(exact.get(), static_cast<int32_t>(table.size())).size() > table.size() / 5)
                Fail("more entries than the table holds");
            // Replaces the target's variables in about one round in four, so that merges meet
            // changing names and types; the purge below removes unused ones more rarely.
            if (random() % 4 == 0)
                SaveLibraryVariables(&target, RandomVariables(random), true, true);
            if (random() % 16 == 0)
                PurgeUnusedLibraryVariables(&target);
            const int32_t finder = finders[random() % 3];
            // Otherwise the class leaves with the lines of an earlier round, or with none if it
            // was not written yet.
            if (random() % 3 == 0)
                WriteSearchClass(&source, finder, random, groups);
            MemoryBlock data;
            // The source is never damaged, so an export that fails counts as a failure, unlike a
            // refused import.
            if (ExportClassData({&source, finder}, data) != 0) {
                Fail("export failed");
                continue;
            }
            const Bytes carried = WithRandomTransferColumns(data, random, groups);
            if (carried.empty())
                continue;
            CarryOne(&target, arrived, carried, random);
            // Counts classes carried, whether or not the import took them; g_imported counts those
            // it took.
            ++imports;
        }
        // Both libraries are closed before data management stops below.
        source.Close();
        target.Close();
    }
    std::printf("%ld rounds, %ld classes carried, %ld imported, seed %u, %d failures\n", rounds, imports,
                g_imported, seed, g_failures);
    // The resource library setting is cleared before the module behind it is freed, and the folder
    // goes last, when its libraries are closed.
    StopDataManagement();
    SetMessageBoxResponder(nullptr);
    SetResourceLibrary(nullptr);
    platform::FreeLibrary(texts);
    std::filesystem::remove_all(folder);
    return g_failures == 0 ? 0 : 1;
}
