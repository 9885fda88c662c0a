// The least a Qt Widgets program can show: one label in a window, from the same Qt as the
// program. Its launch time is how fast any window built on this Qt can appear, which puts the
// program's own start-up in proportion. `emptywindow --version` exits before Qt starts, as
// `colvetra --version` does.

#include <QApplication>
#include <QLabel>

#include <cstring>

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0)
        return 0;
    QApplication application(argc, argv);
    QLabel label(QStringLiteral("Colvetra"));
    label.resize(640, 480);
    label.show();
    return application.exec();
}
