// The yardstick of the start-up measurement: a Qt program that shows one
// empty window with a title, nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal Window"));
    window.resize(640, 480);
    window.show();
    return QApplication::exec();
}
