/*
 * Shows received debug values in one window and edits three tuning values in the other. In TForm9
 * a Read click sends a request, and OnDebugSettings puts the block that arrives into block_ and
 * the boxes. Write, + and - share SendEdited, which takes the boxes as the source, updates block_
 * from them and sends its bytes.
 */
#include "service/debug_windows.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "console/board_commands.h"
#include "link/message_types.h"
#include "platform/centre_on_parent.h"
#include "platform/dialog_owner.h"

namespace sky::console {
namespace {

// CustomizeWindowHint turns off the default title bar hints, so the title and the close button
// have to be asked for.
constexpr Qt::WindowFlags kToolFlags = Qt::Tool | Qt::WindowStaysOnTopHint |
                                       Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                       Qt::WindowCloseButtonHint;

// Returns the widget with its own type, so that creating, naming and assigning fit in one
// expression.
template <typename W>
W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

TForm8::TForm8(QWidget* parent) : QWidget(parent, kToolFlags) {
    setObjectName(QStringLiteral("TForm8"));
    setWindowTitle(QStringLiteral("Debug"));
    CentreOnParentAtFirstShow(this);
    resize(240, 320);
    Memo1 = Named(new QPlainTextEdit(QStringLiteral("Memo1"), this), "Memo1");
    (new QVBoxLayout(this))->addWidget(Memo1);
}

void TForm8::OnDebugValues(std::span<const uint8_t> payload) {
    QStringList lines;
    for (const std::string& line : DebugLines(payload)) lines << QString::fromStdString(line);
    // Replaces the whole text; an empty payload yields no lines and so clears the memo, its
    // initial text included.
    Memo1->setPlainText(lines.join(u'\n'));
}

void TForm9::ShowError(QWidget* parent, const QString& text) {
    QMessageBox::critical(DialogOwner(parent), QStringLiteral("Error"), text);
}

// link is kept by reference and must outlive the window.
TForm9::TForm9(TLink& link, QWidget* parent, ErrorSink show_error)
    : QWidget(parent, kToolFlags), link_(link), show_error_(std::move(show_error)) {
    setObjectName(QStringLiteral("TForm9"));
    setWindowTitle(QStringLiteral("Debug Settings"));
    auto* grid = new QGridLayout(this);
    Edit1 = Named(new QLineEdit(QStringLiteral("0"), this), "Edit1");
    Edit2 = Named(new QLineEdit(QStringLiteral("0"), this), "Edit2");
    Edit3 = Named(new QLineEdit(QStringLiteral("0"), this), "Edit3");
    Button1 = Named(new QPushButton(QStringLiteral("Read"), this), "Button1");
    Button2 = Named(new QPushButton(QStringLiteral("Write"), this), "Button2");
    Button3 = Named(new QPushButton(QStringLiteral("+"), this), "Button3");
    Button4 = Named(new QPushButton(QStringLiteral("-"), this), "Button4");
    grid->addWidget(Edit1, 0, 0);
    grid->addWidget(Button3, 0, 1);
    grid->addWidget(Button4, 0, 2);
    grid->addWidget(Edit2, 1, 0);
    grid->addWidget(Edit3, 2, 0);
    grid->addWidget(Button1, 3, 0);
    grid->addWidget(Button2, 3, 1, 1, 2);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
}

void TForm9::OnDebugSettings(std::span<const uint8_t> block) {
    block_.Receive(block);
    // Taken from the block, not from the message: after a short message the boxes show the kept
    // bytes for the rest.
    const DebugSettingsBlock::Texts texts = block_.ShownTexts();
    Edit1->setText(QString::fromStdString(texts[0]));
    Edit2->setText(QString::fromStdString(texts[1]));
    Edit3->setText(QString::fromStdString(texts[2]));
}

void TForm9::Button1Click() { SendCommand(link_.builder, msg::kRequestDebugSettings, {}); }

void TForm9::Button2Click() { SendEdited(0); }
void TForm9::Button3Click() { SendEdited(10); }
void TForm9::Button4Click() { SendEdited(-10); }

void TForm9::SendEdited(float step) {
    const DebugSettingsBlock::Texts texts = {
        Edit1->text().toStdString(), Edit2->text().toStdString(), Edit3->text().toStdString()};
    // Parsing goes box by box into block_, so with "1", "x" and "3" the first value is already 1
    // when the error ends the call. The next successful parse overwrites all three.
    if (const std::optional<std::string> error = block_.Parse(texts)) {
        show_error_(this, QString::fromStdString(*error));
        return;
    }
    // Applied after parsing, which would otherwise overwrite it. With 5 in Edit1, + sends 15; the
    // boxes themselves are not changed here.
    if (step != 0) block_.AddToFirst(step);
    link_.builder.BeginPacket();
    link_.builder.PutByte(msg::kDebugSettingsWrite);
    link_.builder.PutBytes(block_.bytes());
    link_.builder.SendPacket();
}

}  // namespace sky::console
