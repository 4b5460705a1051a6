/*
 * Starts real programs through StartProgram and checks what they were given, or why they did not
 * start. A small shell script records its working folder and arguments in a file, which the test
 * waits for and compares.
 */
#include "platform/program_starter.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QTest>
#include <fstream>

#include "tests/support/temp_folder.h"

namespace sky {
namespace {

QString Q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// The program gets its arguments as they are (no shell reads them) and runs
// in the folder it was given.
TEST(ProgramStarter, StartsWithArgumentsInTheWorkingFolder) {
    test::TempFolder folder;
    const auto program = folder / "record";
    // The script writes to out.tmp and renames it at the end, so out.txt is complete as soon as it
    // exists. The temporary stream closes with this statement, before the script is run.
    std::ofstream(program)
        << "#!/bin/sh\npwd > out.tmp\nfor a in \"$@\"; do echo \"[$a]\" >> out.tmp; done\n"
           "mv out.tmp out.txt\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    std::filesystem::create_directory(folder / "work");
    QString error;
    ASSERT_TRUE(StartProgram(Q(program), {"a b", "$HOME;ls", ""}, Q(folder / "work"), &error))
        << error.toStdString();
    const QString out = Q(folder / "work" / "out.txt");
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(out) && !deadline.hasExpired()) QTest::qWait(10);
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              Q(std::filesystem::canonical(folder / "work")) + "\n[a b]\n[$HOME;ls]\n[]\n");
}

TEST(ProgramStarter, TellsWhyAProgramCannotStart) {
    test::TempFolder folder;
    QString error;
    EXPECT_FALSE(StartProgram(Q(folder / "missing"), {}, Q(folder.path()), &error));
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    // The program itself exists, so the folder is the only thing left to fail on.
    EXPECT_FALSE(StartProgram("/bin/true", {}, Q(folder / "no-such-folder"), &error));
    EXPECT_TRUE(error.contains("no-such-folder")) << error.toStdString();
}

}  // namespace
}  // namespace sky
