// Tests of the run-time layer: text files read line by line, and their I/O errors.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "rtl/exceptions.h"
#include "rtl/textfile.h"
#include "support/files.h"

using namespace rtl;
namespace fs = std::filesystem;

namespace {

// Every test writes its input into a scratch folder of the fixture and reads it back through
// TextFile. The calls follow one order: Assign names the file, Reset opens it at the top, Eof and
// ReadLn walk it, and Close ends it. readAll makes that whole pass and returns the lines, while
// ioMessage stops at Reset and turns a failure into its text, so the tests can compare plain
// values.
class TextFileTest : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& bytes) { return scratch_.Write(name, bytes); }

    static std::vector<std::string> readAll(const std::string& path) {
        TextFile f;
        f.Assign(path);
        f.Reset();
        std::vector<std::string> lines;
        AnsiString line;
        // Eof is asked before each read because ReadLn at the end gives an empty line instead of
        // failing; an empty file therefore yields no lines at all.
        while (!f.Eof()) {
            f.ReadLn(line);
            lines.push_back(line);
        }
        f.Close();
        return lines;
    }

    static std::string ioMessage(const std::string& path) {
        TextFile f;
        f.Assign(path);
        try {
            f.Reset();
        } catch (const EInOutError& e) {
            return e.Message();
        }
        // Reached only when Reset did not throw, so an unexpected success shows up as a mismatch
        // with the expected message.
        return "opened";
    }

    testsupport::ScratchFolder scratch_{"rtl_textfile"};
    // Initialised from scratch_, which must stay declared above it, since members are built in
    // order of declaration.
    const fs::path dir_ = scratch_.Root();
};

TEST_F(TextFileTest, LinesEndAtLfAndNeverHoldCr) {
    using Lines = std::vector<std::string>;
    struct Case {
        std::string bytes;
        Lines lines;
    };
    const Case cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},         // no final line end
        {"a\rb\r\n", {"ab"}},          // a lone CR is dropped, it ends nothing
        {"a\r", {"a"}},
        {"", {}},
        {"\n", {""}},
        {"a\n\n", {"a", ""}},
        {"\r\n\r\n", {"", ""}},
        {"  x \t\n", {"  x \t"}},      // nothing is trimmed
        {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
        {"\xab\xc8\n", {"\xab\xc8"}},
    };
    int n = 0;
    for (const Case& c : cases) EXPECT_EQ(readAll(write("case" + std::to_string(n++), c.bytes)), c.lines) << n;
}

TEST_F(TextFileTest, AVeryLongLineIsReadWhole) {
    std::string longLine(3'000'000, 'x');
    // The CR in the middle is dropped, which leaves 3,000,000 - 1 = 2,999,999 characters in one
    // unbroken line.
    longLine[1'500'000] = '\r';
    const auto lines = readAll(write("long", longLine + "\r\nend"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(2'999'999, 'x'));
    EXPECT_EQ(lines[1], "end");
}

TEST_F(TextFileTest, ReadingAtTheEndGivesEmptyLines) {
    TextFile f;
    f.Assign(write("one", "only\n"));
    f.Reset();
    AnsiString line;
    f.ReadLn(line);
    EXPECT_EQ(line, "only");
    EXPECT_TRUE(f.Eof());
    f.ReadLn(line);
    EXPECT_EQ(line, "");
    EXPECT_TRUE(f.Eof());
    f.Reset();  // a second pass starts again from the top
    f.ReadLn(line);
    EXPECT_EQ(line, "only");
}

TEST_F(TextFileTest, OpenFailuresNameTheirCause) {
    EXPECT_EQ(ioMessage((dir_ / "missing.txt").string()), "File not found");
    EXPECT_EQ(ioMessage((dir_ / "no-folder" / "x.txt").string()), "Invalid filename");
    fs::create_directories(dir_ / "folder");
    // The name exists but is a folder, so opening fails with the numbered form of the message.
    EXPECT_EQ(ioMessage((dir_ / "folder").string()), "I/O error 21");
    write("file", "x");
    // Here a plain file stands where a folder should be, which reads the same as a missing folder.
    EXPECT_EQ(ioMessage((dir_ / "file" / "x.txt").string()), "Invalid filename");
}

TEST_F(TextFileTest, UnreadableFileIsAccessDenied) {
    // Root reads any file, so the refusal is tried by an unprivileged child.
    const std::string path = write("secret", "x\n");
    ::chmod(path.c_str(), 0);
    ::chmod(dir_.c_str(), 0755);
    // mkdtemp opens a folder to its owner alone, hence the 0755 above: the child must reach the
    // file and be refused by the file's own mode.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Status 3 means root could not be given up, which keeps that apart from a wrong message
        // (1).
        if (::getuid() == 0 && ::setuid(65534) != 0) ::_exit(3);
        ::_exit(ioMessage(path) == "File access denied" ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // An exit status has a meaning only if the child ended normally, so this is checked first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(TextFileTest, OperationsOnAClosedFileFail) {
    TextFile f;
    f.Assign(write("x", "x"));
    AnsiString line;
    EXPECT_THROW(f.Eof(), EInOutError);
    EXPECT_THROW(f.ReadLn(line), EInOutError);
    EXPECT_THROW(f.Close(), EInOutError);
    // Unlike Close, this must not throw on a closed file, and the Reset after it must still work.
    f.CloseQuietly();
    f.Reset();
    f.Close();
    EXPECT_FALSE(f.IsOpen());
}

}  // namespace
