#pragma once
// The editor's dialogs as the standard Qt file dialogs and message boxes.

#include <QWidget>

#include "voicebinder/editor_dialogs.h"

namespace sky::voice {

class TQtEditorDialogs : public TEditorDialogs {
public:
    void SetParent(QWidget* parent) { parent_ = parent; }

    QString ChooseWav() override;
    QString ChoosePackToLoad() override;
    QString ChoosePackToSave(const QString& proposed_name) override;
    bool Confirm(const QString& question) override;
    void ShowError(const QString& message) override;
    void ShowWarning(const QString& message) override;

private:
    QWidget* parent_ = nullptr;
};

}  // namespace sky::voice
