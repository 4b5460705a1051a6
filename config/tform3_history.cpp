/*
 * Lists the stored snapshots, shows the fields of one or the differences between two, and passes
 * restores on to the backup. Selecting rows runs SelectionChanged, which sets source_ through
 * SetSource and fills FieldList; CompareWithBoard fills the same list after a fresh read of the
 * board. The restore and export buttons act on source_, so code that fills FieldList must leave
 * source_ on the configuration shown in the third column. entries_ holds what Reload last fetched,
 * and SetSource looks ids up there.
 */
#include "config/tform3_history.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/dialog_owner.h"
#include "platform/elided_label.h"
#include "platform/widget_helpers.h"

namespace sky::console {
namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Both roles sit on column 0: the snapshot's id in SnapshotList, the block key in FieldList. Ids
// and keys are read back from them, not from the displayed text.
constexpr int kIdRole = Qt::UserRole;
constexpr int kBlockRole = Qt::UserRole + 1;  // the block key as family * 256 + id

// A family value of 1 with id 90 gives 346, and KeyOf turns it back: 346 / 256 = 1, 346 % 256 =
// 90. The id fits in one byte, so two keys cannot share a value.
int KeyValue(BlockKey key) { return static_cast<int>(key.family) * 256 + key.id; }
BlockKey KeyOf(int value) {
    return {static_cast<BlockFamily>(value / 256), static_cast<uint8_t>(value % 256)};
}

// A key without a known block still shows its key text, so the row can be told apart.
QString BlockTitle(BlockKey key) {
    const ConfigBlockInfo* info = FindConfigBlock(key);
    return Text(BlockKeyText(key)) + (info != nullptr ? QString(" ") + info->name : QString());
}

// Column 1 must hold the bare field name, because TickedFields reads it back to say what to
// restore. The caller adds the row to a tree, which then owns it.
QTreeWidgetItem* FieldItem(BlockKey key, const std::string& field, const std::string& a,
                           const std::string& b) {
    auto* item = new QTreeWidgetItem({BlockTitle(key), Text(field), Text(a), Text(b)});
    item->setData(0, kBlockRole, KeyValue(key));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    // The value columns can be narrower than their text, so the tooltip carries the whole value.
    for (int column = 2; column < 4; ++column) item->setToolTip(column, item->text(column));
    return item;
}

}  // namespace

// The backup is the one the "Autopilot Config" window uses, so its busy mark covers both windows:
// a restore started here and a load started there cannot overlap.
ConfigHistoryWindow::ConfigHistoryWindow(ConfigBackup& backup, const TConfigDialogs& dialogs,
                                         QWidget* parent)
    : QWidget(parent, WindowFlagsFrom(parent)), backup_(backup), dialogs_(dialogs) {
    setObjectName("ConfigHistoryWindow");
    setWindowTitle("Configuration history");
    Build();
}

void ConfigHistoryWindow::Build() {
    SnapshotList = new QTreeWidget(this);
    SnapshotList->setObjectName("SnapshotList");
    SnapshotList->setHeaderLabels({"#", "Time (UTC)", "Firmware", "Changes", "Mark"});
    SnapshotList->setRootIsDecorated(false);
    // This mode allows more than two rows to be selected; SelectionChanged settles which of them
    // count.
    SnapshotList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    SnapshotList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    SnapshotList->header()->setStretchLastSection(true);
    SnapshotList->setToolTip("Select one snapshot to see its fields, two to compare them");
    connect(SnapshotList, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });

    FieldList = new QTreeWidget(this);
    FieldList->setObjectName("FieldList");
    FieldList->setHeaderLabels({"Block", "Field", "Value", ""});
    FieldList->setRootIsDecorated(false);
    FieldList->header()->setSectionResizeMode(QHeaderView::Interactive);
    FieldList->header()->setStretchLastSection(true);
    FieldList->setColumnWidth(0, 170);
    FieldList->setColumnWidth(1, 210);
    FieldList->setColumnWidth(2, 150);
    // Ticking a box raises itemChanged, and that is what switches "Restore ticked" on and off.
    connect(FieldList, &QTreeWidget::itemChanged, this, [this] { UpdateButtons(); });

    ViewLabel = new ElidedLabel(this);
    ViewLabel->setObjectName("ViewLabel");
    StatusLabel = new ElidedLabel(this);
    StatusLabel->setObjectName("StatusLabel");

    CompareBoardButton = MakeButton(this, "CompareBoardButton", "Compare with board",
                                    "Read the board and compare it with the selected snapshot");
    RestoreAllButton = MakeButton(this, "RestoreAllButton", "Restore all",
                                  "Write the whole snapshot to the board after you confirm");
    RestoreTickedButton =
        MakeButton(this, "RestoreTickedButton", "Restore ticked",
                   "Write only the ticked fields of the snapshot after you confirm");
    ExportButton = MakeButton(this, "ExportButton", QString::fromUtf8("Export…"),
                              "Save the snapshot as a configuration file");
    connect(CompareBoardButton, &QPushButton::clicked, this, [this] { CompareBoardButtonClick(); });
    connect(RestoreAllButton, &QPushButton::clicked, this, [this] { RestoreAllButtonClick(); });
    connect(RestoreTickedButton, &QPushButton::clicked, this,
            [this] { RestoreTickedButtonClick(); });
    connect(ExportButton, &QPushButton::clicked, this, [this] { ExportButtonClick(); });

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(SnapshotList);
    auto* lower = new QWidget(splitter);
    auto* lower_layout = new QVBoxLayout(lower);
    lower_layout->setContentsMargins(0, 0, 0, 0);
    lower_layout->addWidget(ViewLabel);
    lower_layout->addWidget(FieldList);
    splitter->addWidget(lower);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CompareBoardButton);
    buttons->addStretch(1);
    buttons->addWidget(RestoreAllButton);
    buttons->addWidget(RestoreTickedButton);
    buttons->addWidget(ExportButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addWidget(StatusLabel);
    layout->addLayout(buttons);
    resize(860, 560);  // fits 1280 x 720 with room for the frame
    // Comes last, because it reads both lists and sets all four buttons.
    UpdateButtons();
}

// Brings in the snapshots recorded while the window was hidden, since TForm3 reloads it only while
// it is visible.
void ConfigHistoryWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Reload();
}

// Rebuilds the list from the history and keeps the selection by id. Without a history the list is
// simply empty.
void ConfigHistoryWindow::Reload() {
    ConfigHistory* history = backup_.history();
    // Taken before clear() below deletes the rows that hold the selection.
    const std::vector<int64_t> selected = SelectedIds();
    entries_ = history != nullptr ? history->List(kUnknownBoard) : std::vector<HistoryEntry>{};
    StatusLabel->setText(history != nullptr && !history->Writable() ? Text(history->RefusalText())
                                                                    : QString());
    StatusLabel->setToolTip(StatusLabel->text());
    // Clearing and reselecting rows would otherwise run SelectionChanged, which refills FieldList
    // and so loses the user's ticks.
    const QSignalBlocker quiet(SnapshotList);
    SnapshotList->clear();
    // Walked from the back, so the last entry of the history's list becomes the top row.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        const StoredSnapshot& s = it->stored;
        auto* item = new QTreeWidgetItem({QString::number(s.id), Text(UtcText(s.taken_s)),
                                          Text(FirmwareText(s)), Text(it->changes), Text(s.mark)});
        item->setData(0, kIdRole, QVariant::fromValue<qlonglong>(s.id));
        // The times differ when the same configuration was found again later; only then does the
        // tooltip add anything.
        if (s.seen_s != s.taken_s) {
            item->setToolTip(1, "Last found the same: " + Text(UtcText(s.seen_s)));
        }
        SnapshotList->addTopLevelItem(item);
        // setSelected has no effect on a row outside a tree, so this follows addTopLevelItem.
        if (std::find(selected.begin(), selected.end(), s.id) != selected.end()) {
            item->setSelected(true);
        }
    }
    if (entries_.empty()) ViewLabel->setText("No snapshot of this board's configuration yet.");
    UpdateButtons();
}

void ConfigHistoryWindow::SelectSnapshot(int64_t id) { SelectRow(id); }

// Deselects every other row, so an id that is not listed leaves nothing selected. Unless signals
// are blocked, the change runs SelectionChanged.
void ConfigHistoryWindow::SelectRow(int64_t id) {
    for (int i = 0; i < SnapshotList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = SnapshotList->topLevelItem(i);
        const bool match = item->data(0, kIdRole).toLongLong() == id;
        item->setSelected(match);
        if (match) SnapshotList->scrollToItem(item);
    }
}

std::vector<int64_t> ConfigHistoryWindow::SelectedIds() const {
    std::vector<int64_t> ids;
    for (QTreeWidgetItem* item : SnapshotList->selectedItems()) {
        ids.push_back(item->data(0, kIdRole).toLongLong());
    }
    std::sort(ids.begin(), ids.end());  // the older first
    return ids;
}

// Makes a listed snapshot the one that restores and exports take. source_ is cleared first, so
// after a false return it is empty and UpdateButtons turns those buttons off. A snapshot that
// cannot be parsed leaves its reason in ViewLabel.
bool ConfigHistoryWindow::SetSource(int64_t id) {
    source_.reset();
    source_title_.clear();
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [id](const HistoryEntry& e) { return e.stored.id == id; });
    if (it == entries_.end()) return false;
    ConfigFileResult parsed = SnapshotConfig(it->stored);
    if (!parsed.config) {
        ViewLabel->setText("Snapshot " + QString::number(id) +
                           " cannot be read: " + Text(parsed.error));
        return false;
    }
    source_ = std::move(parsed.config);
    source_title_ = "snapshot " + QString::number(id);
    return true;
}

// The oldest selected snapshot becomes the source and is compared with the newest. With 4, 7 and 9
// selected, 4 is compared with 9, and 7 plays no part.
void ConfigHistoryWindow::SelectionChanged() {
    const std::vector<int64_t> ids = SelectedIds();
    FieldList->clear();
    if (ids.empty() || !SetSource(ids.front())) {
        // Cleared only when nothing is selected; otherwise the label may hold the reason SetSource
        // has just written.
        if (ids.empty()) ViewLabel->clear();
        UpdateButtons();
        return;
    }
    if (ids.size() == 1) {
        FieldList->setHeaderLabels({"Block", "Field", "Value", ""});
        ShowFields(*source_);
        ViewLabel->setText("The fields of " + source_title_ + ". Tick fields to restore them.");
    } else {
        // Copies, because the next SetSource overwrites source_ and its title. The call after it
        // puts the older snapshot back, as that is the one restores take.
        const TConfigSnapshot older = *source_;
        const QString older_title = source_title_;
        std::optional<TConfigSnapshot> newer;
        if (SetSource(ids.back())) newer = source_;
        SetSource(ids.front());
        if (!newer) return;
        FieldList->setHeaderLabels({"Block", "Field", "Snapshot " + QString::number(ids.front()),
                                    "Snapshot " + QString::number(ids.back())});
        const auto differences = CompareConfigs(*newer, older);
        // CompareConfigs puts its first argument in `board`: swap to older, newer.
        std::vector<FieldDifference> shown;
        // A field that is 100 in the older and 150 in the newer snapshot arrives as board 150,
        // file 100. After the swap the third column shows 100 and the fourth 150.
        for (FieldDifference d : differences) {
            std::swap(d.board, d.file);
            shown.push_back(std::move(d));
        }
        ShowDifferences(shown);
        // %1 stands twice in the text and one arg call fills both, so the label names the same
        // snapshot as compared and as restored.
        ViewLabel->setText(QString("%1 compared with snapshot %2: %3 differ. Restores take %1.")
                               .arg(older_title)
                               .arg(ids.back())
                               .arg(Text(FieldCountText(shown.size()))));
    }
    UpdateButtons();
}

void ConfigHistoryWindow::ShowFields(const TConfigSnapshot& config) {
    // Blocked so that filling the list cannot run UpdateButtons, which goes through all the rows,
    // again for each row added.
    const QSignalBlocker quiet(FieldList);
    for (const TSavedBlock& block : config.blocks) {
        const ConfigBlockInfo* info = FindConfigBlock(block.key);
        // A block that is not known has no field descriptions to show, so it gets no rows; it is
        // still part of source_.
        if (info == nullptr) continue;
        for (const FieldText& f : DescribeFields(*info, block.raw)) {
            FieldList->addTopLevelItem(FieldItem(block.key, f.name, f.value, ""));
        }
    }
}

// a: the snapshot restores take (in `board`), b: what it is compared with.
void ConfigHistoryWindow::ShowDifferences(const std::vector<FieldDifference>& differences) {
    const QSignalBlocker quiet(FieldList);
    for (const FieldDifference& d : differences) {
        // An empty value in the source column is spelled out as "not present", since this is the
        // side a restore takes. An empty value on the other side stays blank.
        FieldList->addTopLevelItem(
            FieldItem(d.key, d.field, d.board.empty() ? "not present" : d.board, d.file));
    }
}

void ConfigHistoryWindow::CompareBoardButtonClick() {
    const std::vector<int64_t> ids = SelectedIds();
    // source_ may come from an earlier comparison instead of the selected row, so it is set again
    // here. With several rows selected the oldest is used.
    if (ids.empty() || !SetSource(ids.front())) return;
    CompareWithBoard(*source_, source_title_, ids.front());
}

// Also takes a snapshot that is not stored, with id 0. No row is selected then, so "Compare with
// board" is disabled, while the restore and export buttons work from source_. When the board
// cannot be read, the user has already been told and the list is not refilled.
void ConfigHistoryWindow::CompareWithBoard(const TConfigSnapshot& snapshot, const QString& title,
                                           int64_t id) {
    if (backup_.busy()) return;
    const auto board = backup_.ReadWholeBoard("Nothing was compared.");
    if (!board) return;
    {
        // Reload's own blocker puts back the state it found, so signals stay blocked for the two
        // selection calls after it. Otherwise they would run SelectionChanged, which resets
        // source_ and refills the list.
        const QSignalBlocker quiet(SnapshotList);
        Reload();  // the read is in the history now
        SnapshotList->clearSelection();
        if (id != 0) SelectRow(id);
    }
    // Set directly, because SetSource finds only snapshots held in entries_.
    source_ = snapshot;
    source_title_ = title;
    FieldList->clear();
    // Raises the first letter for the heading: "snapshot 12" becomes "Snapshot 12".
    FieldList->setHeaderLabels(
        {"Block", "Field", title.left(1).toUpper() + title.mid(1), "Board now"});
    // CompareConfigs(board, snapshot) gives board in `board`, snapshot in `file`.
    std::vector<FieldDifference> shown;
    for (FieldDifference d : CompareConfigs(*board, snapshot)) {
        std::swap(d.board, d.file);
        shown.push_back(std::move(d));
    }
    ShowDifferences(shown);
    ViewLabel->setText(
        QString("%1 compared with the board now: %2 differ. Tick fields to restore them.")
            .arg(title.left(1).toUpper() + title.mid(1))
            .arg(Text(FieldCountText(shown.size()))));
    UpdateButtons();
}

// The ticks live only in the rows, so refilling FieldList drops them. The block comes from the
// stored key, since the title in column 0 is meant for reading.
std::vector<FieldRef> ConfigHistoryWindow::TickedFields() const {
    std::vector<FieldRef> fields;
    for (int i = 0; i < FieldList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = FieldList->topLevelItem(i);
        if (item->checkState(0) != Qt::Checked) continue;
        fields.push_back({KeyOf(item->data(0, kBlockRole).toInt()), item->text(1).toStdString()});
    }
    return fields;
}

void ConfigHistoryWindow::RestoreAllButtonClick() {
    if (!source_) return;
    // An empty field list asks for the whole snapshot.
    backup_.RestoreSnapshot(*source_, {});
}

void ConfigHistoryWindow::RestoreTickedButtonClick() {
    const std::vector<FieldRef> fields = TickedFields();
    // The test for an empty list matters: RestoreSnapshot takes one as the whole snapshot, so with
    // nothing ticked it would offer to restore every field.
    if (!source_ || fields.empty()) return;
    backup_.RestoreSnapshot(*source_, fields);
}

// Writes source_ as it stands and does not read the board, so it needs no connection.
void ConfigHistoryWindow::ExportButtonClick() {
    if (!source_) return;
    const QString path = dialogs_.save_path();
    if (path.isEmpty()) return;
    if (const auto error = WriteConfigFile(path.toStdString(), *source_)) {
        dialogs_.show_error(Text(*error));
        return;
    }
    dialogs_.show_message(QString("The %1 was saved to \"%2\".").arg(source_title_, path));
}

// Must run after each change of source_, the selection or the ticks, since the buttons are enabled
// from all three.
void ConfigHistoryWindow::UpdateButtons() {
    const bool source = source_.has_value();
    RestoreAllButton->setEnabled(source);
    ExportButton->setEnabled(source);
    RestoreTickedButton->setEnabled(source && !TickedFields().empty());
    CompareBoardButton->setEnabled(!SelectedIds().empty());
}

}  // namespace sky::console
