#include "startup.h"

#include "frmsobre.h"

#include <QCoreApplication>

namespace colvetra {

void nameApplication()
{
    // The name only: a display name would also be appended to every other window's title.
    QCoreApplication::setApplicationName(QStringLiteral("Colvetra"));
}

std::unique_ptr<TfrmPrincipal> createWindows(TfrmPrincipal::Dependencies dependencies)
{
    auto frmPrincipal = std::make_unique<TfrmPrincipal>(std::move(dependencies));
    new TfrmSobre(frmPrincipal.get());
    return frmPrincipal;
}

} // namespace colvetra
