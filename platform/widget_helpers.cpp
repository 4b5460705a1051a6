/*
 * Creates labels, buttons, check boxes and combo boxes under a Qt parent, which then owns them,
 * and adjusts a few layout properties of existing ones. ReserveTextWidth leaves a small event
 * filter on the label, so its effect lasts through font changes; the other helpers act once and
 * keep no state.
 */
#include "platform/widget_helpers.h"

#include <QEvent>
#include <algorithm>

namespace sky {
namespace {

// Keeps a label's least width at its text's width in the label's font, which
// a display theme may change.
class TextWidthKeeper : public QObject {
public:
    // The keeper is a child of the label and is deleted with it. least_ is read before Apply first
    // raises the minimum, so a later smaller font can shrink the label again, down to the minimum
    // the caller had set.
    TextWidthKeeper(QLabel* label, QString text)
        : QObject(label), label_(label), text_(std::move(text)), least_(label->minimumWidth()) {
        label->installEventFilter(this);
        Apply();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FontChange) Apply();
        return false;
    }

private:
    void Apply() {
        const QMargins m = label_->contentsMargins();
        const int text = label_->fontMetrics().horizontalAdvance(text_);
        // margin() applies to both sides, hence twice. Text 60, contents margins 2 and 2 and
        // margin 3 give 70; a least_ of 80 would win.
        label_->setMinimumWidth(
            std::max(least_, text + m.left() + m.right() + 2 * label_->margin()));
    }

    QLabel* label_;
    QString text_;
    int least_;
};

}  // namespace

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption,
                        const QString& hint) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    if (!hint.isEmpty()) button->setToolTip(hint);
    return button;
}

QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QString& caption) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

QComboBox* MakeComboBox(QWidget* parent, const char* name, const QStringList& items,
                        const QString& hint) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItems(items);
    if (!hint.isEmpty()) box->setToolTip(hint);
    return box;
}

QStringList ItemList(const std::vector<std::string>& items) {
    QStringList list;
    for (const std::string& item : items) list << QString::fromStdString(item);
    return list;
}

void SelectIndex(QComboBox* box, int index) {
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

void ReserveTextWidth(QLabel* label, const QString& longest) {
    new TextWidthKeeper(label, longest);
}

void KeepPlaceWhenHidden(QWidget* widget) {
    // sizePolicy() returns a copy, so the change takes effect only once it is set again below.
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

int AddCaptionedLabels(QGridLayout* grid, QWidget* parent,
                       std::initializer_list<CaptionedLabel> labels, int columns,
                       int min_value_width) {
    int i = 0;
    for (const CaptionedLabel& l : labels) {
        // With 2 pairs per row, label 3 (counted from 0) goes to row 1, its caption in grid column
        // 2 and its value in 3. columns must be at least 1, as it divides.
        const int row = i / columns, column = (i % columns) * 2;
        grid->addWidget(new QLabel(l.caption, parent), row, column);
        *l.label = MakeLabel(parent, l.name, l.initial);
        if (min_value_width > 0) (*l.label)->setMinimumWidth(min_value_width);
        grid->addWidget(*l.label, row, column + 1);
        ++i;
    }
    // Rounds up: 5 labels in 2 columns use 3 rows, no labels use 0.
    return (i + columns - 1) / columns;
}

}  // namespace sky
