/*
 * Builds the ATOL tab and moves the block between its controls and the copy the link keeps. A
 * received block is shown from that copy; a write gathers the controls into a TAtolView, lets
 * AtolFromView check and clamp it, then updates the copy and sends the same bytes. Edits() gives
 * both directions one order for the edit boxes. The constructor runs Build first, since the
 * handlers use the widgets it creates. The test buttons send packets of their own and leave the
 * block alone.
 */
#include "config/atol_tab.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "base/decimal_text.h"
#include "link/message_types.h"
#include "platform/display_theme.h"
#include "platform/widget_helpers.h"

namespace sky::console {
namespace {

constexpr BlockKey kAtolKey{BlockFamily::kAtol, 0};

// The landing pattern the four distances and heights describe: the aircraft
// arrives at H arv, D arv from the touchdown point, descends to H app at
// D ldg and glides down to the runway.
class LandingSchema : public QWidget {
public:
    explicit LandingSchema(QWidget* parent) : QWidget(parent) {
        setToolTip("Automatic landing schema");
        setMinimumSize(420, 120);
    }

protected:
    // Draws a fixed sketch in fractions of the widget's size; the numbers in the edit boxes do not
    // change it. At the minimum height of 120 the ground lies at y 100, the approach point at 64
    // and the arrival point at 28.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int w = width(), h = height();
        // The strip below the ground line holds the two distance labels, drawn 14 pixels under it.
        const int ground = h - 20;
        const QPointF arrive(w * 0.08, ground - h * 0.6);
        const QPointF approach(w * 0.45, ground - h * 0.3);
        const QPointF touchdown(w * 0.78, ground);
        const QColor text = palette().color(QPalette::WindowText);
        p.setPen(QPen(palette().color(QPalette::Dark), 4));
        p.drawLine(QPointF(w * 0.7, ground), QPointF(w * 0.98, ground));  // runway
        p.setPen(QPen(ReadableOn(QColor(0, 0, 255), palette().color(QPalette::Window)), 2));
        // The temporary array lives until the end of this statement, so the pointer stays valid
        // for the call.
        p.drawPolyline(std::array{arrive, approach, touchdown}.data(), 3);
        p.setPen(QPen(palette().color(QPalette::Mid), 1, Qt::DashLine));
        p.drawLine(arrive, QPointF(arrive.x(), ground));
        p.drawLine(approach, QPointF(approach.x(), ground));
        p.drawLine(QPointF(0, ground), QPointF(w, ground));
        p.setPen(text);
        p.drawText(arrive + QPointF(4, -4), "H arv");
        p.drawText(approach + QPointF(4, -4), "H app");
        p.drawText(QPointF(arrive.x(), ground + 14), "D arv");
        p.drawText(QPointF(approach.x(), ground + 14), "D ldg");
    }
};

// The hint only tells the range: no validator is attached, so any text can be typed and is checked
// when the block is written.
QLineEdit* MakeEdit(QWidget* parent, const char* name, const char* text, const char* hint) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    edit->setToolTip(hint);
    edit->setFixedWidth(56);
    return edit;
}

}  // namespace

AtolTab::AtolTab(ConfigTabContext& context, QWidget* parent)
    : ConfigTab(context, "AtolTab", parent) {
    Build();
}

void AtolTab::Build() {
    CheckBox29 = MakeCheckBox(this, "CheckBox29", "");
    CheckBox30 = MakeCheckBox(this, "CheckBox30", "");
    for (QCheckBox* box : {CheckBox29, CheckBox30}) box->setToolTip("Home will be here");
    CheckBox29->setChecked(true);
    auto* home = new QHBoxLayout;
    home->addWidget(CheckBox29);
    home->addStretch(1);
    home->addWidget(new QLabel("<-- Home location -->", this));
    home->addStretch(1);
    home->addWidget(CheckBox30);

    auto* takeoff = new QGroupBox("Take-Off", this);
    auto* takeoff_grid = new QGridLayout(takeoff);
    // Item order carries meaning: index 1 sets kReverseTakeOff here, and "manual" at index 1 sets
    // the manual flag in the two mode boxes. Swapping items would invert the flags.
    ComboBox17 = MakeComboBox(takeoff, "ComboBox17", {"-------------->", "<------------"},
                              "Takeoff direction relative to the diagram above");
    ComboBox19 = MakeComboBox(takeoff, "ComboBox19", {"auto", "manual"});
    Edit9 = MakeEdit(takeoff, "Edit9", "270", "0-358 degrees step 2");
    Edit14 = MakeEdit(takeoff, "Edit14", "0", "0-100%");
    Button36 = MakeButton(takeoff, "Button36", "Test");
    takeoff_grid->addWidget(new QLabel("Take-Off direction", takeoff), 0, 0);
    takeoff_grid->addWidget(ComboBox17, 0, 1, 1, 2);
    takeoff_grid->addWidget(new QLabel("Take-Off course", takeoff), 1, 0);
    takeoff_grid->addWidget(Edit9, 1, 1);
    takeoff_grid->addWidget(ComboBox19, 1, 2);
    takeoff_grid->addWidget(new QLabel("Flaps on takeoff %", takeoff), 2, 0);
    takeoff_grid->addWidget(Edit14, 2, 1);
    takeoff_grid->addWidget(Button36, 2, 2);

    auto* landing = new QGroupBox("Landing Configuration (meters)", this);
    auto* landing_grid = new QGridLayout(landing);
    ComboBox18 = MakeComboBox(landing, "ComboBox18", {"auto", "manual"});
    Edit10 = MakeEdit(landing, "Edit10", "200", "30-2000m");
    Edit11 = MakeEdit(landing, "Edit11", "20", "5-200m");
    Edit12 = MakeEdit(landing, "Edit12", "500", "30-2000m");
    Edit13 = MakeEdit(landing, "Edit13", "50", "5-200m");
    Edit15 = MakeEdit(landing, "Edit15", "0", "0-100%");
    Button37 = MakeButton(landing, "Button37", "Test");
    landing_grid->addWidget(ComboBox18, 0, 0, 1, 4);
    const std::pair<const char*, QLineEdit*> pattern[] = {
        {"D ldg", Edit10}, {"H app", Edit11}, {"D arv", Edit12}, {"H arv", Edit13}};
    // Two label and edit pairs per row, below the mode box in row 0. For k = 3, H arv, the row is
    // 2, the label column 2 and the edit column 3.
    for (int k = 0; k < 4; ++k) {
        landing_grid->addWidget(new QLabel(pattern[k].first, landing), 1 + k / 2, (k % 2) * 2);
        landing_grid->addWidget(pattern[k].second, 1 + k / 2, (k % 2) * 2 + 1);
    }
    landing_grid->addWidget(new QLabel("Flaps on landing %", landing), 3, 0, 1, 2);
    landing_grid->addWidget(Edit15, 3, 2);
    landing_grid->addWidget(Button37, 3, 3);
    // No selection until the board reports the block.
    for (QComboBox* box : {ComboBox17, ComboBox18, ComboBox19}) box->setCurrentIndex(-1);

    Button21 = MakeButton(this, "Button21", "Read");
    Button24 = MakeButton(this, "Button24", "Write");
    auto* groups = new QHBoxLayout;
    groups->addWidget(takeoff);
    groups->addWidget(landing);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button21);
    buttons->addWidget(Button24);

    // The row layouts were created without a parent; adding them here passes their ownership to
    // this layout. Only the schema has a stretch factor, so it takes the spare height.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new LandingSchema(this), 1);
    layout->addLayout(home);
    layout->addLayout(groups);
    layout->addLayout(buttons);

    connect(Button21, &QPushButton::clicked, this, &AtolTab::Button21Click);
    connect(Button24, &QPushButton::clicked, this, &AtolTab::Button24Click);
    connect(Button36, &QPushButton::clicked, this, &AtolTab::Button36Click);
    connect(Button37, &QPushButton::clicked, this, &AtolTab::Button37Click);
    // Qt emits clicked for the user's clicks but not for setChecked, so showing a block, or one
    // box clearing the other, does not run these handlers.
    connect(CheckBox29, &QCheckBox::clicked, this, &AtolTab::CheckBox29Click);
    connect(CheckBox30, &QCheckBox::clicked, this, &AtolTab::CheckBox30Click);
}

// The position is the only link between a box and its value: index 4 must be Edit9, the course.
// bad_edit also indexes this array, so a wrong order would both mix up values and focus the wrong
// box.
std::array<QLineEdit*, TAtolView::kEditCount> AtolTab::Edits() const {
    return {Edit10, Edit11, Edit12, Edit13, Edit9, Edit14, Edit15};
}

// One packet of one byte, the same request the Read button sends.
std::vector<ConfigPacket> AtolTab::OpeningRequests() const { return {{msg::kRequestAtolBlock}}; }

// The payload is ignored and the link's copy is shown, so the link must store the block before
// this call. The dereference needs at least 12 bytes there, as DecodeAtol returns nothing for
// fewer.
void AtolTab::OnAtolBlock(Payload) {
    const TAtolView view = AtolView(*DecodeAtol(link().config.Get(kAtolKey)));
    CheckBox30->setChecked(view.home_right);
    CheckBox29->setChecked(!view.home_right);
    ComboBox17->setCurrentIndex(view.direction);
    ComboBox19->setCurrentIndex(view.course_mode);
    ComboBox18->setCurrentIndex(view.landing_mode);
    const auto edits = Edits();
    for (size_t e = 0; e < edits.size(); ++e) {
        edits[e]->setText(QString::fromStdString(view.edits[e]));
    }
}

void AtolTab::Button21Click() { Send(ConfigPacket{msg::kRequestAtolBlock}); }

// Everything is checked before anything changes: a bad number leaves both the kept block and the
// board as they were.
void AtolTab::Button24Click() {
    TAtolView view;
    // CheckBox30 alone decides, so with both boxes clear home counts as being on the left.
    view.home_right = CheckBox30->isChecked();
    view.direction = ComboBox17->currentIndex();
    view.course_mode = ComboBox19->currentIndex();
    view.landing_mode = ComboBox18->currentIndex();
    const auto edits = Edits();
    for (size_t e = 0; e < edits.size(); ++e) view.edits[e] = edits[e]->text().toStdString();
    // A view into the link's own storage: it supplies the reserved bytes now and receives the new
    // block below.
    const std::span<uint8_t> kept = link().config.Edit(kAtolKey);
    const TAtolResult result = AtolFromView(view, *DecodeAtol(kept));
    if (!result.block) {
        // bad_edit is a valid index here, because AtolFromView sets it whenever it returns no
        // block.
        QLineEdit* bad = edits[static_cast<size_t>(result.bad_edit)];
        ShowError(QString::fromStdString(NotIntegerText(bad->text().toStdString())));
        bad->setFocus();
        return;
    }
    const TAtolBytes bytes = EncodeAtol(*result.block);
    // The kept copy takes the clamped values, while the boxes go on showing the typed text until a
    // block is displayed again.
    std::copy(bytes.begin(), bytes.end(), kept.begin());
    ConfigPacket packet = {msg::kAtolWrite};
    packet.insert(packet.end(), bytes.begin(), bytes.end());
    Send(packet);
}

// The second byte selects the flaps, 1 for take-off and 2 for landing. No percentage is sent, so a
// value typed but not yet written is not part of the test.
void AtolTab::Button36Click() { Send(ConfigPacket{msg::kAtolTest, 1}); }
void AtolTab::Button37Click() { Send(ConfigPacket{msg::kAtolTest, 2}); }

// Ticking one box clears the other; unticking does nothing more, so both can end up clear.
void AtolTab::CheckBox29Click() {
    if (CheckBox29->isChecked()) CheckBox30->setChecked(false);
}

void AtolTab::CheckBox30Click() {
    if (CheckBox30->isChecked()) CheckBox29->setChecked(false);
}

}  // namespace sky::console
