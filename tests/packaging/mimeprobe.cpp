// Prints the MIME type the desktop's database gives each file named, one a line, as Qt's file
// dialogs and file managers see it; the package check runs it on a private database.

#include <QCoreApplication>
#include <QMimeDatabase>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QMimeDatabase database;
    const QStringList files = application.arguments().mid(1);
    for (const QString &file : files)
        std::printf("%s\n", qPrintable(database.mimeTypeForFile(file).name()));
    return 0;
}
