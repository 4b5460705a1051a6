/*
 * Decides whether the program runs installed or from where it was started, and sets up the working
 * folder to match. EnterSuiteFolders asks InstalledShareFolder first, and a non-empty answer alone
 * means installed. It then changes the process's current folder, so relative paths must be
 * resolved through AbsoluteFileArgument beforehand.
 */
#include "platform/suite_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <stdexcept>

namespace sky {

QString InstalledShareFolder(const QString& executable_folder) {
    const QDir bin(executable_folder);
    // A folder not named bin rules out an installation before the disk is touched.
    if (bin.dirName() != QLatin1String("bin")) return {};
    // cleanPath folds the "..": /usr/bin gives /usr/share/skystation.
    const QString share = QDir::cleanPath(
        bin.absoluteFilePath(QStringLiteral("../share/") + QLatin1String(kSuiteFolderName)));
    if (!QFileInfo(share + QStringLiteral("/img")).isDir()) return {};
    return share;
}

QString AbsoluteFileArgument(const QStringList& arguments) {
    // Starts at 1 to skip the program name; a value following an option counts as a file too.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-'))) continue;
        return QFileInfo(argument).absoluteFilePath();
    }
    return {};
}

QString SuiteProgramFile(const QString& executable_folder, const QString& name) {
    const QDir folder(executable_folder);
    // The order matters: a program beside this one wins over the build tree's.
    for (const QString& candidate :
         {folder.filePath(name), folder.filePath("../" + name + "/" + name)}) {
        const QFileInfo file(candidate);
        if (file.isFile() && file.isExecutable()) return QDir::cleanPath(file.absoluteFilePath());
    }
    return {};
}

SuiteFolders EnterSuiteFolders() {
    SuiteFolders folders;
    folders.share = InstalledShareFolder(QCoreApplication::applicationDirPath());
    folders.installed = !folders.share.isEmpty();
    if (!folders.installed) {
        // Not installed, both folders are the current one and nothing is created.
        folders.share = folders.data = QDir::currentPath();
        return folders;
    }
    // One folder for the whole suite: the station's logs are what the
    // converter reads, and the editor starts in the station's folder.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) throw std::runtime_error("no per-user data folder is known (is HOME set?)");
    folders.data = QDir(base).filePath(QLatin1String(kSuiteFolderName));
    // mkpath also succeeds when the folder already exists, so later starts pass here.
    if (!QDir().mkpath(folders.data) || !QDir::setCurrent(folders.data)) {
        throw std::runtime_error("cannot create or enter the data folder " +
                                 folders.data.toStdString());
    }
    return folders;
}

}  // namespace sky
