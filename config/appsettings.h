#pragma once

// The settings file: one INI file (never the Windows registry) with the board list and the
// window's preferences. It is the user's alone (0600, in a 0700 folder) and holds no secret:
// of the TLS files, only their paths.
//
// A file that cannot be read (not a regular file, unreadable, not INI, written by a newer
// version of the program) is left exactly as it is: the program runs on the defaults, keeps
// the changes of the run in memory and writes nothing until the user mends the file; problem()
// says why, for the caller to tell once. A file that cannot be written is told at each save().

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <memory>

class QSettings;

namespace colvetra {

class AppSettings {
public:
    // The version of the file's layout, kept in it as geral/formato. A file with a higher one
    // was written by a newer program and is not read.
    static constexpr int kFormat = 1;
    // The most a settings file may hold; a list of a thousand boards is some 300 KiB.
    static constexpr qint64 kReadLimit = 4 * 1024 * 1024;

    // Reads the file (see appfolders::settingsFile() for where the program's is).
    explicit AppSettings(const QString &file);
    ~AppSettings();
    AppSettings(const AppSettings &) = delete;
    AppSettings &operator=(const AppSettings &) = delete;

    QString file() const { return m_file; }
    // Why the file was not read, as the user reads it: "Não foi possível ler o arquivo
    // "PATH": CAUSE."; empty when it was read, or when there is none yet.
    QString problem() const { return m_problem; }
    // problem() and what the program does about it, for a message box or standard error.
    QString problemMessage() const;
    // The file was not read: nothing is written to it.
    bool isReadOnly() const { return !m_problem.isEmpty(); }

    QVariant value(const QString &key, const QVariant &fallback = QVariant()) const;
    void setValue(const QString &key, const QVariant &value);

    // A list of records (the board list): each a map of keys to values.
    QList<QVariantMap> list(const QString &name) const;
    void setList(const QString &name, const QList<QVariantMap> &items);

    // Reads again what another process saved meanwhile (the command line and the window
    // share the file); changes not yet saved are kept.
    void reload();

    // Writes the changes to the file and checks that the file holds them. Throws Error with
    // the file and the cause when they cannot be written, or when the file was not read
    // (isReadOnly()): the changes then last until the program ends.
    void save();

private:
    void load();
    void prepareFile();
    [[noreturn]] void throwWriteError(const QString &cause) const;

    QString m_file;
    QString m_problem;
    std::unique_ptr<QSettings> m_settings; // none when read-only
    QVariantMap m_memory;                  // read-only: the changes of this run
    bool m_unsaved = false;                // changes not yet in the file
};

} // namespace colvetra
