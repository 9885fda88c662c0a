#pragma once

// The test records and files, kept once in tests/data (see README.md there).

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

inline QString testDataPath(const QString &name)
{
    return QStringLiteral(COLVETRA_TEST_DATA "/") + name;
}

// The file's bytes exactly; a missing fixture stops the test program at once.
inline QByteArray testData(const QString &name)
{
    QFile file(testDataPath(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("test data %s cannot be read", qPrintable(file.fileName()));
    return file.readAll();
}
