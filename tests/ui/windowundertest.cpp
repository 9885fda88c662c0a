#include "windowundertest.h"

#include "boardlink.h"
#include "startup.h"

WindowUnderTest::WindowUnderTest(const QString &listed) : ports(listed)
{
    TfrmPrincipal::Dependencies dependencies;
    dependencies.dialogs = &dialogs;
    dependencies.listPorts = [this] { return ports; };
    dependencies.describePorts = [this] { return known; };
    // The settings too stay with the test: each window starts as on a first run.
    dependencies.settingsFile = backups.filePath(QStringLiteral("colvetra.ini"));
    dependencies.makePort = [this](qint32 baudRate, QObject *parent) -> colvetra::SerialPort * {
        auto *port = new colvetra::FakeSerialPort(parent);
        baudRates << baudRate;
        (port1 ? port2 : port1) = port;
        return port;
    };
    // The windows as the program makes them at start-up.
    m_window = colvetra::createWindows(dependencies);
    // Backups of the writes stay with the test, never in the user's data folder.
    m_window->link()->setBackupFolder(backups.filePath(QStringLiteral("backups")));
    m_window->link()->setHistoryRoot(backups.filePath(QStringLiteral("history")));
}
