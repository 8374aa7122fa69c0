// Built only by the layering test, which expects this to fail: the core links no widgets.
#include <QtWidgets/QWidget>

int main()
{
    QWidget widget;
    return widget.isVisible() ? 1 : 0;
}
