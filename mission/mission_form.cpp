/*
 * Runs the mission window: clicks, received messages and a 300 ms timer all act on one mission
 * list, which holds the lines, the selection and a separate edited item. The editing buttons move
 * the field texts into the edited item and from there into the list, and RebuildMissionList then
 * redraws the list box, map path, terrain check and summary. A transfer is started by a button and
 * carried on by the timer and by incoming items, and ReportTransfer shows how it ended. Where code
 * moves the list box selection, its signals are blocked so that the click handler does not run.
 */
#include "mission/mission_form.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include "mission/mission_editor.h"
#include "mission/mission_file.h"
#include "mission/mission_status.h"
#include "mission/mission_text.h"
#include "mission/mission_walk.h"
#include "mission/named_widgets.h"
#include "platform/elided_label.h"

namespace sky::console {
namespace {

// TrackMission compares the reported flight mode with this value before it locks the list and
// follows the board's line.
constexpr uint8_t kAutoMode = 6;

// Milliseconds since the first call, for transfers without an injected clock.
TMissionTransfer::Clock SteadyClock() {
    // The lambda shares ownership of the timer, so the timer outlives this function and copies of
    // the clock count from the same start.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return static_cast<uint64_t>(timer->elapsed()); };
}

}  // namespace

// The order of construction matters: the map panel is given the timer, and the survey tool is
// given the map. The first rebuild uses the map, the terrain controls and the list box, so it
// waits until they all exist, and the timer starts last so that the first tick finds a complete
// window.
TForm2::TForm2(TLink& link, SettingsAccess& settings, TMapTiles tiles,
               LinkPortFactory make_nmea_port, const PortNameProvider& port_names,
               TMissionDialogs dialogs, UtcClock clock, TMissionTransfer::Clock transfer_clock,
               QWidget* parent)
    : QWidget(parent),
      link_(link),
      settings_(settings),
      dialogs_(WithStandardDialogs(std::move(dialogs), this)),
      transfer_(link.builder, transfer_clock ? std::move(transfer_clock) : SteadyClock()) {
    setWindowTitle("Talvane Q Mission Control");
    Timer1 = new QTimer(this);
    Timer1->setInterval(300);
    connect(Timer1, &QTimer::timeout, this, &TForm2::Timer1Timer);
    map_ = new TMapPanel(link_, settings_, std::move(tiles), *Timer1, this);
    connect(map_, &TMapPanel::HomeChanged, this, &TForm2::RebuildMissionList);
    terrain_ = new TTerrainControls(settings_, dialogs_.choose_elevation_folder, this);
    connect(terrain_, &TTerrainControls::FolderChanged, this, &TForm2::RebuildMissionList);
    // The survey tool reaches the mission list through these hooks. They look at the members when
    // called, so a speed source set after construction is used, and without one the speed is
    // nullopt.
    survey_ = new TSurveyTool(
        *map_,
        TSurveyHooks{
            .room = [this](TSurveyPlacement placement) { return SurveyRoom(list_, placement); },
            .place = [this](std::span<const TMissionItem> lines,
                            TSurveyPlacement how) { return PlaceSurveyLines(lines, how); },
            .selected_line = [this] { return static_cast<int>(list_.selected); },
            .cruise_speed_kmh = [this] { return cruise_speed_ ? cruise_speed_() : std::nullopt; },
        },
        this);
    nmea_ = new TNmeaOutput(std::move(make_nmea_port), port_names, dialogs_.show_error,
                            std::move(clock), this);
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    layout->addLayout(left);
    // The controls must exist before the rows below take them. Adding them to the layouts also
    // makes this window their parent, which deletes them with it.
    BuildMissionPart();
    left->addWidget(ComboBox1);
    auto* field_row = new QHBoxLayout;
    for (QLineEdit* f : fields_) field_row->addWidget(f);
    left->addLayout(field_row);
    auto* edit_row = new QHBoxLayout;
    for (QPushButton* b : {Button2, Button3, Button4, Button5}) edit_row->addWidget(b);
    left->addLayout(edit_row);
    left->addWidget(new QLabel("Mission Listing (click to modify):"));
    left->addWidget(ListBox1, 1);
    auto* file_row = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{Label4, Button6, Button7, Button8, Button9}) {
        file_row->addWidget(w);
    }
    left->addLayout(file_row);
    left->addWidget(HomeSource);
    left->addWidget(Label8);
    left->addWidget(TransferStatus);
    left->addWidget(terrain_);
    left->addWidget(nmea_);
    layout->addWidget(map_);

    RebuildMissionList();
    // Gives the edited item the command of the first chooser entry and shows the fields it uses;
    // BuildMissionPart left all four hidden.
    ComboBox1Change();
    Timer1->start();
}

void TForm2::BuildMissionPart() {
    ComboBox1 = Named(new QComboBox, "ComboBox1");
    ComboBox1->setEditable(true);
    // A code may be typed as well as chosen. Typed texts are not added as entries, so the indexes
    // from ChooserIndexOf stay right.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    for (const std::string& entry : CommandChooserEntries()) {
        ComboBox1->addItem(QString::fromStdString(entry));
    }
    ComboBox1->setCurrentIndex(0);
    // This signal comes from a choice by the user, not from setCurrentIndex. Choosing the same
    // entry again also sets the fields back to 0.
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    // The signal also comes when the box merely loses focus. Comparing with the text applied last
    // keeps that from clearing parameters the user has already typed.
    connect(ComboBox1->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (ComboBox1->currentText() != applied_chooser_text_) ComboBox1Change();
    });

    const char* names[] = {"p1t", "p2t", "p3t", "p4t"};
    const char* hints[] = {"P1", "P2", "P3", "P4"};
    for (int i = 0; i < 4; ++i) {
        fields_[i] = Named(new QLineEdit("0"), names[i], hints[i]);
        fields_[i]->setVisible(false);
    }
    ListBox1 = Named(new QListWidget, "ListBox1");
    // A click on the line already selected copies it into the editor again.
    connect(ListBox1, &QListWidget::currentRowChanged, this, &TForm2::ListBox1Click);
    connect(ListBox1, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { ListBox1Click(ListBox1->row(item)); });
    Button2 = NamedButton("MOD", "Button2", "Modify selected line");
    Button3 = NamedButton("Above", "Button3", "Add this line above selected");
    Button4 = NamedButton("Below", "Button4", "Add this line below selected");
    Button5 = NamedButton("Del", "Button5", "Delete selected line");
    Button6 = NamedButton("Load...", "Button6", "Load from file");
    Button7 = NamedButton("Save...", "Button7", "Save to file");
    Button8 = NamedButton("Write", "Button8", "Upload the mission to the board");
    Button9 = NamedButton("Read", "Button9", "Read the mission data from the board");
    Label4 = Named(new QLabel("0"), "Label4");
    // A long text is cut short with "…" (the tooltip has it whole) rather
    // than widening the window.
    Label8 = Named(new ElidedLabel, "Label8");
    HomeSource = Named(new ElidedLabel, "HomeSource");
    TransferStatus = Named(new ElidedLabel, "TransferStatus");
    connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm2::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm2::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm2::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TForm2::Button6Click);
    connect(Button7, &QPushButton::clicked, this, &TForm2::Button7Click);
    connect(Button8, &QPushButton::clicked, this, &TForm2::Button8Click);
    connect(Button9, &QPushButton::clicked, this, &TForm2::Button9Click);
}

// Read from the telemetry at each call, so a rebuild after a home change works with the new
// position.
TLatLon TForm2::Home() const { return {link_.telemetry.home_lat, link_.telemetry.home_lon}; }

// ---- Mission list and editor ----

void TForm2::RebuildMissionList() {
    {
        // Clearing and refilling would emit currentRowChanged, and ListBox1Click would then
        // replace what the user is editing. The inner scope lifts the block once the rows and the
        // selection are in place.
        QSignalBlocker block(ListBox1);
        ListBox1->clear();
        for (size_t i = 0; i < list_.count; ++i) {
            ListBox1->addItem(QString::fromStdString(MissionLineText(i, list_.items[i])));
        }
        ListBox1->setCurrentRow(list_.selected);
    }
    TMissionPath path = ExpandPath(list_.Lines(), Home());
    // Only the points are moved out; point_count and distance_m are separate members and are still
    // read below.
    map_->SetPath(std::move(path.points));
    terrain_->Update(list_.Lines(), Home(), HomeFromBoard());
    // The low legs come from the terrain check, so Update has to run first with the same lines and
    // home.
    map_->SetLowLegs(terrain_->LowLegs());
    HomeSource->setText(QString::fromStdString(HomeSourceText(HomeFromBoard())));
    Label8->setText(QString::fromStdString(
        FromHomeText(MissionSummaryText(path.point_count, path.distance_m), HomeFromBoard())));
    // Comes last, so that the window already shows the new state when the message appears.
    if (path.TooManyPoints()) {
        dialogs_.show_message(QString::fromStdString(TooManyPointsText(path.point_count)));
    }
}

void TForm2::ShowEditFields() {
    // Follows the command being edited, which can differ from that of the selected line until the
    // edit is stored.
    TEditorVisible visible = VisibleEditorFields(list_.edited.command);
    for (int i = 0; i < 4; ++i) fields_[i]->setVisible(visible[i]);
}

void TForm2::ShowItem() {
    if (auto index = ChooserIndexOf(list_.edited.command)) {
        QSignalBlocker block(ComboBox1);
        ComboBox1->setCurrentIndex(*index);
        // Recording the text as applied keeps a later loss of focus from taking it for a new
        // choice and setting the fields to 0. For a code without an entry, both the chooser and
        // this text stay as they are.
        applied_chooser_text_ = ComboBox1->currentText();
    }
    TEditorTexts texts = EditorTextsOf(list_.edited);
    for (int i = 0; i < 4; ++i) {
        if (texts[i]) fields_[i]->setText(QString::fromStdString(*texts[i]));
    }
    if (auto point = ItemMapPoint(list_.edited, Home())) map_->view().CenterMapOn(*point);
    ShowEditFields();
}

bool TForm2::ReadEditorFields() {
    std::array<std::string, 4> texts;
    for (int i = 0; i < 4; ++i) texts[i] = fields_[i]->text().toStdString();
    // The edited item is unchanged on an error, so the button handlers can simply stop on false
    // and the list keeps its lines.
    if (auto error = ReadEditor(texts, list_.edited)) {
        dialogs_.show_error(QString::fromStdString(error->message));
        return false;
    }
    return true;
}

// The survey's lines go in like lines added with Above (or replace the
// mission); the first of them is selected and shown.
EditResult TForm2::PlaceSurveyLines(std::span<const TMissionItem> lines,
                                    TSurveyPlacement placement) {
    const EditResult result = PlaceSurvey(list_, lines, placement);
    // Without Done nothing is redrawn, and the caller gets the reason as the result.
    if (result != EditResult::Done) return result;
    RebuildMissionList();
    // ShowItem displays the edited item, not the selected line, so the line has to be copied over
    // first.
    list_.edited = list_.items[list_.selected];
    ShowItem();
    return result;
}

void TForm2::ReportEdit(EditResult result) {
    if (result == EditResult::Full) {
        dialogs_.show_message("The mission already has 200 lines; delete a line first.");
    }
    // Runs for every result, also when a full list took no new line.
    RebuildMissionList();
}

void TForm2::ComboBox1Change() {
    // Stored before the conversion, so that a bad text is reported once: when the focus leaves the
    // box later, the text counts as already applied. A typed 300 lies outside 0..255, so it brings
    // the error and leaves the edited command and the fields alone.
    applied_chooser_text_ = ComboBox1->currentText();
    auto command = CommandFromChooserText(applied_chooser_text_.toStdString());
    if (auto* error = std::get_if<TConversionError>(&command)) {
        dialogs_.show_error(QString::fromStdString(error->message));
        return;
    }
    list_.edited.command = std::get<uint8_t>(command);
    // The numbers belonged to the previous command and could mean something else for the new one,
    // so all four start again at 0, the hidden ones included.
    for (QLineEdit* f : fields_) f->setText("0");
    ShowEditFields();
}

void TForm2::ListBox1Click(int row) {
    if (row < 0 || !list_.SelectLine(static_cast<uint8_t>(row))) return;
    ShowItem();
}

void TForm2::Button2Click() {
    // Modify takes no argument and works from the edited item, so the fields have to be read into
    // it first. The two insert buttons follow the same order.
    if (!ReadEditorFields()) return;
    list_.Modify();
    RebuildMissionList();
}

void TForm2::Button3Click() {
    if (!ReadEditorFields()) return;
    ReportEdit(list_.InsertAbove());
}

void TForm2::Button4Click() {
    if (!ReadEditorFields()) return;
    ReportEdit(list_.InsertBelow());
}

void TForm2::Button5Click() {
    // Unlike the insert buttons, a delete that is refused shows no message.
    if (list_.DeleteSelected() == EditResult::Done) RebuildMissionList();
}

void TForm2::Button6Click() {
    QString path = dialogs_.open_mission_path();
    // An empty path, as from a cancelled dialog, loads nothing.
    if (!path.isEmpty()) ApplyLoadedFile(path.toStdString());
}

void TForm2::ApplyLoadedFile(const std::string& path) {
    auto loaded = LoadMissionFile(path);
    // A file that cannot be read leaves the mission list with its old lines.
    if (auto* error = std::get_if<std::string>(&loaded)) {
        dialogs_.show_error(QString::fromStdString(*error));
        RebuildMissionList();
        return;
    }
    const TMissionFileContents& contents = std::get<TMissionFileContents>(loaded);
    list_.Assign(contents.lines);
    RebuildMissionList();
    // The first line exists because decoding yields at least an end marker. It is copied by hand,
    // since the rebuild blocks the signal that would otherwise bring it into the editor.
    list_.edited = list_.items[0];
    ShowItem();
    if (!contents.had_end_marker) {
        dialogs_.show_message(
            "The file holds no mission end marker in its first 200 lines; "
            "the mission list was cleared.");
    }
}

void TForm2::Button7Click() {
    QString path = dialogs_.save_mission_path();
    if (path.isEmpty()) return;
    if (auto error = SaveMissionFile(path.toStdString(), list_.Lines())) {
        dialogs_.show_error(QString::fromStdString(*error));
    }
}

// ---- Transfer ----

// A watched link takes no transfers: the reason instead of a read that fails
// after its retries (the buttons are disabled, but a click may come first).
bool TForm2::RefuseWhileWatching() {
    if (!link_.flags.watching) return false;
    // Besides setting the buttons, this call puts the reason into the status line.
    ShowTransferButtons();
    return true;
}

void TForm2::Button8Click() {
    if (RefuseWhileWatching()) return;
    // Both questions come before the status is cleared and the write starts, so a refusal leaves
    // the last outcome on show and sends nothing. An empty list skips the altitude question.
    TAltitudeCheck check = CheckAltitude(list_.Lines());
    if (list_.count != 0 && check.warning && !dialogs_.confirm_low_altitude()) return;
    if (auto question = terrain_->WriteQuestion(list_.Lines(), Home(), HomeFromBoard())) {
        if (!dialogs_.confirm_terrain(*question)) return;
    }
    TransferStatus->clear();
    transfer_.StartWrite(list_.Lines());
    ShowTransferButtons();
    // If the write has an outcome already, it is shown now rather than at the next tick.
    ReportTransfer();
}

void TForm2::Button9Click() {
    if (RefuseWhileWatching()) return;
    TransferStatus->clear();
    transfer_.StartRead(list_);
    ShowTransferButtons();
}

void TForm2::OnMissionItem(Payload item) {
    // The list box and the editor are refreshed once, on completion, not for each item on the way.
    if (transfer_.OnMissionItem(item, list_) == ItemOutcome::Completed) {
        RebuildMissionList();
        ShowItem();
    }
    ReportTransfer();
}

void TForm2::ShowTransferButtons() {
    bool enabled = TransferButtonsEnabled(link_.flags.connected, transfer_);
    // A watched link takes no transfers; the status says why.
    const bool watching = link_.flags.watching;
    // Written again at each call while watching, so it takes the place of an earlier outcome.
    if (watching) TransferStatus->setText(QString::fromLatin1(kWatchingText));
    Button8->setEnabled(enabled && !watching);
    Button9->setEnabled(enabled && !watching);
    Button8->setText(QString::fromStdString(transfer_.WriteCaption()));
}

// A transfer that ended says so, and one that failed says it in a box too;
// the status stays until the next transfer starts.
void TForm2::ReportTransfer() {
    // This runs at every tick, so it relies on getting an outcome only once; otherwise one failure
    // would open a box every 300 ms.
    std::optional<TTransferOutcome> outcome = transfer_.TakeOutcome();
    if (!outcome) return;
    ShowTransferButtons();
    const QString text = QString::fromStdString(TransferOutcomeText(*outcome));
    TransferStatus->setText(text);
    if (outcome->ok()) return;
    // A box is a nested event loop: never inside the receive path, which an
    // answer of the write's check may have come through.
    if (link_.Feeding()) {
        // The text is captured by copy because this call has returned by the time the box opens.
        // Naming this window as the context drops the box if the window is destroyed first.
        QTimer::singleShot(0, this, [this, text] { dialogs_.show_error(text); });
    } else {
        dialogs_.show_error(text);
    }
}

// ---- Map, GPS and the timer ----

void TForm2::OnGpsMessage() {
    nmea_->SendNmeaFix(link_.telemetry);
    map_->OnGpsMessage();
}

void TForm2::OnHomeChanged() { RebuildMissionList(); }

void TForm2::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Not when the window system restores it: only when it is opened.
    if (!event->spontaneous()) emit Opened();
}

void TForm2::LoadTerrainSettings() {
    terrain_->LoadSettings();
    // The terrain check has to run again with the folder and limit just loaded.
    RebuildMissionList();
}

void TForm2::OpenOnHome() {
    // The centre is set first, so the redraw at the end shows the surroundings of the new home.
    map_->view().SetCentre(Home());
    RebuildMissionList();
    map_->RedrawMap();
}

void TForm2::TrackMission() {
    const TTelemetry& t = link_.telemetry;
    // Following needs both the map's tracking option and the auto mode. The editor is then
    // refilled from the board's line at each tick, so the list and the edit and file buttons are
    // locked meanwhile. Write and Read are left out here because ShowTransferButtons governs them.
    bool tracking = map_->TrackingMission() && t.flight_mode == kAutoMode;
    for (QWidget* w : std::initializer_list<QWidget*>{ListBox1, Button2, Button3, Button4, Button5,
                                                      Button6, Button7}) {
        w->setEnabled(!tracking);
    }
    if (tracking && list_.SelectLine(t.mission_line)) {
        // Without the block, ListBox1Click would select and show the same line a second time.
        QSignalBlocker block(ListBox1);
        ListBox1->setCurrentRow(list_.selected);
        ShowItem();
    }
}

void TForm2::Timer1Timer() {
    Label4->setText(QString::number(list_.selected));
    // Only the field texts follow the map centre; the mission changes when the user presses MOD,
    // Above or Below. Fields without a text for this command keep what they have.
    if (map_->CopyingToActions()) {
        TEditorTexts texts =
            CentreToEditorTexts(list_.edited.command, map_->view().centre(), Home());
        for (int i = 0; i < 4; ++i) {
            if (texts[i]) fields_[i]->setText(QString::fromStdString(*texts[i]));
        }
    }
    ShowTransferButtons();
    transfer_.Tick();
    // The tick may change the caption set just before, so it is set again, and an outcome of this
    // tick is reported right after it.
    Button8->setText(QString::fromStdString(transfer_.WriteCaption()));
    ReportTransfer();
    map_->ShowMode(link_.telemetry.flight_mode);
    // Showing the followed line can move the map centre, so this comes before the map's own tick.
    TrackMission();
    map_->MapTick();
}

}  // namespace sky::console
