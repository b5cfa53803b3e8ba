/*
 * Builds selections whose rows combine one record from each of several sources, and steps through
 * them. Construct takes over the search, adds the conditions that join the classes, puts the
 * sources in an order in which each can use the ones before it, and sorts if asked to. After that,
 * Step either walks the chain of sources like nested loops or, once Sort has filled m_rowList,
 * moves through that list. Planning writes source numbers into the nodes of the shared search
 * block, so the joins must be added before it, and stepping needs a Construct that answered 0.
 */
#include "data/search/sorted_selection.h"

#include <algorithm>
#include <cstring>

#include "core/host/user_dialogs.h"
#include "core/memory/allocation.h"
#include "core/memory/byte_order.h"
#include "core/memory/fatal_error.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_session.h"
#include "data/context/field_type_predicates.h"
#include "data/context/stored_calculation.h"
#include "data/data_errors.h"
#include "data/files/data_file.h"
#include "data/records/data_file_slot.h"
#include "data/records/index_cursor.h"
#include "data/records/record_buffer.h"
#include "data/search/file_class_selection.h"
#include "data/search/record_sort.h"
#include "data/search/search_block.h"
#include "data/search/search_calculations.h"
#include "data/search/sort_fields.h"

namespace {

constexpr int32_t RowKeyOffsetSize = 4;
constexpr int32_t RowProgressInterval = 20;

bool IsFileClassGroup(int32_t group) {
    return (group >= 1 && group <= GroupLastFileClass) ||
           (group >= GroupFirstLibraryFileClass && group <= GroupLastRuntimeFileClass);
}

bool IsConnectionCode(int32_t code) {
    // Relies on the four connection codes being consecutive; the table in PlanSources that turns a
    // connection round depends on their order as well.
    return code >= SearchConnected && code <= SearchNotConnectedFrom;
}

// The references a calculation names.
void ReferencesOf(const ItemAddress& scope, const uint8_t* bytes, int32_t length,
                  std::vector<VariableReference>& out) {
    for (int32_t at = 0; at < length;) {
        // The walk goes from element to element, so that a data byte inside an element is not
        // mistaken for the start of a reference.
        int32_t end = CalculationElementEnd(bytes, length, at);
        if (bytes[at] >= CalculationFirstReference) {
            VariableReference reference;
            reference.Init();
            int32_t tokenEnd = length;
            if (reference.DecodeToken(scope, bytes, at, tokenEnd))
                out.push_back(reference);
        }
        // An element end that does not move forward is stepped over by one byte, so the loop ends
        // on malformed bytes too.
        at = end > at ? end : at + 1;
    }
}

} // namespace

SortedSelection::SortedSelection(DataSession* session) : Selection(session) {}

SortedSelection::~SortedSelection() {
    // Has to come before the sources are deleted, because it walks the chain and calls Finish on
    // each of them.
    KeepReadKeysPending(false);
    // A selection detached from a session that ended has no session left, and the search condition
    // is then not freed through it.
    if (m_session != nullptr)
        FreeSearchCondition(m_session, m_searchBlock);
    delete m_sortContext;
    for (RecordSource* source = m_first; source != nullptr;) {
        RecordSource* next = source->m_next;
        delete source;
        source = next;
    }
}

int32_t SortedSelection::SourceCount() const {
    int32_t count = 0;
    for (RecordSource* source = m_first; source != nullptr; source = source->m_next)
        ++count;
    return count;
}

// Each caller opens the block anew. The answer is false both without a search and when the block
// cannot be opened, so callers treat the two alike.
bool SortedSelection::OpenSearch(SearchBlock& out) {
    return m_hasSearch && SearchBlock::Open(m_searchBlock, out) == 0;
}

// Calculated sources are passed over, as they have no group. Null means that the class takes no
// part in this selection, which callers have to expect.
RecordSource* SortedSelection::SourceOfGroup(int32_t group) const {
    for (RecordSource* source = m_first; source != nullptr; source = source->m_next)
        if (source->m_kind == RecordSourceFileClass &&
            static_cast<FileClassRecordSource*>(source)->Group() == group)
            return source;
    return nullptr;
}

// Lists the file class sources whose records a calculation reads. One source may be listed several
// times; the callers only mark dependencies or take the highest number, so repeats do no harm.
void SortedSelection::SourcesOfCalculation(const uint8_t* bytes, int32_t length,
                                           std::vector<RecordSource*>& out) const {
    std::vector<VariableReference> references;
    ReferencesOf(m_rowDefinition, bytes, length, references);
    for (VariableReference& reference : references) {
        // A class variable of the row definition does not tell which file it draws on, so it
        // counts as needing each file class source.
        if (reference.m_group == GroupClassVariables && reference.m_word2 == m_rowDefinition.m_word2) {
            for (RecordSource* source = m_first; source != nullptr; source = source->m_next)
                if (source->m_kind == RecordSourceFileClass)
                    out.push_back(source);
        } else if (IsFileClassGroup(reference.m_group)) {
            RecordSource* source = SourceOfGroup(reference.m_group);
            if (source != nullptr)
                out.push_back(source);
        }
        reference.Clear();
    }
}

// Positive when a has to come after b. Two sources that do not need each other give -1 both ways
// round, so this is no strict ordering for a library sort; PlanSources uses it to pick one source
// at a time. Where each needs the other, the lower number gives 1 and the higher -1.
int SortedSelection::CompareSources(const RecordSource& a, const RecordSource& b) {
    if (a.m_number == b.m_number)
        return 0;
    if (!a.DependsOn(b.m_number))
        return -1;
    if (a.m_number < b.m_number || !b.DependsOn(a.m_number))
        return 1;
    return -1;
}

// ---------------------------------------------------------------------------
// Construction

int16_t SortedSelection::Construct(const VariableReference* distinct, const VariableReference* classes,
                                   MemoryBlock* search, const SortFieldList* sort, bool calculated,
                                   bool noJoin, bool distinctRows, int32_t rowLimit, bool forceSort,
                                   const VariableReference* rowDefinition) {
    m_calculated = calculated;
    m_distinct = distinctRows;
    m_rowLimit = rowLimit;
    std::vector<VariableReference> classList;
    // The array carries no count: it ends at its first unset reference, and null stands for no
    // classes.
    for (const VariableReference* at = classes; at != nullptr && !at->IsUnset(); ++at) {
        VariableReference copy;
        copy.Init();
        copy.SetAddress(*at);
        copy.m_group = at->m_group;
        // The entry names a class as a whole, so a field number in the caller's reference is
        // dropped.
        copy.m_field = 0;
        copy.m_dataFile = at->m_dataFile;
        classList.push_back(copy);
    }
    // The row definition is the scope in which references inside calculations are decoded; unless
    // the caller names one, the first class serves.
    if (rowDefinition != nullptr && !rowDefinition->IsUnset())
        m_rowDefinition.SetAddress(*rowDefinition);
    else if (!classList.empty())
        m_rowDefinition.SetAddress(classList.front());

    if (m_distinct) {
        for (const VariableReference* at = distinct; at != nullptr && !at->IsUnset(); ++at) {
            VariableReference copy;
            copy.Init();
            copy.Assign(*at);
            FieldType type;
            m_session->GetFieldType(copy, type);
            // Only scalar fields take part in telling rows apart; any other field named in
            // distinct is left out without an error.
            if (TypeIsScalar(type))
                m_distinctReferences.push_back(copy);
            else
                copy.Clear();
        }
    }
    if (search != nullptr && search->HasMemory()) {
        // The block is moved out of the caller's hands here, so the caller must not count on its
        // content afterwards, even when a later step of the construction fails.
        m_searchBlock = std::move(*search);
        m_hasSearch = true;
    }
    // Comes before the planning, which reads the connection leaves both to order the sources and
    // to decide where each leaf is tested.
    if (!noJoin) {
        int16_t code = AddJoinConditions(classList);
        if (code != 0)
            return code;
    }
    int16_t code = PlanSources(classList, sort, calculated);
    if (code != 0)
        return code;
    // Without a search no row has a result but entry 0.
    SearchBlock opened;
    // One entry for each node besides entry 0, up to the fixed limit: a search of 7 nodes gives 8
    // entries.
    int32_t entries =
        OpenSearch(opened) ? std::min<int32_t>(opened.NodeCount() + 1, RecordSourceResultEntries) : 1;
    for (RecordSource* source = m_first; source != nullptr; source = source->m_next)
        source->m_resultEntries = entries;
    if (sort != nullptr && sort->count > 0) {
        code = Sort(*sort, forceSort);
        // Code 1 is no failure: an index already gives the order, no list was made, and the rows
        // are walked directly.
        if (code != 0 && code != 1)
            return code;
    }
    FinishSources();
    return 0;
}

// m_hasSearch is passed by reference, so it becomes true when the joins start a search where there
// was none.
int16_t SortedSelection::AddJoinConditions(const std::vector<VariableReference>& classes) {
    return ::AddJoinConditions(m_session, m_searchBlock, m_hasSearch, classes);
}

// Adds one "connected from" leaf for each connection between two listed classes that the search
// does not mention yet. Without a search, two joins give the tokens reset, leaf, AND, leaf,
// finish. An existing search is first closed into a group and followed by AND, so its own ORs
// cannot bypass the joins.
int16_t AddJoinConditions(DataSession* session, MemoryBlock& block, bool& hasSearch,
                          const std::vector<VariableReference>& classes) {
    // Which connection leaves the block holds already.
    struct Pair {
        int32_t from;
        int32_t to;
    };
    std::vector<Pair> connected; // (child k, parent j)
    if (hasSearch) {
        SearchBlock search;
        if (SearchBlock::Open(block, search) != 0)
            return ErrorOutOfMemory;
        for (int32_t at = search.NodeCount() > 0 ? search.FirstNode() : 0; at != 0;
             at = search.Node(at)->next) {
            SearchNode* node = search.Node(at);
            // Both directions are noted as child, then parent, so one comparison finds either. The
            // "not connected" leaves count too; otherwise a search for unconnected records would
            // get the opposite condition added and find nothing.
            if (node->code == SearchConnected || node->code == SearchNotConnected)
                connected.push_back({node->reference.m_group, node->otherFileClass});
            else if (node->code == SearchConnectedFrom || node->code == SearchNotConnectedFrom)
                connected.push_back({node->otherFileClass, node->reference.m_group});
        }
    }
    bool started = false;
    for (const VariableReference& k : classes) {
        VariableReference child = k;
        int32_t group = 0;
        while (session->NextConnectedFileClass(child, group)) {
            bool listed = false;
            const VariableReference* parent = nullptr;
            // A connection matters only when its parent is listed as well and is not the child's
            // own class; others are skipped without a token.
            for (const VariableReference& j : classes)
                if (j.m_group == group && j.m_group != k.m_group)
                    parent = &j;
            if (parent == nullptr)
                continue;
            for (const Pair& pair : connected)
                listed = listed || (pair.from == k.m_group && pair.to == group);
            if (listed)
                continue;
            if (!started) {
                if (!hasSearch) {
                    int16_t code = AddSearchToken(session, block, SearchReset, nullptr, nullptr, false,
                                                  SearchValueConstant);
                    if (code != 0)
                        return code;
                    // Set as soon as the reset has worked, so the block counts as a search from
                    // here on even if a later token fails.
                    hasSearch = true;
                } else {
                    // Everything so far becomes the left side of an AND.
                    for (int32_t token :
                         {int32_t{SearchWrap}, int32_t{SearchCloseGroup}, int32_t{SearchAnd}}) {
                        int16_t code = AddSearchToken(session, block, token, nullptr, nullptr, false,
                                                      SearchValueConstant);
                        if (code != 0)
                            return code;
                    }
                }
                started = true;
            } else {
                int16_t code =
                    AddSearchToken(session, block, SearchAnd, nullptr, nullptr, false, SearchValueConstant);
                if (code != 0)
                    return code;
            }
            // The leaf names the parent class through its reference and the child through its
            // value, the way round that "connected from" asks for.
            VariableReference reference = *parent;
            reference.m_field = 1;
            // The child's whole group code, so that classes from 256 up join.
            uint8_t code4[4];
            // Four bytes with the highest first: group 300 becomes 00 00 01 2C, where a single
            // byte would keep only 2C, which is 44.
            WriteBigEndian32(k.m_group, code4);
            FullValueCell value;
            value.SetData(TypeCharacter, code4, 4, 0);
            int16_t code = AddSearchToken(session, block, SearchConnectedFrom, &reference, &value, false,
                                          SearchValueGroupCode);
            if (code != 0)
                return code;
            // Remembered at once, so a second connection between the same two classes adds no
            // further leaf.
            connected.push_back({k.m_group, group});
        }
    }
    // The finishing token is added only after tokens were added; a search that already names its
    // connections is left as it came.
    if (started) {
        int16_t code =
            AddSearchToken(session, block, SearchFinish, nullptr, nullptr, false, SearchValueConstant);
        if (code != 0)
            return code;
    }
    return 0;
}

// Works in passes that build on one another: make the sources, mark which needs which, complete
// those marks, order the chain, then give each search leaf the source at which it is tested. The
// numbers handed out at first are provisional. They identify sources while dependencies are
// gathered and are replaced once the order is known.
int16_t SortedSelection::PlanSources(const std::vector<VariableReference>& classes, const SortFieldList* sort,
                                     bool calculated) {
    std::vector<RecordSource*> sources;
    auto add = [&](RecordSource* source) {
        sources.push_back(source);
        // Numbers start at 1, the source's place in the vector plus one; 0 is left free to mean no
        // source in valueSource.
        source->m_number = static_cast<int16_t>(sources.size());
    };
    // Until the chain is linked the sources are listed here; on an error
    // they are linked so that the destructor frees them.
    auto keep = [&] {
        // Rebuilds all links from the vector, so it can run again after the reordering. Each
        // return before the chain is linked has to call it, or the sources made so far would be
        // lost.
        m_first = m_last = nullptr;
        for (RecordSource* source : sources) {
            source->m_previous = m_last;
            source->m_next = nullptr;
            if (m_last != nullptr)
                m_last->m_next = source;
            else
                m_first = source;
            m_last = source;
        }
    };
    for (const VariableReference& reference : classes) {
        if (static_cast<int32_t>(sources.size()) >= RecordSourceLimit) {
            keep();
            return TooManyRecordSources;
        }
        auto* source = new FileClassRecordSource(this, m_session, reference);
        if (source == nullptr) {
            keep();
            return ErrorOutOfMemory;
        }
        // Listed before its Construct runs, so that a source whose construction fails is linked by
        // keep and freed with the others.
        add(source);
        int16_t code = source->Construct();
        if (code != 0) {
            keep();
            return code;
        }
    }
    if (calculated) {
        RecordDefinition* definition = nullptr;
        DataContext* context = m_session->Context();
        if (context != nullptr &&
            context->GetFieldDefinitions(m_rowDefinition, GroupClassVariables, definition) &&
            definition != nullptr) {
            // Each class variable that carries calculation bytes becomes a source of its own.
            // These share the limit with the file classes.
            for (int16_t n = 1; n <= definition->FieldCount(); ++n) {
                uint8_t kind = 0;
                const uint8_t* bytes = nullptr;
                int32_t length = 0;
                definition->FieldColumn8Bytes(n, kind, bytes, length, false);
                if (bytes == nullptr || length <= 0)
                    continue;
                if (static_cast<int32_t>(sources.size()) >= RecordSourceLimit) {
                    keep();
                    return TooManyRecordSources;
                }
                auto* source = new NamedRecordSource(this, m_session, m_rowDefinition, n, bytes, length);
                if (source == nullptr) {
                    keep();
                    return ErrorOutOfMemory;
                }
                add(source);
            }
        }
    }
    // The passes below look sources up with SourceOfGroup, which walks the chain, so it has to be
    // linked before they start.
    keep();

    SearchBlock search;
    bool hasSearch = OpenSearch(search);
    // Only file classes take part in the outer rule below. Each outer source is made to need each
    // file class that is not outer, which places it after them all.
    std::vector<RecordSource*> fileSources;
    for (RecordSource* source : sources)
        if (source->m_kind == RecordSourceFileClass)
            fileSources.push_back(source);

    // Outer sources: their class is named by a "no record" or "has record"
    // leaf.
    if (hasSearch)
        for (int32_t at = search.NodeCount() > 0 ? search.FirstNode() : 0; at != 0;
             at = search.Node(at)->next) {
            SearchNode* node = search.Node(at);
            if (node->code == SearchNoRecord || node->code == SearchHasRecord)
                if (RecordSource* source = SourceOfGroup(node->reference.m_group))
                    source->m_outer = true;
        }

    // Dependencies.
    for (RecordSource* source : fileSources)
        if (source->m_outer)
            for (RecordSource* other : fileSources)
                if (!other->m_outer)
                    source->SetDependsOn(other->m_number);
    for (RecordSource* source : sources) {
        if (source->m_kind != RecordSourceCalculated)
            continue;
        auto* named = static_cast<NamedRecordSource*>(source);
        std::vector<RecordSource*> named_sources;
        // A calculated value can be worked out only once the records it reads are loaded, so its
        // source goes after the file classes it names.
        SourcesOfCalculation(named->m_calculation.data(), static_cast<int32_t>(named->m_calculation.size()),
                             named_sources);
        for (RecordSource* other : named_sources)
            if (other != source)
                source->SetDependsOn(other->m_number);
    }
    if (hasSearch) {
        for (int32_t at = search.NodeCount() > 0 ? search.FirstNode() : 0; at != 0;
             at = search.Node(at)->next) {
            SearchNode* node = search.Node(at);
            if (!node->IsLeaf())
                continue;
            RecordSource* own = SourceOfGroup(node->reference.m_group);
            if (own != nullptr && IsConnectionCode(node->code)) {
                RecordSource* other = SourceOfGroup(node->otherFileClass);
                if (other == nullptr || other == own)
                    continue;
                // Either way round, the parent is made to come after the child, so the child's
                // record is there when the parent's is looked for. The mark is left out when the
                // child already needs the parent, as an outer child does, because it would make
                // the two wait for each other.
                bool forward = node->code == SearchConnected || node->code == SearchNotConnected;
                if (forward && !own->DependsOn(other->m_number))
                    other->SetDependsOn(own->m_number);
                if (!forward && !other->DependsOn(own->m_number))
                    own->SetDependsOn(other->m_number);
            } else if (node->calculation) {
                std::vector<RecordSource*> named;
                SourcesOfCalculation(node->Value(), node->valueLength, named);
                node = search.Node(at);
                // The class on the left of the comparison waits for the classes read by the
                // calculation on its right, so that the value is known when its own records are
                // searched.
                if (own != nullptr)
                    for (RecordSource* other : named)
                        if (other != own)
                            own->SetDependsOn(other->m_number);
            }
        }
    }
    if (sort != nullptr) {
        RecordSource* before = nullptr;
        // Puts the classes in the order of the sort levels. When sorting by a field of A, then of
        // B, then of C, B is made to need A and C to need B, unless the earlier class already
        // needs the later one. Levels whose group has no source are passed over.
        for (int16_t n = 1; n <= sort->count; ++n) {
            RecordSource* source = SourceOfGroup(sort->fields[n].reference.m_group);
            if (source == nullptr)
                continue;
            if (before != nullptr && source != before && !before->DependsOn(source->m_number))
                source->SetDependsOn(before->m_number);
            before = source;
        }
    }
    // Closed transitively.
    for (bool changed = true; changed;) {
        // If a needs b and b needs c, a is marked as needing c too, and the passes repeat until
        // one adds nothing. Marks are only ever added, so this ends. The test c != a keeps a
        // circle from making a source need itself.
        changed = false;
        for (RecordSource* a : sources)
            for (RecordSource* b : sources)
                if (a != b && a->DependsOn(b->m_number))
                    for (RecordSource* c : sources)
                        if (b->DependsOn(c->m_number) && !a->DependsOn(c->m_number) && c != a) {
                            a->SetDependsOn(c->m_number);
                            changed = true;
                        }
    }
    // Ordered so that each comes after what it depends on (CompareSources),
    // the lower number first where nothing decides.
    std::vector<RecordSource*> ordered;
    std::vector<RecordSource*> remaining = sources;
    while (!remaining.empty()) {
        // The first source that needs none of the others left (a mutual
        // dependency does not count).
        size_t pick = 0;
        // With sources 1, 2 and 3, where 1 needs 3, source 1 is blocked and 2 is picked first;
        // then 1 is still blocked and 3 is picked; 1 comes last. If no source were free, pick
        // would stay 0, so each round removes one source and the loop ends.
        for (size_t n = 0; n < remaining.size(); ++n) {
            bool free = true;
            for (size_t k = 0; k < remaining.size() && free; ++k)
                if (k != n && CompareSources(*remaining[n], *remaining[k]) > 0 &&
                    !remaining[k]->DependsOn(remaining[n]->m_number))
                    free = false;
            if (free) {
                pick = n;
                break;
            }
        }
        ordered.push_back(remaining[pick]);
        remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(pick));
    }
    sources = ordered;
    // The dependency marks were made under the old numbers, so DependsOn and CompareSources mean
    // nothing after this point. The rest of the planning goes by the new numbers alone.
    for (size_t n = 0; n < sources.size(); ++n)
        sources[n]->m_number = static_cast<int16_t>(n + 1);
    keep();

    if (!hasSearch)
        return 0;
    // Each leaf is tested at the first source where its fields are there.
    for (int32_t at = search.NodeCount() > 0 ? search.FirstNode() : 0; at != 0; at = search.Node(at)->next) {
        SearchNode* node = search.Node(at);
        if (!node->IsLeaf())
            continue;
        RecordSource* own = SourceOfGroup(node->reference.m_group);
        if (IsConnectionCode(node->code) && own != nullptr) {
            RecordSource* other = SourceOfGroup(node->otherFileClass);
            // A leaf can be tested only when both records are there, which is at the later source,
            // so the leaf is rewritten to name that one. "Connected" with its own class at source
            // 1 and the other at 2 becomes "connected from" with the two classes exchanged, and is
            // tested at 2.
            if (other != nullptr && other->m_number > own->m_number) {
                // Turned round: tested at the later source.
                static const int32_t turned[] = {0, SearchConnectedFrom, SearchConnected,
                                                 SearchNotConnectedFrom, SearchNotConnected};
                // Indexed by the code itself, with entry 0 as a filler. Each code maps to its
                // counterpart in the other direction, and "not" stays "not".
                node->code = turned[node->code];
                int32_t group = node->reference.m_group;
                node->reference.m_group = node->otherFileClass;
                node->otherFileClass = group;
                // The two connection numbers belong to the two directions, so they change places
                // together with the classes.
                std::swap(node->connectionNumber, node->reverseConnectionNumber);
                own = other;
            }
        }
        // A leaf whose class is not among the sources does not depend on them and is tested at the
        // first.
        int32_t number = own != nullptr ? own->m_number : 1;
        node->valueSource = 0;
        if (node->calculation) {
            std::vector<RecordSource*> named;
            SourcesOfCalculation(node->Value(), node->valueLength, named);
            node = search.Node(at);
            for (RecordSource* source : named)
                node->valueSource = std::max<int16_t>(node->valueSource, source->m_number);
            // The leaf also has to wait for the last source its calculation reads: a field of
            // source 2 compared with a calculation on source 3 is tested at 3. valueSource keeps
            // that 3 apart, since it says when the value is to be worked out.
            number = std::max<int32_t>(number, node->valueSource);
            if (RecordSource* source =
                    node->valueSource > 0 ? sources[static_cast<size_t>(node->valueSource - 1)] : nullptr)
                source->m_hasCalculations = true;
        }
        node->sourceNumber = static_cast<uint16_t>(number);
        sources[static_cast<size_t>(number - 1 < static_cast<int32_t>(sources.size()) ? number - 1 : 0)]
            ->m_hasConditions = true;
    }
    // Calculations that read none of the sources have the same value for each row, so they are
    // worked out here once.
    int16_t code = WorkOutCalculations(search, 0);
    if (code != 0)
        return code;
    // Comes last because it needs the leaves in their final form, turned round and with the
    // constant calculations evaluated.
    return search.PrepareForSelection(m_session, nullptr, nullptr, true);
}

// Evaluates the calculated values that become known at the given source, where 0 means before any
// record is read. The packed result is stored in the node beside the calculation, which stays in
// place, so the same leaf can be evaluated again for another record.
int16_t SortedSelection::WorkOutCalculations(SearchBlock& search, int32_t source) {
    for (int32_t at = search.NodeCount() > 0 ? search.FirstNode() : 0; at != 0; at = search.Node(at)->next) {
        SearchNode* node = search.Node(at);
        if (!node->IsLeaf() || !node->calculation || node->valueSource != source)
            continue;
        // The calculation is copied out of the node first, so it does not hang on the node's
        // memory while the evaluation runs.
        std::vector<uint8_t> bytes(node->Value(), node->Value() + node->valueLength);
        VariableReference scope;
        scope.Init();
        scope.SetAddress(node->reference);
        int16_t kind = node->valueKind;
        int16_t fieldType = static_cast<int16_t>(node->fieldType);
        FullValueCell value;
        InstalledSearchCalculations().EvaluateParameter(m_session, scope, kind, bytes.data(),
                                                        static_cast<int32_t>(bytes.size()),
                                                        CalculationStoredType, SubtypeNotGiven, value);
        int32_t size = 0;
        // The first call has no buffer and only finds the packed size; the second writes the value
        // into memory of that size.
        value.PackForField(fieldType, true, INT32_MAX, nullptr, size, true);
        // An empty value still gets one byte, so that null can only mean that the allocation
        // failed.
        auto* packed = static_cast<uint8_t*>(Allocate(size > 0 ? size : 1));
        if (packed == nullptr)
            return ErrorOutOfMemory;
        if (size > 0)
            value.PackForField(fieldType, true, size, packed, size, true);
        node = search.Node(at);
        // The earlier value is released only once the new one is ready: repeated evaluation does
        // not pile up memory, and a failed allocation leaves the old value in place.
        Release(node->evaluatedValue);
        node->evaluatedValue = packed;
        node->evaluatedLength = size;
    }
    return 0;
}

// Turns the delayed building of index keys on or off for the file class sources. It stays off for
// a source that has no buffer or that shares its buffer with another source, and for all of them
// as soon as one source is calculated.
void SortedSelection::KeepReadKeysPending(bool on) {
    // A calculated value source runs code between the reads of the others.
    for (RecordSource* source = m_first; source != nullptr && on; source = source->m_next)
        on = source->m_kind == RecordSourceFileClass;
    for (RecordSource* source = m_first; source != nullptr; source = source->m_next) {
        if (source->m_kind != RecordSourceFileClass)
            continue;
        auto* file = static_cast<FileClassRecordSource*>(source);
        ListObject* buffer = on ? file->Buffer() : nullptr;
        bool shared = buffer == nullptr;
        for (RecordSource* other = m_first; other != nullptr && !shared; other = other->m_next)
            shared = other != source && other->m_kind == RecordSourceFileClass &&
                     static_cast<FileClassRecordSource*>(other)->Buffer() == buffer;
        file->KeepReadKeysPending(on && !shared);
    }
    FinishSources();
}

void SortedSelection::FinishSources() {
    for (RecordSource* source = m_first; source != nullptr; source = source->m_next)
        source->Finish();
}

// ---------------------------------------------------------------------------
// Stepping

bool SortedSelection::RowIsNew() {
    // The line is empty only right after a first or last step, and then the row is new without a
    // comparison. With no distinct fields it stays empty, so each row counts as new.
    bool isNew = m_distinctLine.empty();
    if (isNew)
        for (size_t n = 0; n < m_distinctReferences.size(); ++n)
            m_distinctLine.push_back(std::make_unique<FullValueCell>());
    for (size_t n = 0; n < m_distinctReferences.size(); ++n) {
        FullValueCell current;
        m_session->GetValue(m_distinctReferences[n], CalculationStoredType, SubtypeNotGiven, current);
        // One difference makes the row new, but the loop goes on so that all the remembered values
        // are brought up to date. Only the row before is compared: rows A, A, B, A come out as A,
        // B, A, so repeats drop out completely only where equal rows lie together.
        if (isNew || current.Compare(*m_distinctLine[n]) != 0)
            isNew = true;
        m_distinctLine[n]->Assign(current);
    }
    return isNew;
}

// The sources are finished after each step, whether it found a row, reached the end or failed.
int16_t SortedSelection::Step(int16_t step) {
    int16_t code = m_listed ? StepListed(step) : StepRows(step);
    FinishSources();
    return code;
}

// Walks the chain like nested loops. A source that finds a record hands over to the next one; a
// source that runs out hands back to the one before. With records A and B in the first source and
// 1 and 2 in the second, the rows are A1, A2, B1, B2. The walk ends when the first source runs
// out.
int16_t SortedSelection::StepRows(int16_t step) {
    if (m_first == nullptr)
        return DataNotFound;
    SearchBlock opened;
    SearchBlock* search = OpenSearch(opened) ? &opened : nullptr;
    RecordSource* current = nullptr;
    if (step == StepFirst) {
        m_distinctLine.clear();
        m_first->Restart(search);
        current = m_first;
    } else if (step == StepNext) {
        // The next row normally differs in the last source, so the walk resumes there; it starts
        // at the first source while that one still has its m_firstStep set.
        current = m_first->m_firstStep ? m_first : m_last;
    } else {
        // The walk runs forward only. Last, previous and the steps from values find nothing unless
        // the rows are in a list.
        return DataNotFound;
    }
    for (;;) {
        int16_t code = current->Step(search);
        if (code == DataNotFound) {
            current = current->m_previous;
            if (current == nullptr)
                return DataNotFound;
            continue;
        }
        // Anything but "not found" ends the walk at once, so an error or a break by the user is
        // not mistaken for a source that has run out.
        if (code != 0)
            return code;
        if (current->m_next != nullptr) {
            // The later source begins again for each record of the earlier one, because its
            // matches depend on that record.
            current->m_next->Restart(search);
            current = current->m_next;
            continue;
        }
        // On a repeated row current is still the last source, so the loop simply asks it for its
        // next record.
        if (m_distinct && !RowIsNew())
            continue;
        return 0;
    }
}

// Positions count from 1 and entries from 0: with entries of 12 bytes, position 3 begins at byte
// 24. Each source then finds its own part of the entry, and the first one that fails ends the
// loading.
int16_t SortedSelection::LoadRow(int32_t position) {
    const uint8_t* row =
        m_rowList.Data() + static_cast<size_t>(position - 1) * static_cast<size_t>(m_entrySize);
    for (RecordSource* source = m_first; source != nullptr; source = source->m_next) {
        int16_t code = source->LoadFromListedRow(row, position - 1);
        if (code != 0)
            return code;
    }
    return 0;
}

int16_t SortedSelection::StepListed(int16_t step) {
    // Tested here because MoveListedPosition would accept a first step in an empty list and answer
    // position 1.
    if (m_rowCount <= 0)
        return DataNotFound;
    const bool forward = step != StepLast && step != StepPrevious;
    // Only a jump to an end forgets the row last compared; next and previous go on comparing with
    // the row served before.
    if (step == StepFirst || step == StepLast)
        m_distinctLine.clear();
    int16_t moved = MoveListedPosition(step, m_rowCount, false, m_listPosition);
    if (moved != 0)
        return moved;
    for (;;) {
        int16_t code = LoadRow(m_listPosition);
        if (code != 0)
            return code;
        if (!m_distinct || RowIsNew())
            return 0;
        // Repeats are skipped in the direction of the step, so that stepping back over equal rows
        // does not turn round. Running off either end leaves position 0.
        m_listPosition += forward ? 1 : -1;
        if (m_listPosition < 1 || m_listPosition > m_rowCount) {
            m_listPosition = 0;
            return DataNotFound;
        }
    }
}

// ---------------------------------------------------------------------------
// Sorting the rows

int16_t SortedSelection::Sort(const SortFieldList& sort, bool forceSort) {
    // An entry is the offset of the row's sort key in 4 bytes, followed by one record address for
    // each file class source. Calculated sources get no place in it, as their values come from the
    // records.
    int16_t offset = RowKeyOffsetSize;
    FileClassRecordSource* firstFileSource = nullptr;
    for (RecordSource* source = m_first; source != nullptr; source = source->m_next)
        if (source->m_kind == RecordSourceFileClass) {
            auto* file = static_cast<FileClassRecordSource*>(source);
            file->m_entryOffset = offset;
            offset = static_cast<int16_t>(offset + SortAddressSize);
            if (firstFileSource == nullptr)
                firstFileSource = file;
        }
    m_entrySize = offset;
    auto* context = new SortContext(m_session, sort, m_entrySize, 0, nullptr);
    if (context == nullptr)
        return ErrorOutOfMemory;
    m_sortContext = context;
    // Each exit from here on goes through done, so the sort context does not outlive the sort.
    auto done = [&](int16_t result) {
        delete m_sortContext;
        m_sortContext = nullptr;
        return result;
    };

    // An index can replace the sort only when the first sort level belongs to the file class that
    // is walked first, since that source alone sets the outermost order of the rows.
    if (!forceSort && firstFileSource != nullptr && context->m_firstBuffer != nullptr &&
        context->m_firstGroup == firstFileSource->Group() && context->m_firstGroup != GroupClassVariables) {
        ListObject* buffer = firstFileSource->Buffer();
        int32_t records = buffer != nullptr && buffer->Slot() != nullptr ? buffer->Slot()->m_recordCount : 0;
        SearchBlock search;
        IndexCursor* searchIndex = nullptr;
        if (OpenSearch(search) && buffer != nullptr) {
            // The source is prepared with the search first, to learn which index the search itself
            // would follow; FindIndex is given that choice when it looks for one that serves the
            // sort.
            firstFileSource->ResetResults();
            firstFileSource->Prepare(&search);
            searchIndex = firstFileSource->m_index;
        }
        ListObject* indexBuffer = nullptr;
        int16_t connection = 0;
        IndexCursor* index = nullptr;
        bool descending = false;
        // The index is used only when FindIndex answers false, has set an index and reports no
        // connection. In any other case the rows are collected and sorted.
        if (buffer != nullptr &&
            !context->FindIndex(buffer, false, searchIndex != nullptr, searchIndex, records, indexBuffer,
                                connection, index, descending) &&
            index != nullptr && connection == 0) {
            firstFileSource->m_index = index;
            firstFileSource->m_descending = descending;
            firstFileSource->m_indexFixed = true;
            // Answer 1 tells Construct that the order is settled without a list.
            return done(1);
        }
    }
    for (RecordSource* source = m_first; source != nullptr; source = source->m_next)
        if (source->m_kind == RecordSourceFileClass) {
            // Drops the index that the trial above may have left in the source, so that collecting
            // starts without a fixed choice.
            static_cast<FileClassRecordSource*>(source)->m_indexFixed = false;
            static_cast<FileClassRecordSource*>(source)->m_index = nullptr;
        }

    int32_t keyLength = context->m_keyLength;
    // Worked out in 64 bits and cut to the cap before it is narrowed, since a large row limit
    // would overflow 32 bits. With entries of 12 bytes, keys of 20 and a limit of 1000, it is 32 *
    // 1002 = 32064 bytes.
    int32_t needed = 0;
    // What the row limit needs: a row and its key each, and the zero row.
    needed = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(m_entrySize + keyLength) *
                                                        (static_cast<int64_t>(m_rowLimit) + 2),
                                                    CurrentSortMemoryLimits().cap));
    // A large need starts with a smaller block, which may grow once while the rows come in, so a
    // short result does not take the full amount.
    bool mayGrow = needed > SortedListStart;
    int32_t size = std::min(mayGrow ? SortedListStart : needed, SortAvailableMemory());
    // The minimum wins over the memory said to be available, so that there is some room to begin
    // with.
    size = std::max(size, SortListMinimum);
    if (!m_rowList.Resize(size))
        return done(ErrorOutOfMemory);
    if (UserDialogs().isWorkingMessageShown())
        UserDialogs().setWorkingMessageText(MessageCollectingRecords, nullptr);

    // Two stacks share the block: the entries grow up from the start to front, the keys grow down
    // from the end to back, and the gap between them is free.
    int32_t front = 0;
    int32_t back = size;
    std::vector<int32_t> kept; // rows whose keys are kept, oldest first
    auto growOnce = [&]() {
        if (!mayGrow)
            return false;
        // Cleared before the attempt, so growth is tried once whether or not it works, and the
        // loop that makes room cannot keep asking for it.
        mayGrow = false;
        int32_t target = std::min(needed, SortAvailableMemory());
        if (target <= size || !m_rowList.Resize(target))
            return false;
        int32_t delta = target - size;
        uint8_t* data = m_rowList.Data();
        // The keys move to the new end so that the gap between the stacks widens. When the block
        // grows from 1000 to 1600 bytes, a key at 900 moves to 1500, and the offset in its entry
        // is raised by the same 600. memmove is needed because the old and new places may overlap.
        std::memmove(data + back + delta, data + back, static_cast<size_t>(size - back));
        for (int32_t row : kept) {
            uint32_t at = 0;
            std::memcpy(&at, data + static_cast<size_t>(row) * m_entrySize, 4);
            at += static_cast<uint32_t>(delta);
            std::memcpy(data + static_cast<size_t>(row) * m_entrySize, &at, 4);
        }
        back += delta;
        size = target;
        return true;
    };

    // The sources keep the records they read while the rows are collected
    // and sorted: the sort and the listed steps bring them back from there.
    struct StoringRows {
        bool& flag;
        explicit StoringRows(bool& on) : flag(on) { flag = true; }
        // Resets the flag on each way out of Sort, the error returns included.
        ~StoringRows() { flag = false; }
    } storing(m_storingRows);
    // The collection reads records and changes none: where their sort keys
    // are built without code too, a record's keys of the indexes the walk
    // does not follow are built for the last one read alone, before the
    // rows are sorted.
    PendingReadKeys pending(this, context->BuildsKeyWithoutCode());
    // The first source, whose step asks for its buffer first, keeps at most
    // one copy of each record of its class, and none past the row limit.
    if (m_first != nullptr && m_first->m_kind == RecordSourceFileClass) {
        auto* file = static_cast<FileClassRecordSource*>(m_first);
        ListObject* buffer = file->Buffer();
        if (buffer != nullptr && buffer->Slot() != nullptr)
            file->m_kept.Expect(static_cast<size_t>(
                std::max<int32_t>(0, std::min(buffer->Slot()->m_recordCount, m_rowLimit))));
    }
    int16_t code = StepRows(StepFirst);
    while (code == 0 && m_rowCount < m_rowLimit) {
        // Room for the row and the zero row after it.
        while (back - front < 2 * m_entrySize) {
            if (growOnce())
                continue;
            if (kept.empty()) {
                UserDialogs().messageBox(false, false, MessageBoxOk, false, MessageSortListFull, nullptr);
                code = ErrorCancelled;
                break;
            }
            // The newest kept key lies lowest, right at back, so dropping it widens the gap
            // without moving anything. The zero offset tells fetch to build that key again from
            // the records.
            int32_t row = kept.back();
            kept.pop_back();
            std::memset(m_rowList.Data() + static_cast<size_t>(row) * m_entrySize, 0, 4);
            back += keyLength;
        }
        if (code != 0)
            break;
        // There is room for the row but not for its key. If growing does not help, the row goes in
        // without a key.
        if (back - front - 2 * m_entrySize < keyLength)
            growOnce();
        uint8_t* data = m_rowList.Data();
        uint8_t* row = data + front;
        std::memset(row, 0, static_cast<size_t>(m_entrySize));
        if (back - front - 2 * m_entrySize >= keyLength && keyLength > 0) {
            back -= keyLength;
            context->BuildKey(data + back);
            // A key always lies above at least two entries, so its offset cannot be 0, and 0 is
            // free to mean that no key is kept.
            uint32_t at = static_cast<uint32_t>(back);
            std::memcpy(row, &at, 4);
            kept.push_back(m_rowCount);
        }
        for (RecordSource* source = m_first; source != nullptr; source = source->m_next) {
            if (source->m_kind != RecordSourceFileClass)
                continue;
            auto* file = static_cast<FileClassRecordSource*>(source);
            ListObject* buffer = file->Buffer();
            // A source without a loaded record, such as an outer one with no match, keeps the zero
            // address that the memset gave it.
            if (buffer == nullptr || buffer->Slot() == nullptr || BufferRecordNumber(*buffer) == 0)
                continue;
            PackBlockAddress(buffer->Slot()->File()->LayoutFlag(), buffer->Record().address.segment,
                             buffer->Record().address.offset, buffer->Record().address.block,
                             row + file->m_entryOffset);
        }
        front += m_entrySize;
        ++m_rowCount;
        if (m_rowCount % RowProgressInterval == 0)
            UserDialogs().setWorkingMessageProgress(0, m_rowCount, false);
        // At the row limit no further step is taken; code stays 0, and the rows collected so far
        // are sorted like a complete result.
        if (m_rowCount < m_rowLimit)
            code = StepRows(StepNext);
    }
    pending.End();
    FinishSources();
    // "Not found" is the normal end of the walk, also when there was no row at all; the result is
    // then an empty list and no error.
    if (code != 0 && code != DataNotFound) {
        m_rowList.Resize(0);
        m_rowCount = 0;
        return done(code);
    }
    if (UserDialogs().isWorkingMessageShown())
        UserDialogs().setWorkingMessageText(MessageSortingRecords, nullptr);
    // Gives the sort the key of an entry. A kept key is returned where it lies in m_rowList, so
    // the list must not be resized while the sort runs. Without one, the row's records are loaded
    // again and the key is built in scratch.
    auto fetch = [&](int32_t, const uint8_t* entry, uint8_t* scratch) -> const uint8_t* {
        uint32_t at = 0;
        std::memcpy(&at, entry, 4);
        if (at != 0)
            return m_rowList.Data() + at;
        for (RecordSource* source = m_first; source != nullptr; source = source->m_next)
            source->LoadFromEntry(entry);
        std::memset(scratch, 0, static_cast<size_t>(keyLength));
        context->BuildKey(scratch);
        // A key that has to be built again costs record loads, so each one lowers the threshold
        // the sort works with.
        context->m_threshold = static_cast<int16_t>(context->m_threshold - SortReadPenalty);
        return scratch;
    };
    int16_t result =
        QuickSortRecordIds(*context, m_rowList.Data(), m_rowCount, m_entrySize, fetch, this);
    FinishSources();
    if (result != 0) {
        m_rowList.Resize(0);
        m_rowCount = 0;
        return done(result);
    }
    // After the sort the block is cut to the entries and one zero entry that ends them: 3 rows of
    // 12 bytes leave 48 bytes. The keys behind them go, so the offsets at the start of the entries
    // no longer lead anywhere.
    int32_t length = (m_rowCount + 1) * m_entrySize;
    std::memset(m_rowList.Data() + static_cast<size_t>(m_rowCount) * m_entrySize, 0,
                static_cast<size_t>(m_entrySize));
    if (!m_rowList.Resize(length)) {
        m_rowList.Resize(0);
        m_rowCount = 0;
        return done(ErrorOutOfMemory);
    }
    m_rowList.SetLength(length);
    // The sources are told only now, when the entries have their final order and the block its
    // final place.
    for (RecordSource* source = m_first; source != nullptr; source = source->m_next)
        source->RowsSorted(m_rowList.Data(), m_rowCount, m_entrySize);
    // Position 0 lies before the first row, so a next step without a first step begins at row 1.
    // From here on Step serves the list.
    m_listPosition = 0;
    m_listed = true;
    return done(0);
}

// The session is made current before the construction, which reads fields and works out
// calculations through it. out is set only on success and is null after any error.
int16_t CreateSortedSelection(DataSession* session, const VariableReference* distinct,
                              const VariableReference* classes, MemoryBlock* search,
                              const SortFieldList* sort, bool calculated, bool noJoin, bool distinctRows,
                              int32_t rowLimit, Selection*& out, bool forceSort,
                              const VariableReference* rowDefinition) {
    out = nullptr;
    if (session != nullptr) {
        SetCurrentDataSession(session);
        session->MakeCurrentForRows();
    }
    auto* selection = new SortedSelection(session);
    if (selection == nullptr)
        return ErrorOutOfMemory;
    int16_t code = selection->Construct(distinct, classes, search, sort, calculated, noJoin, distinctRows,
                                        rowLimit, forceSort, rowDefinition);
    if (code != 0) {
        // Deleting the half-built selection also frees its sources and the search it took over,
        // and unlinks it from the session.
        delete selection;
        return code;
    }
    out = selection;
    return 0;
}
