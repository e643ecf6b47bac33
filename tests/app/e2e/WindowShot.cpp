// The screen under a window of another program, for a test script that looks
// at a window shown before the test program's hooks can answer:
//   tessel_window_shot <window id> <file.png>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <window id> <file.png>\n", argv[0]);
        return 2;
    }
    QGuiApplication application(argc, argv);
    const WId window = WId(std::strtoull(argv[1], nullptr, 0));
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(window);
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "%s: cannot take the window %s into %s\n", argv[0], argv[1], argv[2]);
        return 1;
    }
    return 0;
}
