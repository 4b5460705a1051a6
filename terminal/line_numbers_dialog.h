#pragma once
// "Line Numbers" (TForm13): asks for the first number and the step of the
// codepad's "Insert..." command.

#include <QDialog>
#include <functional>

#include "terminal/line_numbers.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace sky::console {

class TForm13 : public QDialog {
    Q_OBJECT
public:
    // show_message reports a field that holds no integer; empty: a message box.
    explicit TForm13(std::function<void(const QString&)> show_message = {},
                     QWidget* parent = nullptr);

    // Shows the dialog modally at top_left with the numbering's start and
    // step; true when it closed with OK, the numbering then holding the new
    // values.
    bool Ask(LineNumbering& numbering, QPoint top_left);

    QLabel* Label1;
    QLineEdit* Edit1;  // start from
    QLabel* Label2;
    QLineEdit* Edit2;      // step
    QPushButton* Button1;  // OK
    QPushButton* Button2;  // Cancel

    // OK: both fields as integers. A field without one is reported and the
    // dialog stays open with the previous values kept.
    void Button1Click();

private:
    std::function<void(const QString&)> show_message_;
    LineNumbering* numbering_ = nullptr;
};

}  // namespace sky::console
