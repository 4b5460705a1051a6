#pragma once
// Keeps a second copy of a program from running: a lock file named after
// the program in a folder of the user's own (the session's runtime folder, or
// a private folder under the temp folder), so that another user's lock never
// stands in the way. A lock left by a crashed run is recognised as stale and
// taken over.

#include <QLockFile>
#include <QString>
#include <memory>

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

    Result Acquire();
    void Release();
    QString Path() const { return path_; }
    // Why Acquire failed, naming the lock's path.
    QString Error() const { return error_; }

private:
    bool HolderIsAlive() const;

    QString folder_error_;  // set while path_ is worked out, so declared first
    QString path_;
    QString error_;
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace sky
