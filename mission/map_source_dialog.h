#pragma once
// "Add map source": a name, the URL template, the server letters for {s},
// the image type, the zoom range and the attribution. OK adds the source
// when it passes the checks; otherwise the dialog stays open and says why.

#include <QDialog>
#include <optional>

#include "store/map_sources.h"

class QComboBox;
class QLineEdit;
class QSpinBox;

namespace sky {
class ElidedLabel;
}

namespace sky::console {

class TMapSourceDialog : public QDialog {
    Q_OBJECT
public:
    TMapSourceDialog(MapSources& sources, QWidget* parent = nullptr);

    // The fields as a source (not yet added).
    TileSource Source() const;
    // Checks and adds; false with the reason shown when refused.
    bool TryAdd();
    // The source added by OK.
    const std::optional<TileSource>& added() const { return added_; }
    QString ErrorText() const;

    QLineEdit *name, *url_template, *servers, *attribution;
    QComboBox* image_type;
    QSpinBox *min_zoom, *max_zoom;

private:
    MapSources& sources_;
    ElidedLabel* error_;
    std::optional<TileSource> added_;
};

}  // namespace sky::console
