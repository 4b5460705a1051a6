#pragma once
// Where a program of the suite finds the files it ships with and keeps its
// own. Started from the build tree it works in the folder it was started
// in, as before. Installed (its executable in <prefix>/bin beside
// <prefix>/share/skystation/img) it works in a per-user data folder,
// created on first start, and finds img/ and redist/ in the share folder.

#include <QString>
#include <QStringList>

namespace sky {

inline constexpr const char* kSuiteFolderName = "skystation";

struct SuiteFolders {
    bool installed = false;
    QString share;  // holds img/ and redist/
    QString data;   // the working folder
};

// The installed share folder for an executable in executable_folder, or an
// empty text when the program does not run from an installation.
QString InstalledShareFolder(const QString& executable_folder);

// The first argument after the program name that is not an option, made
// absolute against the current folder; empty when there is none. Called
// before EnterSuiteFolders changes the folder.
QString AbsoluteFileArgument(const QStringList& arguments);

// The executable of the suite's program `name` for a program running from
// executable_folder: beside it when installed, in its own folder of the
// build tree (apps/<name>/<name>) otherwise. Empty when there is none.
QString SuiteProgramFile(const QString& executable_folder, const QString& name);

// For main(), once the application object exists: decides the folders and,
// when installed, creates and enters the per-user data folder. Throws
// std::runtime_error when that folder cannot be created or entered.
SuiteFolders EnterSuiteFolders();

}  // namespace sky
