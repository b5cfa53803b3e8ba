// Files exchanged with other programs: gnumeric's ssconvert reads what the
// program writes in DIF, SYLK, Lotus, delimited and dBase form, Python's
// csv module, python3-dbf and python3-dbfread read its delimited and dBase
// files, and the program reads what those write. A tool missing on the
// machine fails its test (scripts/setup installs them).
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "output/import_export_errors.h"
#include "tests/output/import_export_data_fixture.h"

namespace import_export_test {
namespace {

// Debian's Python, where python3-dbf and python3-dbfread are installed.
constexpr const char* Python = "/usr/bin/python3";

// Passes rows through other programs and compares what comes out as text. In one direction the
// program exports its rows and a tool or Python script prints what it reads; in the other a tool
// writes a file, which is imported into a class and exported again in a plain format. Commands go
// through Run, which works in the test's own folder, so scripts and data files are named without a
// path. AddRows supplies the values that are hard to quote.
class Exchange : public ImportExportDataTest {
protected:
    // Also the limit at which longer texts are cut: two tests below import texts of 609 and 700
    // characters and expect 600 back.
    Exchange() { m_textLength = 600; }

    // Runs a shell command in the test's folder; its standard output, and
    // its exit code in code.
    std::string Run(const std::string& command, int& code) {
        // With && the command does not run in a wrong folder: if cd fails, the whole line fails.
        std::string line = "cd '" + m_folder + "' && " + command;
        // The pipe carries standard output only. Error output goes to that of the test unless the
        // command redirects it.
        FILE* pipe = ::popen(line.c_str(), "r");
        if (pipe == nullptr) {
            code = -1;
            return "";
        }
        std::string out;
        char buffer[4096];
        size_t n;
        // Reads to the end before closing, since a command still writing to a closed pipe would be
        // stopped by a signal.
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        // pclose waits for the command and gives its wait status, in which an exit code of 1 shows
        // as 256 on Linux. Compare it with 0 only.
        code = ::pclose(pipe);
        return out;
    }
    // A failing command is reported with its output but does not end the test, so the caller still
    // gets whatever text there is.
    std::string Run(const std::string& command) {
        int code = 0;
        std::string out = Run(command, code);
        EXPECT_EQ(code, 0) << command << "\n" << out;
        return out;
    }
    void WriteScript(const std::string& name, const std::string& text) const {
        // The stream is a temporary, closed at the end of the statement, so the script is complete
        // on disk before a command runs it.
        std::ofstream(m_folder + "/" + name) << text;
    }
    // The rows of a CSV file as Python's csv module reads them: the fields
    // joined by "|", one row a line.
    std::string CsvRows(const std::string& file) {
        // Opening with newline='' leaves the line ends to the csv module. The "|" is not escaped,
        // so the test data must not contain it.
        WriteScript("rows.py", "import csv, sys\n"
                               "for row in csv.reader(open(sys.argv[1], newline='')):\n"
                               "    print('|'.join(row))\n");
        return Run(std::string(Python) + " rows.py " + file);
    }
    void AddRow(int32_t id, const std::string& name, const std::string& text, double amount) {
        AddItem(id, name, text, amount);
    }
    // The rows hold quotes with a comma, a semicolon with a tab, a name that reads like a missing
    // value, an empty text and a negative amount. The long text has 404 characters and ends in "
    // end", so a cut one is noticed.
    void AddRows() {
        AddRow(1, "say \"hi\", now", "x", 1.5);
        AddRow(2, "a;b\tc", std::string(400, 'm') + " end", 2.25);
        AddRow(3, "NULL", "", -7);
    }
    // Leaves out the text field, so the long text stays out of the spreadsheet formats and the
    // dBase file needs no memos.
    const std::vector<int16_t> m_short = {FieldId, FieldName, FieldAmount};
};

TEST_F(Exchange, SsconvertReadsOurSpreadsheetDelimitedAndDbaseFiles) {
    AddRows();
    const std::string expected = "1|say \"hi\", now|1.5\n2|a;b\tc|2.25\n3|NULL|-7\n";
    struct Case {
        int32_t type;
        const char* file;
    } cases[] = {{FormatDif, "ours.dif"},
                 {FormatSylk, "ours.slk"},
                 {FormatLotus, "ours.wks"},
                 {FormatDelimited, "ours.csv"},
                 {FormatDbase, "ours.dbf"}};
    for (const Case& c : cases) {
        ASSERT_EQ(Export(c.type, ItemsClass, m_short, c.file), 0) << c.file;
        // The added ending keeps the result apart from its source: ours.csv becomes
        // ours.csv.out.csv and is not written over. ssconvert also takes the output format from
        // it.
        std::string csv = std::string(c.file) + ".out.csv";
        Run("ssconvert " + std::string(c.file) + " " + csv + " 2>/dev/null");
        // ssconvert shows the names of dBase fields as a first row.
        EXPECT_EQ(CsvRows(csv), (c.type == FormatDbase ? "ID|NAME|AMOUNT\n" : "") + expected) << c.file;
    }
}

TEST_F(Exchange, WeReadTheDifAndSylkFilesOfSsconvert) {
    // The second row has neither id nor amount and the third has no name, so empty cells at the
    // start, in the middle and at the end of a row are covered.
    channel_test::WriteAll(m_folder + "/theirs.csv", "5,\"q \"\"x\"\"; y\",0.5\n,only name,\n7,,8\n");
    // The number is raised before it is used, so the first file goes to CopiesClass + 1 and the
    // class itself stays unused here.
    int32_t group = CopiesClass;
    for (const char* file : {"theirs.dif", "theirs.slk"}) {
        Run(std::string("ssconvert theirs.csv ") + file + " 2>/dev/null");
        int32_t type = std::string(file).ends_with(".dif") ? FormatDif : FormatSylk;
        // Each file's records go to an empty class of their own.
        DefineClass(++group, file);
        ASSERT_EQ(Import(type, group, m_short, file, OptionImportInsert, true), 0) << file;
        ASSERT_EQ(Export(FormatTabDelimited, group, m_short, "back.tab"), 0);
        // The empty cells come back as id 0 and amount 0.00, and that row stands first although it
        // was second in the file. The missing name stays empty.
        EXPECT_EQ(FileText("back.tab"), "0\tonly name\t0.00\r\n5\t\"q \"\"x\"\"; y\"\t0.50\r\n7\t\t8.00\r\n")
            << file;
    }
}

TEST_F(Exchange, PythonCsvReadsOurDelimitedFilesAndWeReadItsOwn) {
    AddRows();
    ASSERT_EQ(Export(FormatDelimited, ItemsClass, {FieldId, FieldName, FieldText}, "ours.csv"), 0);
    // The name NULL must arrive as a word and the empty text as an empty field, which leaves the
    // "|" at the end of the last row.
    EXPECT_EQ(CsvRows("ours.csv"),
              "1|say \"hi\", now|x\n2|a;b\tc|" + std::string(400, 'm') + " end\n3|NULL|\n");

    // The csv writer doubles quotes inside a field, so the name in the second row, a single quote
    // mark, is written as four of them.
    WriteScript("write.py", "import csv\n"
                            "with open('theirs.csv', 'w', newline='') as f:\n"
                            "    w = csv.writer(f)\n"
                            "    w.writerow([8, 'a \"quoted\" word', 'x,y'])\n"
                            "    w.writerow([9, '\"', ''])\n");
    Run(std::string(Python) + " write.py");
    ASSERT_EQ(Import(FormatDelimited, CopiesClass, {FieldId, FieldName, FieldText}, "theirs.csv"), 0);
    ASSERT_EQ(Export(FormatLines, CopiesClass, {FieldId, FieldName, FieldText}, "back.txt"), 0);
    // This format adds no quotes of its own, so the lines show exactly the values that were read.
    EXPECT_EQ(FileText("back.txt"), "8\r\na \"quoted\" word\r\nx,y\r\n9\r\n\"\r\n\r\n");
}

TEST_F(Exchange, PythonDbfAndDbfreadReadOurDbaseFilesWithTheirMemos) {
    AddRows();
    // With the text field the export also writes a memo file, which both libraries have to find
    // and read through the block numbers in the records.
    ASSERT_EQ(Export(FormatDbase, ItemsClass, {FieldId, FieldName, FieldText, FieldAmount}, "ours.dbf"), 0);
    // Prints the length and the last three characters of a text instead of all of it: 404 and
    // "end" prove that the memo is whole. The "or ''" covers a record without a memo.
    WriteScript(
        "read.py",
        "import sys\n"
        "from dbfread import DBF\n"
        "for r in DBF(sys.argv[1]):\n"
        "    print(int(r['ID']), r['NAME'], len(r['TEXT'] or ''), (r['TEXT'] or '')[-3:], r['AMOUNT'])\n");
    EXPECT_EQ(Run(std::string(Python) + " read.py ours.dbf"),
              "1 say \"hi\", now 1 x 1.5\n2 a;b\tc 404 end 2.25\n3 NULL 0  -7.0\n");
    // Reads the records first and then appends one whose text of 609 characters needs more than
    // one block. It goes into the memo file the program wrote, so a wrong next free block there
    // could put it over an earlier text.
    WriteScript("append.py", "import dbf\n"
                             "t = dbf.Table('ours.dbf')\n"
                             "t.open(dbf.READ_WRITE)\n"
                             "for r in t:\n"
                             "    print(int(r.id), r.name.strip(), len(r.text), float(r.amount))\n"
                             "t.append((4, 'added', 'appended ' + 'z' * 600, 4.5))\n"
                             "t.close()\n");
    // Only three rows are printed, because the loop ends before the fourth is appended.
    EXPECT_EQ(Run(std::string(Python) + " append.py"),
              "1 say \"hi\", now 1 1.5\n2 a;b\tc 404 2.25\n3 NULL 0 -7.0\n");
    // The memos written before the appended one are whole.
    ASSERT_EQ(Import(FormatDbase, CopiesClass, {FieldId, FieldName, FieldText, FieldAmount}, "ours.dbf",
                     OptionImportInsert, true),
              0);
    ASSERT_EQ(
        Export(FormatTabDelimited, CopiesClass, {FieldId, FieldName, FieldText, FieldAmount}, "back.tab"), 0);
    // The appended text is 9 + 600 characters and is cut at 600, which leaves 591 of the "z". The
    // name NULL is exported in quotes, while the plain word "added" has none.
    EXPECT_EQ(FileText("back.tab"), "1\t\"say \"\"hi\"\", now\"\tx\t1.50\r\n2\t\"a;b\tc\"\t" +
                                        std::string(400, 'm') +
                                        " end\t2.25\r\n3\t\"NULL\"\t\t-7.00\r\n4\tadded\tappended " +
                                        std::string(591, 'z') + "\t4.50\r\n");
}

TEST_F(Exchange, WeReadTheDbaseFilesOfPythonDbf) {
    // The field lengths differ from those the program writes, 10 and 12 for the numbers instead of
    // 19, so Import must take them from the file's descriptors.
    WriteScript("make.py", "import dbf\n"
                           "t = dbf.Table('theirs.dbf', 'id N(10,0); name C(30); text M; amount N(12,2)', "
                           "dbf_type='db3')\n"
                           "t.open(dbf.READ_WRITE)\n"
                           "t.append((1, 'first', 'memo one', 1.25))\n"
                           "t.append((2, 'second', 'm' * 700, -3))\n"
                           "t.close()\n");
    Run(std::string(Python) + " make.py");
    ASSERT_EQ(Import(FormatDbase, CopiesClass, {FieldId, FieldName, FieldText, FieldAmount}, "theirs.dbf",
                     OptionImportInsert, true),
              0);
    ASSERT_EQ(
        Export(FormatTabDelimited, CopiesClass, {FieldId, FieldName, FieldText, FieldAmount}, "back.tab"), 0);
    // The memo of 700 characters is longer than the text field and is cut at 600.
    EXPECT_EQ(FileText("back.tab"),
              "1\tfirst\tmemo one\t1.25\r\n2\tsecond\t" + std::string(600, 'm') + "\t-3.00\r\n");
}

// LibreOffice (libreoffice-calc-nogui) is too heavy for CI: scripts/exchange
// runs this test, both ways by soffice --headless --convert-to.
TEST_F(Exchange, DISABLED_LibreOfficeReadsOurFilesAndWeReadItsOwn) {
    AddRows();
    const std::string expected = "1|say \"hi\", now|1.5\n2|a;b\tc|2.25\n3|NULL|-7\n";
    for (const char* file : {"ours.dif", "ours.slk", "ours.csv"}) {
        std::string name = file;
        int32_t type = name.ends_with(".dif")   ? FormatDif
                       : name.ends_with(".slk") ? FormatSylk
                                                : FormatDelimited;
        ASSERT_EQ(Export(type, ItemsClass, m_short, file), 0) << file;
        // Turns ours.dif into the stem ours-dif. soffice names its result after the stem alone, so
        // without this the three files would all be converted to lo/ours.csv.
        std::string stem = name.substr(0, name.find('.')) + "-" + name.substr(name.find('.') + 1);
        // Copies the file under its new stem and the old extension, from which its type is known.
        // With -p the folder may exist already from an earlier pass.
        Run("cp " + name + " " + stem + "." + name.substr(name.find('.') + 1) +
            " && mkdir -p lo && soffice "
            "--headless --convert-to csv --outdir lo " +
            stem + "." + name.substr(name.find('.') + 1) + " >/dev/null 2>&1");
        EXPECT_EQ(CsvRows("lo/" + stem + ".csv"), expected) << file;
    }
    channel_test::WriteAll(m_folder + "/theirs.csv", "5,\"q \"\"x\"\"; y\",0.5\n7,,8\n");
    int32_t group = CopiesClass;
    for (const char* target : {"dif", "slk"}) {
        Run(std::string("soffice --headless --convert-to ") + target +
            " --outdir lo theirs.csv >/dev/null 2>&1");
        // Each format gets an empty class of its own, so the records of the first file cannot show
        // up in the result of the second.
        DefineClass(++group, target);
        int32_t type = std::string(target) == "dif" ? FormatDif : FormatSylk;
        ASSERT_EQ(Import(type, group, m_short, std::string("lo/theirs.") + target, OptionImportInsert, true),
                  0);
        ASSERT_EQ(Export(FormatTabDelimited, group, m_short, "back.tab"), 0);
        // Both formats must give the same text: the doubled quotes are read as one and written
        // doubled again, and the missing name leaves two tabs in a row.
        EXPECT_EQ(FileText("back.tab"), "5\t\"q \"\"x\"\"; y\"\t0.50\r\n7\t\t8.00\r\n") << target;
    }
}

} // namespace
} // namespace import_export_test
