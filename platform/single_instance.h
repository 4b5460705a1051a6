#pragma once
// Keeps a second copy of a program from running: a lock file named after
// the program in the user's runtime folder. A lock left by a crashed run is
// recognised as stale and taken over.

#include <QLockFile>
#include <QString>
#include <memory>

namespace sky {

class SingleInstanceLock {
public:
    // folder empty: the user's runtime folder (or the temp folder).
    explicit SingleInstanceLock(const QString& name, const QString& folder = {});

    // True when this process now holds the lock (or held it already).
    bool Acquire();
    void Release();
    QString Path() const { return path_; }

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace sky
