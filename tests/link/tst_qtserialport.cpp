#include "error.h"
#include "qtserialport.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace colvetra;

namespace {

// A pseudo-terminal: the port opens the device end, the test plays the board on the other.
struct Pty {
    int master = -1;
    QString device;

    Pty()
    {
        int slave = -1;
        char name[128] = {};
        termios raw{};
        ::cfmakeraw(&raw); // no echo of what the test sends before the port opens
        if (::openpty(&master, &slave, name, &raw, nullptr) != 0)
            return;
        ::close(slave); // the port opens its own
        device = QString::fromLocal8Bit(name);
    }
    ~Pty() { hangUp(); }
    void hangUp()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    void send(const QByteArray &bytes) const
    {
        QCOMPARE(::write(master, bytes.constData(), size_t(bytes.size())), bytes.size());
    }
    // What the port sent, waiting up to a second for the expected count.
    QByteArray received(qsizetype count) const
    {
        QByteArray bytes;
        QElapsedTimer clock;
        clock.start();
        while (bytes.size() < count && clock.elapsed() < 1000) {
            pollfd fd{master, POLLIN, 0};
            if (::poll(&fd, 1, 50) > 0 && (fd.revents & POLLIN)) {
                char buffer[256];
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n > 0)
                    bytes.append(buffer, n);
            }
        }
        return bytes;
    }
};

} // namespace

class TestQtSerialPort : public QObject {
    Q_OBJECT
private slots:
    void pathOf_data();
    void pathOf();
    void openFails_data();
    void openFails();
    void openWithoutPermission();
    void portInUse();
    void exchangeOverPseudoTerminal();
    void smallArrivalsAreGathered();
    void floodIsHandedOverInBatches();
    void gatherStaysWellBelowTheDriversBuffer_data();
    void gatherStaysWellBelowTheDriversBuffer();
    void hangUpIsReportedOnce();
    void closedPortIsQuiet();
};

void TestQtSerialPort::pathOf_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("path");

    QTest::newRow("name") << "ttyColvetraNone0"
                          << "/dev/ttyColvetraNone0";
    QTest::newRow("full path") << "/dev/pts/3"
                               << "/dev/pts/3";
    QTest::newRow("empty") << ""
                           << "";
}

void TestQtSerialPort::pathOf()
{
    QFETCH(QString, device);
    QFETCH(QString, path);
    QCOMPARE(QtSerialPort::pathOf(device), path);
}

void TestQtSerialPort::openFails_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("head");

    QTest::newRow("missing by name") << "ttyColvetraNone0"
                                     << "/dev/ttyColvetraNone0";
    QTest::newRow("missing by path") << "/dev/ttyColvetraNone1"
                                     << "/dev/ttyColvetraNone1";
    QTest::newRow("no port chosen") << ""
                                    << "";
}

void TestQtSerialPort::openFails()
{
    QFETCH(QString, device);
    QFETCH(QString, head);

    QtSerialPort port(9600);
    QSignalSpy failed(&port, &SerialPort::failed);
    port.setDevice(device);
    try {
        port.open();
        QFAIL("opened a missing device");
    } catch (const Error &e) {
        const QStringList lines = e.text().split(QLatin1Char('\n'));
        QCOMPARE(lines.first(), QStringLiteral("Could not open device ") + head);
        QVERIFY2(lines.size() >= 2 && lines.at(1).contains(QStringLiteral("não encontrado")),
                 qPrintable(e.text()));
    }
    QVERIFY(!port.isOpen());
    QCOMPARE(failed.size(), 0);
    port.close(); // closing a closed port is quiet
}

void TestQtSerialPort::openWithoutPermission()
{
    if (::geteuid() == 0)
        QSKIP("root may open any device");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ttyLocked"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::Permissions()));

    QtSerialPort port(9600);
    port.setDevice(path);
    try {
        port.open();
        QFAIL("opened a device without permission");
    } catch (const Error &e) {
        QVERIFY2(e.text().startsWith(QStringLiteral("Could not open device ") + path + "\n"),
                 qPrintable(e.text()));
        // The group named is the one that owns the device, whatever the system calls it.
        QVERIFY2(e.text().contains(QFileInfo(path).group()), qPrintable(e.text()));
    }
}

void TestQtSerialPort::portInUse()
{
    Pty pty;
    QVERIFY(!pty.device.isEmpty());
    QtSerialPort first(9600);
    first.setDevice(pty.device);
    first.open();
    QVERIFY(first.isOpen());

    QtSerialPort second(115200); // the debug connection on the same port
    second.setDevice(pty.device);
    try {
        second.open();
        QFAIL("opened a port held by another");
    } catch (const Error &e) {
        QVERIFY2(e.text().startsWith(QStringLiteral("Could not open device ") + pty.device + "\n"),
                 qPrintable(e.text()));
        QVERIFY2(e.text().contains(QStringLiteral("em uso")), qPrintable(e.text()));
    }
    QVERIFY(first.isOpen());

    first.close();
    second.open(); // free again
    QVERIFY(second.isOpen());
}

void TestQtSerialPort::exchangeOverPseudoTerminal()
{
    Pty pty;
    QVERIFY(!pty.device.isEmpty());
    pty.send("stale bytes from before the open");

    QtSerialPort port(9600);
    QSignalSpy failed(&port, &SerialPort::failed);
    QSignalSpy received(&port, &SerialPort::dataReceived);
    port.setDevice(pty.device);
    QCOMPARE(port.device(), pty.device);
    port.open(); // a pseudo-terminal has no modem lines: not an error
    QVERIFY(port.isOpen());
    port.open(); // already open: nothing
    port.setDtr(true);
    port.setRts(false);

    port.write("[");
    port.write("0123456789");
    QCOMPARE(pty.received(11), QByteArray("[0123456789"));

    pty.send("RXCfgOK\r\n");
    QVERIFY(received.wait(1000));
    QByteArray bytes = port.readAll();
    while (bytes.size() < 9 && received.wait(200))
        bytes += port.readAll();
    QCOMPARE(bytes, QByteArray("RXCfgOK\r\n")); // the queue was emptied at the open

    QTest::qWait(50);
    QCOMPARE(failed.size(), 0);
    port.close();
    QVERIFY(!port.isOpen());
    QVERIFY(port.readAll().isEmpty());
    port.write("x"); // nothing sent, nothing thrown
    QVERIFY(pty.received(1).isEmpty());
}

// An adapter delivers a few bytes every millisecond; the program reads them a few arrivals at
// a time, while a flood is read as it comes.
void TestQtSerialPort::smallArrivalsAreGathered()
{
    Pty pty;
    QVERIFY(!pty.device.isEmpty());
    QtSerialPort port(9600);
    port.setDevice(pty.device);
    port.open();
    QByteArray got;
    int reads = 0;
    connect(&port, &SerialPort::dataReceived, this, [&] {
        ++reads;
        got += port.readAll();
    });
    QByteArray sent;
    for (int i = 0; i < 40; ++i) {
        const QByteArray piece = QByteArray::number(i).rightJustified(4, '.');
        pty.send(piece);
        sent += piece;
        QTest::qWait(1);
    }
    QTRY_COMPARE(got, sent);
    QVERIFY2(reads < 20, qPrintable(QString::number(reads)));

    // Many bytes at once are handed over without waiting for more.
    reads = 0;
    got.clear();
    pty.send(QByteArray(2048, 'x'));
    QTRY_COMPARE(got.size(), 2048);
    QVERIFY(reads >= 1);
}

// A pseudo-terminal gives at most 4 KiB a read: a flood is handed over in batches of
// several reads, not as one arrival for each.
void TestQtSerialPort::floodIsHandedOverInBatches()
{
    Pty pty;
    QVERIFY(!pty.device.isEmpty());
    QtSerialPort port(115200);
    port.setDevice(pty.device);
    port.open();
    QByteArray got;
    int reads = 0;
    qsizetype largest = 0;
    connect(&port, &SerialPort::dataReceived, this, [&] {
        const QByteArray bytes = port.readAll();
        ++reads;
        largest = std::max(largest, bytes.size());
        got += bytes;
    });
    QByteArray flood;
    // Well within what a pseudo-terminal holds unread; a write that cannot finish fails
    // rather than waits.
    ::fcntl(pty.master, F_SETFL, ::fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    for (int i = 0; flood.size() < 8 * 1024; ++i)
        flood += "line " + QByteArray::number(i).rightJustified(6, '0') + "\r\n";
    pty.send(flood); // all waiting before the port's first wake-up
    QTRY_COMPARE(got.size(), flood.size());
    QCOMPARE(got, flood);
    QVERIFY2(largest > 4096, qPrintable(QString::number(largest)));
    QVERIFY2(reads <= flood.size() / 4095, qPrintable(QString::number(reads)));
}

void TestQtSerialPort::gatherStaysWellBelowTheDriversBuffer_data()
{
    QTest::addColumn<qint32>("baudRate");
    QTest::addColumn<int>("ms");
    QTest::newRow("9600, the board's record port") << 9600 << 40;
    QTest::newRow("115200, the debug port") << 115200 << 40;
    QTest::newRow("1 Mbaud") << 1000000 << 10;
    QTest::newRow("12 Mbaud USB") << 12000000 << 1;
}

// A driver holds 4 KiB; what gathers while the port is left alone must never come near it.
void TestQtSerialPort::gatherStaysWellBelowTheDriversBuffer()
{
    QFETCH(qint32, baudRate);
    QFETCH(int, ms);
    QCOMPARE(QtSerialPort::gatherMs(baudRate), ms);
    QVERIFY(qint64(QtSerialPort::gatherMs(baudRate)) * baudRate / 10 / 1000 <= 1024 ||
            QtSerialPort::gatherMs(baudRate) == 1);
}

void TestQtSerialPort::hangUpIsReportedOnce()
{
    Pty pty;
    QVERIFY(!pty.device.isEmpty());
    QtSerialPort port(9600);
    QSignalSpy failed(&port, &SerialPort::failed);
    auto *qtPort = port.findChild<QSerialPort *>();
    QVERIFY(qtPort);
    QSignalSpy errors(qtPort, &QSerialPort::errorOccurred);
    port.setDevice(pty.device);
    port.open();
    pty.send("boot\r\n");

    pty.hangUp();
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 2000);
    QVERIFY(!port.isOpen());
    // Qt keeps signalling a hung-up port left open, tens of thousands of times a second.
    const qsizetype errorsAtFailure = errors.size();
    QTest::qWait(300);

    QCOMPARE(failed.size(), 1);
    QCOMPARE(errors.size(), errorsAtFailure);
    const QString reason = failed.first().first().toString();
    QVERIFY2(reason.startsWith(QStringLiteral("A comunicação com a porta ") + pty.device +
                               QStringLiteral(" foi interrompida.")),
             qPrintable(reason));
    // The cause is named from the kind of error, never a stale system text.
    QVERIFY2(reason.endsWith(
                 QStringLiteral("(o dispositivo deixou de responder ou foi desconectado)")) ||
                 reason.endsWith(QStringLiteral("(erro de leitura)")),
             qPrintable(reason));
    port.close();
    QCOMPARE(failed.size(), 1);
}

void TestQtSerialPort::closedPortIsQuiet()
{
    QtSerialPort port(9600);
    port.setDtr(true);
    port.setRts(true);
    port.write("x");
    QVERIFY(port.readAll().isEmpty());
    port.close();
    QVERIFY(!port.isOpen());
}

QTEST_GUILESS_MAIN(TestQtSerialPort)
#include "tst_qtserialport.moc"
