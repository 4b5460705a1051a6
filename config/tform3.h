#pragma once
// "Autopilot Config" (TForm3): the board's configuration in seven tabs.
// Every value lives on the board; the controls show the last block received
// and are the source of the next block written. Opening the window shows it
// and asks the board for every block; the replies fill the tabs as they come.

#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "config/airframe_tab.h"
#include "config/atol_tab.h"
#include "config/config_tab.h"
#include "config/hosted_tab.h"
#include "config/osd_sound_tab.h"
#include "config/ptr_tab.h"
#include "config/tform3_backup.h"
#include "config/tform3_dialogs.h"
#include "config/tracker_tab.h"
#include "link/link.h"

class QPushButton;
class QTabWidget;

namespace sky::console {

class ConfigHistoryWindow;
class GeneralTab;

class TForm3 : public QWidget {
    Q_OBJECT
public:
    // Empty members of dialogs are filled with the standard ones.
    // board_config: the main window's board configuration group, which the
    // airframe tab writes with the airframe and keeps in airframe files.
    TForm3(TLink& link, TConfigDialogs dialogs = {}, TBoardConfigHooks board_config = {},
           QWidget* parent = nullptr);

    // The main window's "Autopilot Config": show the window, let pending
    // events in 30 times, then send every tab's opening requests, letting
    // the replies in after each. A second call while one runs only shows.
    void Open();

    // Blocks routed by the station; each tab takes what it shows.
    void OnConfigBlock(uint8_t block_id, Payload q);
    void OnCameraPiece(uint8_t piece, Payload bytes);
    void OnAtolBlock(Payload block);

    // Processes pending events once, unless the link is inside a dispatch.
    void DrainEvents();

    QTabWidget* PageControl1;
    GeneralTab* general;
    OsdSoundTab* osd_sound;
    TrackerTab* tracker;
    AirframeTab* airframe;
    AtolTab* atol;
    HostedTab* packages;
    PtrTab* ptr;
    QPushButton* SaveConfigButton;  // "Save configuration…"
    QPushButton* LoadConfigButton;  // "Load configuration…"
    QPushButton* HistoryButton;     // "History…"

    void SaveConfigButtonClick() { backup_.Save(); }
    void LoadConfigButtonClick() { backup_.Load(); }
    void HistoryButtonClick();

    // Where every whole read of the board is kept, from the store's opening
    // on. Without it the window keeps no history and its button is hidden.
    void SetHistory(ConfigHistory* history);
    // The history window (created on first use).
    ConfigHistoryWindow& history_window();
    // After a firmware update, once the board is back: offers, in a box that
    // does not block ("UpdateComparisonOffer"), to compare the board with
    // the snapshot taken before (id 0: it was not stored).
    void OfferUpdateComparison(const TConfigSnapshot& before, int64_t id);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Build(TBoardConfigHooks board_config);
    // The tabs in the order their opening requests are sent.
    std::array<ConfigTab*, 7> OpeningOrder() const;
    std::array<ConfigTab*, 7> Tabs() const;
    // The opening has read every block: keep the configuration.
    void CheckOpeningRead();

    TLink& link_;
    TConfigDialogs dialogs_;
    ConfigTabContext context_;
    ConfigBackup backup_;
    ConfigHistoryWindow* history_window_ = nullptr;
    // Counts the reports since the opening began, for its snapshot.
    std::optional<TBlockCollector> opening_read_;
    bool opening_ = false;
    bool centred_ = false;
};

}  // namespace sky::console
