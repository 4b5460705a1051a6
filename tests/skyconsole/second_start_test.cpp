// A second start of the program itself (the built skyconsole) while a copy
// runs: this test process holds the program's lock in a runtime folder of its
// own, as the running station does.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

#include "platform/single_instance.h"

namespace sky {
namespace {

class SecondStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(running.Acquire(), SingleInstanceLock::Result::acquired);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        second.setProcessEnvironment(env);
        second.setWorkingDirectory(runtime.path());
        second.start(SKYCONSOLE_PROGRAM, {});
        ASSERT_TRUE(second.waitForStarted());
    }
    void TearDown() override {
        if (second.state() != QProcess::NotRunning) {
            second.kill();
            second.waitForFinished();
        }
    }

    // Serves this process's events until the second start ends or `done`
    // holds; a bound keeps a broken program from holding up the run.
    void RunUntil(const std::function<bool()>& done) {
        QDeadlineTimer bound(60000);
        while (second.state() != QProcess::NotRunning && !done() && !bound.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            second.waitForFinished(10);
        }
    }

    QTemporaryDir runtime;
    SingleInstanceLock running{"skyconsoleexe", runtime.path()};
    QProcess second;
};

TEST_F(SecondStartTest, BringsTheRunningStationForwardAndEnds) {
    int activations = 0;
    ASSERT_TRUE(running.Listen([&] { ++activations; }));
    RunUntil([] { return false; });
    EXPECT_EQ(second.state(), QProcess::NotRunning);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(activations, 1);
}

TEST_F(SecondStartTest, SaysSoWhenTheRunningStationDoesNotAnswer) {
    // Not listening: the second start cannot reach it, and tells the user in
    // a box (which stays open here) and on standard error.
    QByteArray errors;
    RunUntil([&] {
        errors += second.readAllStandardError();
        return errors.contains("\n");
    });
    // Its first line; the platform may add notes of its own after it.
    EXPECT_EQ(errors.left(errors.indexOf('\n') + 1).toStdString(),
              "skyconsole: skyconsole is already running\n");
}

}  // namespace
}  // namespace sky
