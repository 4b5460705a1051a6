/*
 * Asks for the first line number and the step. Ask lends the dialog a pointer to the caller's
 * numbering while exec() runs, and Button1Click writes through it once both fields parse.
 * Cancelling leaves the caller's values as they were.
 */
#include "terminal/line_numbers_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "base/decimal_text.h"
#include "platform/dialog_owner.h"

namespace sky::console {

TForm13::TForm13(std::function<void(const QString&)> show_message, QWidget* parent)
    : QDialog(parent, Qt::Tool), show_message_(std::move(show_message)) {
    if (!show_message_) {
        show_message_ = [this](const QString& text) {
            QMessageBox::critical(DialogOwner(this), windowTitle(), text);
        };
    }
    setObjectName("TForm13");
    setWindowTitle("Line Numbers");
    setModal(true);
    Label1 = new QLabel("Start from");
    Edit1 = new QLineEdit("10");
    Edit1->setObjectName("Edit1");
    Label2 = new QLabel("Step");
    Edit2 = new QLineEdit("10");
    Edit2->setObjectName("Edit2");
    Button1 = new QPushButton("OK");
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    Button2 = new QPushButton("Cancel");
    Button2->setObjectName("Button2");
    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Edit2, 1, 1);
    grid->addWidget(Button1, 2, 0);
    grid->addWidget(Button2, 2, 1);
    connect(Button1, &QPushButton::clicked, this, &TForm13::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

bool TForm13::Ask(LineNumbering& numbering, QPoint top_left) {
    // Refilled on each call, so text left over from a cancelled round does not come back.
    Edit1->setText(QString::number(numbering.start));
    Edit2->setText(QString::number(numbering.step));
    move(top_left);
    numbering_ = &numbering;
    const bool ok = exec() == QDialog::Accepted;
    // The pointer refers to the caller's object, so it is not kept beyond the call.
    numbering_ = nullptr;
    return ok;
}

void TForm13::Button1Click() {
    // Both fields are checked before either is stored: with "100" and "abc" nothing is written,
    // the dialog stays open and the focus goes to the step.
    for (QLineEdit* field : {Edit1, Edit2}) {
        if (!ParseWholeNumber(field->text().toStdString())) {
            show_message_(QString::fromStdString(NotIntegerText(field->text().toStdString())));
            field->setFocus();
            return;
        }
    }
    // The pointer is null when the dialog was not opened through Ask; OK then just closes it.
    if (numbering_ != nullptr) {
        numbering_->start = *ParseWholeNumber(Edit1->text().toStdString());
        numbering_->step = *ParseWholeNumber(Edit2->text().toStdString());
    }
    accept();
}

}  // namespace sky::console
