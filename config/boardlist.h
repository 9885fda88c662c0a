#pragma once

// The boards ("repetidoras") the user looks after, kept in the settings file: each with a name
// of the user's, its port, the TLS files for a server that asks for them and a free note.
//
// A name is told from a port by its letters: it holds no "/", "\" or ":" (so no device path,
// no network address) and is not a Windows port name such as COM3. A bare device name
// ("ttyUSB0") may still be a board's name: the board wins, and "/dev/ttyUSB0" names the device.

#include "appsettings.h"

#include <QList>
#include <QString>

namespace colvetra {

struct Board {
    QString name;
    QString port;     // "/dev/serial/by-id/...", "/dev/ttyUSB0", "COM3", "rfc2217s://host:port"
    QString caFile;   // authority that signs the server's certificate (PEM), or empty
    QString certFile; // client certificate (PEM), or empty
    QString keyFile;  // its key (PEM, no passphrase), or empty: in certFile
    QString note;     // site, contact: anything the user wants
    bool plainAllowed = false; // the user allowed this plain address beyond this machine

    bool operator==(const Board &other) const;
};

class BoardList {
public:
    static constexpr int kMaxNameLength = 64;

    // Why the text cannot be a board's name, in the user's words ("contém \"/\""); empty when
    // it can.
    static QString nameProblem(const QString &name);
    // Whether the text could be a board's name (see nameProblem()); a text that could not is
    // a port.
    static bool couldBeName(const QString &text) { return nameProblem(text).isEmpty(); }

    // The list as the settings hold it.
    explicit BoardList(AppSettings &settings);

    AppSettings &settings() const { return m_settings; }
    const QList<Board> &boards() const { return m_boards; }
    // The board of that name (letter case aside), or none.
    const Board *find(const QString &name) const;

    // Reads the list again, with what another process saved meanwhile.
    void reload();
    // Change the list and save it at once (after reading what another process saved). Throw
    // Error, with the list unchanged, for a name that cannot be, is taken, or is not there,
    // for a board without a port, and when the settings cannot be saved (the change then
    // stays in the list until the program ends).
    void add(const Board &board);
    void replace(const QString &name, const Board &board);
    void remove(const QString &name);

private:
    void check(const Board &board, const QString &replaced) const;
    void store();

    AppSettings &m_settings;
    QList<Board> m_boards;
};

} // namespace colvetra
