// Built only by the layering test, which expects it not to compile: the core sees no widgets.
#include <QtWidgets/QWidget>

int main()
{
    QWidget widget;
    return widget.isVisible() ? 1 : 0;
}
