#pragma once
// Small builders for the windows' controls: each control gets its component
// name as objectName, its caption and its hint in one call.

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <initializer_list>
#include <string>
#include <vector>

namespace sky {

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text);
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption,
                        const QString& hint = {});
QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QString& caption);
QComboBox* MakeComboBox(QWidget* parent, const char* name, const QStringList& items,
                        const QString& hint = {});
// The items of a selector as a core lists them.
QStringList ItemList(const std::vector<std::string>& items);

// A value label with its caption beside it.
struct CaptionedLabel {
    QLabel** label;
    const char* name;
    const char* caption;
    const char* initial;
};

// Lays the labels out in `columns` pairs of caption and value, row by row,
// from row 0 of the grid; returns the number of rows used.
int AddCaptionedLabels(QGridLayout* grid, QWidget* parent,
                       std::initializer_list<CaptionedLabel> labels, int columns,
                       int min_value_width = 0);

// The label is never narrower than `longest` in its font, also after its
// font changes (larger values in daylight): a value it shows is never cut.
void ReserveTextWidth(QLabel* label, const QString& longest);

// Selects an item; an index outside the items leaves no selection.
void SelectIndex(QComboBox* box, int index);

// Keeps a hidden widget's place in its layout, so nothing jumps when a
// group appears or disappears.
void KeepPlaceWhenHidden(QWidget* widget);

}  // namespace sky
