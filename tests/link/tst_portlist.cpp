#include "portlist.h"

#include <QSerialPortInfo>
#include <QTest>

using namespace colvetra;

class TestPortList : public QObject {
    Q_OBJECT
private slots:
    void split_data();
    void split();
    void extraPortsComeLast_data();
    void extraPortsComeLast();
};

void TestPortList::split_data()
{
    QTest::addColumn<QString>("joined");
    QTest::addColumn<QStringList>("items");

    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("blanks only") << "  \n" << QStringList{};
    QTest::newRow("one port") << "ttyUSB0" << QStringList{"ttyUSB0"};
    QTest::newRow("one port, trimmed") << " ttyUSB0 \n" << QStringList{"ttyUSB0"};
    QTest::newRow("two ports") << "ttyS0,ttyUSB0" << QStringList{"ttyS0", "ttyUSB0"};
    QTest::newRow("three ports and a path")
        << "ttyS0,ttyUSB0,/dev/pts/4" << QStringList{"ttyS0", "ttyUSB0", "/dev/pts/4"};
    QTest::newRow("every comma splits") << "a,,b" << QStringList{"a", "", "b"};
}

void TestPortList::split()
{
    QFETCH(QString, joined);
    QFETCH(QStringList, items);
    QCOMPARE(splitPortList(joined), items);
}

void TestPortList::extraPortsComeLast_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QStringList>("extra");

    QTest::newRow("unset") << QByteArray() << QStringList{};
    QTest::newRow("one path") << QByteArray("/dev/pts/7") << QStringList{"/dev/pts/7"};
    QTest::newRow("two paths, empty entries ignored")
        << QByteArray(",/dev/pts/7,, /dev/pts/9 ,") << QStringList{"/dev/pts/7", "/dev/pts/9"};
}

void TestPortList::extraPortsComeLast()
{
    QFETCH(QByteArray, variable);
    QFETCH(QStringList, extra);

    if (variable.isNull())
        qunsetenv("COLVETRA_EXTRA_PORTS");
    else
        qputenv("COLVETRA_EXTRA_PORTS", variable);

    QStringList expected;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        expected << info.portName();
    expected += extra;
    QCOMPARE(availablePorts(), expected.join(QLatin1Char(',')));
    QCOMPARE(splitPortList(availablePorts()), expected);
    qunsetenv("COLVETRA_EXTRA_PORTS");
}

QTEST_GUILESS_MAIN(TestPortList)
#include "tst_portlist.moc"
