/*
 * Exercises the file helpers on real files in temporary folders: guarded reads, file identity, and
 * outputs that are staged first and get their final names at the commit. Where a write is made to
 * fail, a file holding "OLD" is put in place first, and afterwards both its content and the
 * folder's listing are checked, so a leftover temporary shows up as well as a damaged target. The
 * failures are real ones, caused by a size limit, a small disk or a killed process.
 */
#include "base/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/support/file_size_limit.h"
#include "tests/support/own_mounts.h"
#include "tests/support/temp_folder.h"

namespace sky {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary that closes at the end of the statement, so the text is in the file
// when this returns.
void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Directory order is unspecified, so the names are sorted to compare with a fixed list. Hidden
// files are listed too, which makes a forgotten temporary visible.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(RegularFile, RefusesWhatIsNotARegularFileWithoutBlocking) {
    test::TempFolder dir;
    // Opening a FIFO for reading normally waits for a writer. None exists here, so a plain
    // blocking open would hang the test.
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    for (const std::string& path :
         {dir.File("fifo"), dir.File("folder"), std::string("/dev/zero"), dir.File("missing")}) {
        std::string error;
        EXPECT_EQ(OpenRegularFile(path, &error), -1) << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_FALSE(ReadRegularFile(path, 100, &error)) << path;
    }
}

TEST(RegularFile, ReadsWholeFileWithinTheLimit) {
    test::TempFolder dir;
    Write(dir / "a", "hello");
    std::string error;
    // The limit is inclusive: five bytes pass with a limit of 5 and are refused with 4.
    auto bytes = ReadRegularFile(dir.File("a"), 5, &error);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "hello");
    EXPECT_FALSE(ReadRegularFile(dir.File("a"), 4, &error));
    EXPECT_NE(error.find("larger than 4 bytes"), std::string::npos) << error;
    Write(dir / "empty", "");
    // An empty file is a success without bytes; the check is on the optional, not on its content.
    ASSERT_TRUE(ReadRegularFile(dir.File("empty"), 4, &error));
}

TEST(SameFile, MatchesOneFileUnderAnyName) {
    test::TempFolder dir;
    Write(dir / "log", "x");
    // A hard link is a second name for one inode, which comparing paths would miss.
    fs::create_hard_link(dir / "log", dir / "link");
    EXPECT_TRUE(IsSameFile(dir.File("log"), dir.File("link")));
    EXPECT_TRUE(IsSameFile(dir.File("log"), (dir.path() / "." / "log").string()));
    EXPECT_FALSE(IsSameFile(dir.File("log"), dir.File("missing")));
    // Equal content in a separate file does not make it the same file.
    Write(dir / "other", "x");
    EXPECT_FALSE(IsSameFile(dir.File("log"), dir.File("other")));
}

TEST(StagedFiles, RenamesEveryOutputOnlyWhenAllAreWritten) {
    test::TempFolder dir;
    Write(dir / "a.csv", "OLD");
    StagedFiles out;
    std::string error;
    std::FILE* a = out.Stage(dir.File("a.csv"), &error);
    std::FILE* b = out.Stage(dir.File("a.kml"), &error);
    ASSERT_TRUE(a && b) << error;
    std::fputs("NEW", a);
    std::fputs("KML", b);
    EXPECT_EQ(Read(dir / "a.csv"), "OLD");  // nothing in place before the commit
    // The test closes neither stream, so Commit has to bring their buffered text into the files
    // before it renames them.
    ASSERT_TRUE(out.Commit(&error)) << error;
    EXPECT_EQ(Read(dir / "a.csv"), "NEW");
    EXPECT_EQ(Read(dir / "a.kml"), "KML");
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"a.csv", "a.kml"}));
}

TEST(StagedFiles, FailureLeavesExistingFilesAndNoTemporaries) {
    test::TempFolder dir;
    Write(dir / "b.csv", "OLD");
    // A folder occupies the second output's name, so that output fails at staging, when the first
    // is already staged and has to be undone.
    fs::create_directory(dir / "b.kml");
    StagedFiles out;
    std::string error;
    ASSERT_TRUE(out.Stage(dir.File("b.csv"), &error));
    EXPECT_FALSE(out.Stage(dir.File("b.kml"), &error));
    EXPECT_NE(error.find("b.kml"), std::string::npos) << error;
    out.Discard();
    EXPECT_EQ(Read(dir / "b.csv"), "OLD");
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"b.csv", "b.kml"}));
}

TEST(StagedFiles, DroppedWithoutCommitRemovesItsTemporaries) {
    test::TempFolder dir;
    {
        // The inner scope ends the object's life without Commit or Discard, leaving the cleanup to
        // its destructor.
        StagedFiles out;
        std::string error;
        std::fputs("partial", out.Stage(dir.File("c.log"), &error));
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(StagedFiles, KeepsTheModeOfTheFileItReplaces) {
    test::TempFolder dir;
    Write(dir / "m", "old");
    // Mode 0600 differs from the 0644 a new file gets under the common umask 022, so a replacement
    // with default permissions would be noticed.
    fs::permissions(dir / "m", fs::perms::owner_read | fs::perms::owner_write);
    const uint8_t bytes[] = {1, 2, 3};
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(dir.File("m"), bytes, &error)) << error;
    EXPECT_EQ(fs::status(dir / "m").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Read(dir / "m"), std::string("\1\2\3"));
}

// Writes 64 KB over "old", which holds "OLD": returns the error, or "" when
// the write went through.
std::string WriteOverOld(const fs::path& folder) {
    Write(folder / "old", "OLD");
    // 64 KB is more than both the 1000-byte limit and the 16 KB disk used below, so neither can
    // take the whole write.
    const std::vector<uint8_t> bytes(64 * 1024, 0x55);
    std::string error;
    return WriteFileAtomically((folder / "old").string(), bytes, &error) ? "" : error;
}

TEST(StagedFiles, AFailedWriteIsReportedWithItsReason) {
    test::TempFolder dir;
    std::string error;
    {
        // The limit object lives only in this block; the content and the listing are checked after
        // it is gone.
        test::FileSizeLimit limit(1000);  // the write fails part way
        error = WriteOverOld(dir.path());
    }
    EXPECT_EQ(error, "Cannot write file \"" + dir.File("old") + "\": " + std::strerror(EFBIG));
    EXPECT_EQ(Read(dir / "old"), "OLD");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"old"});
}

TEST(StagedFiles, AFullDiskIsReportedAsSuch) {
    test::TempFolder dir;
    auto report = test::RunWithOwnMounts([&]() -> std::string {
        // The small disk is mounted over the folder, so its content is inspected inside the
        // callback and handed out as one string.
        if (!test::MountSmallDisk(dir.File(""), 16 * 1024)) return "no tmpfs";
        std::string error = WriteOverOld(dir.path());
        std::string old = Read(dir / "old");
        const std::vector<std::string> names = Names(dir.path());
        if (names != std::vector<std::string>{"old"}) return "files left: " + names.back();
        return error + "|" + old;
    });
    if (!report) GTEST_SKIP() << "no user namespaces here";
    EXPECT_EQ(*report,
              "Cannot write file \"" + dir.File("old") + "\": No space left on device|OLD");
}

TEST(StagedFiles, AWriterKilledBeforeCommitLeavesNothingBehind) {
    test::TempFolder dir;
    Write(dir / "board.cfg", "OLD");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        StagedFiles out;
        std::string error;
        std::FILE* file = out.Stage(dir.File("board.cfg"), &error);
        // Ends the child without the exit handlers it inherited from the test program. The parent
        // then sees a normal exit instead of a signal, and its assertion fails.
        if (file == nullptr) _exit(1);
        std::fputs("NEW, half written", file);
        // Pushes the text out of the stdio buffer, so that a partly written file really exists
        // when the process dies.
        std::fflush(file);
        // SIGKILL cannot be caught, so no destructor runs and StagedFiles gets no chance to clean
        // up.
        raise(SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(Read(dir / "board.cfg"), "OLD");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"board.cfg"});
}

// Where a temporary cannot be unnamed (no /proc to link it through, as on a
// file system without O_TMPFILE), named ones do the same work.
TEST(StagedFiles, NamedTemporariesWhereUnnamedOnesCannotBeLinked) {
    test::TempFolder dir;
    auto report = test::RunWithOwnMounts([&]() -> std::string {
        if (::mount("none", "/proc", "tmpfs", 0, "size=4k") != 0) return "no mount";
        std::string report;
        StagedFiles out;
        std::string error;
        Write(dir / "a.csv", "OLD");
        std::FILE* a = out.Stage(dir.File("a.csv"), &error);
        if (a == nullptr) return error;
        std::fputs("NEW", a);
        // Two names show that the named path was taken; an unnamed temporary would leave the count
        // at 1.
        report += std::to_string(Names(dir.path()).size()) + " ";  // old and temporary
        if (!out.Commit(&error)) return error;
        report += Read(dir / "a.csv") + " ";
        {
            test::FileSizeLimit limit(1000);
            report += WriteOverOld(dir.path()).empty() ? "written " : "refused ";
        }
        report += Read(dir / "old") + " ";
        for (const std::string& name : Names(dir.path())) report += name + " ";
        return report;
    });
    if (!report) GTEST_SKIP() << "no user namespaces here";
    // Read in order: two names before the commit, NEW after it, the limited write refused with OLD
    // intact, and no temporary among the final names.
    EXPECT_EQ(*report, "2 NEW refused OLD a.csv old ");
}

}  // namespace
}  // namespace sky
