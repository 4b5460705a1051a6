#include "platform/single_instance.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <cerrno>
#include <cstring>

namespace sky {
namespace {

// A folder under the temp folder that only this user owns and can write:
// temp folders are shared, and another user's lock or folder there must not
// decide whether this user's program starts. Empty error on success.
QString PrivateTempFolder(QString* error) {
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("sky-%1").arg(getuid()));
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        *error = QStringLiteral("cannot create %1: %2")
                     .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return path;
    }
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 0077) != 0) {
        *error = QStringLiteral("%1 is not a private folder of this user").arg(path);
    }
    return path;
}

QString LockFolder(const QString& folder, QString* error) {
    if (!folder.isEmpty()) return folder;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return runtime;
    return PrivateTempFolder(error);
}

}  // namespace

SingleInstanceLock::SingleInstanceLock(const QString& name, const QString& folder)
    : path_(QDir(LockFolder(folder, &folder_error_)).filePath(name + QStringLiteral(".lock"))),
      lock_(std::make_unique<QLockFile>(path_)) {
    // Only a dead owner makes a lock stale, never its age.
    lock_->setStaleLockTime(0);
}

SingleInstanceLock::Result SingleInstanceLock::Acquire() {
    if (lock_->isLocked()) return Result::acquired;
    if (folder_error_.isEmpty() && lock_->tryLock(0)) return Result::acquired;
    if (folder_error_.isEmpty() && lock_->error() == QLockFile::LockFailedError &&
        HolderIsAlive()) {
        return Result::running;
    }
    const QString why = !folder_error_.isEmpty() ? folder_error_
                        : lock_->error() == QLockFile::PermissionError
                            ? QStringLiteral("permission denied")
                            : QStringLiteral("the lock is in the way and cannot be removed");
    error_ = QStringLiteral("Cannot take the program's lock %1 (%2).").arg(path_, why);
    return Result::failed;
}

bool SingleInstanceLock::HolderIsAlive() const {
    qint64 pid = 0;
    QString host, app;
    if (!lock_->getLockInfo(&pid, &host, &app) || pid <= 0) return false;
    if (host != QSysInfo::machineHostName()) return true;  // no way to ask another machine
    // A process of another user answers EPERM: it is alive all the same.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

void SingleInstanceLock::Release() { lock_->unlock(); }

}  // namespace sky
