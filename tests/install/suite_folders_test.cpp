/*
 * Builds small folder trees and checks how the suite's folder functions read them: whether an
 * executable's folder belongs to an installation, where a second program lies, and how a file
 * argument becomes an absolute path. The two table tests that touch the disk give each row a new
 * temp root and join the row's relative paths to it, so one row's files cannot help another pass.
 * The last test changes the current folder, which belongs to the whole process, and puts it back
 * before it checks the results.
 */
#include "platform/suite_folders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace sky {
namespace {

namespace fs = std::filesystem;

QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

struct InstalledCase {
    const char* label;
    const char* executable_folder;  // under the temp folder
    std::vector<const char*> folders;
    // Created after the folders and without making parents, so a file's parent must be listed in
    // folders, as the "img is a file" row does.
    std::vector<const char*> files;
    const char* share;  // expected, under the temp folder; nullptr when not installed
};

// An installation is recognised by its layout alone: bin/ beside share/skystation/img/.
const InstalledCase kInstalledCases[] = {
    {"installed prefix",
     "usr/bin",
     {"usr/bin", "usr/share/skystation/img"},
     {},
     "usr/share/skystation"},
    {"user prefix",
     "home/u/.local/bin",
     {"home/u/.local/bin", "home/u/.local/share/skystation/img"},
     {},
     "home/u/.local/share/skystation"},
    {"bin without share", "usr/bin", {"usr/bin", "usr/share/skystation"}, {}, nullptr},
    {"img is a file",
     "usr/bin",
     {"usr/bin", "usr/share/skystation"},
     {"usr/share/skystation/img"},
     nullptr},
    {"other suite's share", "usr/bin", {"usr/bin", "usr/share/other/img"}, {}, nullptr},
    {"build tree",
     "build/apps/skyconsole",
     {"build/apps/skyconsole", "build/share/skystation/img"},
     {},
     nullptr},
    {"folder named bin in a build tree",
     "build/bin",
     {"build/bin", "src/share/skystation/img"},
     {},
     nullptr},
};

TEST(SuiteFoldersTest, InstalledShareFolderFollowsTheLayout) {
    for (const InstalledCase& c : kInstalledCases) {
        SCOPED_TRACE(c.label);
        test::TempFolder root;
        for (const char* folder : c.folders) fs::create_directories(root / folder);
        // Opening for writing creates an empty file, and the temporary QFile closes it at the end
        // of the statement.
        for (const char* file : c.files) QFile(Q(root / file)).open(QIODevice::WriteOnly);
        const QString share = InstalledShareFolder(Q(root / c.executable_folder));
        // The null check comes first because a path cannot be built from a null pointer.
        if (c.share == nullptr) {
            EXPECT_TRUE(share.isEmpty()) << share.toStdString();
        } else {
            EXPECT_EQ(share, Q(root / c.share));
        }
    }
}

// The editor beside the station when installed, in its own folder of the
// build tree otherwise; a file that cannot be run is no program.
TEST(SuiteFoldersTest, SuiteProgramFileBesideOrInTheBuildTree) {
    struct Case {
        const char* label;
        const char* executable_folder;
        std::vector<const char*> programs;  // executable files
        std::vector<const char*> files;     // plain files
        const char* expected;               // nullptr: none found
    };
    const Case cases[] = {
        {"installed", "usr/bin", {"usr/bin/voicebinder"}, {}, "usr/bin/voicebinder"},
        {"build tree",
         "build/apps/skyconsole",
         {"build/apps/voicebinder/voicebinder"},
         {},
         "build/apps/voicebinder/voicebinder"},
        {"beside wins",
         "b/apps/skyconsole",
         {"b/apps/skyconsole/voicebinder", "b/apps/voicebinder/voicebinder"},
         {},
         "b/apps/skyconsole/voicebinder"},
        {"not executable", "usr/bin", {}, {"usr/bin/voicebinder"}, nullptr},
        {"missing", "usr/bin", {}, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::TempFolder root;
        // Made even when no program goes into it, so the "missing" row tests an existing but empty
        // folder.
        fs::create_directories(root / c.executable_folder);
        for (const char* file : c.files) {
            fs::create_directories((root / file).parent_path());
            QFile(Q(root / file)).open(QIODevice::WriteOnly);
        }
        for (const char* program : c.programs) {
            fs::create_directories((root / program).parent_path());
            QFile file(Q(root / program));
            file.open(QIODevice::WriteOnly);
            // A newly written file has no execute permission, so this step is what sets the
            // "installed" row apart from "not executable".
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // The search looks beside the executable, then in a sibling folder named after the
        // program: b/apps/skyconsole leads to b/apps/voicebinder/voicebinder.
        const QString found = SuiteProgramFile(Q(root / c.executable_folder), "voicebinder");
        if (c.expected == nullptr) {
            EXPECT_TRUE(found.isEmpty()) << found.toStdString();
        } else {
            EXPECT_EQ(found, Q(root / c.expected));
        }
    }
}

// The first argument is the program itself and is skipped, as are empty ones and those starting
// with a dash. The first one left is used, so "other" after en.QVPack has no effect. With none
// left the result is empty.
TEST(SuiteFoldersTest, FileArgumentIsMadeAbsoluteAgainstTheStartFolder) {
    const QString here = QDir::currentPath();
    const struct {
        QStringList arguments;
        QString expected;
    } cases[] = {
        {{"tracecaster"}, {}},
        {{"tracecaster", "log_3.qlog"}, here + "/log_3.qlog"},
        {{"tracecaster", "sub/log_3.qlg"}, here + "/sub/log_3.qlg"},
        {{"voicebinder", "/data/packs/en.QVPack"}, "/data/packs/en.QVPack"},
        {{"voicebinder", "--flag", "", "en.QVPack", "other"}, here + "/en.QVPack"},
        {{"voicebinder", "-x"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(AbsoluteFileArgument(c.arguments), c.expected);
    }
}

// This test runs from the build tree, so it keeps the folder it started in.
TEST(SuiteFoldersTest, BuildTreeProgramStaysInItsStartFolder) {
    test::TempFolder start;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Q(start.path())));
    const SuiteFolders folders = EnterSuiteFolders();
    const QString current = QDir::currentPath();
    // Goes back before the checks and before the temp folder leaves scope, so later relative paths
    // do not resolve against it.
    QDir::setCurrent(before);
    EXPECT_FALSE(folders.installed);
    // The system reports the current folder with symbolic links resolved, so the temp path is
    // resolved too before comparing.
    EXPECT_EQ(current, Q(fs::canonical(start.path())));
    EXPECT_EQ(folders.data, current);
    EXPECT_EQ(folders.share, current);
}

}  // namespace
}  // namespace sky
