/*
 * Exercises the lock file that lets one copy of a program run per folder, using real files,
 * sockets and a forked process. Several tests put two lock objects on the same temporary folder,
 * one as the running program and one as a second start. The order is Acquire, then Listen on the
 * holder, then ActivateRunning on the refused one, until Release drops lock and socket together.
 * The fixture replaces the environment variables behind the default folder and restores them
 * afterwards.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <future>

namespace sky {
namespace {

using Result = SingleInstanceLock::Result;

TEST(SingleInstanceLock, SecondHolderIsRefusedUntilTheFirstReleases) {
    QTemporaryDir folder;
    SingleInstanceLock first("skyconsoleexe", folder.path());
    SingleInstanceLock second("skyconsoleexe", folder.path());
    EXPECT_TRUE(first.Path().endsWith("skyconsoleexe.lock"));
    ASSERT_EQ(first.Acquire(), Result::acquired);
    // Acquiring again on the object that already holds the lock reports acquired, not running.
    EXPECT_EQ(first.Acquire(), Result::acquired);
    EXPECT_EQ(second.Acquire(), Result::running);
    first.Release();
    EXPECT_EQ(second.Acquire(), Result::acquired);
}

// The second start asks from its own thread: the holder answers on this
// thread's event loop, as the running program does on its own.
bool ActivateFromAnotherThread(SingleInstanceLock& second) {
    // launch::async forces a real thread. A deferred task would never become ready under wait_for,
    // so the loop below would not end.
    std::future<bool> answer =
        std::async(std::launch::async, [&] { return second.ActivateRunning(); });
    // Waits in 5 ms slices so that events are processed in between; a plain get() here would block
    // the very loop that has to answer.
    while (answer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        QCoreApplication::processEvents();
    }
    return answer.get();
}

TEST(SingleInstanceLock, SecondStartBringsTheHolderForward) {
    QTemporaryDir folder;
    SingleInstanceLock first("skyconsoleexe", folder.path());
    ASSERT_EQ(first.Acquire(), Result::acquired);
    // A socket file left by a crashed run is no obstacle.
    QFile stale(first.SocketPath());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    int activations = 0;
    ASSERT_TRUE(first.Listen([&] { ++activations; }));

    SingleInstanceLock second("skyconsoleexe", folder.path());
    ASSERT_EQ(second.Acquire(), Result::running);
    EXPECT_TRUE(ActivateFromAnotherThread(second));
    // A second request shows that the holder keeps listening after it has answered one.
    EXPECT_TRUE(ActivateFromAnotherThread(second));
    EXPECT_EQ(activations, 2);

    first.Release();  // the socket goes with the lock
    EXPECT_FALSE(QFile::exists(first.SocketPath()));
    EXPECT_FALSE(second.ActivateRunning());
}

TEST(SingleInstanceLock, AHolderThatDoesNotListenIsNotActivated) {
    QTemporaryDir folder;
    SingleInstanceLock first("skyconsoleexe", folder.path());
    ASSERT_EQ(first.Acquire(), Result::acquired);
    SingleInstanceLock second("skyconsoleexe", folder.path());
    ASSERT_EQ(second.Acquire(), Result::running);
    EXPECT_FALSE(second.Listen([] {}));  // only the holder listens
    EXPECT_FALSE(ActivateFromAnotherThread(second));
}

TEST(SingleInstanceLock, LockOfAProgramThatDiedIsTakenOver) {
    QTemporaryDir folder;
    pid_t child = fork();
    if (child == 0) {
        // Takes the lock and ends without releasing it, like a crash.
        auto* leaked = new SingleInstanceLock("skyconsoleexe", folder.path());
        // _exit skips destructors, so neither the lock nor the child's copy of the folder object
        // cleans up; the parent still needs that folder. The exit code says whether the lock was
        // taken.
        _exit(leaked->Acquire() == Result::acquired ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Without this check, a child that never got the lock would let the takeover below pass for
    // nothing.
    ASSERT_EQ(WEXITSTATUS(status), 0);
    SingleInstanceLock next("skyconsoleexe", folder.path());
    EXPECT_EQ(next.Acquire(), Result::acquired);
}

TEST(SingleInstanceLock, LockThatCannotBeTakenIsReportedWithItsPath) {
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir("skyconsoleexe.lock"));  // something in its place
    SingleInstanceLock lock("skyconsoleexe", folder.path());
    EXPECT_EQ(lock.Acquire(), Result::failed);
    EXPECT_TRUE(lock.Error().contains(lock.Path())) << lock.Error().toStdString();
}

// Without a runtime folder the lock lives in a private folder of the user's
// under the temp folder; one that others could write is not trusted.
class NoRuntimeFolder : public ::testing::Test {
protected:
    void SetUp() override {
        runtime_ = qgetenv("XDG_RUNTIME_DIR");
        tmp_ = qgetenv("TMPDIR");
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", temp.path().toLocal8Bit());
    }
    void TearDown() override {
        Restore("XDG_RUNTIME_DIR", runtime_);
        Restore("TMPDIR", tmp_);
    }
    static void Restore(const char* name, const QByteArray& value) {
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing; null tells the two apart.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    QTemporaryDir temp;
    QByteArray runtime_, tmp_;
};

TEST_F(NoRuntimeFolder, LockIsKeptInAPrivateFolderUnderTheTempFolder) {
    SingleInstanceLock lock("skyconsoleexe");
    const QString folder = QDir(temp.path()).filePath(QString("sky-%1").arg(getuid()));
    EXPECT_EQ(lock.Path(), QDir(folder).filePath("skyconsoleexe.lock"));
    ASSERT_EQ(lock.Acquire(), Result::acquired) << lock.Error().toStdString();
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(folder).constData(), &st), 0);
    // The mask drops the file type bits; 0700 leaves access to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(NoRuntimeFolder, FolderOthersCanWriteIsRefusedWithAMessage) {
    const QString folder = QDir(temp.path()).filePath(QString("sky-%1").arg(getuid()));
    ASSERT_EQ(mkdir(QFile::encodeName(folder).constData(), 0777), 0);
    // The umask cuts mkdir's mode, for example 0777 with umask 022 gives 0755, so chmod sets the
    // write bits for others explicitly.
    chmod(QFile::encodeName(folder).constData(), 0777);
    SingleInstanceLock lock("skyconsoleexe");
    EXPECT_EQ(lock.Acquire(), Result::failed);
    EXPECT_TRUE(lock.Error().contains(lock.Path())) << lock.Error().toStdString();
    EXPECT_TRUE(lock.Error().contains("not a private folder")) << lock.Error().toStdString();
}

}  // namespace
}  // namespace sky
