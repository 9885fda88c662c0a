// The port box of a window that lists the system's ports itself, as the program does: the
// listing runs beside the window's start, and the box offers what it found, with the ports
// named in COLVETRA_EXTRA_PORTS at the end.

#include "frmprincipal.h"
#include "recordingdialogs.h"
#include "startup.h"

#include <QComboBox>
#include <QTest>

class TestPortListing : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void filledOnceListed();
    void openedBeforeTheListingEnds();
};

namespace {

const QString kExtra = QStringLiteral("/tmp/colvetra-test-port");

std::unique_ptr<TfrmPrincipal> systemWindow(RecordingDialogs &dialogs)
{
    TfrmPrincipal::Dependencies dependencies;
    dependencies.dialogs = &dialogs;
    return colvetra::createWindows(dependencies);
}

QStringList items(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

} // namespace

void TestPortListing::initTestCase()
{
    qputenv("COLVETRA_EXTRA_PORTS", kExtra.toLocal8Bit());
}

void TestPortListing::filledOnceListed()
{
    RecordingDialogs dialogs;
    const auto window = systemWindow(dialogs);
    window->show();
    auto *box = window->findChild<QComboBox *>(QStringLiteral("cmbSerial"));
    QVERIFY(box);
    QTRY_VERIFY(box->count() > 0);
    QCOMPARE(box->itemText(box->count() - 1), kExtra);
    QCOMPARE(items(box).count(kExtra), 1);
    // The first port listed is chosen, as when the box was filled before the window showed.
    QCOMPARE(box->currentIndex(), 0);
}

void TestPortListing::openedBeforeTheListingEnds()
{
    RecordingDialogs dialogs;
    const auto window = systemWindow(dialogs);
    auto *box = window->findChild<QComboBox *>(QStringLiteral("cmbSerial"));
    // Opened at once: it lists the ports itself and offers them whole.
    box->showPopup();
    box->hidePopup();
    QCOMPARE(box->itemText(box->count() - 1), kExtra);
    box->setCurrentIndex(box->count() - 1);
    const QStringList offered = items(box);
    // A listing that ends later does not change the box or the choice.
    QTest::qWait(200);
    QCOMPARE(items(box), offered);
    QCOMPARE(box->currentText(), kExtra);
}

QTEST_MAIN(TestPortListing)
#include "tst_portlisting.moc"
