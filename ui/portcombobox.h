#pragma once

#include <QComboBox>

namespace colvetra {

// The port box. Adapters are often plugged in after the program has started, so the window
// re-reads the port list each time the drop-down is about to open.
class PortComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    void showPopup() override;

signals:
    void aboutToShowPopup();
};

} // namespace colvetra
