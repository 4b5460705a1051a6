#include "platform/single_instance.h"

#include <QDir>
#include <QFileInfo>

namespace sky {
namespace {

QString LockFolder(const QString& folder) {
    if (!folder.isEmpty()) return folder;
    // The per-user runtime folder where the session has one; the temp folder otherwise.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime : QDir::tempPath();
}

}  // namespace

SingleInstanceLock::SingleInstanceLock(const QString& name, const QString& folder)
    : path_(QDir(LockFolder(folder)).filePath(name + QStringLiteral(".lock"))),
      lock_(std::make_unique<QLockFile>(path_)) {
    // Only a dead owner makes a lock stale, never its age.
    lock_->setStaleLockTime(0);
}

bool SingleInstanceLock::Acquire() { return lock_->isLocked() || lock_->tryLock(0); }

void SingleInstanceLock::Release() { lock_->unlock(); }

}  // namespace sky
