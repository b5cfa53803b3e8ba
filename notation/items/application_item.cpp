#include "notation/items/application_item.h"

#include <string>

#include "core/host/program_state.h"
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
#include "notation/items/application_shell.h"
#include "notation/items/root_item.h"

namespace {

constexpr int16_t ApplicationNumbers[] = {640, 641, 642, 643, 644, 645, 646, 647, 648, 649, 653, 652,
                                          654, 655, 656, 657, 659, 658, 677, 678, 679, 369, 934, 0};

const PropertyTable& ApplicationTable() {
    static const PropertyTable table = MakeKindPropertyTable(ApplicationNumbers);
    return table;
}

constexpr int16_t OperationRead = 0, OperationAssign = 9, OperationMayAssign = 10, OperationMakeNew = 11;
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
constexpr int16_t PropertyEventHooks = 659;
constexpr int16_t PropertyReadsOne = 678;
constexpr int16_t PropertyReadsZero = 679;
constexpr int16_t PropertyNewShellWindows = 369;
constexpr int16_t PropertySingleInstance = 934;

// The switches of the shell, by property.
uint8_t* ShellFlagOf(int16_t property) {
    ShellFlags& flags = *ProgramState().settings.shellFlags();
    switch (property) {
    case 640:
        return &flags.commandCheck44;
    case 641:
        return &flags.commandCheck4001;
    case 642:
        return &flags.metricOption;
    case 646:
        return &flags.helpBarOption;
    case 648:
        return &flags.functionOption;
    case 649:
        return &flags.fieldOption;
    case 658:
        return &flags.sqlOptionByte;
    case 677:
        return &flags.importExportOptionByte;
    default:
        return nullptr;
    }
}

// Whether the running program has its settings record yet.
bool HasSettings() {
    uint8_t unused = 0;
    return ProgramState().settings.settingsByte(0, &unused);
}

// A byte of the settings record; 0 before it exists.
uint8_t SettingsByte(int32_t offset) {
    uint8_t value = 0;
    ProgramState().settings.settingsByte(offset, &value);
    return value;
}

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
    default:
        return Notation().pathSeparator;
    }
}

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
        library = character;
        Notation().pathSeparator = character;
        break;
    }
    SetNumberSeparators(decimal, thousands);
    words.SetSeparators(DecimalSeparator(), ThousandsSeparator(), separator, library);
}

std::string TextArgument(NotationItem* item, NotationCallRecord& record) {
    FullValueCell argument;
    std::string text;
    if (EvaluateCallArgument(item, 1, record, argument)) {
        argument.ConvertToCharacter(0, false);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        argument.GetText(bytes, length, false);
        text.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    }
    argument.Release();
    return text;
}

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

int16_t ApplicationItem::InvokeToolbarHosts(int16_t code1, int16_t code2, int16_t code3,
                                            NotationCallRecord& record, ValueCell& result) {
    if (code2 == 0 && code3 == 0) {
        result.SetObject(record.head != nullptr ? record.head->FindInChain(code1, code1) : nullptr, false);
        result.MakeIndependent();
        return 0;
    }
    // The hosts themselves come with the toolbars of the window layer: no
    // member is found yet, and the group's common answers apply.
    return AnswerGroupAttribute(this, NotationToolbarHostItem, 0, code2 != MemberByName, 0, code1, code2,
                                code3, record, result);
}

int16_t ApplicationItem::InvokeEventHooks(int16_t operation, NotationCallRecord& record, ValueCell& result) {
    bool settings = HasSettings();
    ApplicationEventHookOperations& hooks = ApplicationShell().eventHooks;
    switch (operation) {
    case OperationRead:
        result.SetInteger(settings && SettingsByte(SettingsEventHooksOffset) != 0 ? 1 : 0);
        return 0;
    case OperationAssign: {
        uint8_t wanted = EvaluateCallArgumentAsInteger(this, 1, record) != 0 ? 1 : 0;
        if (!settings || !hooks.present()) {
            // Nothing to connect with before the shell made its manager.
            result.SetInteger(0);
            return 0;
        }
        String255 answer;
        result.SetInteger(1);
        if (wanted != SettingsByte(SettingsEventHooksOffset)) {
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
        if (answer.IsEmpty())
            MethodLanguage().setErrorCodeAndText(0, nullptr);
        else
            MethodLanguage().setErrorCodeAndText(ErrorEventHooksRefused, &answer);
        return 0;
    }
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
        return NotationItem::InvokeProperty(PropertyEventHooks, operation, 0, record, result);
    }
}

int16_t ApplicationItem::InvokeProperty(int16_t code1, int16_t code2, int16_t code3,
                                        NotationCallRecord& record, ValueCell& result) {
    if (code1 == PropertyToolbarHosts)
        return InvokeToolbarHosts(code1, code2, code3, record, result);
    if (code3 != 0)
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);
    if (code1 == 0 && code2 == OperationRead) {
        result.SetObject(record.head != nullptr ? record.head->FindInChain(Code(), Code()) : nullptr, false);
        result.MakeIndependent();
        return 0;
    }
    if (code1 == PropertyMakeNew) {
        if (code2 == OperationRead) {
            result.SetObject(MakeApplicationItem(nullptr), true);
            return 0;
        }
        if (code2 == OperationMakeNew) {
            result.SetInteger(1);
            return 0;
        }
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);
    }
    if (code2 != OperationRead && code2 != OperationAssign && code2 != OperationMayAssign)
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);
    if (code1 == PropertyEventHooks)
        return InvokeEventHooks(code2, record, result);

    // What the property reads as 1 or 0, and what an assignment stores.
    uint8_t* flag = ShellFlagOf(code1);
    bool settings = HasSettings();
    switch (code1) {
    case PropertyReserved645:
    case PropertyReserved652:
        // Read only and always 0: an assignment leaves the result as given.
        if (code2 != OperationAssign)
            result.SetInteger(0);
        return 0;
    case PropertyReadsOne:
    case PropertyReadsZero:
        if (code2 == OperationAssign)
            EvaluateCallArgumentAsInteger(this, 1, record);
        result.SetInteger(code2 == OperationRead ? (code1 == PropertyReadsOne ? 1 : 0) : 1);
        return 0;
    case PropertyDecimalSeparator:
    case PropertyThousandsSeparator:
    case PropertyParameterSeparator:
    case PropertyPathSeparator:
        if (code2 == OperationRead) {
            result.SetInteger(PunctuationCharacter(code1));
            return 0;
        }
        if (code2 == OperationAssign)
            SetPunctuationCharacter(
                code1, static_cast<uint8_t>(EvaluateCallArgumentAsInteger(this, 1, record) & 0xFF));
        result.SetInteger(1);
        return 0;
    case PropertyHelpText: {
        ApplicationHelpBarOperations& bar = ApplicationShell().helpBar;
        if (code2 == OperationRead) {
            std::string text;
            bar.shownText(text);
            SetText(result, text);
            return 0;
        }
        if (code2 == OperationAssign && !bar.setText(TextArgument(this, record))) {
            result.SetInteger(0);
            return 0;
        }
        result.SetInteger(1);
        return 0;
    }
    case PropertyHelpBar: {
        ApplicationHelpBarOperations& bar = ApplicationShell().helpBar;
        if (code2 == OperationRead) {
            result.SetInteger(bar.isEnabled() ? 1 : 0);
            return 0;
        }
        if (code2 == OperationAssign &&
            !bar.setEnabled(EvaluateCallArgumentAsInteger(this, 1, record) != 0)) {
            result.SetInteger(0);
            return 0;
        }
        result.SetInteger(1);
        return 0;
    }
    case PropertyCommandOption:
    case PropertyNewShellWindows: {
        const int32_t offset =
            code1 == PropertyCommandOption ? SettingsCommandOptionOffset : SettingsTrackingOptionOffset;
        if (code2 == OperationRead) {
            bool set = settings && SettingsByte(offset) != 0;
            if (code1 == PropertyNewShellWindows && !ProgramState().settings.isRegistryStore())
                set = true;
            result.SetInteger(set ? 1 : 0);
            return 0;
        }
        if (code2 == OperationAssign) {
            uint8_t value = EvaluateCallArgumentAsInteger(this, 1, record) != 0 ? 1 : 0;
            if (!settings) {
                result.SetInteger(0);
                return 0;
            }
            SetSettingsByte(offset, value);
            result.SetInteger(1);
            return 0;
        }
        result.SetInteger(
            code1 == PropertyNewShellWindows ? (ProgramState().settings.isRegistryStore() ? 1 : 0) : 1);
        return 0;
    }
    case PropertySingleInstance:
        if (code2 == OperationRead) {
            result.SetInteger(ProgramState().settings.singleInstance(nullptr) ? 1 : 0);
            return 0;
        }
        if (code2 == OperationAssign) {
            uint8_t value = EvaluateCallArgumentAsInteger(this, 1, record) != 0 ? 1 : 0;
            ProgramState().settings.singleInstance(&value);
        }
        result.SetInteger(1);
        return 0;
    default:
        break;
    }
    if (flag == nullptr)
        return NotationItem::InvokeProperty(code1, code2, code3, record, result);
    if (code2 == OperationRead) {
        result.SetInteger(*flag != 0 ? 1 : 0);
        return 0;
    }
    if (code2 == OperationAssign)
        *flag = EvaluateCallArgumentAsInteger(this, 1, record) != 0 ? 1 : 0;
    result.SetInteger(1);
    return 0;
}

void RegisterApplicationItem() {
    ItemKinds().RegisterMember(
        RootMemberApplication,
        [](const ItemAddress&, NotationItem* root, int16_t code) { return MakeApplicationItem(root, code); });
}
