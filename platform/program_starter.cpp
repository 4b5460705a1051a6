/*
 * Launches a detached process once its working folder is known to exist, and reports a failure
 * through an optional error string.
 */
#include "platform/program_starter.h"

#include <QDir>
#include <QProcess>

namespace sky {

bool StartProgram(const QString& program, const QStringList& arguments,
                  const QString& working_folder, QString* error) {
    if (!QDir(working_folder).exists()) {
        if (error) *error = QStringLiteral("the folder %1 does not exist").arg(working_folder);
        return false;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(working_folder);
    // A child that reads its input gets end of file instead of sharing this program's.
    process.setStandardInputFile(QProcess::nullDevice());
    if (process.startDetached()) return true;
    if (error) *error = process.errorString();
    return false;
}

}  // namespace sky
