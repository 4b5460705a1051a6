/*
 * Builds the whole station in one object and keeps its parts talking to each other. The
 * constructor makes the windows and joins them with callbacks and signals; settings are read only
 * on the main window's first show, once the store has been opened, and written back on its close.
 * Between the two, bytes from the port or a replayed log enter the link, which calls the On...
 * methods here, and those pass each message to the window or transfer concerned. Work that must
 * not run inside the receiver or the first show is postponed to the event loop through Later.
 */
#include "apps/skyconsole/station.h"

#include <QCheckBox>
#include <QApplication>
#include <QCloseEvent>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <chrono>

#include "config/general_config.h"
#include "console/board_config_group.h"
#include "console/callouts_group.h"
#include "console/firmware_group.h"
#include "console/flightgear_group.h"
#include "console/joystick_group.h"
#include "flightlog/recorder_window.h"
#include "link/message_types.h"
#include "platform/port_discovery.h"
#include "terminal/line_numbers_dialog.h"

namespace sky::console {
namespace {

// A downloaded image lands here first; it replaces the local copy only once
// it is complete and checked.
std::string FirmwareDownloadPath(const std::string& image) { return image + ".download"; }

// Counts from an arbitrary start, so only differences between two readings mean anything. Changes
// to the computer's wall clock do not affect it.
int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Members are initialised in the header's order, not in this list's. services_ comes first, so the
// later ones must read services_ and not the parameter, which has been moved from by then. The
// recorder's callback feeds logged bytes into link_, the same way in as live data.
Station::Station(StationServices services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      store_(services_.store_path),
      tile_cache_(store_),
      recorder_(services_.log_folder,
                [this](std::span<const uint8_t> bytes) { link_.Feed(bytes); }),
      gcs_link_(link_, services_.open_port),
      downloader_(tile_cache_, FirmwareDownloadPath(services_.firmware_file)) {
    // The two refer to each other: flash_ is constructed with upload_check_ as its listener, so
    // the check can learn of flash_ only afterwards.
    upload_check_.Attach(flash_);
    // The recorder sees every received byte; while it replays a log, the
    // port's bytes are read and dropped.
    link_.SetRecorder(&recorder_);
    gcs_link_.SetReplayGate([this] { return recorder_.Playing(); });
    link_group_ = new GcsLinkGroup(gcs_link_, services_.list_ports, services_.show_message);
    TForm1Hooks hooks;
    // The hooks capture this and look the members up when they run. That lets them name mission_
    // and speaker_, which are created further down; none of them may run before the constructor
    // has finished.
    hooks.link_second = [this] { link_group_->LinkTick(); };
    hooks.recorder_step = [this] { recorder_.Tick(); };
    hooks.link_tenth = [this] {
        // Must stay ahead of paced_.Step, which takes the TickFlag this call has just set.
        // Swapped, the paced sender would work from the flag of the previous tick.
        gcs_link_.supervisor().TenthTick();  // sets TickFlag
        paced_.Step(link_.flags.TickFlag);
        upload_check_.Tick();  // the flash transfer asks again what went unanswered
        speaker_->Tick();
    };
    hooks.map_home_loaded = [this] { mission_->OpenOnHome(); };
    // Takes over link_group_, which was created without a parent, so the station never deletes it.
    form1_ = std::make_unique<TForm1>(link_, board_codes_, link_group_, std::move(hooks));
    gcs_link_.supervisor().SetRateSource([this] { return form1_->RateItems(); });
    form1_->joystick->SetSource(services_.joysticks);
    form1_->flightgear->SetPluginFolder(services_.plugin_folder);

    // The other windows, created hidden in their order; the main window owns them.
    mission_ = new TForm2(
        link_, store_, TMapTiles{tile_cache_, downloader_, [this] { store_.CompactStore(); }},
        services_.open_nmea_port, [] { return QStringList(); }, TMissionDialogs{}, CurrentUtcTime,
        TMissionTransfer::Clock{}, form1_.get());
    // Having form1_ as its parent would embed the mission form inside the main window. This flag
    // makes it a window of its own while the parent still deletes it.
    mission_->setWindowFlag(Qt::Window);
    // The window measures from home: it asks for the board's as it opens.
    connect(mission_, &TForm2::Opened, this, [this] { gcs_link_.supervisor().AskHome(); });
    // The survey's time estimate: the target speed of the general block, once
    // the board has reported it.
    mission_->SetCruiseSpeedSource([this]() -> std::optional<double> {
        const BlockKey general{BlockFamily::kConfig, 2};
        // No speed is given while the block has not been reported, when it does not decode, or
        // when the stored speed is zero or negative, so the estimate never works with a speed that
        // cannot cover distance.
        if (link_.config.Reports(general) == 0) return std::nullopt;
        const auto g = DecodeGeneral(link_.config.Get(general));
        if (!g || g->target_speed <= 0) return std::nullopt;
        return g->target_speed;
    });
    TMapPanel& map = mission_->map();
    // Before the offline items, which ask it for the source shown.
    map_sources_ = new TMapSourcesMenu(map.map_menu(), store_, map, mission_);
    // map is itself a reference, so the [&map] callbacks refer to the mission window's panel and
    // stay valid after this constructor returns. The version callback gives an empty string until
    // the downloader knows the map version.
    offline_ = new TOfflineMenu(map.map_menu(), store_,
                                TOfflineSources{[&map] { return map.view().zoom(); },
                                                [&map] { return map.view().centre_pixel(); },
                                                [&map] { return map.HomeAndPath(); },
                                                [this] {
                                                    return downloader_.map_version_known()
                                                               ? downloader_.map_version()
                                                               : std::string();
                                                },
                                                [this] { return map_sources_->current_source(); }},
                                mission_);
    // Tiles an offline run stored are shown where the view misses them.
    connect(offline_, &TOfflineMenu::RunEnded, this, [&map] { map.view_slots().ReloadAll(); });
    // On the download thread: only the slots' atomic states are touched.
    downloader_.SetTileArrived([&view_slots = map.view_slots()](TileLayer layer, TileAddress t) {
        view_slots.MarkArrived(layer, t);
    });
    form1_->windows().Replace(StationWindow::MissionControl, mission_);
    // The board configuration controls sit on the main window, while the configuration window
    // needs to take, show and write them. These hooks lead back to form1_ so that neither form has
    // to know the other.
    TBoardConfigHooks board_config;
    board_config.take_controls = [this] { return form1_->board_config->TakeControls(); };
    board_config.show_block = [this] { form1_->board_config->ShowBlock(); };
    board_config.write = [this] { form1_->board_config->Button3Click(); };
    config_ = new TForm3(link_, services_.config_dialogs, std::move(board_config), form1_.get());
    form1_->windows().Replace(StationWindow::AutopilotConfig, config_, [this] { config_->Open(); });
    form1_->windows().Replace(StationWindow::Recorder, new TForm7(recorder_, form1_.get()));
    raw_sensors_ = new TForm6(link_, form1_.get());
    form1_->windows().Replace(StationWindow::RawSensors, raw_sensors_);
    debug_ = new TForm8(form1_.get());
    form1_->windows().Replace(StationWindow::Debug, debug_);
    debug_settings_ = new TForm9(link_, form1_.get());
    form1_->windows().Replace(StationWindow::DebugSettings, debug_settings_);
    osd_capture_ = new TForm11(link_, form1_.get());
    form1_->windows().Replace(StationWindow::OsdCapture, osd_capture_);
    leds_ = new TForm5(link_.builder, TLedDialogs{}, form1_.get());
    form1_->windows().Replace(StationWindow::LedSequencer, leds_, [this] { leds_->Read(); });
    BuildTerminalWindows();

    // The path must come from the same FirmwareDownloadPath call that downloader_ was constructed
    // with, or the firmware group would look for the finished download in a different file.
    form1_->firmware->SetDownloader(FirmwareDownloaderOf(downloader_), services_.firmware_file,
                                    FirmwareDownloadPath(services_.firmware_file));
    form1_->firmware->SetHooks({
        .stop_timers = [this] { form1_->StopTimers(); },
        .start_timers = [this] { form1_->StartTimers(); },
        .stop_board_inputs =
            [this] {
                // None of these hooks ticks the two boxes again, unlike the timers, which have a
                // start for each stop.
                form1_->flightgear->fg_enabled->setChecked(false);
                form1_->joystick->CheckBox6->setChecked(false);
            },
        .stop_mission_timer = [this] { mission_->timer().stop(); },
        .start_mission_timer = [this] { mission_->timer().start(); },
    });
    form1_->firmware->SetSnapshot(
        {
            .start = [this](int64_t now_ms) { update_snapshot_.Start(now_ms); },
            .step =
                [this](int64_t now_ms) {
                    // Translates the snapshot's state into the firmware group's own progress
                    // values. Any state other than taken or unanswered counts as still reading, so
                    // a new final state added to TUpdateSnapshot needs its own case here.
                    switch (update_snapshot_.Step(now_ms)) {
                        case TUpdateSnapshot::State::kTaken:
                            return PreUpdateSnapshot::Progress::kTaken;
                        case TUpdateSnapshot::State::kNoAnswer:
                            return PreUpdateSnapshot::Progress::kFailed;
                        default:
                            return PreUpdateSnapshot::Progress::kReading;
                    }
                },
            .ended = [this](bool flashed) { update_snapshot_.UpdateEnded(flashed); },
        },
        services_.config_dialogs.confirm
            ? [confirm = services_.config_dialogs.confirm](
                  const QString& question) { return confirm("FW update", question); }
            : std::function<bool(const QString&)>{});

    // form1_ serves as the context object, so Qt drops the connection when the window is
    // destroyed. BuildCallouts connects the speaker to the same signal later, so the window hears
    // of a change first.
    connect(link_group_, &GcsLinkGroup::ConnectionChanged, form1_.get(),
            [this](bool connected) { form1_->ConnectionChanged(connected); });
    connect(link_group_, &GcsLinkGroup::PortListChanged, this, &Station::RefreshNmeaPorts);
    BuildCallouts();
    form1_->installEventFilter(this);
    // Comes last because the On... methods use the windows, packages_ and speaker_ without
    // checking them. All of them have to exist before the first message arrives.
    link_.SetEvents(this);
}

// Cuts the ties that point at the station before its members go. link_ is declared before
// recorder_ and so outlives it, and would otherwise keep a pointer to a destroyed recorder.
// FormClose is not called from here: a caller that wants its saving must close the window or call
// it first.
Station::~Station() {
    form1_->removeEventFilter(this);
    link_.SetEvents(nullptr);
    link_.SetRecorder(nullptr);
}

void Station::Start() { form1_->show(); }

bool Station::eventFilter(QObject* watched, QEvent* event) {
    if (watched == form1_.get()) {
        // A window gets a Show event each time it is shown, so shown_ limits the start-up work to
        // the first. The filter sees the event before the window does, so FormShow has run by the
        // time the window handles it.
        if (event->type() == QEvent::Show && !shown_) {
            shown_ = true;
            FormShow();
        } else if (event->type() == QEvent::Close) {
            if (!CloseConfirmed()) {
                // Both steps are needed: ignoring the event tells Qt to keep the window open, and
                // returning true keeps it from form1_, whose own handler could accept it again.
                event->ignore();
                return true;
            }
            FormClose();
        }
    }
    return QObject::eventFilter(watched, event);
}

bool Station::CloseConfirmed() {
    // Asks only when all three hold: not yet closed, port connected, board armed. With the link
    // gone, a last reported armed value of 1 is out of date and raises no question.
    if (closed_ || !gcs_link_.connected() || link_.telemetry.armed == 0) return true;
    const QString question = QString::fromLatin1(kCloseArmedQuestion);
    if (services_.ask) return services_.ask(question);
    // Any result but Yes, including dismissing the box, keeps the station open.
    return QMessageBox::question(form1_.get(), QApplication::applicationName(), question) ==
           QMessageBox::Yes;
}

void Station::FormShow() {
    // A failure does not stop the start: the station goes on with a read-only store or with
    // defaults. The steps below that take store_ depend on this call having been made first.
    if (!store_.OpenStore()) {
        const QString reason = QString::fromStdString(store_.OpenError());
        const QString text =
            store_.ReadOnly() ? QStringLiteral(
                                    "The settings file can only be read (%1). Stored settings and "
                                    "map tiles are used, but changes will not be saved.")
                                    .arg(reason)
                              : QStringLiteral(
                                    "The settings file cannot be used (%1). The station runs with "
                                    "default settings, and settings will not be saved.")
                                    .arg(reason);
        // A box opened here would run its own event loop in the middle of the first show, with
        // timers and settings not yet set up. Later holds it back until FormShow has returned.
        Later([this, text] { services_.show_message(text); });
    }
    const QStringList missing_markers = mission_->map().OnStoreOpened(services_.image_folder);
    if (!missing_markers.isEmpty()) {
        const QString text = QStringLiteral(
                                 "Cannot load the map marker images (%1). The map draws plain "
                                 "pins in their place.")
                                 .arg(missing_markers.join(QStringLiteral(", ")));
        Later([this, text] { services_.show_message(text); });
    }
    mission_->LoadTerrainSettings();
    downloader_.SetService(MapService::Load(store_));
    map_sources_->OnStoreOpened();
    QLocale::setDefault(QLocale::c());  // "." as the decimal separator everywhere
    // These three keep their order: stored port settings first, then the list of ports, then the
    // choice of the last port from it.
    link_group_->LoadPortSettings(store_);
    link_group_->RefreshPortList();  // also lists the NMEA output's ports
    link_group_->SelectLastPort();
    QString udp_error;
    if (!form1_->flightgear->Listen(services_.sim_rx_port, services_.sim_tx_port, &udp_error)) {
        const QString text =
            QStringLiteral("The FlightGear simulator link is not available: %1.").arg(udp_error);
        Later([this, text] { services_.show_message(text); });
    }
    form1_->LoadHorizonImages(services_.image_folder);
    board_codes_ = LoadBoardCodes(store_);
    // Depends on the line above: flash_ gets the write code out of board_codes_, which holds no
    // stored values until LoadBoardCodes has run.
    flash_.SetWriteCode(board_codes_.flash_write);
    packages_->LoadVerifySetting(store_);
    form1_->LoadSettings(store_);
    form1_->firmware->LoadServer(store_);
    config_->SetHistory(&config_history_);
    // Needs LoadSettings to have filled logfile_num. FormClose copies the number back the other
    // way before saving, so numbering carries on in the next run.
    recorder_.SetLogNumber(form1_->logfile_num);
    CalloutsGroup& callouts = *form1_->callouts;
    // Hands over the loaded callout settings before the speaker starts. Later changes travel
    // through the callback set in BuildCallouts.
    speaker_->SetSettings(callouts.Settings(), callouts.SpeakDuringReplay());
    QString why_off;
    if (!speaker_->Start(&why_off)) {
        callouts.ShowStatus(QStringLiteral("No sound output (%1): callouts are off.").arg(why_off));
    }
    // Left to the end because the timer hooks drive the link, the recorder and the speaker, which
    // the steps above have set up.
    form1_->StartTimers();
}

void Station::FormClose() {
    if (closed_) return;
    // Set before the work begins, so a second close event returns at once and CloseConfirmed no
    // longer asks.
    closed_ = true;
    gcs_link_.Disconnect(/*purge_first=*/true);
    form1_->flightgear->fg_enabled->setChecked(false);
    form1_->StopTimers();
    mission_->timer().stop();
    // A firmware download has no total time limit: end it rather than wait.
    downloader_.Cancel();
    // Follows Cancel, since a running download could hold up the wait, and precedes CloseStore,
    // because the tile cache works on store_.
    mission_->map().WaitUntilIdle();
    // The recorder's count may have moved on during the run; it has to be in form1_ before
    // SaveSettings writes it.
    form1_->logfile_num = recorder_.log_number();
    form1_->SaveSettings(store_);
    store_.CloseStore();
}

void Station::BuildTerminalWindows() {
    terminal_ = new TForm10(paced_, {}, form1_.get());
    // Opened from the main window or by the board: the newest text in view.
    form1_->windows().Replace(StationWindow::Terminal, terminal_, [this] { terminal_->ShowEnd(); });
    codepad_ = new TForm12(
        flash_, paced_, [this] { BringConfigurationForward(); }, {}, form1_.get());
    form1_->windows().Replace(StationWindow::Codepad, codepad_);
    // The dialog belongs to the codepad window, so only its address is registered here, and
    // codepad_ must exist first.
    form1_->windows().Replace(StationWindow::LineNumbers, &codepad_->numbers_dialog());

    // The Packages page lives on the configuration window; opening the
    // window asks what the board's flash holds.
    packages_ = new PackagesTab(flash_);
    // A change always takes effect for this run, but is saved only while the store is open. The
    // connection is made before FormShow calls LoadVerifySetting, so a change signalled during
    // loading reaches upload_check_ too.
    connect(packages_, &PackagesTab::VerifyChanged, this, [this](bool verify) {
        upload_check_.SetVerify(verify);
        if (store_.IsOpen()) packages_->SaveVerifySetting(store_);
    });
    config_->packages->Host(packages_, {{FlashAreaType(FlashArea::voice_pack), flash::kInfo},
                                        {FlashAreaType(FlashArea::script), flash::kInfo}});
}

// The script's upload shows its progress on the Packages tab.
void Station::BringConfigurationForward() {
    config_->PageControl1->setCurrentWidget(config_->packages);
    // show() does nothing for a window that is already visible, so raise and activateWindow are
    // what bring it out from behind the others.
    config_->show();
    config_->raise();
    config_->activateWindow();
}

// Spoken callouts follow the live link, or a replay when the group says so.
void Station::BuildCallouts() {
    // Chooses its clock by the same test as NowMs, so a clock stepped by a test drives the
    // callouts and the flash transfer together.
    speaker_ = std::make_unique<CalloutSpeaker>(
        link_, services_.now_ms ? services_.now_ms : CalloutSpeaker::Clock(SteadyMs));
    speaker_->SetReplaySource([this] { return recorder_.Playing(); });
    CalloutsGroup* group = form1_->callouts;
    group->SetChanged(
        [this, group] { speaker_->SetSettings(group->Settings(), group->SpeakDuringReplay()); });
    // speaker_ is the context object here and for PortFailed. It is the last smart pointer
    // declared and so is destroyed before the main window and its link group; the connections end
    // with it and no late signal reaches a dead speaker.
    connect(link_group_, &GcsLinkGroup::ConnectionChanged, speaker_.get(),
            [this](bool connected) { speaker_->ConnectionChanged(connected); });
    connect(link_group_, &GcsLinkGroup::PortFailed, speaker_.get(),
            [this] { speaker_->PortFailed(); });
    connect(speaker_.get(), &CalloutSpeaker::Speaking, group,
            [group](const QString& text) { group->ShowStatus(QStringLiteral("Said: ") + text); });
    connect(speaker_.get(), &CalloutSpeaker::Unavailable, group, [group](const QString& why) {
        group->ShowStatus(QStringLiteral("No speech (%1): callouts are off.").arg(why));
    });
    connect(speaker_.get(), &CalloutSpeaker::CellsGuessed, group,
            [group](int cells, float threshold) { group->ShowCells(cells, threshold); });
}

void Station::RefreshNmeaPorts(const QStringList& ports) {
    // Works on a copy, as the list arrives by const reference. For example, COM3 and SIM go in and
    // only COM3 reaches the mission window.
    QStringList serial = ports;
    serial.removeAll(kSimPortName);  // the simulated board is no NMEA receiver
    mission_->SetNmeaPorts(serial);
}

void Station::OnTelemetry(uint8_t type) {
    if (type == msg::kFirmwareVersion) {
        // Back after a firmware update: offered once the receiver is done.
        Later([this] {
            if (const auto before = update_snapshot_.BoardBack(link_.telemetry.fw_version)) {
                config_->OfferUpdateComparison(*before, update_snapshot_.snapshot_id());
            }
        });
    }
    // The supervisor is told before the windows, so they already find it up to date when they
    // handle the same message.
    if (type == msg::kArmState) gcs_link_.supervisor().ArmStateArrived();
    form1_->OnTelemetry(type);
    speaker_->OnTelemetry(type);
    if (type == msg::kGps) mission_->OnGpsMessage();
}

// A message box opened inside the receive path would run a nested event loop
// while the receiver is mid-chunk; it is shown once the chunk is done.
void Station::OnFirmwareWarning(const std::string& text) {
    // The text is copied into the step, because the reference may no longer be valid when the step
    // runs.
    Later([this, text] { form1_->OnFirmwareWarning(text); });
}

void Station::OnOpenTerminal() {
    QWidget* terminal = form1_->windows().Get(StationWindow::Terminal);
    // Opens the terminal only when hidden, so repeated requests from the board do not reopen a
    // window the user already has on screen.
    if (terminal->isHidden()) form1_->windows().Open(StationWindow::Terminal);
}

void Station::OnBoardConfig(Payload block) { form1_->OnBoardConfig(block); }
void Station::OnWrongBootloader() { form1_->OnWrongBootloader(); }
void Station::OnBootloaderStep(Payload p) { form1_->OnBootloaderStep(p); }
void Station::OnCurrentModel(Payload model) { form1_->OnCurrentModel(model); }
void Station::OnModelNames(Payload names) { form1_->OnModelNames(names); }
void Station::OnMissionItem(Payload item) { mission_->OnMissionItem(item); }
void Station::OnLedSequence(Payload sequence) { leds_->OnLedSequence(sequence); }

void Station::OnConfigBlock(uint8_t block_id, Payload q) {
    // The home and raw sensor blocks have extra takers, but no branch returns: config_ receives
    // every block, these included.
    if (block_id == block::kHome) {
        gcs_link_.supervisor().HomeArrived();
        mission_->OnHomeChanged();
    }
    if (block_id == block::kRawSensors) raw_sensors_->OnRawSample(link_.telemetry);
    config_->OnConfigBlock(block_id, q);
}

void Station::OnCameraPiece(uint8_t piece, Payload bytes) { config_->OnCameraPiece(piece, bytes); }
void Station::OnAtolBlock(Payload block) { config_->OnAtolBlock(block); }

void Station::OnOsdPiece(Payload piece) { osd_capture_->OnOsdPiece(piece); }
void Station::OnDebugValues(Payload values) { debug_->OnDebugValues(values); }
void Station::OnDebugSettings(Payload block) { debug_settings_->OnDebugSettings(block); }

void Station::OnTerminalText(Payload text) { terminal_->OnTerminalText(text); }
// Goes to the upload check rather than straight to flash_. The resulting texts come back through
// OnInfoText, OnProgressText and the other transfer events below.
void Station::OnFlashArea(uint8_t type, Payload p) { upload_check_.OnFlashArea(type, p); }

void Station::OnInfoText(FlashArea area, const std::string& text) {
    packages_->ShowInfo(area, QString::fromStdString(text));
}

void Station::OnProgressText(FlashArea area, const std::string& text) {
    packages_->ShowProgress(area, QString::fromStdString(text));
}

void Station::OnScriptRead(uint8_t flags, std::span<const uint8_t> text) {
    // Loaded before the window opens, so the codepad appears with the script already in it.
    codepad_->LoadScript(flags, text);
    form1_->windows().Open(StationWindow::Codepad);
}

// Shown once the receiver is done with its chunk, like the firmware warning.
void Station::OnTransferStopped(FlashArea, const std::string& message) {
    const QString text = QString::fromStdString(message);
    Later([this, text] { services_.show_message(text); });
}

// This and OnNote reuse OnTransferStopped, so their boxes are postponed in the same way.
void Station::OnAreaEmpty(FlashArea area) { OnTransferStopped(area, EmptyAreaText(area)); }
void Station::OnNote(FlashArea area, const std::string& text) { OnTransferStopped(area, text); }

uint64_t Station::NowMs() const {
    return static_cast<uint64_t>(services_.now_ms ? services_.now_ms() : SteadyMs());
}

// A zero timer fires only once control is back in the event loop, after the current handler has
// finished. With this as its context, a step still waiting is dropped if the station is destroyed,
// so steps may use members freely.
void Station::Later(std::function<void()> step) { QTimer::singleShot(0, this, std::move(step)); }

}  // namespace sky::console
