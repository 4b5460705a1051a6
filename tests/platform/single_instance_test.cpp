#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>

namespace sky {
namespace {

TEST(SingleInstanceLock, SecondHolderIsRefusedUntilTheFirstReleases) {
    QTemporaryDir folder;
    SingleInstanceLock first("skyconsoleexe", folder.path());
    SingleInstanceLock second("skyconsoleexe", folder.path());
    EXPECT_TRUE(first.Path().endsWith("skyconsoleexe.lock"));
    ASSERT_TRUE(first.Acquire());
    EXPECT_TRUE(first.Acquire());
    EXPECT_FALSE(second.Acquire());
    first.Release();
    EXPECT_TRUE(second.Acquire());
}

TEST(SingleInstanceLock, LockOfAProgramThatDiedIsTakenOver) {
    QTemporaryDir folder;
    pid_t child = fork();
    if (child == 0) {
        // Takes the lock and ends without releasing it, like a crash.
        auto* leaked = new SingleInstanceLock("skyconsoleexe", folder.path());
        _exit(leaked->Acquire() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    SingleInstanceLock next("skyconsoleexe", folder.path());
    EXPECT_TRUE(next.Acquire());
}

}  // namespace
}  // namespace sky
