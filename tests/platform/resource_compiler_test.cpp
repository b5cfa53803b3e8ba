// The resource compiler on small manifests: what it makes of good sources and
// how it refuses bad ones.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Finds the build folder from the running test program by dropping the file name and then the
// folder holding it: /b/tests/run gives "/b/". The slash at the end stays, so a relative path can
// be appended directly. If the link cannot be read the answer is empty and such a path counts from
// the current folder.
std::string BuildFolder() {
    char self[4096];
    // readlink writes no closing zero, so the string is built from the returned length.
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, length > 0 ? length : 0);
    path = path.substr(0, path.find_last_of('/'));
    return path.substr(0, path.find_last_of('/') + 1);
}

// Runs the real compiler as a separate program in a temporary folder. A test writes its sources,
// calls Compile with the manifest text, then looks at the exit status, at m_errors or at the
// generated source through Output. The folder lasts for one test, so several Compile calls in it
// share their files.
class ResourceCompiler : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/zerva-rc-XXXXXX";
        // mkdtemp replaces the X's in place, which is why the name is a writable array.
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
    }
    void TearDown() override { std::system(("rm -rf " + m_folder).c_str()); }

    void Write(const std::string& name, const std::string& text) {
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before the compiler starts. An existing file is replaced.
        std::ofstream(m_folder + "/" + name, std::ios::binary) << text;
    }
    // Runs the compiler; answers its exit status and keeps its messages.
    int Compile(const std::string& manifest) {
        Write("manifest.rc", manifest);
        std::string command = BuildFolder() + "tools/zerva_rc " + m_folder + "/manifest.rc " + m_folder +
                              "/out.cpp export 2>" + m_folder + "/errors.txt";
        int status = std::system(command.c_str());
        std::ifstream errors(m_folder + "/errors.txt");
        std::stringstream text;
        text << errors.rdbuf();
        m_errors = text.str();
        // std::system answers a wait status; the program's own exit code has to be taken out of
        // it.
        return WEXITSTATUS(status);
    }
    std::string Output() {
        std::ifstream in(m_folder + "/out.cpp");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string m_folder;
    std::string m_errors;
};

TEST_F(ResourceCompiler, TextsBecomeWindows1252WithEscapes) {
    Write("a.txt", "# comment\n5\tA\\tB\\n\\\\ caf\xC3\xA9\n3\tx\n");
    Write("b.hex", "# two bytes\n0A ff\n");
    Write("c.words", "1 -2 # words\n");
    Write("z.txt", "9\tnine\n");
    ASSERT_EQ(Compile("texts *.txt\nbinary plist 1 c.words\nbinary CHARCONV 1 b.hex\n"), 0) << m_errors;
    std::string out = Output();
    // 'A', tab, 'B', line feed, backslash, blank, "caf", e acute (233).
    EXPECT_NE(out.find("65,9,66,10,92,32,99,97,102,233,"), std::string::npos);
    EXPECT_NE(out.find("10,255,"), std::string::npos);
    // Words are 16 bits, low byte first: -2 is 0xFFFE, written as 254,255.
    EXPECT_NE(out.find("1,0,254,255,"), std::string::npos);
    // Sorted by type, then number.
    size_t charconv = out.find("{\"CHARCONV\", 1u");
    // The manifest says "plist"; type names come out in capitals.
    size_t plist = out.find("{\"PLIST\", 1u");
    size_t text3 = out.find("{\"STRING\", 3u");
    size_t text5 = out.find("{\"STRING\", 5u");
    ASSERT_NE(charconv, std::string::npos);
    EXPECT_LT(charconv, plist);
    EXPECT_LT(plist, text3);
    EXPECT_LT(text3, text5);
    EXPECT_NE(out.find("{\"STRING\", 9u"), std::string::npos); // from the second file
    EXPECT_NE(out.find("zerva_resources"), std::string::npos);
}

TEST_F(ResourceCompiler, RefusesBadSourcesWithTheirPlace) {
    struct Case {
        const char* file;
        const char* contents;
        const char* manifest;
        const char* message;
    } cases[] = {
        {"a.txt", "7\tone\n7\ttwo\n", "texts a.txt\n", "a.txt:2: error: STRING 7 is defined twice"},
        {"a.txt", "7 no tab\n", "texts a.txt\n", "a.txt:1: error: expected a number, a tab"},
        {"a.txt", "7\t\xE4\xB8\xAD\n", "texts a.txt\n", "outside Windows-1252"},
        {"a.txt", "x\ttext\n", "texts a.txt\n", "not a number: x"},
        {"b.hex", "0A F\n", "binary X 1 b.hex\n", "odd number of hexadecimal digits"},
        {"d.dlg", "dialog 5\ntitle T\n", "dialogs d.dlg\n", "dialog without end"},
        {"d.dlg", "dialog 5\nbogus 1\nend\n", "dialogs d.dlg\n",
         "d.dlg:2: error: unknown or incomplete line"},
        {"a.txt", "", "texts a.txt\nbitmap 1 a.txt\n", "is not a PNG image"},
        {"a.txt", "", "texts missing.txt\n", "cannot read"},
        {"a.txt", "", "sounds a.txt\n", "manifest.rc:1: error: unknown or incomplete line: sounds"},
        {"a.txt", "", "texts nothing/*.txt\n", "manifest.rc:1: error: no file matches"},
    };
    // The cases share one folder, and each rewrites its source before compiling.
    for (const Case& c : cases) {
        Write(c.file, c.contents);
        // Exactly 1 is asked for, so a shell that cannot find the compiler, which answers 127,
        // does not pass as a refusal.
        EXPECT_EQ(Compile(c.manifest), 1) << c.message;
        // Only part of the message is compared, which leaves the temporary folder's path out of
        // it.
        EXPECT_NE(m_errors.find(c.message), std::string::npos) << m_errors;
    }
}

} // namespace
