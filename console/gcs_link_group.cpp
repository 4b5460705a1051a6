#include "console/gcs_link_group.h"

#include <QGridLayout>

#include "platform/display_theme.h"

namespace sky::console {
namespace {

template <typename T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

GcsLinkGroup::GcsLinkGroup(GcsLink& link, PortLister list_ports, MessageSink show_message,
                           QWidget* parent)
    : QGroupBox(QStringLiteral("GCS Link"), parent),
      ComboBox1(Named(new QComboBox(this), "ComboBox1")),
      Button1(Named(new QPushButton(QStringLiteral("Connect"), this), "Button1")),
      Button22(Named(new QPushButton(QStringLiteral("?"), this), "Button22")),
      Label10(Named(new QLabel(QStringLiteral("Bitrate 0 bps"), this), "Label10")),
      Label11(Named(new QLabel(QStringLiteral("Lost"), this), "Label11")),
      LinkSilence(Named(new QLabel(this), "LinkSilence")),
      link_(link),
      list_ports_(std::move(list_ports)),
      show_message_(std::move(show_message)) {
    setObjectName(QStringLiteral("GroupBox2"));
    BuildLayout();
    connect(Button1, &QPushButton::clicked, this, &GcsLinkGroup::Button1Click);
    connect(Button22, &QPushButton::clicked, this, &GcsLinkGroup::Button22Click);
    connect(&link_, &GcsLink::LinkLost, this, &GcsLinkGroup::OnLinkLost);
    // Queued: the advice comes from inside a read, and a message box there
    // would take further reads into its own event loop.
    connect(
        &link_, &GcsLink::LinkAdvice, this,
        [this](const QString& message) { show_message_(message); }, Qt::QueuedConnection);
}

void GcsLinkGroup::BuildLayout() {
    // Typed device paths (a pseudo-terminal, /dev/serial/by-id/...) are accepted too.
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setMinimumContentsLength(12);
    Button22->setToolTip(QStringLiteral("Refresh COM-ports list"));
    Button22->setFixedWidth(28);
    SetTextTone(LinkSilence, TextTone::kAlarm);
    QFont bold = LinkSilence->font();
    bold.setBold(true);
    LinkSilence->setFont(bold);
    LinkSilence->hide();

    auto* grid = new QGridLayout(this);
    grid->addWidget(ComboBox1, 0, 0, 1, 2);
    grid->addWidget(Button22, 0, 2);
    grid->addWidget(Button1, 0, 3);
    grid->addWidget(Label10, 1, 0, 1, 2);
    grid->addWidget(Label11, 1, 2, 1, 2);
    grid->addWidget(LinkSilence, 2, 0, 1, 4);
}

void GcsLinkGroup::RefreshPortList() {
    ComboBox1->clear();
    const QStringList ports = list_ports_();
    ComboBox1->addItems(ports);
    emit PortListChanged(ports);
}

void GcsLinkGroup::Button1Click() {
    if (link_.connected()) {
        link_.Disconnect();
        ShowDisconnected();
        return;
    }
    const QString device = ComboBox1->currentText().trimmed();
    if (device.isEmpty()) {
        show_message_(QStringLiteral("No COM devices found!"));
        RefreshPortList();
        ComboBox1->setCurrentIndex(0);
        return;
    }
    QString error;
    if (!link_.Connect(device, &error)) {
        show_message_(error);
        return;
    }
    Button1->setText(QStringLiteral("Disconnect"));
    ComboBox1->setEnabled(false);
    emit ConnectionChanged(true);
}

void GcsLinkGroup::ShowDisconnected() {
    Button1->setText(QStringLiteral("Connect"));
    ComboBox1->setEnabled(true);
    LinkSilence->hide();
    emit ConnectionChanged(false);

    const int index = ComboBox1->currentIndex();
    const QString typed = ComboBox1->currentText();
    RefreshPortList();
    Reselect(index, typed);
}

void GcsLinkGroup::Reselect(int index, const QString& typed) {
    ComboBox1->setCurrentIndex(index);
    // A device path the user typed is not in the list; keep it in the box.
    if (index < 0) ComboBox1->setEditText(typed);
}

void GcsLinkGroup::OnLinkLost(const QString& message) {
    ShowDisconnected();
    show_message_(message);
}

void GcsLinkGroup::Button22Click() {
    int index = ComboBox1->currentIndex();
    const QString typed = ComboBox1->currentText();
    RefreshPortList();
    if (ComboBox1->count() < index + 1) index = ComboBox1->count() - 1;
    Reselect(index, typed);
}

void GcsLinkGroup::LinkTick() {
    const LinkSecondTexts texts = link_.supervisor().SecondTick();
    Label10->setText(QString::fromStdString(texts.bitrate));
    Label11->setText(QString::fromStdString(texts.packets));
    LinkSilence->setText(QString::fromStdString(texts.silence));
    LinkSilence->setVisible(!texts.silence.empty());
}

}  // namespace sky::console
