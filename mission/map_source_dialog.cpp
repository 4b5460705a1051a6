/*
 * Builds the form for a new tile source and passes the result to the shared MapSources. The OK
 * button runs TryAdd, which reads the widgets through Source, rejects an empty template and leaves
 * the other checks to MapSources::Add. Only a successful add fills added_ and closes the dialog,
 * so the caller reads added() after the dialog ends.
 */
#include "mission/map_source_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/elided_label.h"

namespace sky::console {

TMapSourceDialog::TMapSourceDialog(MapSources& sources, QWidget* parent)
    : QDialog(parent), sources_(sources) {
    setWindowTitle("Add map source");
    name = new QLineEdit;
    url_template = new QLineEdit;
    url_template->setPlaceholderText("https://{s}.tiles.example/{z}/{x}/{y}.png");
    url_template->setToolTip(
        "{x}, {y}, {z}: the tile's column, row and zoom; {s}: one of the server letters; "
        "{q}: the quadkey");
    servers = new QLineEdit;
    servers->setPlaceholderText("abc");
    image_type = new QComboBox;
    image_type->addItems({"PNG", "JPEG"});
    min_zoom = new QSpinBox;
    max_zoom = new QSpinBox;
    // The range comes before the values because a spin box clamps setValue to the range it has at
    // that moment.
    for (QSpinBox* box : {min_zoom, max_zoom}) box->setRange(kSourceMinZoom, kSourceMaxZoom);
    min_zoom->setValue(kSourceMinZoom);
    max_zoom->setValue(18);
    attribution = new QLineEdit;
    attribution->setPlaceholderText("© the map's authors");
    error_ = new ElidedLabel;
    error_->setObjectName("error");
    auto* form = new QFormLayout;
    form->addRow("Name:", name);
    form->addRow("URL template:", url_template);
    form->addRow("Server letters for {s}:", servers);
    form->addRow("Image type:", image_type);
    form->addRow("Lowest zoom:", min_zoom);
    form->addRow("Highest zoom:", max_zoom);
    form->addRow("Attribution:", attribution);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // OK is not wired to accept() directly, so a refused source leaves the dialog open with the
    // typed text intact.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (TryAdd()) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Installing the layout on the dialog makes it the parent of the widgets created above without
    // one, so none is deleted by hand.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(error_);
    layout->addWidget(buttons);
    setMinimumWidth(520);
}

TileSource TMapSourceDialog::Source() const {
    TileSource s;
    s.name = name->text().trimmed().toStdString();
    s.url_template = url_template->text().trimmed().toStdString();
    s.servers = servers->text().trimmed().toStdString();
    // Index 1 is JPEG by the order of addItems in the constructor; a reordered list must change
    // this test too.
    s.format = image_type->currentIndex() == 1 ? TileFormat::kJpeg : TileFormat::kPng;
    s.min_zoom = min_zoom->value();
    s.max_zoom = max_zoom->value();
    s.attribution = attribution->text().trimmed().toStdString();
    return s;
}

bool TMapSourceDialog::TryAdd() {
    TileSource s = Source();
    // Without a template it would pass as an imported source.
    if (s.url_template.empty()) {
        error_->setText("The URL template is empty.");
        return false;
    }
    auto added = sources_.Add(s);
    if (auto* why = std::get_if<std::string>(&added)) {
        error_->setText(QString::fromStdString(*why));
        return false;
    }
    // The id exists only after Add, so it is put into the copy that added() returns; the menu
    // selects the new source by it.
    s.id = std::get<int64_t>(added);
    added_ = s;
    error_->clear();
    return true;
}

QString TMapSourceDialog::ErrorText() const { return error_->text(); }

}  // namespace sky::console
