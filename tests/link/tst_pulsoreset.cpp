#include "fakeserialport.h"
#include "pulsoreset.h"

#include <QElapsedTimer>
#include <QTest>

using namespace colvetra;

// Notes when DTR changes, to see how long the board is held in reset.
class TimedPort : public FakeSerialPort {
public:
    void setDtr(bool on) override
    {
        dtrTimes << clock.elapsed();
        FakeSerialPort::setDtr(on);
    }
    QElapsedTimer clock;
    QList<qint64> dtrTimes;
};

class TestPulsoReset : public QObject {
    Q_OBJECT
private slots:
    void pulseOnOpenPort();
};

void TestPulsoReset::pulseOnOpenPort()
{
    TimedPort port;
    port.open();
    port.clock.start();
    pulsoReset(port);

    QCOMPARE(port.log(), (QStringList{"open", "dtr1", "rts1", "dtr0", "rts0"}));
    QCOMPARE(port.dtrTimes.size(), 2);
    const qint64 up = port.dtrTimes.at(1) - port.dtrTimes.at(0);
    QVERIFY2(up >= 50, qPrintable(QString::number(up))); // the board needs the whole pulse
    QVERIFY(!port.dtr());
    QVERIFY(!port.rts());
    QVERIFY(port.isOpen());
}

QTEST_GUILESS_MAIN(TestPulsoReset)
#include "tst_pulsoreset.moc"
