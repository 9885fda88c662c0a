#pragma once

// The test records and files, kept once in tests/data (see README.md there).

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>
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

// Writes a file for a test; a failure fails the test that asked.
inline void putFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

// A file's bytes, or "(unreadable)", so one comparison checks both.
inline QByteArray fileContent(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("(unreadable)");
    return file.readAll();
}
