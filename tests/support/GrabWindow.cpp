// grab-window WINDOW-ID FILE.png: saves what one window of the X display in DISPLAY shows, for
// the end-to-end tests that look at the real program's window.

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    bool isNumber = false;
    const WId window = arguments.size() == 3 ? arguments.at(1).toULongLong(&isNumber) : 0;
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!isNumber || !screen)
        return 2;
    const QPixmap picture = screen->grabWindow(window);
    return !picture.isNull() && picture.save(arguments.at(2), "PNG") ? 0 : 1;
}
