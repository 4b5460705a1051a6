#pragma once
// Small builders for the main window's controls: each control gets its
// component name as objectName, its caption and its hint in one call.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

namespace sky {

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text);
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption,
                        const QString& hint = {});
QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QString& caption);
QComboBox* MakeComboBox(QWidget* parent, const char* name, const QStringList& items,
                        const QString& hint = {});
// A rate selector: items "off", "1", "2", "5", "10", hint "Updates per second".
QComboBox* MakeRateSelector(QWidget* parent, const char* name);

// Selects an item; an index outside the items leaves no selection.
void SelectIndex(QComboBox* box, int index);

// Keeps a hidden widget's place in its layout, so nothing jumps when a
// group appears or disappears.
void KeepPlaceWhenHidden(QWidget* widget);

}  // namespace sky
