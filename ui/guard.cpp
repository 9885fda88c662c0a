#include "guard.h"

#include "dialogs.h"
#include "error.h"

#include <cstdlib>
#include <exception>

namespace colvetra {

namespace {

Guard::AbortHook &abortHook()
{
    static Guard::AbortHook hook;
    return hook;
}

} // namespace

bool Guard::run(const std::function<void()> &handler) const
{
    try {
        handler();
        return true;
    } catch (const Error &error) {
        report(error.text());
    } catch (const std::exception &error) {
        report(QString::fromUtf8(error.what()));
    }
    return false;
}

QString Guard::errorText(const QString &error)
{
    QString text = error;
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    // English on purpose: operators have always seen these two lines word for word and know
    // what each button does; a new wording would only make them wonder what changed.
    return text + QStringLiteral("\n\nPress OK to ignore and risk data corruption.\n\n"
                                 "Press Abort to kill the program.");
}

void Guard::setAbortHook(AbortHook hook)
{
    abortHook() = std::move(hook);
}

void Guard::report(const QString &error) const
{
    if (m_dialogs->errorDialog(m_parent, errorText(error)))
        return;
    if (abortHook()) {
        abortHook()();
        return;
    }
    // At once: no clean-up that could write a half-finished file or touch the board.
    std::_Exit(1);
}

} // namespace colvetra
