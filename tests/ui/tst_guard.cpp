// The error guard around click and menu handlers, and the message boxes themselves.

#include "dialogs.h"
#include "error.h"
#include "guard.h"
#include "startup.h"
#include "windowundertest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <stdexcept>

using colvetra::Guard;

// Throws errors inside handlers run by a Guard and checks the text that reaches the dialog, what
// the rest of the handler does, and whether the abort hook is called. Most tests swap the message
// boxes for RecordingDialogs, which keeps the texts and gives the answer set in answerOk; the last
// one opens real boxes and answers them from a timer. The abort hook belongs to the Guard class
// and not to one guard, so it outlives a test unless cleanup() clears it. The translations are
// installed once, before the first test.
class TestGuard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void errorText_data();
    void errorText();
    void okAbandonsTheRestOfTheHandler();
    void abortEndsTheProgram();
    void clickHandlerErrorReachesTheDialog();
    void realMessageBoxes_data();
    void realMessageBoxes();
};

void TestGuard::initTestCase()
{
    colvetra::nameApplication();
    // As the program runs: Qt's texts in Portuguese, where Abort would read "Cancelar".
    QVERIFY(colvetra::installTranslations());
    // Proves that the Portuguese texts are in force. Without this, realMessageBoxes could find a
    // button reading "Abort" merely because nothing was translated.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Abort"), QStringLiteral("Cancelar"));
}

void TestGuard::cleanup()
{
    // The hooks set by the tests capture local variables by reference, so one left in place would
    // write to a finished test's stack.
    Guard::setAbortHook(nullptr);
}

void TestGuard::errorText_data()
{
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("expected");
    const QString tail =
        "\n\nPress OK to ignore and risk data corruption.\n\nPress Abort to kill the program.";

    QTest::newRow("full stop added") << "Invalid stream operation"
                                     << "Invalid stream operation." + tail;
    QTest::newRow("full stop kept") << "Arquivo vazio."
                                    << "Arquivo vazio." + tail;
    QTest::newRow("own line breaks kept")
        << "Could not open device /dev/ttyUSB0\nO adaptador foi desconectado"
        << "Could not open device /dev/ttyUSB0\nO adaptador foi desconectado." + tail;
    // Only a final "." counts as a full stop, so "Erro!" turns into "Erro!." before the tail.
    QTest::newRow("other end marks get a full stop") << "Erro!"
                                                     << "Erro!." + tail;
}

void TestGuard::errorText()
{
    QFETCH(QString, error);
    QFETCH(QString, expected);
    QCOMPARE(Guard::errorText(error), expected);

    // The same text reaches the dialog, from our errors and from the standard library's.
    RecordingDialogs dialogs;
    Guard guard(nullptr, &dialogs);
    // run() returns false once the handler has thrown, whichever of the two exception types it
    // was, so the list below holds the expected text twice.
    QVERIFY(!guard.run([&] { throw colvetra::Error(error); }));
    QVERIFY(!guard.run([&] { throw std::runtime_error(error.toStdString()); }));
    QCOMPARE(dialogs.errors, (QStringList{expected, expected}));
}

void TestGuard::okAbandonsTheRestOfTheHandler()
{
    RecordingDialogs dialogs;
    dialogs.answerOk = true;
    bool aborted = false;
    Guard::setAbortHook([&] { aborted = true; });
    Guard guard(nullptr, &dialogs);

    QStringList done;
    // The throw leaves the lambda at once, so "after" is never added and done holds only "before"
    // until the next handler runs.
    QVERIFY(!guard.run([&] {
        done << "before";
        throw colvetra::Error("falhou");
        done << "after";
    }));
    // The program goes on: the next handler runs whole.
    QVERIFY(guard.run([&] { done << "next"; }));
    QCOMPARE(done, (QStringList{"before", "next"}));
    QCOMPARE(dialogs.errors.size(), 1);
    QVERIFY(!aborted);
}

void TestGuard::abortEndsTheProgram()
{
    RecordingDialogs dialogs;
    dialogs.answerOk = false;
    int aborts = 0;
    // A counter and not a flag, so that a second call of the hook for one failure would show. This
    // hook returns, which lets the test carry on after the abort.
    Guard::setAbortHook([&] { ++aborts; });
    Guard guard(nullptr, &dialogs);
    guard.run([] { throw colvetra::Error("falhou"); });
    QCOMPARE(aborts, 1);
    // A handler that does not fail never asks.
    guard.run([] {});
    QCOMPARE(aborts, 1);
    QCOMPARE(dialogs.errors.size(), 1);
}

void TestGuard::clickHandlerErrorReachesTheDialog()
{
    WindowUnderTest t;
    bool aborted = false;
    Guard::setAbortHook([&] { aborted = true; });
    t.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.window()));
    // btDebug starts hidden, and this handler shows it before the click.
    t.window().menuDebugSerialClick();
    auto *debug = t.find<QAbstractButton>("btDebug");

    t.port2->setOpenError("Could not open device /dev/ttyUSB0\nPorta em uso por outro programa");
    QTest::mouseClick(debug, Qt::LeftButton);
    QCOMPARE(t.dialogs.errors,
             QStringList{Guard::errorText(
                 "Could not open device /dev/ttyUSB0\nPorta em uso por outro programa")});
    // The rest of the handler did not run.
    QVERIFY(debug->isEnabled());
    QVERIFY(!t.port2->isOpen());
    QVERIFY(!aborted);

    // The program carries on: the next click works.
    t.port2->setOpenError(QString());
    QTest::mouseClick(debug, Qt::LeftButton);
    QVERIFY(t.port2->isOpen());
    QCOMPARE(debug->text(), QStringLiteral("Desconectar"));
    QCOMPARE(t.dialogs.errors.size(), 1);
}

// The real boxes, driven as a user would: found while modal, checked, and answered.
void TestGuard::realMessageBoxes_data()
{
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<bool>("result");

    QTest::newRow("message") << false << "OK" << QStringList{"OK"} << false;
    QTest::newRow("error dialog, OK") << true << "OK" << QStringList{"OK", "Abort"} << true;
    QTest::newRow("error dialog, Abort") << true << "Abort" << QStringList{"OK", "Abort"} << false;
}

void TestGuard::realMessageBoxes()
{
    QFETCH(bool, error);
    QFETCH(QString, answer);
    QFETCH(QStringList, buttons);
    QFETCH(bool, result);

    const QString text = QStringLiteral("Configuraçoes Salvas em Arquivo!\n\n/tmp/a.bk");
    QString seenText, seenTitle;
    QStringList seenButtons;
    // Starts as an icon that the plain message must not have, so the NoIcon check cannot pass on
    // an untouched variable.
    QMessageBox::Icon seenIcon = QMessageBox::Warning;
    bool found = false;
    // Queued before the box opens, because opening it blocks this function. The box's own event
    // loop then runs the lambda while the box is modal.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        found = true;
        seenText = box->text();
        seenTitle = box->windowTitle();
        seenIcon = box->icon();
        QAbstractButton *toClick = nullptr;
        for (QAbstractButton *button : box->buttons()) {
            // The "&" marks a shortcut key and is not part of the label the user reads.
            const QString label = button->text().remove('&');
            seenButtons << label;
            if (label == answer)
                toClick = button;
        }
        // If no label matches, the box is closed all the same, so a wrong button text fails a
        // comparison below and does not hang the test.
        if (toClick)
            toClick->click();
        else
            box->done(0);
    });

    colvetra::Dialogs dialogs;
    bool returned = true;
    if (error)
        returned = dialogs.errorDialog(nullptr, text);
    else
        dialogs.message(nullptr, text);

    QVERIFY(found);
    QCOMPARE(seenText, text);
    QCOMPARE(seenTitle, QStringLiteral("Colvetra"));
    // The order of the buttons depends on the platform's style, so both lists are sorted and only
    // the set of labels is compared.
    seenButtons.sort();
    buttons.sort();
    QCOMPARE(seenButtons, buttons);
    if (error)
        QCOMPARE(returned, result);
    else
        QCOMPARE(seenIcon, QMessageBox::NoIcon);
}

QTEST_MAIN(TestGuard)
#include "tst_guard.moc"
