/*
 * Runs the voice pack editor window, which turns the paths in the grid into a pack image that can
 * be saved, loaded and played. The grid's path column is the only store of the paths: compiling
 * and saving read them from there, and loading writes them back. Compiling and loading both
 * replace image_, which the size column, playback and saving then use. The flag compiled_ and the
 * enabled state of Button3 say what may be done with that image, and SetCompiled changes the two
 * together. User actions pass through RunAction, so an exception ends the action and not the
 * program.
 */
#include "voicebinder/voice_editor_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <filesystem>

#include "platform/audio_out.h"
#include "voicebinder/editor_dialogs.h"
#include "voicebinder/gsm_codec.h"
#include "voicebinder/voice_compiler.h"
#include "voicebinder/voice_pack.h"

namespace sky::voice {

namespace {

// Playback is polled, so the timer can run on for up to about 100 ms after the sound ends.
constexpr int kPlayPollMs = 100;
constexpr const char* kNoAudioOutput = "No audio output found - the slots cannot be played";

// The length is passed explicitly because a string_view need not end in a zero byte.
QString SlotName(int slot) {
    std::string_view name = VoiceSlotName(slot);
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// The name field holds single bytes; characters outside Latin-1 become '?'.
std::string ProjectNameBytes(const QString& text) { return text.toLatin1().toStdString(); }

}  // namespace

TForm1::TForm1(TGsmCodec& codec, AudioOut& audio, TEditorDialogs& dialogs, QWidget* parent)
    : QWidget(parent), codec_(codec), audio_(audio), dialogs_(dialogs) {
    // The order matters: FillGrid needs the table made here, and the loop below needs the items
    // FillGrid creates, since item() returns null for a cell that was never set.
    BuildControls();
    FillGrid();
    if (!audio_.IsOpen()) {
        for (int k = 0; k < kVoiceSlotCount; ++k) {
            QTableWidgetItem* play = StringGrid1->item(k, kPlay);
            play->setFlags(play->flags() & ~Qt::ItemIsEnabled);
        }
        Report(kNoAudioOutput);
    }
}

void TForm1::BuildControls() {
    setWindowTitle("Talvane Q VoicePack Editor");
    resize(760, 640);

    StringGrid1 = new QTableWidget(kVoiceSlotCount, kColumnCount, this);
    StringGrid1->setObjectName("StringGrid1");
    StringGrid1->setHorizontalHeaderLabels({"#", "Name", "Size", ">", "X", "Path"});
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    // Paths change through the dialogs only. Typing into a cell would change a path without the
    // SetCompiled call that marks the image as outdated.
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setFocusPolicy(Qt::NoFocus);
    StringGrid1->horizontalHeader()->setStretchLastSection(true);
    StringGrid1->verticalHeader()->setDefaultSectionSize(20);
    for (int c : {kNumber, kPlay, kDelete}) StringGrid1->setColumnWidth(c, 32);
    StringGrid1->setColumnWidth(kName, 180);
    StringGrid1->setColumnWidth(kSize, 64);
    // Qt passes row before column and does not count the header, while the handler takes column
    // first and counts the header as row 0. A click on the first slot arrives as row 0, is passed
    // on as row 1, and SelectCell turns it back into slot 0.
    connect(StringGrid1, &QTableWidget::cellClicked, this,
            [this](int row, int col) { StringGrid1SelectCell(col, row + 1); });

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setMaximumHeight(140);

    Edit1 = new QLineEdit("Project1", this);
    Edit1->setObjectName("Edit1");
    // Latin-1 conversion yields at most one byte per character counted here, so a name typed
    // within this limit fits the pack's name field uncut.
    Edit1->setMaxLength(static_cast<int>(kVoiceNameBytes));

    Button2 = new QPushButton("Compile", this);
    Button2->setObjectName("Button2");
    Button3 = new QPushButton("Save", this);
    Button3->setObjectName("Button3");
    // There is nothing to save until a compile succeeds.
    Button3->setEnabled(false);
    Button1 = new QPushButton("Load", this);
    Button1->setObjectName("Button1");
    CheckBox1 = new QCheckBox("Generate *.h", this);
    CheckBox1->setObjectName("CheckBox1");
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);

    play_timer_ = new QTimer(this);
    play_timer_->setInterval(kPlayPollMs);
    connect(play_timer_, &QTimer::timeout, this, &TForm1::PlayTimerTick);

    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel("Name", this));
    controls->addWidget(Edit1);
    controls->addWidget(Button2);
    controls->addWidget(Button3);
    controls->addWidget(Button1);
    controls->addWidget(CheckBox1);
    controls->addStretch();
    auto* layout = new QVBoxLayout(this);
    // The stretch factor gives spare height to the grid rather than to the controls.
    layout->addWidget(StringGrid1, 1);
    layout->addLayout(controls);
    layout->addWidget(Memo1);
}

void TForm1::FillGrid() {
    for (int k = 0; k < kVoiceSlotCount; ++k) {
        const QString texts[kColumnCount] = {QString::number(k + 1), SlotName(k), "", ">", "X", ""};
        for (int c = 0; c < kColumnCount; ++c) {
            // The table takes ownership of each item, so none is deleted here.
            StringGrid1->setItem(k, c, new QTableWidgetItem(texts[c]));
        }
    }
}

// Qt does not support exceptions that leave a slot called by its event loop, so whatever an action
// throws is caught here and shown to the user.
void TForm1::RunAction(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        ReportError(std::string("Stopped: ") + e.what());
    } catch (...) {
        ReportError("Stopped by an unknown error");
    }
}

void TForm1::StringGrid1SelectCell(int col, int row) {
    RunAction([&] { SelectCell(col, row); });
}

void TForm1::Button2Click() {
    RunAction([this] { CompilePack(); });
}

void TForm1::Button3Click() {
    RunAction([this] { SavePack(); });
}

void TForm1::Button1Click() {
    RunAction([this] { LoadPack(); });
}

void TForm1::SelectCell(int col, int row) {
    // Row 0 is the header, so the valid rows are 1 to kVoiceSlotCount.
    if (row < 1 || row > kVoiceSlotCount) return;
    int slot = row - 1;
    if (col == kPlay) {
        // After a path changes, image_ still holds the old recordings. The compiled_ test keeps
        // them from being played as if they were the new ones.
        if (compiled_ && audio_.IsOpen()) PreviewSlot(slot);
    } else if (col == kDelete) {
        if (dialogs_.Confirm("Delete file for \"" + SlotName(slot) + "\"")) {
            StringGrid1->item(slot, kPath)->setText("");
            SetCompiled(false, false);
        }
    } else if (col == kPath) {
        QString path = dialogs_.ChooseWav();
        if (!path.isEmpty()) {
            // An absolute path keeps the saved list independent of the folder the editor was
            // started in.
            StringGrid1->item(slot, kPath)->setText(QFileInfo(path).absoluteFilePath());
            SetCompiled(false, false);
        }
    }
}

void TForm1::CompilePack() {
    TCompileResult result = CompileVoicePack(GridPaths(), ProjectNameBytes(Edit1->text()), codec_);
    Memo1->clear();
    for (const std::string& line : result.report) Report(line);
    // After a failed run the image is empty, so this also drops the previous pack, and ShowSizes
    // then blanks the size column.
    image_ = std::move(result.image);
    ShowSizes();
    if (!result.ok) {
        // Nothing from this run may be saved or played as if it were complete.
        Report(result.error);
        Report("Compiling stopped");
        SetCompiled(false, false);
        dialogs_.ShowError(QString::fromStdString(result.error));
        return;
    }
    SetCompiled(true, true);
}

void TForm1::SavePack() {
    // Both tests are needed: a loaded pack sets compiled_ for playback but leaves the button
    // disabled, and this method can also be reached by calling Button3Click directly.
    if (!compiled_ || !Button3->isEnabled()) return;
    QString path = dialogs_.ChoosePackToSave(Edit1->text());
    if (path.isEmpty()) return;
    std::string name = ProjectNameBytes(Edit1->text());
    std::string error;
    // A null header name means no C header is written. The pointer refers to the local name, which
    // outlives the call.
    if (!SaveVoicePackFiles(path.toStdString(), image_, GridPaths(),
                            CheckBox1->isChecked() ? &name : nullptr, {}, &error)) {
        ReportError(error);
    }
}

void TForm1::LoadPack() {
    QString path = dialogs_.ChoosePackToLoad();
    if (path.isEmpty()) return;
    std::string error;
    auto image = ReadVoicePackFile(path.toStdString(), &error);
    // Only a file that cannot be read stops the load, and the previous image and paths then stay
    // as they were. A damaged pack is still loaded, and its defects are listed at the end.
    if (!image) {
        ReportError(error);
        return;
    }
    image_ = std::move(*image);
    // All paths are replaced, with empty ones if no list can be used, so none from the previous
    // pack stays beside the new image.
    SetGridPaths(ReadListBeside(path.toStdString()));
    ShowSizes();
    TVoicePackView view = ReadVoicePack(image_);
    Edit1->setText(QString::fromLatin1(view.name.data(), static_cast<qsizetype>(view.name.size())));
    SetCompiled(true, false);  // playable, but Save waits for the next Compile
    std::vector<std::string> problems = DescribeVoicePackProblems(view);
    if (problems.empty()) return;
    QString listing = "This voicepack is damaged. Its sound slots can be played; these cannot:";
    for (const std::string& problem : problems) {
        Report(problem);
        listing += "\n" + QString::fromStdString(problem);
    }
    dialogs_.ShowWarning(listing);
}

VoiceSlotPaths TForm1::ReadListBeside(const std::string& pack_path) {
    std::string list_path = pack_path + ".list";
    std::error_code ec;
    // With an error code, exists() does not throw. A check that fails returns false and is treated
    // like a missing list.
    if (!std::filesystem::exists(list_path, ec)) {
        Report("No list file - paths are empty");
        return {};
    }
    std::string error;
    auto paths = ReadVoiceListFile(list_path, &error);
    if (!paths) Report(error + " - paths are empty");
    // A bad list costs only the paths; the pack itself still loads.
    return paths.value_or(VoiceSlotPaths{});
}

void TForm1::PreviewSlot(int slot) {
    TVoicePackView view = ReadVoicePack(image_);
    std::string problem = VoiceSlotProblem(view, slot);
    if (!problem.empty()) {
        Report(problem);
        return;
    }
    // The frames are a view into image_, so image_ must not change until Decode returns.
    std::vector<uint8_t> samples =
        codec_.Decode(VoiceSlotFrames(image_, view.entries[static_cast<size_t>(slot)]));
    // An empty slot has no problem text and no frames. With no samples to play, the method ends
    // before the timer is started.
    if (samples.empty()) return;
    if (audio_.Play(samples)) play_timer_->start();
}

void TForm1::PlayTimerTick() {
    if (audio_.Finished()) play_timer_->stop();
}

// The timer may still be active just after the sound ends, so the output is asked as well. Once
// the timer is stopped, the output is not asked at all.
bool TForm1::IsPlaying() const { return play_timer_->isActive() && !audio_.Finished(); }

void TForm1::closeEvent(QCloseEvent* event) {
    // The timer stops first, so no later tick asks a closed output whether it has finished.
    play_timer_->stop();
    audio_.Close();
    QWidget::closeEvent(event);
}

// Three combinations are in use: true, true after a compile; true, false after a load, which
// allows playing only; and false, false after a changed path or a failed compile.
void TForm1::SetCompiled(bool compiled, bool can_save) {
    compiled_ = compiled;
    Button3->setEnabled(compiled && can_save);
}

void TForm1::ShowSizes() {
    TVoicePackView view = ReadVoicePack(image_);
    for (int k = 0; k < kVoiceSlotCount; ++k) {
        const TVoiceSlotView& slot = view.entries[static_cast<size_t>(k)];
        // The size is the byte count from the table, shown even for a slot whose data cannot be
        // played. Empty slots and entries missing from a short image show nothing.
        StringGrid1->item(k, kSize)->setText(
            slot.in_table && slot.entry.size > 0 ? QString::number(slot.entry.size) : "");
    }
}

void TForm1::Report(const std::string& line) {
    Memo1->appendPlainText(QString::fromStdString(line));
}

void TForm1::ReportError(const std::string& message) {
    Report(message);
    dialogs_.ShowError(QString::fromStdString(message));
}

VoiceSlotPaths TForm1::GridPaths() const {
    VoiceSlotPaths paths;
    for (int k = 0; k < kVoiceSlotCount; ++k) {
        paths[static_cast<size_t>(k)] = StringGrid1->item(k, kPath)->text().toStdString();
    }
    return paths;
}

void TForm1::SetGridPaths(const VoiceSlotPaths& paths) {
    for (int k = 0; k < kVoiceSlotCount; ++k) {
        StringGrid1->item(k, kPath)->setText(QString::fromStdString(paths[static_cast<size_t>(k)]));
    }
}

}  // namespace sky::voice
