#pragma once
// "History…" of the "Autopilot Config" window: the board's configuration
// snapshots, newest first. One selected shows its fields; two selected are
// compared field by field; "Compare with board" compares the selected one
// with what the board holds now. Ticked fields, or the whole snapshot, are
// restored through the steps of "Load configuration…"; "Export…" writes the
// snapshot as a configuration file.

#include <QWidget>
#include <optional>

#include "config/config_history.h"
#include "config/tform3_backup.h"
#include "config/tform3_dialogs.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace sky::console {

class ConfigHistoryWindow : public QWidget {
    Q_OBJECT
public:
    ConfigHistoryWindow(ConfigBackup& backup, const TConfigDialogs& dialogs,
                        QWidget* parent = nullptr);

    // Reads the history again; keeps the selection where it can.
    void Reload();
    // Selects a snapshot of the list (its id) and shows it.
    void SelectSnapshot(int64_t id);
    // Compares a snapshot with the board now; `title` names it, and the
    // list keeps its row (id) selected when it has one.
    void CompareWithBoard(const TConfigSnapshot& snapshot, const QString& title, int64_t id = 0);

    QTreeWidget* SnapshotList;  // #, time, firmware, changes, mark
    QTreeWidget* FieldList;     // block, field, A, B; the first column ticks
    QLabel* ViewLabel;          // what the field list shows
    QLabel* StatusLabel;        // a settings file that stores nothing
    QPushButton* CompareBoardButton;
    QPushButton* RestoreAllButton;
    QPushButton* RestoreTickedButton;
    QPushButton* ExportButton;

    void CompareBoardButtonClick();
    void RestoreAllButtonClick();
    void RestoreTickedButtonClick();
    void ExportButtonClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Build();
    void SelectionChanged();
    void SelectRow(int64_t id);
    void ShowFields(const TConfigSnapshot& config);
    void ShowDifferences(const std::vector<FieldDifference>& differences);
    std::vector<int64_t> SelectedIds() const;
    // The snapshot that restores and exports act on: the selected one, the
    // older of two selected, or the one compared with the board.
    bool SetSource(int64_t id);
    std::vector<FieldRef> TickedFields() const;
    void UpdateButtons();

    ConfigBackup& backup_;
    const TConfigDialogs& dialogs_;
    std::vector<HistoryEntry> entries_;
    std::optional<TConfigSnapshot> source_;
    QString source_title_;
};

}  // namespace sky::console
