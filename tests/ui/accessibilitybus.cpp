/*
 * Starts a private D-Bus daemon, points the process's environment at it and puts an object on it
 * that answers for the accessibility launcher. The constructor sets the environment, so it comes
 * before the application; serve() makes the connection and comes after. The destructor takes
 * things down in the reverse order.
 */
#include "accessibilitybus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>

namespace {

const char kConnection[] = "colvetra-accessibility-bus";

// org.a11y.Bus at /org/a11y/bus: the address of the accessibility bus (the session itself
// here), and org.a11y.Status with accessibility and the screen reader on.
class LauncherStandIn : public QDBusVirtualObject {
public:
    explicit LauncherStandIn(const QString &address) : m_address(address) {}

    QString introspect(const QString &) const override { return QString(); }

    // Goes by the member name alone, so a "Get" for whichever property is answered with true.
    // Returning false leaves the error reply to Qt.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString member = message.member();
        if (member == QLatin1String("GetAddress")) {
            connection.send(message.createReply(m_address));
        } else if (member == QLatin1String("Get")) {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(true))));
        } else if (member == QLatin1String("GetAll")) {
            const QVariantMap all{{QStringLiteral("IsEnabled"), true},
                                  {QStringLiteral("ScreenReaderEnabled"), true}};
            connection.send(message.createReply(all));
        } else {
            return false;
        }
        return true;
    }

private:
    QString m_address;
};

} // namespace

AccessibilityBus::AccessibilityBus()
{
    // Kept in the foreground, the daemon stays this process's child and can be terminated; its
    // address comes on standard output, read below.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(5000)) {
        m_error = QStringLiteral("dbus-daemon (package dbus-daemon) is needed");
        return;
    }
    // Output may arrive without its line end, so this waits on until a full line is there, or
    // nothing comes for 10 s.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10000)) {
    }
    m_address = QString::fromLocal8Bit(m_daemon.readLine().trimmed());
    if (m_address.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon said no address");
        return;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toLocal8Bit());
    // An inherited value could lead past the launcher to another accessibility bus.
    qunsetenv("AT_SPI_BUS_ADDRESS");
}

AccessibilityBus::~AccessibilityBus()
{
    if (m_standIn) {
        // The connection goes first, so no new call comes in; the object is deleted only after its
        // thread has ended.
        QDBusConnection::disconnectFromBus(QLatin1String(kConnection));
        m_thread.quit();
        m_thread.wait();
        m_standIn.reset();
    }
    m_daemon.terminate();
    m_daemon.waitForFinished(5000);
}

bool AccessibilityBus::serve()
{
    if (!isRunning())
        return false;
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QLatin1String(kConnection));
    m_thread.start();
    m_standIn = std::make_unique<LauncherStandIn>(m_address);
    m_standIn->moveToThread(&m_thread);
    if (!bus.registerVirtualObject(QStringLiteral("/org/a11y/bus"),
                                   static_cast<LauncherStandIn *>(m_standIn.get())) ||
        !bus.registerService(QStringLiteral("org.a11y.Bus"))) {
        m_error = bus.lastError().message();
        return false;
    }
    return true;
}
