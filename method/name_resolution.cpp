/*
 * Turns names written in methods into references made of a group and a field number, turns
 * references back into text, and declares variables in the scope definitions. Lookups try variable
 * scopes, file class fields and built-in names; FieldOf is the step the variable and field
 * searches share. ResolveNameText can also declare a "%" local it did not find, through
 * DefineVariable, which then marks the scope's record buffers for rebuild. The registry of file
 * classes, the last field group and the designated library are the shared state that steers a
 * lookup.
 */
#include "method/name_resolution.h"

#include <cctype>

#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/text/resource_text.h"
#include "core/values/value_types.h"
#include "data/context/builtin_variables.h"
#include "data/context/context_services.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_file_admin.h"
#include "data/context/variable_reference.h"
#include "data/records/record_buffer.h"
#include "library/class_access.h"
#include "method/method_code.h"
#include "method/method_errors.h"
#include "method/text/calculation_words.h"
#include "notation/core/notation_item.h"

namespace {

// The highest number of decimal places a "#" variable name can ask for.
constexpr int32_t NamedDecimalsLimit = 15;

// A name of the numeric "#" variables: "#" and one or two digits n (1 to
// 60), then nothing (group 100), "F" (floating, 124) or "D" and one or two
// digits m (m decimal places, 101 + m).
bool NumberedHashName(const uint8_t* text, int32_t length, int32_t& group, int16_t& field) {
    // The caller has already checked for "#" and a first digit. At most two digits are read, so
    // "#123" stops before the 3 and then fails as an unknown suffix.
    int32_t at = 1;
    int32_t number = 0;
    while (at < length && at < 3 && std::isdigit(text[at]))
        number = number * 10 + (text[at++] - '0');
    if (at == 1 || number < 1 || number > HashNumericLast)
        return false;
    if (at == length) {
        group = GroupHashVariables;
    } else if (at + 1 == length && std::toupper(text[at]) == 'F') {
        group = GroupHashFloating;
    } else if (std::toupper(text[at]) == 'D' && at + 1 < length && length - at - 1 <= 2) {
        // "#5D12" gives field 5 and group GroupHashFirstDecimals + 12. "#5D" and "#5D123" have
        // already failed the length test, and "#5D16" fails the limit below.
        int32_t decimals = 0;
        for (int32_t i = at + 1; i < length; ++i) {
            if (!std::isdigit(text[i]))
                return false;
            decimals = decimals * 10 + (text[i] - '0');
        }
        if (decimals > NamedDecimalsLimit)
            return false;
        group = GroupHashFirstDecimals + decimals;
    } else {
        return false;
    }
    field = static_cast<int16_t>(number);
    return true;
}

} // namespace

namespace {

// The separator between a file class and its field.
uint8_t ClassSeparator() {
    return MethodWords::Get().LibrarySeparator();
}

// Looks up a field name in the definitions of one group. A group without definitions counts as not
// found, so callers can try one scope after another without checking first.
bool FieldOf(DataContext& context, const ItemAddress& scope, int32_t group, const CountedString& name,
             int16_t& field) {
    RecordDefinition* definitions = nullptr;
    return context.GetFieldDefinitions(scope, group, definitions) && definitions != nullptr &&
           definitions->FindField(name, field, true);
}

// A file class of the scope's library that methods can name.
bool IsNamedFileClass(const FileClassEntry& entry, const ItemAddress& scope) {
    // The variable groups lie in the same number range as file classes, so the range test is not
    // enough and they are ruled out one by one.
    int32_t number = static_cast<int32_t>(entry.m_number);
    return entry.m_owner == scope.m_library && number > 0 && number < GroupItemClassVariables &&
           !IsHashGroup(number) && number != GroupConstants && number != GroupLibraryVariables &&
           number != GroupClassVariables && number != GroupMethodLocals;
}

// The variables of the scopes, then the fields of the library's file
// classes, by class and field or by field alone.
bool FindInContext(const ItemAddress& scope, const CountedString& name, int32_t& group, int16_t& field) {
    DataContext* context = CurrentDataContext();
    if (context == nullptr)
        return false;
    uint8_t separator = ClassSeparator();
    // The first separator decides: the text before it is the class, the rest is the field. A name
    // with a separator that fails does not fall back to the search by field alone.
    for (int32_t at = 1; at <= name.Length(); ++at) {
        if (name.At(at) != separator)
            continue;
        if (at == 1 || at == name.Length())
            return false;
        CountedText<255> className;
        className.AssignSubstring(name, 1, at - 1);
        CountedText<255> fieldName;
        fieldName.AssignSubstring(name, at + 1, name.Length() - at);
        for (FileClassEntry* entry = nullptr; context->NextFileClassEntry(scope, entry);)
            if (IsNamedFileClass(*entry, scope) && entry->m_name.CompareNoCase(className) == 0) {
                group = static_cast<int32_t>(entry->m_number);
                // The first class of that name settles the result, even when it lacks the field.
                return FieldOf(*context, scope, group, fieldName, field);
            }
        return false;
    }
    const int32_t scopes[] = {GroupMethodLocals, GroupClassVariables, GroupLibraryVariables};
    // A scope is searched only if the address carries its part: m_word1 for method locals, m_word2
    // for class variables. The order makes a local hide a class variable of the same name, and a
    // class variable hide a library variable.
    const bool present[] = {scope.m_word1 != 0, scope.m_word2 != 0, scope.m_library != nullptr};
    for (int i = 0; i < 3; ++i)
        if (present[i] && FieldOf(*context, scope, scopes[i], name, field)) {
            group = scopes[i];
            return true;
        }
    // The file class a field was found in last is tried first.
    if (int32_t last = context->m_lastFieldGroup; last != 0) {
        // The remembered class may be absent from this scope or belong to another library, so it
        // is looked up and checked again. If two classes have a field of this name, the remembered
        // one wins over the one that comes first in the walk.
        FileClassEntry* entry = context->FindFileClassEntry(scope, last);
        if (entry != nullptr && IsNamedFileClass(*entry, scope) &&
            FieldOf(*context, scope, last, name, field)) {
            group = last;
            return true;
        }
    }
    for (FileClassEntry* entry = nullptr; context->NextFileClassEntry(scope, entry);)
        if (IsNamedFileClass(*entry, scope) &&
            FieldOf(*context, scope, static_cast<int32_t>(entry->m_number), name, field)) {
            group = static_cast<int32_t>(entry->m_number);
            // A hit by class and field does not come here, so it leaves the remembered group as it
            // was.
            context->m_lastFieldGroup = group;
            return true;
        }
    return false;
}

} // namespace

// Tries a numbered "#" name, then variables and file fields, then the built-in names. It writes to
// out on success alone; after a failure out still has its former content, so callers clear it
// themselves.
bool ResolveNameInContext(const ItemAddress& scope, const uint8_t* text, int32_t length,
                          VariableReference& out, int32_t) {
    // Blanks around the name do not count.
    while (length > 0 && text[0] == ' ') {
        ++text;
        --length;
    }
    while (length > 0 && text[length - 1] == ' ')
        --length;
    if (length == 0)
        return false;
    int32_t group = 0;
    int16_t field = 0;
    bool found = length >= 2 && text[0] == '#' && std::isdigit(text[1]) &&
                 NumberedHashName(text, length, group, field);
    // Other names that begin with "#" skip the context search: "#61" is above the numbered range
    // and goes straight to the built-in names. So does a name of PlainNameLimit bytes or more.
    if (!found && text[0] != '#' && length <= PlainNameLimit - 1) {
        CountedText<255> name;
        name.SetBytes(text, length);
        found = FindInContext(scope, name, group, field);
    }
    if (!found && !FindBuiltinVariableName(text, length, group, field))
        return false;
    out.Clear();
    out.SetAddress(scope);
    out.m_group = group;
    out.m_field = field;
    return true;
}

// ---- The name services of a data context ----

namespace {

// Lets a search that crosses libraries pass over runtime file classes that belong to a library
// other than the scope's.
bool IsRuntimeClassOfAnotherLibrary(const FileClassEntry& entry, const ItemAddress& scope) {
    int32_t number = static_cast<int32_t>(entry.m_number);
    return entry.m_owner != scope.m_library && number >= GroupFirstRuntimeFileClass &&
           number <= GroupLastRuntimeFileClass;
}

void NameReference(VariableReference& out, const ItemAddress& scope, int32_t group, int16_t field) {
    out.Clear();
    out.SetAddress(scope);
    out.m_group = group;
    out.m_field = field;
}

} // namespace

// Returns 1 for a name that was found and 0 for none, whereas ParseText reports success with 0.
// Plain names come first, so a text that could be both a variable and a path means the variable.
int16_t DataContext::ResolveName(const ItemAddress& scope, const CountedString& name, VariableReference& out,
                                 int32_t newLocalsAsLists) {
    if (ResolveNameText(scope, name, out, newLocalsAsLists != 0, false))
        return 1;
    // A notation path names something too.
    int32_t errorStart = 0, errorEnd = 0;
    if (out.ParseText(scope, name.Text(), name.Length(), errorStart, errorEnd, false, 0) == 0)
        return 1;
    out.Clear();
    return 0;
}

// Searches file classes alone, not variables. Unlike FindInContext it compares class names under
// the library's own case setting, and it neither reads nor sets m_lastFieldGroup.
bool DataContext::ResolveFileFieldName(VariableReference& out, const ItemAddress& scope,
                                       const CountedString& name) {
    uint8_t separator = ClassSeparator();
    for (int32_t at = 1; at <= name.Length(); ++at) {
        if (name.At(at) != separator)
            continue;
        int32_t group = 0;
        int16_t field = 0;
        CountedText<255> className;
        CountedText<255> fieldName;
        // With the separator at either end both names stay empty, and the test below then fails
        // before a class is looked up.
        if (at > 1 && at < name.Length()) {
            className.AssignSubstring(name, 1, at - 1);
            fieldName.AssignSubstring(name, at + 1, name.Length() - at);
        }
        if (!className.IsEmpty() && FindFileClassByNameInScope(scope, className, group) &&
            FieldOf(*this, scope, group, fieldName, field)) {
            NameReference(out, scope, group, field);
            return true;
        }
        out.Clear();
        return false;
    }
    for (FileClassEntry* entry = nullptr; NextFileClassEntry(scope, entry);) {
        int16_t field = 0;
        if (IsNamedFileClass(*entry, scope) &&
            FieldOf(*this, scope, static_cast<int32_t>(entry->m_number), name, field)) {
            NameReference(out, scope, static_cast<int32_t>(entry->m_number), field);
            return true;
        }
    }
    out.Clear();
    return false;
}

// The first lookup works in the current data context and the second in this one, so a file field
// can still be found when no context is current or when another one is.
bool DataContext::ResolveNameOrField(const VariableReference& reference, const CountedString& name,
                                     VariableReference& out, int32_t option) {
    if (ResolveNameInContext(reference, name.Text(), name.Length(), out, option) ||
        ResolveFileFieldName(out, reference, name))
        return true;
    out.Clear();
    return false;
}

// Sets the reference from a field name in one of two ways. If its group is already a file class,
// the search stays in that class and changes the field number alone; otherwise the name is
// resolved among the file classes and the whole reference is replaced. After a failure the
// reference is as it was.
bool DataContext::FormatFieldReferenceName(const ItemAddress& scope, const CountedString& name,
                                           VariableReference& reference, int32_t option) {
    (void)option;
    int32_t group = reference.m_group;
    if (group > 0 && group < GroupItemClassVariables && !IsHashGroup(group) && group != GroupConstants &&
        group != GroupLibraryVariables && group != GroupClassVariables && group != GroupMethodLocals) {
        // Within the reference's own file class: the name may carry that
        // class's name and the separator in front.
        CountedText<255> fieldName;
        fieldName.Copy(name);
        uint8_t separator = ClassSeparator();
        for (int32_t at = 1; at <= name.Length(); ++at)
            if (name.At(at) == separator) {
                // The text before the separator is dropped without a comparison, since the group
                // has already fixed the class.
                fieldName.AssignSubstring(name, at + 1, name.Length() - at);
                break;
            }
        int16_t field = 0;
        if (FieldOf(*this, scope, group, fieldName, field)) {
            reference.m_field = field;
            return true;
        }
        return false;
    }
    // The result goes into a separate reference because ResolveFileFieldName clears its output on
    // failure, which would wipe the caller's.
    VariableReference found;
    found.Init();
    bool ok = ResolveFileFieldName(found, scope, name);
    if (ok) {
        reference.Clear();
        reference.Assign(found);
    }
    found.Clear();
    return ok;
}

// Searches the whole registry, so a name is compared under the case setting of the library that
// owns the entry. The first match in bucket order wins, and group is 0 when there is none.
bool DataContext::FindFileClassByName(const ItemAddress& scope, const CountedString& name, int32_t& group) {
    group = 0;
    for (int n = 0; n < RegistryBuckets; ++n)
        for (FileClassEntry* entry = Bucket(n); entry != nullptr; entry = entry->m_next)
            if (!IsRuntimeClassOfAnotherLibrary(*entry, scope) &&
                NamesEqual(entry->m_name, name, LibraryFileNamesIgnoreCase(entry->m_owner))) {
                group = static_cast<int32_t>(entry->m_number);
                return true;
            }
    return false;
}

// The narrower search: entries of the scope's own library outside the runtime range. A runtime
// class is not found by name here, even in the library that owns it.
bool DataContext::FindFileClassByNameInScope(const ItemAddress& scope, const CountedString& name,
                                             int32_t& group) {
    group = 0;
    for (FileClassEntry* entry = nullptr; NextFileClassEntry(scope, entry);) {
        int32_t number = static_cast<int32_t>(entry->m_number);
        if (entry->m_owner != scope.m_library ||
            (number >= GroupFirstRuntimeFileClass && number <= GroupLastRuntimeFileClass))
            continue;
        if (NamesEqual(entry->m_name, name, LibraryFileNamesIgnoreCase(scope.m_library))) {
            group = number;
            return true;
        }
    }
    return false;
}

// After a failure out is untouched and group is 0.
bool DataContext::ResolveFileClassName(const ItemAddress& scope, const CountedString& name, ItemAddress& out,
                                       int32_t& group) {
    // A notation path to a class is resolved once the notation is there;
    // until then only registered names are found.
    if (!FindFileClassByNameInScope(scope, name, group))
        return false;
    out = scope;
    return true;
}

void DataContext::GetFileClassName(const ItemAddress& address, int32_t group, CountedString& out) {
    // Emptied first, so a class that is not registered gives an empty name.
    out.SetLength(0);
    if (FileClassEntry* entry = FindFileClassEntry(address, group))
        out.Copy(entry->m_name);
}

void DataContext::GetReferenceName(const VariableReference& reference, bool withClassPrefix, bool pathForm,
                                   CountedString& out) {
    (void)pathForm;
    out.SetLength(0);
    int32_t group = reference.m_group;
    int16_t field = reference.m_field;
    if (field == 0)
        return;
    if (group == GroupConstants) {
        BuiltinVariableName(group, field, out);
        return;
    }
    RecordDefinition* definitions = nullptr;
    // The "D" and "F" groups are views of the numbered variables, so their names come from the
    // definitions of GroupHashVariables.
    int32_t scopeGroup = IsHashGroup(group) ? GroupHashVariables : group;
    CountedText<255> name;
    if (!GetFieldDefinitions(reference, scopeGroup, definitions) || definitions == nullptr || field < 1 ||
        field > definitions->FieldCount()) {
        out.AssignCText("#???");
        return;
    }
    definitions->FieldName(field, name);
    if (name.IsEmpty()) {
        out.AssignCText("#???");
        return;
    }
    bool fileClass = group > 0 && group < GroupItemClassVariables && !IsHashGroup(group) &&
                     group != GroupLibraryVariables && group != GroupClassVariables &&
                     group != GroupMethodLocals;
    if (withClassPrefix && fileClass) {
        GetFileClassName(reference, group, out);
        out.AppendChar(ClassSeparator());
    }
    out.Append(name);
    // Puts back the suffix that NumberedHashName reads: field 5 in group GroupHashFirstDecimals +
    // 12 gets "D12", with 12 / 10 as the first digit and 12 % 10 as the second. Fields above
    // HashNumericLast take no suffix.
    if (field >= 1 && field <= HashNumericLast) {
        if (group >= GroupHashFirstDecimals && group <= GroupHashFirstDecimals + NamedDecimalsLimit) {
            out.AppendChar('D');
            int32_t decimals = group - GroupHashFirstDecimals;
            if (decimals >= 10)
                out.AppendChar(static_cast<uint8_t>('0' + decimals / 10));
            out.AppendChar(static_cast<uint8_t>('0' + decimals % 10));
        } else if (group == GroupHashFloating) {
            out.AppendChar('F');
        }
    }
}

// ---- Declaring variables and the method text resolver ----

namespace {

// Tested when a field has to be appended; at the limit a slot with an empty name can still be
// reused.
constexpr int16_t MaximumScopeVariables = 400;
// The flag of a position that "%" digit names give parameters.
constexpr int16_t ParameterPositionFlag = 2;
// The library setting that makes DefineVariable fold the case of a name before it compares and
// stores it.
constexpr int LibraryCaseFoldSetting = 4;

// Holds the one designated library, null until it is set. Names at addresses of that library
// resolve to file fields alone. The pointer is only compared in the lookups here, and nothing here
// releases the library.
Library*& DesignatedLibraryHolder() {
    static Library* library = nullptr;
    return library;
}

// Bridges the untyped service call to the member function. The casts check nothing, so type, field
// and changed must really point to a FieldType, an int16_t and a bool. A null among them gives an
// error and declares nothing.
int16_t DefineVariableService(DataContext* context, const ItemAddress& address, int32_t group, int32_t wanted,
                              int32_t keepType, const CountedString& name, void* type, void* field,
                              void* changed) {
    if (context == nullptr || type == nullptr || field == nullptr || changed == nullptr)
        return ErrorNoVariableDefinitions;
    return context->DefineVariable(address, group, static_cast<int16_t>(wanted), keepType != 0, name,
                                   *static_cast<FieldType*>(type), *static_cast<int16_t*>(field),
                                   *static_cast<bool*>(changed));
}

} // namespace

void SetDesignatedLibrary(Library* library) {
    DesignatedLibraryHolder() = library;
}

Library* DesignatedLibrary() {
    return DesignatedLibraryHolder();
}

// Has to run before variables are declared through the defineVariable service, which leads to
// DefineVariable from then on.
void InstallMethodNameServices() {
    DataContextServices().defineVariable = DefineVariableService;
}

// A lookup that may also declare. The designated library is handled first, so its names are
// neither trimmed here nor turned into new locals.
bool DataContext::ResolveNameText(const ItemAddress& address, const CountedString& name,
                                  VariableReference& out, bool newLocalsAsLists, bool allowClassItem) {
    (void)allowClassItem; // class items come with the notation's class items
    if (address.m_library != nullptr && address.m_library == DesignatedLibrary())
        return ResolveFileFieldName(out, address, name);
    CountedText<255> trimmed;
    trimmed.Copy(name);
    trimmed.Trim(true, true);
    if (trimmed.IsEmpty()) {
        out.Clear();
        return false;
    }
    if (ResolveNameInContext(address, trimmed.Text(), trimmed.Length(), out, 0))
        return true;
    // An unknown name that starts with "%" becomes a method local if m_word1 is set: "%sum" a
    // floating number, "%%text" character text of unlimited length, and either one a list if the
    // caller asks for lists. Resolving a name can therefore change the definitions.
    if (trimmed.At(1) == '%' && address.m_word1 != 0) {
        FieldType type;
        if (newLocalsAsLists) {
            type.valueType = TypeList;
        } else if (trimmed.Length() >= 2 && trimmed.At(2) == '%') {
            type.valueType = TypeCharacter;
            type.length = UnlimitedTypeLength;
        } else {
            type.valueType = TypeNumber;
            type.subtype = SubtypeFloating;
        }
        int16_t field = 0;
        bool changed = false;
        // The wanted position 0 leaves the choice of slot to DefineVariable, whose result 0 means
        // success.
        if (DefineVariable(address, GroupMethodLocals, 0, true, trimmed, type, field, changed) == 0 &&
            field > 0) {
            out.Clear();
            out.SetAddress(address);
            out.m_group = GroupMethodLocals;
            out.m_field = field;
            return true;
        }
    }
    out.Clear();
    return false;
}

// Declares a variable, or updates the one that has the name, and returns 0 or an error code. It
// normalizes and checks the name, settles the type, picks a slot and then writes what differs, so
// changed stays false for a declaration that alters nothing. Errors return before the first write
// to the definitions, but type may have been adjusted by then.
int16_t DataContext::DefineVariable(const ItemAddress& address, int32_t group, int16_t wanted, bool keepType,
                                    const CountedString& name, FieldType& type, int16_t& field,
                                    bool& changed) {
    field = 0;
    changed = false;
    CountedText<255> text;
    text.Copy(name);
    if (text.IsEmpty())
        return ErrorInvalidVariableName;
    // Folding comes before the search for an existing name, so the folded form is what is compared
    // and stored. Owner tokens are kept away from the settings lookup.
    if (address.m_library != nullptr && !IsOwnerToken(address.m_library) &&
        CachedSettingByte(address.m_library, LibraryCaseFoldSetting) != 0)
        FoldTextCase(text.Text(), text.Length());
    // Blanks become underscores, so "net total" and "net_total" declare the same variable. At
    // counts from 1 and Text() from 0, hence i - 1.
    for (int32_t i = 1; i <= text.Length(); ++i)
        if (text.At(i) == ' ')
            text.Text()[i - 1] = '_';
    // Locals may begin with "%" or "%%".
    int32_t first = 1;
    // At most two signs are skipped, so "%%%x" fails on its third sign in the check below.
    while (group == GroupMethodLocals && first <= 2 && first <= text.Length() && text.At(first) == '%')
        ++first;
    for (int32_t i = first; i <= text.Length(); ++i) {
        uint8_t c = text.At(i);
        // Digits sort before 'A', so the extra test refuses them in the first position: "1a"
        // fails, while "_a" and the local "%1" pass. Bytes from 128 up are accepted as they are.
        if (!(std::isalnum(c) || c == '_' || c >= 128) || (i == 1 && c < 'A'))
            return ErrorInvalidVariableName;
    }
    // "%3" and "%%3" both stand for position 3. "%12" is an ordinary local, because its second
    // character is not "%".
    int16_t position = 0;
    if (text.Length() == 2 && text.At(1) == '%' && std::isdigit(text.At(2)))
        position = static_cast<int16_t>(text.At(2) - '0');
    else if (text.Length() == 3 && text.At(1) == '%' && text.At(2) == '%' && std::isdigit(text.At(3)))
        position = static_cast<int16_t>(text.At(3) - '0');
    bool parameter = group == GroupMethodLocals && (text.Length() == 2 || text.Length() == 3) &&
                     text.At(1) == '%' && std::isdigit(text.At(text.Length())) &&
                     (text.Length() == 2 || text.At(2) == '%');
    // "%0" and "%%0" name no numbered position, so they get the special one.
    if (parameter && position == 0)
        position = PositionParameterCount;
    // Done before the length check, so that the limit below is the one for character text.
    if (!keepType && type.valueType == TypeVariableReference) {
        type.valueType = TypeCharacter;
        type.subtype = 0;
    }
    // A length that is below 1 or too large becomes the limit: with a limit of 10, both 0 and 25
    // turn into 10, while 7 stays. If the type has no positive limit, the length is left alone.
    int32_t limit = TypeLengthLimit(type);
    if (limit > 0 && (type.length > limit || type.length < 1))
        type.length = limit;
    RecordDefinition* definitions = nullptr;
    int32_t scopeGroup = IsHashGroup(group) ? GroupHashVariables : group;
    if (!GetFieldDefinitions(address, scopeGroup, definitions) || definitions == nullptr)
        return ErrorNoVariableDefinitions;
    bool ignoreCase = LibraryVariableNamesIgnoreCase(address.m_library);
    // A field that already has the name takes precedence over the wanted slot, so that the
    // declaration does not put the name into the scope twice.
    int16_t found = 0;
    int16_t count = definitions->FieldCount();
    for (int16_t n = 1; n <= count && found == 0; ++n) {
        CountedText<255> existing;
        definitions->FieldName(n, existing);
        if (NamesEqual(existing, text, ignoreCase))
            found = n;
    }
    if (found != 0) {
        CountedText<255> existing;
        definitions->FieldName(found, existing);
        // Matching names can still differ in case when case is ignored; the new spelling then
        // replaces the old one.
        if (existing.Compare(text) != 0) {
            definitions->SetFieldName(found, text);
            changed = true;
        }
    } else if (wanted <= 0 || wanted > count) {
        // Without a usable wanted slot, the first field with an empty name is taken; failing that,
        // a new one is appended after the last.
        for (int16_t n = 1; n <= count && found == 0; ++n) {
            CountedText<255> existing;
            definitions->FieldName(n, existing);
            if (existing.IsEmpty())
                found = n;
        }
        if (found == 0) {
            if (count >= MaximumScopeVariables)
                return group == GroupClassVariables ? ErrorTooManyClassVariables : ErrorTooManyVariables;
            found = static_cast<int16_t>(count + 1);
        }
        definitions->SetFieldName(found, text);
        changed = true;
    } else {
        // Here wanted lies between 1 and count, and that field is renamed in place whatever it was
        // called.
        found = wanted;
        definitions->SetFieldName(found, text);
        changed = true;
    }
    // Compared before writing, because setting changed for an equal type would make the buffers
    // rebuild for nothing.
    FieldType current;
    definitions->FieldType(found, current);
    if (current.valueType != type.valueType || current.subtype != type.subtype ||
        current.length != type.length) {
        definitions->SetFieldType(found, type);
        changed = true;
    }
    // Column 6 holds the position in its low half and flags in its high half. Position 3 with this
    // flag alone is stored as 2 * 65536 + 3 = 131075; other flags already present are kept.
    if (parameter) {
        int16_t high = 0;
        int16_t low = definitions->FieldColumn6(found, high);
        if (low != position || (high & ParameterPositionFlag) == 0) {
            uint32_t flags = static_cast<uint16_t>(high | ParameterPositionFlag);
            definitions->SetFieldColumn6Word(
                found, static_cast<int32_t>((flags << 16) | static_cast<uint32_t>(position)));
            changed = true;
        }
    }
    field = found;
    if (changed) {
        // Names were changed field by field above, so the name index is built again once at the
        // end, ahead of the next lookup by name.
        definitions->BuildNameIndex();
        // The record buffers of the scope take the new definitions when
        // next used.
        if (FileClassEntry* entry = FindFileClassEntry(address, scopeGroup))
            for (ListObject* buffer = entry->m_firstBuffer; buffer != nullptr;
                 buffer = buffer->Record().nextInClass)
                RecordBuffer(*buffer).MarkForRebuild();
    }
    return 0;
}

// Gives the type of a reference. out is reset first, so a failure leaves a default type. Constants
// are answered as integers without asking for definitions.
bool DataContext::GetReferenceType(const VariableReference& reference, FieldType& out) {
    out = FieldType{};
    int32_t group = reference.m_group;
    int16_t field = reference.m_field;
    if (group == GroupConstants) {
        out.valueType = TypeInteger;
        return true;
    }
    RecordDefinition* definitions = nullptr;
    int32_t scopeGroup = IsHashGroup(group) ? GroupHashVariables : group;
    if (field < 1 || !GetFieldDefinitions(reference, scopeGroup, definitions) || definitions == nullptr ||
        field > definitions->FieldCount())
        return false;
    definitions->FieldType(field, out);
    // The formats of a numbered variable share one definition, so the group overrides the subtype:
    // "#5D2" reports subtype 2 and "#5F" the floating one.
    if (field <= HashNumericLast) {
        if (group == GroupHashFloating)
            out.subtype = SubtypeFloating;
        else if (group >= GroupHashFirstDecimals && group <= GroupHashFirstDecimals + 15)
            out.subtype = static_cast<uint8_t>(group - GroupHashFirstDecimals);
    }
    return true;
}

// Tells whether a reference still leads somewhere. With a live owner object this is tried by
// resolving into a temporary reference, and the end of a chain is accepted even if that fails.
// Otherwise the group needs both a registered entry and definitions.
bool DataContext::IsReferenceValid(VariableReference& reference) {
    if (reference.HasLiveOwnerObject()) {
        VariableReference resolved;
        resolved.Init();
        bool ok = reference.CopyResolved(resolved, false, false);
        resolved.Clear();
        return ok || IsChainEnd(reference.GetOwnerObject());
    }
    int32_t group = reference.m_group;
    if (group == GroupConstants)
        return true;
    RecordDefinition* definitions = nullptr;
    int32_t scopeGroup = IsHashGroup(group) ? GroupHashVariables : group;
    if (FindFileClassEntry(reference, scopeGroup) == nullptr ||
        !GetFieldDefinitions(reference, scopeGroup, definitions) || definitions == nullptr)
        return false;
    // Field 0 passes, as it refers to the group without naming a field.
    return reference.m_field == 0 ||
           (reference.m_field >= 1 && reference.m_field <= definitions->FieldCount());
}

namespace {

// Splits "class S field"; false when the name has no separator.
bool SplitClassField(const CountedString& name, CountedString& className, CountedString& fieldName,
                     bool& valid) {
    uint8_t separator = ClassSeparator();
    for (int32_t at = 1; at <= name.Length(); ++at) {
        if (name.At(at) != separator)
            continue;
        // The return value tells that a separator was there, and valid whether both sides of it
        // have text. Without a separator valid is not touched, so callers set it beforehand.
        valid = at > 1 && at < name.Length();
        if (valid) {
            className.AssignSubstring(name, 1, at - 1);
            fieldName.AssignSubstring(name, at + 1, name.Length() - at);
        }
        return true;
    }
    return false;
}

} // namespace

// Searches by name with the group already in reference as a filter, where 0 means no restriction.
// For the designated library the file field search takes over, and that one does not look at the
// filter.
bool DataContext::FindVariableByName(const ItemAddress& address, const CountedString& name,
                                     VariableReference& reference) {
    if (address.m_library != nullptr && address.m_library == DesignatedLibrary())
        return FindFileFieldByName(address, name, reference);
    // Read first, because the lambda below clears the reference before filling it.
    int32_t wanted = reference.m_group;
    auto found = [&](int32_t group, int16_t field) {
        reference.Clear();
        reference.SetAddress(address);
        reference.m_group = group;
        reference.m_field = field;
        return true;
    };
    CountedText<255> className, fieldName;
    bool valid = false;
    int16_t field = 0;
    if (SplitClassField(name, className, fieldName, valid)) {
        int32_t group = 0;
        if (valid && FindFileClassByNameInScope(address, className, group) &&
            (wanted == 0 || wanted == group) && FieldOf(*this, address, group, fieldName, field))
            return found(group, field);
        reference.Clear();
        return false;
    }
    struct Scope {
        int32_t group;
        bool present;
    } const scopes[] = {{GroupHashVariables, true},
                        {GroupMethodLocals, address.m_word1 != 0},
                        {GroupClassVariables, address.m_word2 != 0},
                        {GroupLibraryVariables, address.m_library != nullptr}};
    // A wanted "D" or "F" group is searched under GroupHashVariables, and the wanted group is then
    // put into the result, so the format asked for is not lost.
    for (const Scope& scope : scopes) {
        bool allowed = wanted == 0 || wanted == scope.group ||
                       (scope.group == GroupHashVariables && IsHashGroup(wanted));
        if (scope.present && allowed && FieldOf(*this, address, scope.group, name, field))
            return found(wanted != 0 ? wanted : scope.group, field);
    }
    for (FileClassEntry* entry = nullptr; NextFileClassEntry(address, entry);) {
        int32_t group = static_cast<int32_t>(entry->m_number);
        if (IsNamedFileClass(*entry, address) && (wanted == 0 || wanted == group) &&
            FieldOf(*this, address, group, name, field))
            return found(group, field);
    }
    // Built-in names come last and count only as constants; a match in another group is refused.
    int32_t group = 0;
    if ((wanted == 0 || wanted == GroupConstants) &&
        FindBuiltinVariableName(name.Text(), name.Length(), group, field) && group == GroupConstants)
        return found(group, field);
    reference.Clear();
    return false;
}

// Covers the file classes of the libraries in the registry, where ResolveFileFieldName stays
// within the scope's own library.
bool DataContext::FindFileFieldByName(const ItemAddress& address, const CountedString& name,
                                      VariableReference& reference) {
    CountedText<255> className, fieldName;
    bool valid = false;
    int16_t field = 0;
    int32_t group = 0;
    if (SplitClassField(name, className, fieldName, valid)) {
        if (valid && FindFileClassByName(address, className, group) &&
            FieldOf(*this, address, group, fieldName, field)) {
            NameReference(reference, address, group, field);
            return true;
        }
        reference.Clear();
        return false;
    }
    for (int n = 0; n < RegistryBuckets; ++n)
        for (FileClassEntry* entry = Bucket(n); entry != nullptr; entry = entry->m_next) {
            group = static_cast<int32_t>(entry->m_number);
            // Locals and the files of the program's own tools are no file
            // classes of a library.
            if (entry->m_owner == nullptr || IsOwnerToken(entry->m_owner) ||
                IsRuntimeClassOfAnotherLibrary(*entry, address) ||
                !IsNamedFileClass(*entry, ItemAddress{entry->m_owner}))
                continue;
            // The definitions are requested under the library that owns the class, while the
            // reference made from a hit carries the caller's address.
            ItemAddress owner = address;
            owner.m_library = entry->m_owner;
            if (FieldOf(*this, owner, group, name, field)) {
                NameReference(reference, address, group, field);
                return true;
            }
        }
    reference.Clear();
    return false;
}

// ignoreCase is set even when no definitions are found. The "#" groups are mapped to their common
// definitions, so callers can pass a reference's group as it is.
bool DataContext::GetVariableDefinitions(RecordDefinition*& out, const ItemAddress& address, int32_t group,
                                         bool& ignoreCase) {
    ignoreCase = LibraryVariableNamesIgnoreCase(address.m_library);
    out = nullptr;
    return GetFieldDefinitions(address, IsHashGroup(group) ? GroupHashVariables : group, out) &&
           out != nullptr;
}

// Fetches the stored initial value of a variable. Constants and references without a field have
// none, and outputs are zeroed first so that these cases leave them empty.
bool DataContext::GetVariableInitialValue(const VariableReference& reference, const uint8_t*& bytes,
                                          int32_t& length, int16_t& kind) {
    bytes = nullptr;
    length = 0;
    kind = 0;
    if (reference.m_group == GroupConstants || reference.m_field == 0)
        return false;
    RecordDefinition* definitions = nullptr;
    bool ignoreCase = false;
    if (!GetVariableDefinitions(definitions, reference, reference.m_group, ignoreCase) ||
        reference.m_field < 1 || reference.m_field > definitions->FieldCount())
        return false;
    uint8_t stored = 0;
    definitions->FieldColumn8Bytes(reference.m_field, stored, bytes, length, false);
    // Set before the value is judged, so a variable with an empty initial value returns false but
    // still reports its kind.
    kind = stored;
    return bytes != nullptr && length > 0;
}
