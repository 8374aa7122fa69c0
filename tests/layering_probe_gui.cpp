// Built only by the layering test, which expects it not to compile: the core sees no Qt Gui.
#include <QtGui/QGuiApplication>

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    return QGuiApplication::screens().isEmpty() ? 1 : 0;
}
