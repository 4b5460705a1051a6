#pragma once
// The questions the editor window asks its user: file choices, a
// confirmation, an error, a warning. Passed in so the window can be driven without
// modal dialogs.

#include <QString>

namespace sky::voice {

class TEditorDialogs {
public:
    virtual ~TEditorDialogs() = default;
    // Each returns an empty text when the user cancels.
    virtual QString ChooseWav() = 0;
    virtual QString ChoosePackToLoad() = 0;
    virtual QString ChoosePackToSave(const QString& proposed_name) = 0;
    virtual bool Confirm(const QString& question) = 0;
    virtual void ShowError(const QString& message) = 0;
    virtual void ShowWarning(const QString& message) = 0;
};

}  // namespace sky::voice
