/*
 * Runs the board's command-line window: arriving bytes join the buffer, and the last part of the
 * buffer, decoded from code page 1251, then replaces the memo's text. Typed lines and files take
 * separate paths that both end in the paced sender, which is held by reference and so has to
 * outlive the window. Clearing must empty the buffer as well as the memo, because the next arrival
 * redraws from the buffer.
 */
#include "terminal/terminal_window.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <filesystem>

#include "base/cp1251.h"
#include "base/file_io.h"
#include "platform/dialog_owner.h"
#include "platform/save_dialog.h"
#include "terminal/script_text.h"

namespace sky::console {
namespace {

constexpr const char* kTooBig = "File is too big!\n No more than 128k!";

TTerminalDialogs StandardTerminalDialogs(QWidget* parent) {
    TTerminalDialogs d;
    d.open_path = [parent] {
        return ChooseOpenPath(parent, "Send File...", "BASIC file (*.bas);;Any file (*)", "bas");
    };
    d.show_message = [parent](const QString& text) {
        QMessageBox::information(DialogOwner(parent), parent->windowTitle(), text);
    };
    return d;
}

// The board ends its lines with CR LF; a lone CR also starts a new line.
QString ShownText(std::span<const uint8_t> bytes) {
    QString text = QString::fromUtf8(Cp1251ToUtf8(bytes));
    // The pair goes first: if lone CRs were replaced before it, "a\r\nb" would become "a\n\nb" and
    // show an empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

}  // namespace

TForm10::TForm10(TPacedSender& sender, TTerminalDialogs dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), sender_(sender) {
    const TTerminalDialogs standard = StandardTerminalDialogs(this);
    if (!dialogs.open_path) dialogs.open_path = standard.open_path;
    if (!dialogs.show_message) dialogs.show_message = standard.show_message;
    dialogs_ = std::move(dialogs);
    setObjectName("TForm10");
    setWindowTitle("Q Terminal #1");
    // The control pointers have no value until this has run, so nothing that touches Memo1 or
    // Edit1 may come earlier.
    BuildControls();
    setFixedSize(640, 420);
}

void TForm10::BuildControls() {
    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Memo1->setStyleSheet("QPlainTextEdit { background: black; color: silver; }");
    Edit1 = new QLineEdit;
    Edit1->setObjectName("Edit1");
    Edit1->setMaxLength(kMaxLine);
    Button2 = new QPushButton("Send");
    Button2->setObjectName("Button2");
    Button3 = new QPushButton("Send File...");
    Button3->setObjectName("Button3");
    Button1 = new QPushButton("Clear");
    Button1->setObjectName("Button1");

    auto* row = new QHBoxLayout;
    row->addWidget(Edit1, 1);
    row->addWidget(Button2);
    row->addWidget(Button3);
    row->addWidget(Button1);
    // Set on the window, this layout makes it the parent of the controls added below, those of the
    // nested row included, so Qt deletes them with the window.
    auto* column = new QVBoxLayout(this);
    column->addWidget(Memo1, 1);
    column->addLayout(row);

    connect(Edit1, &QLineEdit::returnPressed, this, &TForm10::Edit1KeyPress);
    connect(Button2, &QPushButton::clicked, this, &TForm10::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm10::Button3Click);
    connect(Button1, &QPushButton::clicked, this, &TForm10::Button1Click);
}

void TForm10::OnTerminalText(Payload text) {
    buffer_.Append(text);
    ShowBuffer();
}

// Redraws at most kShownBytes (8192) bytes, however long the session is. setPlainText puts the
// caret back at the start, hence ShowEnd after it.
void TForm10::ShowBuffer() {
    Memo1->setPlainText(ShownText(buffer_.Shown()));
    ShowEnd();
}

void TForm10::ShowEnd() {
    Memo1->moveCursor(QTextCursor::End);
    Memo1->ensureCursorVisible();
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}

void TForm10::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ShowEnd();
}

void TForm10::Edit1KeyPress() { SendLine(); }
void TForm10::Button2Click() { SendLine(); }

// The line and CR LF: the board gets the line and CR, the LF stays behind.
void TForm10::SendLine() {
    // With no counter passed, characters that code page 1251 lacks go out as '?' without a
    // message.
    std::vector<uint8_t> text = Utf16ToCp1251(Edit1->text().toStdU16String(), nullptr);
    text.insert(text.end(), {'\r', '\n'});
    sender_.SendTextPaced(text, false);
    Edit1->clear();
}

void TForm10::Button3Click() {
    const QString path = dialogs_.open_path();
    if (!path.isEmpty()) SendFile(path);
}

void TForm10::SendFile(const QString& path) {
    const std::string name = path.toStdString();
    std::error_code unknown_size;
    // When file_size fails it returns the largest value, which would pass for too big.
    // unknown_size is tested after the call, so such a path goes on to ReadRegularFile and its
    // error is shown instead.
    if (std::filesystem::file_size(name, unknown_size) >= kTerminalTextLimit && !unknown_size) {
        dialogs_.show_message(kTooBig);
        return;
    }
    std::string error;
    const auto bytes = ReadRegularFile(name, kTerminalTextLimit, &error);
    if (!bytes) {
        dialogs_.show_message(QString::fromStdString(error));
        return;
    }
    // The reader accepts a file of exactly its limit, so one that has grown to 131072 bytes since
    // the size check is stopped here; 131071 bytes still go out.
    if (bytes->size() >= kTerminalTextLimit) {
        dialogs_.show_message(kTooBig);
        return;
    }
    sender_.SendTextPaced(WholeFileText(*bytes), true);
}

void TForm10::Button1Click() {
    buffer_.Clear();
    Memo1->clear();
}

}  // namespace sky::console
