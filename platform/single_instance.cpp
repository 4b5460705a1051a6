/*
 * Lets one process hold a lock file and lets a later start reach that process over a local socket
 * beside it. Acquire comes first: the process that gets the lock calls Listen, while one told that
 * a copy is running calls ActivateRunning, which sends one line and waits for the line the holder
 * writes back. Trouble with the folder is met in the constructor but reported by Acquire.
 */
#include "platform/single_instance.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSysInfo>
#include <cerrno>
#include <cstring>

namespace sky {
namespace {

// Both messages end in a newline because each side waits for canReadLine before it reads.
constexpr char kActivate[] = "activate\n";
constexpr char kActivated[] = "ok\n";

// A folder under the temp folder that only this user owns and can write:
// temp folders are shared, and another user's lock or folder there must not
// decide whether this user's program starts. Empty error on success.
QString PrivateTempFolder(QString* error) {
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("sky-%1").arg(getuid()));
    const QByteArray native = QFile::encodeName(path);
    // An existing folder is no error yet; the check below decides whether it may be used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        *error = QStringLiteral("cannot create %1: %2")
                     .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return path;
    }
    struct stat st {};
    // lstat refuses a symbolic link put in the folder's place. The mask rejects rights for group
    // or others: 0700 leaves 0, while 0755 leaves 0055.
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

// The path is set even when the folder was refused, so that Acquire can name it in its error.
SingleInstanceLock::SingleInstanceLock(const QString& name, const QString& folder)
    : path_(QDir(LockFolder(folder, &folder_error_)).filePath(name + QStringLiteral(".lock"))),
      socket_path_(QDir(QFileInfo(path_).path()).filePath(name + QStringLiteral(".socket"))),
      lock_(std::make_unique<QLockFile>(path_)) {
    // Only a dead owner makes a lock stale, never its age.
    lock_->setStaleLockTime(0);
}

SingleInstanceLock::Result SingleInstanceLock::Acquire() {
    if (lock_->isLocked()) return Result::acquired;
    // A refused folder is never tried. The zero timeout makes a held lock answer at once instead
    // of waiting for its owner.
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
    // A lock whose owner cannot be read counts as not alive, so Acquire reports failed rather than
    // running.
    if (!lock_->getLockInfo(&pid, &host, &app) || pid <= 0) return false;
    if (host != QSysInfo::machineHostName()) return true;  // no way to ask another machine
    // A process of another user answers EPERM: it is alive all the same.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Defined here because QLocalServer is incomplete in the header. Members are destroyed in reverse
// order, so the server goes before the lock, as in Release.
SingleInstanceLock::~SingleInstanceLock() = default;

void SingleInstanceLock::Release() {
    // The server closes while the lock is still held. The other way round, a new owner could
    // already be listening on the same path when this one cleans up its socket.
    server_.reset();
    lock_->unlock();
}

bool SingleInstanceLock::Listen(std::function<void()> activate) {
    if (!lock_->isLocked()) return false;
    activate_ = std::move(activate);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Whoever holds the lock owns the socket: one left by a crashed run goes.
    QLocalServer::removeServer(socket_path_);
    if (!server_->listen(socket_path_)) {
        server_.reset();
        return false;
    }
    QLocalServer* server = server_.get();
    QObject::connect(server, &QLocalServer::newConnection, server, [this, server] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                // A line may arrive in pieces; the next readyRead looks again.
                if (!socket->canReadLine()) return;
                if (socket->readLine(64) != kActivate) {
                    socket->disconnectFromServer();
                    return;
                }
                // The callback runs before the answer is written, so a slow one can use up the
                // time the asking copy waits.
                if (activate_) activate_();
                socket->write(kActivated);
                socket->flush();
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

// Uses blocking waits and so needs no event loop. The timeout applies to each wait separately:
// connecting, writing and every wait for more of the answer.
bool SingleInstanceLock::ActivateRunning(int timeout_ms) {
    QLocalSocket socket;
    socket.connectToServer(socket_path_);
    if (!socket.waitForConnected(timeout_ms)) return false;
    socket.write(kActivate);
    if (!socket.waitForBytesWritten(timeout_ms)) return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeout_ms)) return false;
    }
    return socket.readLine(64) == kActivated;
}

}  // namespace sky
