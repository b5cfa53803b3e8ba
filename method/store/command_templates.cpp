/*
 * Turns the compact tables below into one filled template per command number and hands out copies
 * of them. The first lookup builds an index: a table row holds a field, a value and a list of
 * commands, and the value goes into the template of each listed command, which is created with its
 * defaults when first named. Number bounds and shared prompts are written after the main table, so
 * they win where both set the same place. Later lookups search the finished index and copy what
 * they find over a default template; from command 300 on, an external entry may then add to that
 * copy.
 */
#include "method/store/command_templates.h"

#include <cstdlib>
#include <map>
#include <memory>

#include "core/host/program_state.h"

namespace {

// The fields a table entry sets: slots 0 to 38 by number, then the others.
enum TemplateField : int16_t {
    // These numbers start at 100 so that they cannot meet a slot number, which stays below
    // TemplateSlotCount (39). SetField tells the two sorts apart by that bound alone.
    FieldParameterKind = 100,
    FieldReferenceStyle,
    FieldNameText,
    FieldReverseOrder,
    FieldPlainParameter,
    FieldBracesRequired,
    FieldWrapper2649,
    FieldWrapper2641,
    FieldWrapper3371,
    FieldWrapper3373,
    FieldWrapper3372,
};
// Hands the number back unchanged; it marks a table row as setting a slot directly, so
// SlotField(5) with 2656 ends up as slots[5] = 2656.
constexpr int16_t SlotField(int16_t slot) {
    return slot;
}

// One value of one field for a list of commands ("a-b" a range).
struct TemplateEntry {
    int16_t field;
    // Stored as it stands in a slot or the name text, narrowed to 16 bits for the parameter kind
    // and the reference style, and not looked at for the on/off fields, where being listed is
    // enough.
    int32_t value;
    // Numbers and inclusive ranges parted by spaces, and nothing else: the parser moves on only by
    // what strtol reads, so other text would hold it in place. "209-211 213 215" names 209, 210,
    // 211, 213 and 215. A command gathers its template from several rows: 143 takes 2604 in slot
    // 5, 2622 in slot 8, 2623 in slot 9, 2625 in slot 10 and 2626 in slot 11.
    const char* commands;
};

// The built-in table, field by field. Every field of a command that is not
// listed keeps its default: 0, or 2000 plus the number for the name text.
constexpr TemplateEntry TemplateTable[] = {
    {SlotField(5), 2600, "360-362 452"},
    {SlotField(5), 2601, "1 18 22 25 31 34 62 64 77 254 300 393"},
    {SlotField(5), 2602, "72 86 92 244 245 253 280-283 290 347"},
    {SlotField(5), 2603, "68 119 160 192 197 216 240 250 432 436 437"},
    {SlotField(5), 2604, "100 140-143 145 147 388"},
    {SlotField(5), 2605, "123 161-164 430 431 450"},
    {SlotField(5), 2606, "67 69 79 181 248 467"},
    {SlotField(5), 2607, "185 249 398 408"},
    {SlotField(5), 2608, "151 187"},
    {SlotField(5), 2609, "194"},
    {SlotField(5), 2614, "104-113 267 268 278"},
    {SlotField(5), 2617, "291 296"},
    {SlotField(5), 2619, "74 126-128 132-134 261 378 379 392 1801 1804 1812 1814"},
    {SlotField(5), 2636, "206 207 307 391"},
    {SlotField(5), 2638, "8"},
    {SlotField(5), 2639, "3"},
    {SlotField(5), 2656, "209-211 213 215"},
    {SlotField(5), 2657, "212 214 217 218"},
    {SlotField(5), 2658, "318"},
    {SlotField(5), 2659, "84 89 95 208"},
    {SlotField(5), 2664, "50"},
    {SlotField(5), 2671, "301"},
    {SlotField(5), 2673, "303 304 306 327"},
    {SlotField(5), 2686, "251 322-324"},
    {SlotField(5), 2688, "51-55 78"},
    {SlotField(5), 2690, "59"},
    {SlotField(5), 2694, "116 345 400"},
    {SlotField(5), 2698, "71"},
    {SlotField(5), 2702, "40 76"},
    {SlotField(5), 2703, "184"},
    {SlotField(5), 2704, "180"},
    {SlotField(5), 2707, "384-386 394 420 427 444"},
    {SlotField(5), 2708, "381 383"},
    {SlotField(5), 2709, "382"},
    {SlotField(5), 2710, "380"},
    {SlotField(5), 2711, "70 190"},
    {SlotField(5), 2721, "263"},
    {SlotField(5), 2722, "264 266"},
    {SlotField(5), 2723, "265"},
    {SlotField(5), 2730, "125 131 137"},
    {SlotField(5), 2733, "167"},
    {SlotField(5), 2734, "168"},
    {SlotField(5), 2735, "138"},
    {SlotField(5), 2736, "139 148 157-159"},
    {SlotField(5), 2738, "395 396"},
    {SlotField(5), 2740, "152-154"},
    {SlotField(5), 2741, "170"},
    {SlotField(5), 2742, "401 402"},
    {SlotField(5), 2753, "403"},
    {SlotField(5), 2754, "405"},
    {SlotField(5), 2755, "169"},
    {SlotField(5), 2756, "175"},
    {SlotField(5), 2757, "171"},
    {SlotField(5), 2759, "377"},
    {SlotField(5), 2760, "174"},
    {SlotField(5), 2765, "480"},
    {SlotField(5), 2766, "468"},
    {SlotField(5), 2767, "469"},
    {SlotField(5), 2770, "356"},
    {SlotField(5), 2771, "484 485"},
    {SlotField(5), 2773, "490"},
    {SlotField(5), 2774, "491"},
    {SlotField(5), 2776, "1805 1806"},
    {SlotField(5), 2777, "1807"},
    {SlotField(5), 2778, "1808 1809"},
    {SlotField(5), 2780, "1822 1823"},
    {SlotField(5), 3327, "416"},
    {SlotField(5), 3328, "231"},
    {SlotField(5), 3329, "233"},
    {SlotField(5), 3330, "475 476"},
    {SlotField(5), 3331, "234"},
    {SlotField(5), 3332, "232"},
    {SlotField(5), 3333, "470"},
    {SlotField(5), 3334, "235 236 417"},
    {SlotField(5), 3335, "479"},
    {SlotField(5), 3336, "474 1803 1813"},
    {SlotField(5), 3337, "471"},
    {SlotField(5), 3338, "97 478 495"},
    {SlotField(5), 3350, "473"},
    {SlotField(5), 3357, "493"},
    {SlotField(5), 3358, "494"},
    {SlotField(5), 3363, "410"},
    {SlotField(5), 25100, "421"},
    {SlotField(5), 25103, "165 422"},
    {SlotField(5), 25104, "166 424"},
    {SlotField(5), 25105, "423 426"},
    {SlotField(5), 25107, "425"},
    {SlotField(5), 25108, "46"},
    {SlotField(5), 25114, "56"},
    {SlotField(5), 25116, "428"},
    {SlotField(5), 25117, "429"},
    {SlotField(5), 25118, "433"},
    {SlotField(5), 25123, "434 435 438 440"},
    {SlotField(5), 25000, "510"},
    {SlotField(6), 2611, "1 60-62 64-66 90 91 125 131 169 204 242 269 303-306 351-355 360-362 393 421 452"},
    {SlotField(6), 2612, "124 222"},
    {SlotField(6), 2615, "221 286 287 297 298"},
    {SlotField(6), 2618, "246 247"},
    {SlotField(6), 2620, "16 17 75 103 117 260"},
    {SlotField(6), 2658, "92"},
    {SlotField(6), 2726, "76 78 148"},
    {SlotField(6), 2759, "491"},
    {SlotField(6), 3336, "377 379 495 1801 1804 1812 1814"},
    {SlotField(6), 25001, "510"},
    {SlotField(7), 2613, "124 222"},
    {SlotField(7), 2616, "221 286 287 297 298"},
    {SlotField(8), 2621, "62-66 269"},
    {SlotField(8), 2622, "140-143"},
    {SlotField(8), 2628, "9 16 75 117 270-276 330"},
    {SlotField(8), 2629, "220 222 223"},
    {SlotField(8), 2630, "262"},
    {SlotField(8), 2631, "204"},
    {SlotField(8), 2635, "114 279"},
    {SlotField(8), 2637, "206 207"},
    {SlotField(8), 2650, "90 91"},
    {SlotField(8), 2654, "209-211 213 215"},
    {SlotField(8), 2655, "217"},
    {SlotField(8), 2667, "351 353 354"},
    {SlotField(8), 2668, "397"},
    {SlotField(8), 2672, "302 305"},
    {SlotField(8), 2674, "308"},
    {SlotField(8), 2678, "309"},
    {SlotField(8), 2682, "311-317"},
    {SlotField(8), 2684, "299"},
    {SlotField(8), 2689, "1"},
    {SlotField(8), 2693, "59"},
    {SlotField(8), 2696, "151 200 203"},
    {SlotField(8), 2699, "8"},
    {SlotField(8), 2700, "85 87"},
    {SlotField(8), 2712, "116 190"},
    {SlotField(8), 2713, "445"},
    {SlotField(8), 2715, "261"},
    {SlotField(8), 2719, "104-112"},
    {SlotField(8), 2724, "389"},
    {SlotField(8), 2728, "147"},
    {SlotField(8), 2731, "126"},
    {SlotField(8), 2732, "132"},
    {SlotField(8), 2739, "39"},
    {SlotField(8), 2743, "401 402 406"},
    {SlotField(8), 2758, "171"},
    {SlotField(8), 2775, "149"},
    {SlotField(8), 3353, "377"},
    {SlotField(8), 3377, "378"},
    {SlotField(8), 24020, "1805"},
    {SlotField(8), 25102, "165 166 422"},
    {SlotField(8), 25106, "46 56 425"},
    {SlotField(8), 25115, "243"},
    {SlotField(8), 25122, "439 440 449"},
    {SlotField(8), 25124, "434 435 438"},
    {SlotField(9), 2623, "140-143"},
    {SlotField(9), 2627, "16 60-62 65 66 203 269"},
    {SlotField(9), 2628, "119 377"},
    {SlotField(9), 2629, "351 353 354"},
    {SlotField(9), 2630, "223"},
    {SlotField(9), 2632, "204"},
    {SlotField(9), 2651, "90 91"},
    {SlotField(9), 2669, "397"},
    {SlotField(9), 2675, "308"},
    {SlotField(9), 2679, "309"},
    {SlotField(9), 2716, "279"},
    {SlotField(9), 2720, "114"},
    {SlotField(9), 2725, "381"},
    {SlotField(9), 2729, "147"},
    {SlotField(9), 2772, "184"},
    {SlotField(9), 25119, "435"},
    {SlotField(9), 25126, "440"},
    {SlotField(9), 25129, "450"},
    {SlotField(10), 2624, "140-142"},
    {SlotField(10), 2625, "143"},
    {SlotField(10), 2631, "171"},
    {SlotField(10), 2633, "204"},
    {SlotField(10), 2652, "91"},
    {SlotField(10), 2667, "1"},
    {SlotField(10), 2676, "308"},
    {SlotField(10), 2701, "223"},
    {SlotField(10), 2713, "70 190"},
    {SlotField(10), 2717, "279"},
    {SlotField(10), 2744, "401 402"},
    {SlotField(10), 25113, "46 56"},
    {SlotField(10), 25120, "435"},
    {SlotField(10), 25127, "440"},
    {SlotField(11), 2626, "143"},
    {SlotField(11), 2629, "1"},
    {SlotField(11), 2634, "204"},
    {SlotField(11), 2653, "91"},
    {SlotField(11), 2666, "119"},
    {SlotField(11), 2677, "308"},
    {SlotField(11), 2681, "309"},
    {SlotField(11), 2714, "70 190"},
    {SlotField(11), 2718, "279"},
    {SlotField(11), 2727, "60 61 269"},
    {SlotField(11), 2752, "405"},
    {SlotField(11), 2779, "1809"},
    {SlotField(11), 25128, "440"},
    {SlotField(23), 2748, "405"},
    {SlotField(23), 3321, "413"},
    {SlotField(23), 3323, "415"},
    {SlotField(23), 3325, "416"},
    {SlotField(23), 3354, "374 376"},
    {SlotField(23), 3359, "494"},
    {SlotField(23), 3374, "418"},
    {SlotField(24), 2749, "405"},
    {SlotField(24), 3322, "413"},
    {SlotField(24), 3324, "415"},
    {SlotField(24), 3326, "416"},
    {SlotField(24), 3355, "374 376"},
    {SlotField(24), 3360, "494"},
    {SlotField(24), 3375, "418"},
    {SlotField(25), 2750, "405"},
    {SlotField(25), 3356, "374 376"},
    {SlotField(25), 3361, "494"},
    {SlotField(25), 3376, "418"},
    {SlotField(26), 2751, "405"},
    {SlotField(26), 3362, "494"},
    {SlotField(29), 3384, "50"},
    {SlotField(29), 25111, "72 468"},
    {SlotField(30), 25112, "72"},
    {SlotField(32), 2769, "279"},
    {SlotField(12), 1, "68 119 160 216 240 395 396 432 433 436 437"},
    {SlotField(12), 2, "184 185 249 398 408 1822 1823"},
    {SlotField(12), 3, "187 484 485"},
    {SlotField(12), 4, "194"},
    {SlotField(12), 5, "79 180 181 248 490"},
    {SlotField(12), 6, "67"},
    {SlotField(12), 7, "69"},
    {SlotField(12), 8, "84 89 95 208"},
    {SlotField(12), 9, "3"},
    {SlotField(12), 10, "381-386 420 427 444"},
    {SlotField(12), 11, "380"},
    {SlotField(12), 14, "467"},
    {SlotField(12), 15, "394 1807-1809"},
    {SlotField(13), 1, "123 161-164 430 431 450"},
    {SlotField(14), 3, "86 290"},
    {SlotField(14), 4, "347"},
    {SlotField(14), 7, "40"},
    {SlotField(14), 12, "253"},
    {SlotField(14), 13, "244 245 280-283"},
    {SlotField(15), 3, "72 76 92 468 469"},
    {SlotField(16), 360, "360"},
    {SlotField(16), 361, "361"},
    {SlotField(16), 362, "362"},
    {SlotField(16), 452, "452"},
    {SlotField(17), 1, "392"},
    {SlotField(18), 1, "139"},
    {SlotField(19), 1, "148"},
    {SlotField(20), 1, "158"},
    {SlotField(21), 1, "157"},
    {SlotField(22), 1, "159"},
    {SlotField(27), 2745, "403"},
    {SlotField(28), 2746, "403"},
    {SlotField(36), 13, "50"},
    {FieldParameterKind, 1,
     "1 18 22 25 31 34 62 64 77 104-113 174 254 267 268 278 300 318 360-362 393 421 452 1805 1806"},
    {FieldParameterKind, 2, "124 221 222 286 287 297 298"},
    {FieldParameterKind, 3, "74 126-128 132-134 261 377-379 392 1801 1804 1812 1814"},
    {FieldParameterKind, 4,
     "40 46 51-56 76 78 139 148 157-159 180 401 402 405 468 469 490 1807-1809 1822 1823"},
    {FieldParameterKind, 5, "264-266"},
    {FieldParameterKind, 6, "263"},
    {FieldParameterKind, 16, "145"},
    {FieldParameterKind, 21, "403"},
    {FieldParameterKind, 32, "97 478 495"},
    {FieldParameterKind, 62, "169 171 175 480 491"},
    {FieldParameterKind, 63, "184"},
    {FieldParameterKind, 8, "510"},
    {FieldReferenceStyle, 1, "16 17 75 103 117 171 260"},
    {FieldReferenceStyle, 2, "360-362 452"},
    {FieldReferenceStyle, 3, "92 221 246 247 286 287 297 298"},
    {FieldReferenceStyle, 4, "377 379 495 1801 1804 1812 1814"},
    {FieldNameText, 2642, "1"},
    {FieldNameText, 2643, "22"},
    {FieldNameText, 2644, "31"},
    {FieldNameText, 2645, "34"},
    {FieldNameText, 2646, "25"},
    {FieldNameText, 2648, "145"},
    {FieldNameText, 2670, "92"},
    {FieldNameText, 2692, "97"},
    {FieldNameText, 2705, "76"},
    {FieldNameText, 2706, "78"},
    {FieldNameText, 2737, "392"},
    {FieldNameText, 2761, "169"},
    {FieldNameText, 2762, "175"},
    {FieldNameText, 2763, "174"},
    {FieldNameText, 2764, "171"},
    {FieldNameText, 3364, "495"},
    {FieldNameText, 3365, "379"},
    {FieldNameText, 3366, "1804"},
    {FieldNameText, 3367, "1812"},
    {FieldNameText, 3368, "1814"},
    {FieldNameText, 3369, "1801"},
    {FieldNameText, 3370, "377"},
    {FieldNameText, 3385, "491"},
    {FieldNameText, 25101, "421"},
    {FieldReverseOrder, 1, "76 78 377 510"},
    {FieldPlainParameter, 1,
     "51-55 79 169 171 180 181 184 185 187 194 360-362 398 408 421 452 484 485 490 1822 1823 510"},
    {FieldBracesRequired, 1, "62 64 140-142"},
    {FieldWrapper2649, 1, "90 91"},
    {FieldWrapper2641, 1, "60-62 64-66 242 269 393"},
    {FieldWrapper3371, 1, "379 1801 1804 1812 1814"},
    {FieldWrapper3373, 1, "379 1801 1804 1812 1814"},
    {FieldWrapper3372, 1, "377"},
};

// The first-number bounds of the commands whose first number is a number.
struct NumberRange {
    int16_t command;
    int16_t minimum;
    // Held in 16 bits, as in the template, so 32767 is the highest bound that fits.
    int16_t maximum;
};
// These are the same eight commands to which the main table gives FieldReferenceStyle 3, so the
// two lists have to change together. A command with that style but no row here would keep the
// default bounds, 0 to 0.
constexpr NumberRange NumberRanges[] = {
    {92, 0, 30000},  {221, 0, 32000}, {246, 0, 32000}, {247, 0, 32000},
    {286, 0, 32000}, {287, 0, 32000}, {297, 0, 32000}, {298, 0, 32000},
};

// The commands that take their parameter 0 prompt from one rule.
struct SharedPrompt {
    int16_t command;
    int16_t prompt;
};
// Each pair repeats the slot 5 value the main table has for the command (231 has 3328 in both).
// The index writes these last, so a prompt changed only in the main table would have no effect on
// these commands.
constexpr SharedPrompt SharedPrompts[] = {
    {231, 3328}, {232, 3332}, {233, 3329}, {234, 3331}, {235, 3334}, {236, 3334},
    {378, 2619}, {410, 3363}, {417, 3334}, {470, 3333}, {471, 3337}, {474, 3336},
    {475, 3330}, {476, 3330}, {478, 3338}, {479, 3335}, {493, 3357}, {494, 3358},
};

// Resets everything, including slots left from an earlier use of out, then marks the template
// valid and gives it the computed name. This happens for any number, so valid alone does not show
// that the tables know the command: 999 also comes out valid, with name text 2999.
void ClearTemplate(CommandTemplate& out, int16_t command) {
    out = CommandTemplate{};
    out.valid = 1;
    out.nameText = CommandNameTextBase + command;
}

// Writes one table value into a template. Numbers 0 to 38 are taken as slots before the named
// fields are tried.
void SetField(CommandTemplate& out, int16_t field, int32_t value) {
    if (field >= 0 && field < TemplateSlotCount) {
        out.slots[field] = value;
        return;
    }
    switch (field) {
    case FieldParameterKind:
        // The kinds in the table go up to 63, so the narrowing loses nothing.
        out.parameterKind = static_cast<int16_t>(value);
        break;
    case FieldReferenceStyle:
        out.referenceStyle = static_cast<int16_t>(value);
        break;
    case FieldNameText:
        // Replaces the name computed by ClearTemplate: command 92 starts with 2092 and ends with
        // 2670.
        out.nameText = value;
        break;
    case FieldReverseOrder:
        // This and the flags below are switched on whatever the value is. A row with value 0 would
        // set them too, so a command is kept off by leaving it out of the list.
        out.reverseOrder = 1;
        break;
    case FieldPlainParameter:
        out.plainParameter = 1;
        break;
    case FieldBracesRequired:
        out.bracesRequired = 1;
        break;
    case FieldWrapper2649:
        out.referenceWrapper2649 = 1;
        break;
    case FieldWrapper2641:
        out.referenceWrapper2641 = 1;
        break;
    case FieldWrapper3371:
        out.referenceWrapper3371 = 1;
        break;
    case FieldWrapper3373:
        out.parameterWrapper3373 = 1;
        break;
    case FieldWrapper3372:
        out.referenceWrapper3372 = 1;
        break;
    // A number that is neither a slot nor a named field, such as 50, is dropped silently, so a new
    // TemplateField needs its own case here to take effect.
    default:
        break;
    }
}

// The templates of the commands the table names, built on first use.
class TemplateTableIndex {
public:
    static const TemplateTableIndex& Get() {
        // A function-local static is built once, on the first call, and the language makes other
        // threads wait until it is finished. After that the index is only read, so lookups need no
        // lock.
        static const TemplateTableIndex index;
        return index;
    }
    // Null means that no table names the command, and the caller then keeps its default template.
    // The pointer stays good as long as the index exists, because the map does not change after
    // the constructor.
    const CommandTemplate* Find(int16_t command) const {
        auto it = m_templates.find(command);
        return it == m_templates.end() ? nullptr : &it->second;
    }

private:
    // Runs three passes over one map. The order counts only where passes write the same place,
    // which is slot 5 for the shared prompts. A command named by a later pass alone would still
    // start from its defaults, since each pass gets its template through Template.
    TemplateTableIndex() {
        for (const TemplateEntry& entry : TemplateTable) {
            const char* text = entry.commands;
            // For "360-362 452" the first turn reads 360, sees the dash, reads 362 and fills three
            // templates; the second reads 452, finds no dash and fills one.
            while (*text != 0) {
                char* end = nullptr;
                long first = std::strtol(text, &end, 10);
                // A single number counts as a range of one, so the loop below serves both forms.
                long last = first;
                if (*end == '-')
                    last = std::strtol(end + 1, &end, 10);
                for (long n = first; n <= last; ++n)
                    SetField(Template(static_cast<int16_t>(n)), entry.field, entry.value);
                text = end;
                // strtol skips leading spaces itself, but a list ending in a space would otherwise
                // get one more turn with no number left to read.
                while (*text == ' ')
                    ++text;
            }
        }
        // Command 92 already has its prompts from the main table; Template returns that same
        // object, so the bounds are added and nothing is reset.
        for (const NumberRange& range : NumberRanges) {
            CommandTemplate& made = Template(range.command);
            made.firstNumberMinimum = range.minimum;
            made.firstNumberMaximum = range.maximum;
        }
        // The prompt is taken through GetTemplatePromptText, so a template and a direct caller of
        // that function get the same number.
        for (const SharedPrompt& shared : SharedPrompts)
            Template(shared.command).slots[SlotParameterPrompt] = GetTemplatePromptText(shared.command);
    }
    CommandTemplate& Template(int16_t command) {
        // try_emplace leaves an existing template alone and reports made as false. The defaults
        // may be set only on creation: clearing at each call would wipe the fields written by
        // earlier rows.
        auto [it, made] = m_templates.try_emplace(command);
        if (made)
            ClearTemplate(it->second, command);
        // A reference into a std::map stays valid when further commands are added, so the
        // constructor can keep one while it fills several fields.
        return it->second;
    }

    std::map<int16_t, CommandTemplate> m_templates;
};

} // namespace

// Only values above 0 count as texts. Command 405 qualifies through slot 11 (2752) and slots 23 to
// 26 (2748 to 2751); a command that has nothing but the prompts in slots 5 to 7 does not.
bool CommandTemplate::HasOptionTexts() const {
    for (int16_t slot : {8, 9, 10, 11, 29, 30, 32, 33, 34, 35, 23, 24, 25, 26})
        if (slots[slot] > 0)
            return true;
    return false;
}

int16_t GetTemplatePromptText(int16_t command) {
    for (const SharedPrompt& shared : SharedPrompts)
        if (shared.command == command)
            return shared.prompt;
    // Commands outside the list end here, even those with a prompt of their own: for 68 this gives
    // 3320, while slot 5 of its template holds 2603.
    return TextDefaultSharedPrompt;
}

void GetCommandTemplate(CommandTemplate& out, int16_t command, int32_t externalEntry) {
    // 300 itself already belongs to the second function. Both search the same index, so the split
    // settles only whether externalEntry is looked at; below 300 it is ignored.
    if (command >= 300) {
        GetCommandTemplateHigh(out, command, externalEntry);
        return;
    }
    // The defaults go in before the lookup, so a command missing from the index still leaves out
    // fully set, with nothing of its previous contents.
    ClearTemplate(out, command);
    // The whole template is copied, so a caller may change its own without touching the index.
    if (const CommandTemplate* found = TemplateTableIndex::Get().Find(command))
        out = *found;
}

// The table fields go in first, so that an external description is laid over them. Any command
// that arrives with a nonzero entry is described this way; the number is not compared with 510.
void GetCommandTemplateHigh(CommandTemplate& out, int16_t command, int32_t externalEntry) {
    ClearTemplate(out, command);
    // For 510 the index supplies 25000 in slot 5, 25001 in slot 6 and parameter kind 8. The call
    // below is handed the caller's copy, so the shared index keeps these values for the next
    // lookup.
    if (const CommandTemplate* found = TemplateTableIndex::Get().Find(command))
        out = *found;
    // An external command's component may describe its line further (the
    // valid byte and slots 0 to 19).
    if (externalEntry != 0)
        ProgramState().externals.describeCommand(static_cast<uint32_t>(externalEntry), out.valid, out.slots);
}
