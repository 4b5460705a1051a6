#pragma once
// Keeps a second copy of a program from running: a lock file named after
// the program in a folder of the user's own (the session's runtime folder, or
// a private folder under the temp folder), so that another user's lock never
// stands in the way. A lock left by a crashed run is recognised as stale and
// taken over. Beside the lock, the running copy listens on a local socket so
// that a second start can bring its window to the front instead of ending
// without a word.

#include <QLockFile>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

namespace sky {

class SingleInstanceLock {
public:
    enum class Result {
        acquired,  // this process holds the lock
        running,   // a live copy of the program holds it
        failed,    // the lock cannot be taken for another reason: see Error()
    };

    // folder empty: the user's runtime folder, or a private folder of the
    // user's under the temp folder.
    explicit SingleInstanceLock(const QString& name, const QString& folder = {});
    ~SingleInstanceLock();

    Result Acquire();
    void Release();
    QString Path() const { return path_; }
    QString SocketPath() const { return socket_path_; }

    // Holding the lock: runs `activate` (on this thread's event loop) each
    // time a second start asks. False when the socket cannot be opened; the
    // program runs all the same.
    bool Listen(std::function<void()> activate);
    // A running copy holds the lock: asks it to come to the front and waits
    // at most timeout_ms for its answer. False when it does not answer.
    bool ActivateRunning(int timeout_ms = 3000);

    // Why Acquire failed, naming the lock's path.
    QString Error() const { return error_; }

private:
    bool HolderIsAlive() const;

    QString folder_error_;  // set while path_ is worked out, so declared first
    QString path_;
    QString socket_path_;
    QString error_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> activate_;
};

}  // namespace sky
