#pragma once
// The message boxes the main window shows. Passed in, so the program shows
// real boxes and a test can answer them.

#include <QString>

class QWidget;

namespace sky::console {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void Warning(const QString& text) = 0;
    virtual void Error(const QString& text) = 0;
    virtual void Information(const QString& text) = 0;
    // A folder chosen by the user, starting in `start`; empty when cancelled.
    virtual QString ChooseFolder(const QString& title, const QString& start) = 0;
    // OK / Cancel with a warning icon; true on OK.
    virtual bool Confirm(const QString& title, const QString& text) = 0;
};

class MessageBoxDialogs : public Dialogs {
public:
    explicit MessageBoxDialogs(QWidget* parent) : parent_(parent) {}
    void Warning(const QString& text) override;
    void Error(const QString& text) override;
    void Information(const QString& text) override;
    QString ChooseFolder(const QString& title, const QString& start) override;
    bool Confirm(const QString& title, const QString& text) override;

private:
    QWidget* parent_;
};

}  // namespace sky::console
