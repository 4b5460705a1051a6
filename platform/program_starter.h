#pragma once
// Starts another program of the suite on its own, without a shell: the
// arguments reach it as they are, whatever characters they hold.

#include <QString>
#include <QStringList>

namespace sky {

// Starts `program` in `working_folder`; it runs on after this program ends.
// False with the reason in *error when it cannot be started.
bool StartProgram(const QString& program, const QStringList& arguments,
                  const QString& working_folder, QString* error);

}  // namespace sky
