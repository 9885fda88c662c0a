/*
 * Prepares the program and builds its windows. nameApplication runs first, on its own;
 * createWindows does the rest and needs the application object.
 */
#include "startup.h"

#include "accessibility.h"
#include "frmsobre.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace colvetra {

void nameApplication()
{
    // The name only: a display name would also be appended to every other window's title.
    QCoreApplication::setApplicationName(QStringLiteral("Colvetra"));
}

bool installTranslations()
{
    // Becomes null when the application object deletes the translator, so a later application
    // object loads its own.
    static QPointer<QTranslator> translator;
    if (translator)
        return true;
    auto *loaded = new QTranslator(QCoreApplication::instance());
    // Looks for names such as qtbase_pt_BR.
    if (!loaded->load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"),
                      QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Nothing is remembered on failure, so another call tries again.
        delete loaded;
        return false;
    }
    QCoreApplication::installTranslator(loaded);
    translator = loaded;
    return true;
}

std::unique_ptr<TfrmPrincipal> createWindows(TfrmPrincipal::Dependencies dependencies)
{
    installTranslations();
    installAccessibility();
    auto frmPrincipal = std::make_unique<TfrmPrincipal>(std::move(dependencies));
    new TfrmSobre(frmPrincipal.get());
    return frmPrincipal;
}

} // namespace colvetra
