#include "platform/single_instance.h"

#include <QDir>
#include <QStandardPaths>

namespace sky {
namespace {

QString LockFolder(const QString& folder) {
    if (!folder.isEmpty()) return folder;
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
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
