/*
 * Shows one console view, opens the serial device and then lets the event loop do the rest. Bytes
 * from the port go into the buffer that the view was given and into the log when there is one,
 * while lines on standard input set the byte total to report. Replies go out on standard output.
 * The handlers share the local variables of runViewProcess by reference, so everything they touch
 * lives until the loop returns.
 */
#include "viewprocess.h"

#include "console.h"
#include "consolebuffer.h"
#include "consolelog.h"
#include "documentconsole.h"
#include "findbar.h"
#include "qtserialport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace colvetra::bench {

namespace {

// Timestamps shown and the find bar open on a term that matches every line, with the view
// back at the end, following the output, as a user who found something and pressed End.
void switchOnFeatures(Console &console)
{
    console.setStampsShown(true);
    console.openFind();
    if (auto *term = console.findBar()->findChild<QLineEdit *>(QStringLiteral("findTerm")))
        term->setText(QString::fromLatin1(kFeaturesTerm));
    console.followOutput();
}

// A selection of the newest 30 lines, as a user would drag over the rows in view.
void selectNewest(Console &console)
{
    const ConsoleBuffer *buffer = console.buffer();
    const qint64 end = buffer->endLine() - 1;
    console.select({std::max(buffer->firstLine(), end - 30), 0}, {end, 0});
}

} // namespace

int runViewProcess(int argc, char **argv)
{
    if (argc < 4)
        return 2;
    QApplication app(argc, argv);
    const QString device = QString::fromLocal8Bit(argv[2]);
    const QByteArray view = argv[3];
    const double latenessSeconds = argc > 4 ? std::atof(argv[4]) : 0;

    // Declared before the widget, so it is destroyed after the view that points to it.
    ConsoleBuffer buffer;
    std::unique_ptr<QWidget> widget;
    Console *console = nullptr;
    const bool features = view == "features";
    if (view == "none") {
        widget = std::make_unique<QWidget>(); // reading and storing alone
    } else if (view == "document") {
        widget = std::make_unique<DocumentConsole>(&buffer);
    } else {
        // Any view name other than "none" and "document" lands here; the plain pointer is taken
        // before ownership moves to widget.
        auto rows = std::make_unique<Console>();
        rows->setBuffer(&buffer);
        console = rows.get();
        widget = std::move(rows);
    }
    widget->resize(600, 490);
    widget->show();
    QElapsedTimer waiting;
    waiting.start();
    // The window handle may not exist at first, hence the null test. After 5 seconds the run goes
    // on even if the window was not exposed.
    while (!(widget->windowHandle() && widget->windowHandle()->isExposed()) &&
           waiting.elapsed() < 5000)
        app.processEvents(QEventLoop::AllEvents, 50);

    QTimer reselect;
    // The "features" view also keeps a running log of everything received, stamped, as
    // "Registrar em Arquivo..." with "Mostrar Horário" does.
    QTemporaryDir logFolder;
    // Declared after the folder, so the log is destroyed before the folder is removed.
    std::unique_ptr<ConsoleLog> log;
    if (features && console) {
        log = std::make_unique<ConsoleLog>(logFolder.filePath(QStringLiteral("console.log")));
        log->setStamped(true);
        try {
            log->open();
        } catch (const std::exception &error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 1;
        }
        switchOnFeatures(*console);
        reselect.setInterval(1000);
        QObject::connect(&reselect, &QTimer::timeout, [&] { selectNewest(*console); });
        reselect.start();
    }

    QtSerialPort port(115200);
    port.setDevice(device);
    try {
        port.open();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }

    qint64 received = 0;
    qint64 expected = -1;
    // Called after new bytes and after each command, since either can come last. The count runs
    // from the start: after "expect 1000", "expect 3000" needs 2000 more. Resetting to -1 gives
    // one reply per request.
    auto checkExpected = [&] {
        if (expected >= 0 && received >= expected) {
            std::printf("got %lld\n", static_cast<long long>(received));
            std::fflush(stdout);
            expected = -1;
        }
    };

    // A 10 ms timer from the first byte: how late each tick comes is how late input would be
    // answered.
    QTimer tick;
    tick.setInterval(10);
    QElapsedTimer sinceTick, sinceFirst;
    std::vector<double> lateness;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // A tick 13 ms after the last one counts as 3 ms late; an early one counts as 0.
        lateness.push_back(std::max(0.0, sinceTick.nsecsElapsed() / 1e6 - 10.0));
        sinceTick.restart();
        if (sinceFirst.nsecsElapsed() / 1e9 >= latenessSeconds) {
            tick.stop();
            std::sort(lateness.begin(), lateness.end());
            // At least one value was just added, so the indexing is valid; with four values the
            // median shown is the third.
            std::printf("lateness %.2f %.2f %zu\n", lateness[lateness.size() / 2], lateness.back(),
                        lateness.size());
            std::fflush(stdout);
        }
    });

    QObject::connect(&port, &SerialPort::dataReceived, [&] {
        const QByteArray bytes = port.readAll();
        // Tested before received grows, so the clocks start once. They start ahead of the append,
        // so the time spent storing the first bytes counts towards the first tick.
        if (received == 0 && latenessSeconds > 0 && !bytes.isEmpty()) {
            sinceFirst.start();
            sinceTick.start();
            tick.start();
        }
        received += bytes.size();
        buffer.append(bytes);
        if (log)
            log->write(bytes);
        checkExpected();
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray commands;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[256];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        // End of input or a read error quits too, so closing the pipe ends the process.
        if (got <= 0) {
            app.quit();
            return;
        }
        commands.append(chunk, got);
        qsizetype end;
        // A read may carry several commands or part of one; an unfinished line stays in commands
        // for the next read.
        while ((end = commands.indexOf('\n')) >= 0) {
            const QByteArray line = commands.left(end);
            commands.remove(0, end + 1);
            if (line.startsWith("expect "))
                expected = line.mid(7).toLongLong();
            else if (line == "quit")
                app.quit();
            checkExpected();
        }
    });

    std::printf("ready\n");
    // Printed once all handlers are connected, and flushed because output to a pipe would
    // otherwise sit in the buffer.
    std::fflush(stdout);
    return app.exec();
}

} // namespace colvetra::bench
