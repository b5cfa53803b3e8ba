/*
 * Builds a report class from a layout text, one line at a time. ReadReportLayout creates the
 * class, passes the lines that are neither blank nor comments to a LayoutReader and saves at the
 * end. An object goes into the class as its line is read: Insert adds it and fetches its
 * descriptor, Read changes that, and Store writes it back before label, alignment or calculation
 * are set. The main file and sort levels gather in m_settings and reach the class in Save. A line
 * that cannot be taken throws LayoutMistake, which ends the reading.
 */
#include "examples/report_layout.h"

#include <cctype>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "core/memory/memory_block.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/method_access.h"
#include "library/manage/style_value.h"
#include "output/page_store.h"
#include "output/report_fields.h"
#include "output/report_instance.h"
#include "shell/native_windows/class_objects.h"
#include "tests/support/road_library.h"
#include "windows/class_properties.h"
#include "windows/object_descriptor.h"

namespace {

// Thousandths of an inch a character of the text destinations takes.
constexpr int32_t CharacterWidth = 100;
// The page footer's option: printed on every page, the last one too.
constexpr int16_t MarkerOnEveryPage = 36;
// The alignment that puts a value at the right of its box.
constexpr int32_t AlignRight = 1;

// A line the reader cannot take: the message tells why.
struct LayoutMistake {
    std::string message;
};

// Reads the lines of one report class, where their order counts: sort levels take the entries in
// turn, and objects are inserted as they come.
class LayoutReader {
public:
    // The settings are read from the class first, so what the layout does not name keeps its value
    // when Save writes them back.
    LayoutReader(Library* library, int32_t item) : m_it(library, item, true) {
        m_address.SetFromLibraryItem(library, item);
        ReadClassSettings(m_it, m_settings);
    }

    void Read(const std::string& text) {
        std::istringstream words(text);
        std::string keyword;
        words >> keyword;
        if (keyword == "main") {
            m_settings.first.CopyFrom(Variable(Word(words, "a file field")));
        } else if (keyword == "sort") {
            // Checked before the index is used: with all the entries taken, m_sortCount would
            // point past the array.
            if (m_sortCount == ReportSettingEntryCount)
                throw LayoutMistake{"more than " + std::to_string(ReportSettingEntryCount) + " sort levels"};
            ReportSettingEntry& entry = m_settings.entries[m_sortCount++];
            entry.reference.CopyFrom(Variable(Word(words, "a variable")));
            for (const std::string& flag : Rest(words)) {
                if (flag != "subtotal")
                    throw LayoutMistake{"\"" + flag + "\" is not a sort level's option"};
                entry.flags[3] = 1;
            }
        } else if (keyword == "marker") {
            int32_t line = Number(words, "a line");
            int16_t section = Section(Word(words, "a section"));
            // Options are gathered before Insert, so that an unknown one is refused before the
            // object is in the class.
            std::vector<int16_t> options;
            for (const std::string& option : Rest(words)) {
                if (option != "on-every-page")
                    throw LayoutMistake{"\"" + option + "\" is not a marker's option"};
                options.push_back(MarkerOnEveryPage);
            }
            ObjectDescriptor& d = Insert(ObjectTypeSection, line, 0, 0);
            for (int16_t option : options)
                d.on.Add(option);
            d.section[0] = section;
            Store();
        } else if (keyword == "text") {
            int32_t line = Number(words, "a line");
            int32_t column = Number(words, "a column");
            int32_t width = Number(words, "a width");
            std::string label;
            // Takes the rest of the line as it stands: spaces within and after the label are kept,
            // and just the leading ones go.
            std::getline(words, label);
            while (!label.empty() && label.front() == ' ')
                label.erase(label.begin());
            if (label.empty())
                throw LayoutMistake{"a text object without its text"};
            Insert(ObjectTypeText, line, column, width);
            Store();
            m_it.SetObjectText(14, reinterpret_cast<const uint8_t*>(label.data()),
                               static_cast<int32_t>(label.size()));
        } else if (keyword == "field" || keyword == "calculated") {
            bool calculated = keyword == "calculated";
            int32_t line = Number(words, "a line");
            int32_t column = Number(words, "a column");
            int32_t width = Number(words, "a width");
            VariableReference variable = Variable(Word(words, "a variable"));
            std::string rest;
            std::getline(words, rest);
            std::string calculation;
            if (calculated) {
                // Split at the first =, so the calculation may hold more of them: after the
                // variable, " right = #10=2" leaves " right " for the flags and " #10=2" to
                // compile. The variable was read as a word, so it needs a space before the =.
                size_t equals = rest.find('=');
                if (equals == std::string::npos)
                    throw LayoutMistake{"a calculated field without \"= <calculation>\""};
                calculation = rest.substr(equals + 1);
                rest.erase(equals);
            }
            bool right = false;
            std::vector<int16_t> options;
            if (calculated)
                options.push_back(ReportOptionCalculated);
            std::istringstream flags(rest);
            // A plain field may be totalled and a calculated one hidden; the other way round, the
            // option is refused.
            for (const std::string& flag : Rest(flags)) {
                if (flag == "right")
                    right = true;
                else if (flag == "totalled" && !calculated)
                    options.push_back(ReportOptionTotalled);
                else if (flag == "hidden" && calculated)
                    options.push_back(ReportOptionHidden);
                else
                    throw LayoutMistake{"\"" + flag + "\" is not an option of a " + keyword + " object"};
            }
            ObjectDescriptor& d = Insert(ObjectTypeEntry, line, column, width);
            for (int16_t option : options)
                d.on.Add(option);
            d.variable.CopyFrom(variable);
            variable.Clear();
            Store();
            if (right) {
                StyleValue value;
                value.kind = StyleInteger;
                value.a = AlignRight;
                m_it.SetAppearance(value);
            }
            if (calculated)
                Compile(calculation);
        } else {
            throw LayoutMistake{"\"" + keyword + "\" is not a kind of layout line"};
        }
    }

    // Has to follow the last line: main and sort lines change m_settings alone until
    // WriteClassSettings puts them in the class.
    int16_t Save() {
        WriteClassSettings(m_it, m_settings);
        return m_it.Save(true);
    }

private:
    static std::string Word(std::istringstream& words, const char* what) {
        std::string word;
        if (!(words >> word))
            throw LayoutMistake{std::string("the line ends where it needs ") + what};
        return word;
    }
    static std::vector<std::string> Rest(std::istringstream& words) {
        std::vector<std::string> rest;
        for (std::string word; words >> word;)
            rest.push_back(word);
        return rest;
    }
    static int32_t Number(std::istringstream& words, const char* what) {
        std::string word = Word(words, what);
        // At most four digits keep stoi from overflowing, and the digit test refuses signs. The
        // largest, 9999, gives 999,900 when multiplied by CharacterWidth, well within 32 bits.
        if (word.size() > 4 || word.find_first_not_of("0123456789") != std::string::npos)
            throw LayoutMistake{"\"" + word + "\" is not " + what + " (a number from 0 to 9999)"};
        return std::stoi(word);
    }
    static int16_t Section(const std::string& name) {
        struct Named {
            const char* name;
            int16_t section;
        };
        static const Named named[] = {{"heading", SectionReportHeading},  {"page-header", SectionPageHeader},
                                      {"record", SectionRecord},          {"totals", SectionTotals},
                                      {"page-footer", SectionPageFooter}, {"end", SectionEndOfLayout}};
        for (const Named& n : named)
            if (name == n.name)
                return n.section;
        // Gives the level when the prefix is followed by a single digit from 1 to 9, else 0, which
        // no level uses. "subtotal-10" fails on its length.
        auto level = [&name](const std::string& prefix) {
            if (name.compare(0, prefix.size(), prefix) != 0 || name.size() != prefix.size() + 1 ||
                name.back() < '1' || name.back() > '9')
                return 0;
            return name.back() - '0';
        };
        // Group headings count up from the first: group-heading-3 is SectionFirstGroupHeading + 2.
        if (int n = level("group-heading-"); n != 0)
            return static_cast<int16_t>(SectionFirstGroupHeading + n - 1);
        // Subtotals count down from the totals: subtotal-1 is SectionTotals - 1 and subtotal-3 is
        // SectionTotals - 3.
        if (int n = level("subtotal-"); n != 0)
            return static_cast<int16_t>(SectionTotals - n);
        throw LayoutMistake{"\"" + name + "\" is not a section"};
    }
    // A colon marks a file field, as in ITEMS:ID; another name, such as #10, is looked up through
    // the data context. Both searches are given the report class's address.
    VariableReference Variable(const std::string& name) {
        VariableReference reference;
        reference.Init();
        String255 text(name.c_str());
        bool found = name.find(':') != std::string::npos
                         ? FindFieldByName(reference, m_address, text, false)
                         : CurrentDataContext()->FindVariableByName(m_address, text, reference);
        if (!found)
            throw LayoutMistake{"\"" + name + "\" names no variable"};
        return reference;
    }
    // Adds an object and returns its descriptor for changing. The reference holds until the next
    // Insert, which replaces the descriptor. Column 5 and width 20 become 500 and 2000 thousandths
    // of an inch, while the line goes in unscaled.
    ObjectDescriptor& Insert(int16_t type, int32_t line, int32_t column, int32_t width) {
        if (m_it.InsertObject(type, true, line, column * CharacterWidth, -1, width * CharacterWidth, true) !=
            0)
            throw LayoutMistake{"the object cannot be added to the class"};
        m_descriptor = std::make_unique<ObjectDescriptor>();
        m_it.GetObjectDescriptor(*m_descriptor, true);
        return *m_descriptor;
    }
    void Store() {
        bool redraw = false, reload = false, changed = false;
        m_it.StoreObjectDescriptor(*m_descriptor, false, redraw, reload, changed, false);
    }
    // Puts the compiled calculation on the object just inserted, so it has to run before the next
    // Insert. The error number is also the number of the resource text that explains it.
    void Compile(const std::string& calculation) {
        MemoryBlock out;
        int32_t start = 0, end = 0;
        int16_t error = MethodAccess().compileParameter(
            CurrentDataContext(), m_address, 1, reinterpret_cast<const uint8_t*>(calculation.data()),
            static_cast<int32_t>(calculation.size()), out, start, end);
        if (error != 0) {
            String255 text;
            LoadResourceText(error, text);
            throw LayoutMistake{"the calculation does not compile: " + std::string(text.CText())};
        }
        m_it.SetObjectText(1, out.Data(), out.Length());
    }

    ClassObjectIterator m_it;
    ItemAddress m_address;
    ReportClassSettings m_settings;
    std::unique_ptr<ObjectDescriptor> m_descriptor;
    int m_sortCount = 0;
};

} // namespace

int ReadReportLayout(Library* library, const std::string& name, const std::string& path, int& line,
                     std::string& message) {
    line = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        message = "cannot be read";
        return -1;
    }
    int32_t item = 0;
    int16_t error = test_support::CreateClass(library, name, ClassTypeReport, item);
    if (error != 0) {
        message = "the report class " + name + " cannot be made";
        return error;
    }
    LayoutReader reader(library, item);
    for (std::string text; std::getline(in, text);) {
        ++line;
        // The file is read in binary, so a CRLF line still ends in \r here; left there, it would
        // become part of a label or a calculation.
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        size_t first = text.find_first_not_of(" \t");
        // A # starts a comment just as the first character that is not blank, since variables such
        // as #10 hold one too.
        if (first == std::string::npos || text[first] == '#')
            continue;
        try {
            reader.Read(text);
        } catch (const LayoutMistake& mistake) {
            message = mistake.message;
            return -1;
        }
    }
    // A failure to save belongs to no line of the text.
    line = 0;
    error = reader.Save();
    if (error != 0)
        message = "the report class " + name + " cannot be saved";
    return error;
}
