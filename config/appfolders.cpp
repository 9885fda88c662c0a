#include "appfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace colvetra::appfolders {

namespace {

const QString kFolderName = QStringLiteral("colvetra");

struct State {
    QString programFolder; // set by a test, or empty for the real one
    QString decidedFor;    // the program folder isPortable() last looked at
    QString portable;      // what it found there
    bool decided = false;
};

State &state()
{
    static State value;
    return value;
}

// Whether the folder takes a new file: the only sure answer on Windows, whose access lists
// QFileInfo::isWritable() does not read.
bool takesNewFiles(const QString &folder)
{
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("colvetra-XXXXXX.tmp")));
    return probe.open();
}

QString inUserFolder(QStandardPaths::StandardLocation location)
{
    return QDir(QStandardPaths::writableLocation(location)).filePath(kFolderName);
}

} // namespace

QString programFolder()
{
    if (!state().programFolder.isEmpty())
        return state().programFolder;
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

void setProgramFolder(const QString &folder)
{
    state().programFolder = folder;
    state().decided = false;
}

QString portableFolder(const QString &programFolder)
{
    if (programFolder.isEmpty())
        return QString();
    const QDir folder(programFolder);
    if (!QFileInfo(folder.filePath(QLatin1String(kPortableMarker))).isFile())
        return QString();
    if (!takesNewFiles(programFolder))
        return QString();
    return folder.filePath(QStringLiteral("dados"));
}

bool isPortable()
{
#ifdef Q_OS_WIN
    State &s = state();
    const QString folder = programFolder();
    if (!s.decided || s.decidedFor != folder) {
        s.portable = portableFolder(folder);
        s.decidedFor = folder;
        s.decided = true;
    }
    return !s.portable.isEmpty();
#else
    return false;
#endif
}

QString settingsFolder()
{
    if (isPortable())
        return state().portable;
#ifdef Q_OS_WIN
    // The roaming profile, as Windows keeps settings: %APPDATA%\colvetra.
    const QString roaming = qEnvironmentVariable("APPDATA");
    if (!roaming.isEmpty())
        return QDir(QDir::fromNativeSeparators(roaming)).filePath(kFolderName);
    return QDir::home().filePath(QStringLiteral("AppData/Roaming/colvetra"));
#else
    return inUserFolder(QStandardPaths::GenericConfigLocation);
#endif
}

QString settingsFile()
{
    return QDir(settingsFolder()).filePath(QStringLiteral("colvetra.ini"));
}

QString dataFolder()
{
    if (isPortable())
        return state().portable;
    return inUserFolder(QStandardPaths::GenericDataLocation);
}

QString backupFolder()
{
    return QDir(dataFolder()).filePath(QStringLiteral("backups"));
}

} // namespace colvetra::appfolders
