#pragma once

// The real colvetra program run as a user runs it from a shell, for the command-line tests:
// no display (a command that needed one would abort), its data folder in a scratch folder
// (the backups of writes go there), and the event loop of the test running meanwhile, so a
// board simulator in the test keeps answering.

#include <QByteArray>
#include <QProcess>
#include <QSignalSpy>
#include <QString>
#include <QStringList>

struct Finished {
    bool ended = false; // within the time given
    QProcess::ExitStatus status = QProcess::NormalExit;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline QProcessEnvironment commandEnvironment(const QString &dataHome)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    // The board list and the preferences beside the data, never the user's.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dataHome + QStringLiteral("/config"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return env;
}

// The program is colvetra itself unless another is given (the test build's quicker one).
inline void startColvetra(QProcess &process, const QStringList &arguments, const QString &dataHome,
                          const QString &program = QStringLiteral(COLVETRA_PROGRAM))
{
    process.setProcessEnvironment(commandEnvironment(dataHome));
    process.setProgram(program);
    process.setArguments(arguments);
    process.start();
}

// Waits for the end, running the event loop; a program still running after the time given
// is killed and reported as not ended.
inline Finished waitForColvetra(QProcess &process, int timeoutMs)
{
    Finished result;
    if (process.state() != QProcess::NotRunning) {
        QSignalSpy finished(&process, &QProcess::finished);
        if (!finished.wait(timeoutMs)) {
            process.kill();
            process.waitForFinished(3000);
            result.out = process.readAllStandardOutput();
            result.err = process.readAllStandardError();
            return result;
        }
    }
    result.ended = true;
    result.status = process.exitStatus();
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}
