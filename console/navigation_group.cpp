/*
 * Lays out the navigation and GPS values and fills them from telemetry in two steps, one for each
 * kind of message, so each half refreshes at its own pace. The two rate selectors and the two
 * buttons send to the board through the link's builder. Since the handlers use the link long after
 * construction, it must outlive the group.
 */
#include "console/navigation_group.h"

#include <QComboBox>
#include <QGridLayout>

#include "console/board_commands.h"
#include "console/rate_selector.h"
#include "console/telemetry_panel.h"
#include "console/telemetry_text.h"
#include "link/message_types.h"
#include "platform/widget_helpers.h"

namespace sky::console {

NavigationGroup::NavigationGroup(TLink& link, QWidget* parent)
    : QGroupBox("Navigation", parent), link_(link) {
    setObjectName("GroupBox4");
    auto* grid = new QGridLayout(this);
    grid->setVerticalSpacing(2);
    // Two columns of caption and value.
    int row = AddCaptionedLabels(grid, this, {
        {&alt_asl, "alt_asl", "Alt ASL", "0"}, {&gpsfix, "gpsfix", "GPS fix", "-"},
        {&temp_c, "temp_c", "Temp C", "0"},    {&numsats, "numsats", "#Sats", "0"},
        {&gps_spd, "gps_spd", "GPS Spd", "0"}, {&hdop, "hdop", "HDOP", "0"},
        {&air_spd, "air_spd", "Air Spd", "0"}, {&lat_l, "lat_l", "LAT", "0"},
        {&alt_g, "alt_g", "Alt GPS", "0"},     {&lon_l, "lon_l", "LON", "0"},
        {&spd_g, "spd_g", "Spd", "000"},       {&hdg_g, "hdg_g", "Hdg", "000"},
    }, 2, 72);
    // The longest coordinate: seven digits just off the equator or the meridian.
    const QString longest = QString::fromStdString(CoordinateText(-0.00001234567f));
    // Both coordinates are measured with the same text, minus sign included, so the two labels
    // reserve equal room.
    ReserveTextWidth(lat_l, longest);
    ReserveTextWidth(lon_l, longest);
    flightmode_t = MakeLabel(this, "flightmode_t", "-");
    // font() gives a copy, so the bold version has to be set back on the label to take effect.
    QFont bold = flightmode_t->font();
    bold.setBold(true);
    flightmode_t->setFont(bold);
    // The rows from here on are placed relative to row, which AddCaptionedLabels returned, so
    // values added to the list above need no renumbering here.
    grid->addWidget(new QLabel("Flight mode", this), row, 0);
    grid->addWidget(flightmode_t, row, 1, 1, 3);

    NAVrate = MakeRateSelector(this, "NAVrate");
    CRDrate = MakeRateSelector(this, "CRDrate");
    // Each selector is tied to its own message constant; the captions beside them have to follow
    // the same pairing.
    ConnectRateSelector(NAVrate, link_.builder, msg::kRateNavigation);
    ConnectRateSelector(CRDrate, link_.builder, msg::kRateGps);
    grid->addWidget(new QLabel("NAV rate", this), row + 1, 0);
    grid->addWidget(NAVrate, row + 1, 1);
    grid->addWidget(new QLabel("GPS rate", this), row + 1, 2);
    grid->addWidget(CRDrate, row + 1, 3);

    Button14 = MakeButton(this, "Button14", "HOM");
    Button21 = MakeButton(this, "Button21", "zero", "Set che current airspeed to ZERO");
    grid->addWidget(Button14, row + 2, 0, 1, 2);
    grid->addWidget(Button21, row + 2, 2, 1, 2);
    connect(Button14, &QPushButton::clicked, this, [this] { Button14Click(); });
    connect(Button21, &QPushButton::clicked, this, [this] { Button21Click(); });
}

// The GPS speed is filled here and not in ShowGps, so it refreshes with the navigation values.
void NavigationGroup::ShowNavigation(const TTelemetry& t) {
    gps_spd->setNum(t.spd_g);
    alt_asl->setText(QString::fromStdString(TenthsText(t.baro_alt)));
    temp_c->setNum(t.tempC);
    air_spd->setNum(t.spd_a);
    // A mode without a name gives null, and the label then keeps the last mode it showed.
    if (const char* mode = NavigationModeName(t.flight_mode)) flightmode_t->setText(mode);
}

void NavigationGroup::ShowGps(const TTelemetry& t) {
    gpsfix->setText(GpsFixText(t.fix));
    numsats->setNum(t.sats);
    hdop->setNum(t.hdop);
    lat_l->setText(QString::fromStdString(CoordinateText(t.lat)));
    lon_l->setText(QString::fromStdString(CoordinateText(t.lon)));
    alt_g->setNum(t.alt);
}

// The block number is the whole command: no position goes with it.
void NavigationGroup::Button14Click() {
    SendCommand(link_.builder, msg::kConfigWrite, {block::kSetHome});
}

// Like the home command, this sends a block number and no value.
void NavigationGroup::Button21Click() {
    SendCommand(link_.builder, msg::kConfigWrite, {block::kZeroAirspeed});
}

}  // namespace sky::console
