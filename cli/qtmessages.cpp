#include "qtmessages.h"

#include "output.h"

#include <QRegularExpression>
#include <QString>

namespace colvetra::cli {

namespace {

QtMessageHandler g_previous = nullptr;

// What the operator should read instead of the message, or an empty text to pass it on.
QString portuguese(const QString &message)
{
    // QLockFile, for a lock of the port left behind dated after now (a clock set back): Qt
    // takes it as abandoned and goes on.
    static const QRegularExpression futureLock(
        QStringLiteral("^QLockFile: Lock file '(.*)' has a modification time in the future\\s*$"));
    const QRegularExpressionMatch future = futureLock.match(message);
    if (future.hasMatch()) {
        return QStringLiteral("Aviso: a trava da porta (%1) tinha data no futuro e foi tratada "
                              "como abandonada. Confira o relógio deste computador.")
            .arg(future.captured(1));
    }
    return QString();
}

void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QString text = portuguese(message);
    if (!text.isEmpty())
        printError(text);
    else if (g_previous)
        g_previous(type, context, message);
}

} // namespace

void translateQtMessages()
{
    g_previous = qInstallMessageHandler(handle);
}

} // namespace colvetra::cli
