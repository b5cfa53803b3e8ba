/*
 * Answers numbered property calls on the application item. A call enters at InvokeProperty, which
 * sends the toolbar hosts to their own method, looks the other numbers up in the shared table of
 * rows, and leaves what no row answers to the base item. The item holds no values itself: the rows
 * read and write the shell's flags, the settings record, the number separators, the method words
 * and the notation state, so a change made through one item shows through every other. Most
 * assignments reduce their argument to 0 or 1 and report success in the result cell, while the
 * returned code stays 0 for the event hooks.
 */
#include "notation/items/application_item.h"

#include <string>

#include "core/host/program_state.h"
#include "core/host/sql_values.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/text/number_text.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "method/text/calculation_words.h"
#include "notation/core/call_arguments.h"
#include "notation/core/item_kind_registry.h"
#include "notation/core/method_language.h"
#include "notation/core/notation_state.h"
#include "notation/core/property_rows.h"
#include "notation/items/application_shell.h"
#include "notation/items/root_item.h"

namespace {

// Each number before the closing 0 has a row in Rows(), except 653, which InvokeToolbarHosts
// answers. Keep the two in step when adding a property. Rows() also answers 0 and 24, which are
// not listed here.
constexpr int16_t ApplicationNumbers[] = {640, 641, 642, 643, 644, 645, 646, 647, 648, 649, 653, 652,
                                          654, 655, 656, 657, 659, 658, 677, 678, 679, 369, 934, 0};

// Built on the first call and kept until the program ends, because the constructor hands its
// address to every application item.
const PropertyTable& ApplicationTable() {
    static const PropertyTable table = MakeKindPropertyTable(ApplicationNumbers);
    return table;
}

// Values of the second code of a property call. InvokeEventHooks switches on them and passes an
// unknown one on in that position.
constexpr int16_t OperationRead = 0, OperationAssign = 9, OperationMayAssign = 10;
constexpr int16_t PropertyMakeNew = 24;

constexpr int16_t PropertyCommandOption = 643;
constexpr int16_t PropertyHelpBar = 644;
constexpr int16_t PropertyReserved645 = 645;
constexpr int16_t PropertyHelpText = 647;
constexpr int16_t PropertyReserved652 = 652;
constexpr int16_t PropertyToolbarHosts = 653;
constexpr int16_t PropertyDecimalSeparator = 654;
constexpr int16_t PropertyThousandsSeparator = 655;
constexpr int16_t PropertyParameterSeparator = 656;
constexpr int16_t PropertyPathSeparator = 657;
// The query tool's default of qualified names.
constexpr int16_t PropertyQueryNamesDefault = 658;
constexpr int16_t PropertyEventHooks = 659;
constexpr int16_t PropertyReadsOne = 678;
constexpr int16_t PropertyReadsZero = 679;
constexpr int16_t PropertyNewShellWindows = 369;
constexpr int16_t PropertySingleInstance = 934;

// Whether the running program has its settings record yet.
bool HasSettings() {
    // Only the success of the read matters here; the byte at offset 0 is thrown away.
    uint8_t unused = 0;
    return ProgramState().settings.settingsByte(0, &unused);
}

// A byte of the settings record; 0 before it exists.
uint8_t SettingsByte(int32_t offset) {
    uint8_t value = 0;
    ProgramState().settings.settingsByte(offset, &value);
    return value;
}

// Gives no sign of whether the byte was stored, so both callers test HasSettings() before they
// assign.
void SetSettingsByte(int32_t offset, uint8_t value) {
    ProgramState().settings.setSettingsByte(offset, value);
}

// The four punctuation characters. The number texts, the method language's
// texts and the notation's paths each read their own holder, so a change is
// made in all of them.
int32_t PunctuationCharacter(int16_t property) {
    switch (property) {
    case PropertyDecimalSeparator:
        return DecimalSeparator();
    case PropertyThousandsSeparator:
        return ThousandsSeparator();
    case PropertyParameterSeparator:
        return MethodWords::Get().Separator();
    // Serves the path separator, 657. A new punctuation property needs its own case here and in
    // SetPunctuationCharacter, or it would act on the path separator.
    default:
        return Notation().pathSeparator;
    }
}

// The setters take the characters in groups, so this reads all four, replaces one and writes the
// groups back. Assigning 59 to property 656, for example, changes only the separator variable;
// decimal, thousands and library go back with the values they had.
void SetPunctuationCharacter(int16_t property, uint8_t character) {
    MethodWords& words = MethodWords::Get();
    uint8_t decimal = DecimalSeparator(), thousands = ThousandsSeparator();
    uint8_t separator = words.Separator(), library = words.LibrarySeparator();
    switch (property) {
    case PropertyDecimalSeparator:
        decimal = character;
        break;
    case PropertyThousandsSeparator:
        thousands = character;
        break;
    case PropertyParameterSeparator:
        separator = character;
        break;
    default:
        // The path separator has two holders: the method words know it as the library separator,
        // while reading property 657 looks in the notation state. Both must change together.
        library = character;
        Notation().pathSeparator = character;
        break;
    }
    // This must come before the method words are set: the next line reads the decimal and
    // thousands characters back from the number texts, so both holders end up with the same pair.
    // In the opposite order the words would be given the old characters.
    SetNumberSeparators(decimal, thousands);
    words.SetSeparators(DecimalSeparator(), ThousandsSeparator(), separator, library);
}

// The length is passed explicitly, so the text needs no terminator and an empty string gives a
// value of length 0.
void SetText(ValueCell& result, const std::string& text) {
    result.SetData(TypeCharacter, reinterpret_cast<const uint8_t*>(text.data()),
                   static_cast<int32_t>(text.size()), 0);
}

} // namespace

ApplicationItem::ApplicationItem(const ApplicationItemState& state)
    : KindedItem(NotationApplicationItem, &ApplicationTable(), state) {}

NotationItem* MakeApplicationItem(NotationItem* parent, int16_t code) {
    return ApplicationItem::Make({}, code, parent != nullptr ? parent : MakeRootItem());
}

// Tries three sources in turn. With both further codes 0 the call means the item itself and is
// answered from the call's chain; otherwise the registered group is asked, and then the general
// group attribute code.
int16_t ApplicationItem::InvokeToolbarHosts(int16_t code1, int16_t code2, int16_t code3,
                                            NotationCallRecord& record, ValueCell& result) {
    if (code2 == 0 && code3 == 0) {
        // A call without a chain head gets a null object, still with return code 0.
        result.SetObject(record.head != nullptr ? record.head->FindInChain(code1, code1) : nullptr, false);
        result.MakeIndependent();
        return 0;
    }
    // The hosts are the window layer's, which answers for them once the
    // program has registered its items.
    if (RootGroupAnswer hosts = ItemKinds().KindGroup(NotationApplicationItem, PropertyToolbarHosts))
        if (std::optional<int16_t> answer = hosts(this, code1, code2, code3, record, result))
            return *answer;
    // Reached when no group is registered or when the group returned an empty optional. A returned
    // 0 counts as an answer and does not get here.
    return AnswerGroupAttribute(this, NotationToolbarHostItem, 0, code2 != MemberByName, 0, code1, code2,
                                code3, record, result);
}

// The three known operations all return 0; whether they succeeded is in the result cell, and the
// reason for a refusal goes to the method language as error 8917.
int16_t ApplicationItem::InvokeEventHooks(int16_t operation, NotationCallRecord& record, ValueCell& result) {
    bool settings = HasSettings();
    ApplicationEventHookOperations& hooks = ApplicationShell().eventHooks;
    switch (operation) {
    case OperationRead:
        // Reports the stored switch and does not ask the hook manager. Without a settings record
        // the answer is 0.
        result.SetInteger(settings && SettingsByte(SettingsEventHooksOffset) != 0 ? 1 : 0);
        return 0;
    case OperationAssign: {
        // Evaluated before the check below, so the argument's calculation runs even when nothing
        // can be assigned. An argument of 5 becomes 1, which lets it be compared with the stored
        // byte.
        uint8_t wanted = EvaluateCallArgumentAsInteger(this, 1, record) != 0 ? 1 : 0;
        if (!settings || !hooks.present()) {
            // Nothing to connect with before the shell made its manager.
            result.SetInteger(0);
            return 0;
        }
        String255 answer;
        // Success is assumed, and only a failed connect turns it into 0. Assigning the value
        // already stored therefore gives 1 without calling the hook manager.
        result.SetInteger(1);
        if (wanted != SettingsByte(SettingsEventHooksOffset)) {
            // The switch is stored before connecting and taken back if connecting fails. With 0
            // stored and an argument of 1, a refusal takes the byte from 0 to 1 and back to 0, and
            // the result is 0.
            SetSettingsByte(SettingsEventHooksOffset, wanted);
            if (wanted != 0) {
                if (!hooks.connect(answer)) {
                    SetSettingsByte(SettingsEventHooksOffset, 0);
                    result.SetInteger(0);
                }
            } else {
                hooks.disconnect();
            }
        }
        // The error follows the text, not the result: any text left by connect is reported, and an
        // empty one clears the previous error. The text is also empty when disconnecting or when
        // nothing changed.
        if (answer.IsEmpty())
            MethodLanguage().setErrorCodeAndText(0, nullptr);
        else
            MethodLanguage().setErrorCodeAndText(ErrorEventHooksRefused, &answer);
        return 0;
    }
    // Asks the manager without storing the switch. Here the text alone decides: any text means 0
    // and is reported as the error, an empty one means 1 and clears the error.
    case OperationMayAssign: {
        String255 answer;
        hooks.checkConnect(answer);
        if (!answer.IsEmpty()) {
            MethodLanguage().setErrorCodeAndText(ErrorEventHooksRefused, &answer);
            result.SetInteger(0);
        } else {
            MethodLanguage().setErrorCodeAndText(0, nullptr);
            result.SetInteger(1);
        }
        return 0;
    }
    default:
        // Names the base class explicitly, so the call does not come back through this class's
        // InvokeProperty and its rows.
        return NotationItem::InvokeProperty(PropertyEventHooks, operation, 0, record, result);
    }
}

namespace {

using Item = ApplicationItem;
using Call = PropertyCall;

// A switch the shell keeps: reads 1 while set, an assignment sets it to
// whether the argument is not 0.
template <uint8_t ShellFlags::*Flag> constexpr PropertyRow<Item> ShellSwitch(int16_t number) {
    // The flag is a template argument, not a parameter, so the row's functions capture nothing and
    // each flag gets its own pair.
    return {.number = number,
            .get = [](Item&, Call& call) -> PropertyAnswer {
                return call.Integer(ProgramState().settings.shellFlags()->*Flag != 0 ? 1 : 0);
            },
            .set = [](Item& item, Call& call) -> PropertyAnswer {
                uint8_t& flag = ProgramState().settings.shellFlags()->*Flag;
                flag = EvaluateCallArgumentAsInteger(&item, 1, call.record) != 0 ? 1 : 0;
                // The 1 says that the assignment was made; it is not the new value. Switching a
                // flag off also gives 1.
                return call.Integer(1);
            },
            .flags = RowAssignable};
}

// The SQL query tool's default of qualified names for new query documents:
// reads 1 while set, an assignment sets it to whether the argument is not 0.
constexpr PropertyRow<Item> QueryNamesDefault(int16_t number) {
    return {.number = number,
            .get = [](Item&, Call& call) -> PropertyAnswer {
                return call.Integer(SqlValues().qualifiedNamesDefault() != 0 ? 1 : 0);
            },
            .set = [](Item& item, Call& call) -> PropertyAnswer {
                SqlValues().setQualifiedNamesDefault(
                    EvaluateCallArgumentAsInteger(&item, 1, call.record) != 0 ? 1 : 0);
                return call.Integer(1);
            },
            .flags = RowAssignable};
}

// Read only and always 0: an assignment leaves the result as given.
constexpr PropertyRow<Item> Reserved(int16_t number) {
    // Unlike Fixed, the setter does not evaluate its argument. A caller that asks first whether it
    // may assign is told 0.
    return {.number = number,
            .get = [](Item&, Call& call) -> PropertyAnswer { return call.Integer(0); },
            .set = [](Item&, Call&) -> PropertyAnswer { return 0; },
            .canAssign = [](Item&, Call& call) -> PropertyAnswer { return call.Integer(0); }};
}

// Reads as the fixed value; an assignment evaluates its argument and
// changes nothing.
constexpr PropertyRow<Item> Fixed(int16_t number) {
    return {.number = number,
            .get = [](Item&, Call& call) -> PropertyAnswer {
                // One function serves both numbers: 678 reads 1 and 679 reads 0.
                return call.Integer(call.code1 == PropertyReadsOne ? 1 : 0);
            },
            .set = [](Item& item, Call& call) -> PropertyAnswer {
                EvaluateCallArgumentAsInteger(&item, 1, call.record);
                return call.Integer(1);
            },
            .flags = RowAssignable};
}

// Characters travel as their integer codes, and the called property number picks which of the four
// is meant.
constexpr PropertyRow<Item> Punctuation(int16_t number) {
    return {.number = number,
            .get = [](Item&, Call& call) -> PropertyAnswer {
                return call.Integer(PunctuationCharacter(call.code1));
            },
            .set = [](Item& item, Call& call) -> PropertyAnswer {
                // Only the low byte of the argument is kept: 44 stays 44, and 300 also becomes 44.
                SetPunctuationCharacter(
                    call.code1,
                    static_cast<uint8_t>(EvaluateCallArgumentAsInteger(&item, 1, call.record) & 0xFF));
                return call.Integer(1);
            },
            .flags = RowAssignable};
}

// A switch kept in the settings record at the offset; without the record
// it reads 0 and cannot be assigned (the result 0).
int32_t SettingsSwitchOffset(int16_t property) {
    // Only 643 and 369 have rows that lead here; any number other than 643 gets the tracking
    // offset.
    return property == PropertyCommandOption ? SettingsCommandOptionOffset : SettingsTrackingOptionOffset;
}

constexpr PropertyRow<Item> SettingsSwitch(int16_t number) {
    return {.number = number,
            .get = [](Item&, Call& call) -> PropertyAnswer {
                // The record is tested first, so a missing one reads as off. The exception below
                // can still turn the answer for 369 to on.
                bool set = HasSettings() && SettingsByte(SettingsSwitchOffset(call.code1)) != 0;
                // Where the settings are no registry store, new shell
                // windows are always on.
                if (call.code1 == PropertyNewShellWindows && !ProgramState().settings.isRegistryStore())
                    set = true;
                return call.Integer(set ? 1 : 0);
            },
            .set = [](Item& item, Call& call) -> PropertyAnswer {
                bool settings = HasSettings();
                // The argument is evaluated even when there is no record to store it in and the
                // result will be 0.
                uint8_t value = EvaluateCallArgumentAsInteger(&item, 1, call.record) != 0 ? 1 : 0;
                if (!settings)
                    return call.Integer(0);
                SetSettingsByte(SettingsSwitchOffset(call.code1), value);
                return call.Integer(1);
            },
            .canAssign = [](Item&, Call& call) -> PropertyAnswer {
                // Property 643 always answers 1. Property 369 answers 1 only with a registry
                // store, since elsewhere it reads as on whatever byte is stored.
                return call.Integer(
                    call.code1 != PropertyNewShellWindows || ProgramState().settings.isRegistryStore() ? 1
                                                                                                       : 0);
            }};
}

} // namespace

// One table serves every application item. The rows receive the item and the call as arguments, so
// they must not keep anything belonging to a single item.
const PropertyRows<ApplicationItem>& ApplicationItem::Rows() {
    static const PropertyRows<ApplicationItem> rows = {
        // The item itself: the nearest application item of the call's chain.
        {.number = 0, .get = AnswerItemInChain<Item>},
        {.number = PropertyMakeNew,
         .get = [](Item&, Call& call) -> PropertyAnswer {
             // With no parent given, the new item hangs under a root of its own and not under the
             // item it was asked of.
             call.result.SetObject(MakeApplicationItem(nullptr), true);
             return 0;
         },
         .flags = RowAvailable},
        ShellSwitch<&ShellFlags::commandCheck44>(640),
        ShellSwitch<&ShellFlags::commandCheck4001>(641),
        ShellSwitch<&ShellFlags::metricOption>(642),
        ShellSwitch<&ShellFlags::helpBarOption>(646),
        ShellSwitch<&ShellFlags::functionOption>(648),
        ShellSwitch<&ShellFlags::fieldOption>(649),
        QueryNamesDefault(PropertyQueryNamesDefault),
        ShellSwitch<&ShellFlags::importExportOptionByte>(677),
        Reserved(PropertyReserved645),
        Reserved(PropertyReserved652),
        Fixed(PropertyReadsOne),
        Fixed(PropertyReadsZero),
        Punctuation(PropertyDecimalSeparator),
        Punctuation(PropertyThousandsSeparator),
        Punctuation(PropertyParameterSeparator),
        Punctuation(PropertyPathSeparator),
        SettingsSwitch(PropertyCommandOption),
        SettingsSwitch(PropertyNewShellWindows),
        {.number = PropertyHelpText,
         .get = [](Item&, Call& call) -> PropertyAnswer {
             std::string text;
             ApplicationShell().helpBar.shownText(text);
             SetText(call.result, text);
             return 0;
         },
         .set = [](Item& item, Call& call) -> PropertyAnswer {
             // Unlike the shell switches, the result passes on whether the help bar accepted the
             // text.
             return call.Integer(
                 ApplicationShell().helpBar.setText(EvaluateCallArgumentAsString(&item, 1, call.record)) ? 1
                                                                                                         : 0);
         },
         .flags = RowAssignable},
        {.number = PropertyHelpBar,
         .get = [](Item&, Call& call) -> PropertyAnswer {
             return call.Integer(ApplicationShell().helpBar.isEnabled() ? 1 : 0);
         },
         .set = [](Item& item, Call& call) -> PropertyAnswer {
             bool enabled = EvaluateCallArgumentAsInteger(&item, 1, call.record) != 0;
             return call.Integer(ApplicationShell().helpBar.setEnabled(enabled) ? 1 : 0);
         },
         .flags = RowAssignable},
        {.number = PropertySingleInstance,
         .get = [](Item&, Call& call) -> PropertyAnswer {
             // The same function reads and writes: a null pointer asks for the setting, a pointer
             // to a byte sets it, as the setter below does.
             return call.Integer(ProgramState().settings.singleInstance(nullptr) ? 1 : 0);
         },
         .set = [](Item& item, Call& call) -> PropertyAnswer {
             uint8_t value = EvaluateCallArgumentAsInteger(&item, 1, call.record) != 0 ? 1 : 0;
             ProgramState().settings.singleInstance(&value);
             return call.Integer(1);
         },
         .flags = RowAssignable},
        {.number = PropertyEventHooks,
         .get = [](Item& item, Call& call) -> PropertyAnswer {
             return item.InvokeEventHooks(OperationRead, call.record, call.result);
         },
         .set = [](Item& item, Call& call) -> PropertyAnswer {
             return item.InvokeEventHooks(OperationAssign, call.record, call.result);
         },
         .canAssign = [](Item& item, Call& call) -> PropertyAnswer {
             // This row has its own answer in place of the RowAssignable flag, because the hook
             // manager may refuse.
             return item.InvokeEventHooks(OperationMayAssign, call.record, call.result);
         }},
    };
    return rows;
}

// Property 653 has no row and needs the second and third codes to choose a member, so it is taken
// out first. A call for 656 goes on to its punctuation row, and a number without a row ends at the
// base class.
int16_t ApplicationItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3,
                                        NotationCallRecord& record, ValueCell& result) {
    if (code1 == PropertyToolbarHosts)
        return InvokeToolbarHosts(code1, code2, code3, record, result);
    if (PropertyAnswer answer = Rows().Answer(*this, code1, code2, code3, record, result))
        return *answer;
    return NotationItem::InvokeProperty(code1, code2, code3, record, result);
}

void RegisterApplicationItem() {
    // The root that is being asked becomes the parent of the new item, and the caller's address is
    // not needed. If the root is null, MakeApplicationItem creates one.
    ItemKinds().RegisterMember(
        RootMemberApplication,
        [](const ItemAddress&, NotationItem* root, int16_t code) { return MakeApplicationItem(root, code); });
}
