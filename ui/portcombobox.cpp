#include "portcombobox.h"

namespace colvetra {

void PortComboBox::showPopup()
{
    emit aboutToShowPopup();
    QComboBox::showPopup();
}

} // namespace colvetra
