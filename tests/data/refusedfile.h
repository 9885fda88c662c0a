#pragma once

// Files the configuration loader must refuse before reading them whole, made for a test.

#include "configfile.h"
#include "testdata.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <sys/stat.h>

// Makes at *path the kind of file named: "fifo" (a pipe no one writes to), "folder", or "big"
// (a valid configuration padded with blanks one byte past what is read). A kind starting
// with '/' names a file that exists already ("/dev/zero"), put in place of *path; any other
// kind leaves *path as it is.
inline void makeRefusedFile(const QString &kind, QString *path)
{
    if (kind == QLatin1String("fifo")) {
        // Opening it blocking would wait for a writer for ever.
        QCOMPARE(::mkfifo(QFile::encodeName(*path).constData(), 0600), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(*path));
    } else if (kind == QLatin1String("big")) {
        const QByteArray valid = testData(QStringLiteral("other.bk"));
        putFile(*path,
                valid + QByteArray(int(colvetra::configfile::kReadLimit) + 1 - valid.size(), ' '));
    } else if (kind.startsWith(QLatin1Char('/'))) {
        *path = kind;
    }
}
