// Each board link connects to network addresses as its own options say: a plain address the
// operator allowed on one link (or --insecure given to it) leaves every other link refusing it.

#include "boardlink.h"
#include "error.h"
#include "remoteoptions.h"

#include <QTest>
#include <functional>

using namespace colvetra;

namespace {

// Plain, beyond this machine, and never reached (TEST-NET-1).
const QString kAddress = QStringLiteral("rfc2217://192.0.2.1:3333");
const QString kRefusal = QStringLiteral("não é criptografada");

QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Error &error) {
        return error.text();
    }
    return {};
}

} // namespace

class TestLinkOptions : public QObject {
    Q_OBJECT
private slots:
    void eachLinkOwnsItsOptions_data();
    void eachLinkOwnsItsOptions();
};

void TestLinkOptions::eachLinkOwnsItsOptions_data()
{
    QTest::addColumn<bool>("insecure");
    QTest::addColumn<bool>("triedBefore"); // the allowing link was refused the address first
    QTest::newRow("address allowed") << false << false;
    QTest::newRow("address allowed after a refusal") << false << true;
    QTest::newRow("insecure") << true << false;
}

void TestLinkOptions::eachLinkOwnsItsOptions()
{
    QFETCH(bool, insecure);
    QFETCH(bool, triedBefore);

    BoardLink allowing;
    BoardLink other;
    if (triedBefore) {
        const QString text = errorOf([&] { allowing.startRead(kAddress); });
        QVERIFY2(text.contains(kRefusal), qPrintable(text));
    }
    if (insecure) {
        RemoteOptions options;
        options.insecure = true;
        allowing.setRemoteOptions(options);
    } else {
        allowing.allowPlainAddress(kAddress);
    }

    // The other link still refuses the address, on either port.
    QCOMPARE(other.remoteOptions().plainAllowed, QStringList());
    QVERIFY(!other.remoteOptions().insecure);
    QString text = errorOf([&] { other.startRead(kAddress); });
    QVERIFY2(text.contains(kRefusal), qPrintable(text));
    text = errorOf([&] { other.openDebug(kAddress); });
    QVERIFY2(text.contains(kRefusal), qPrintable(text));
    QVERIFY(!other.isBusy());

    // The allowing link starts the connection; it goes before the address could answer.
    QCOMPARE(errorOf([&] { allowing.startRead(kAddress); }), QString());
    QVERIFY(allowing.isBusy());
}

QTEST_GUILESS_MAIN(TestLinkOptions)
#include "tst_linkoptions.moc"
