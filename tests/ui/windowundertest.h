#pragma once

#include "fakeserialport.h"
#include "frmprincipal.h"
#include "recordingdialogs.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

// The windows as the program starts them, on fake serial ports and recording dialogs.
class WindowUnderTest {
public:
    explicit WindowUnderTest(const QString &ports = QStringLiteral("ttyUSB0"));

    TfrmPrincipal &window() { return *m_window; }
    template <typename T> T *find(const char *name) const
    {
        return m_window->findChild<T *>(QString::fromLatin1(name));
    }

    RecordingDialogs dialogs;
    QTemporaryDir backups;                     // where the window's writes keep theirs
    QString ports;                             // what the machine lists, joined by commas
    QList<colvetra::PortInfo> known;           // what it knows of them (nothing by default)
    colvetra::FakeSerialPort *port1 = nullptr; // the board port, 9600 baud
    colvetra::FakeSerialPort *port2 = nullptr; // the debug port, 115200 baud
    QList<qint32> baudRates;                   // of the ports made, in order

private:
    std::unique_ptr<TfrmPrincipal> m_window;
};
