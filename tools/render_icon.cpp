// Draws the program's SVG icon as PNG files of the usual sizes, for the icon theme:
//   trellowind-render-icon ICON.svg OUTDIR SIZE...   (writes OUTDIR/SIZExSIZE.png)
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() < 4)
        return 2;
    const QIcon icon(args[1]);
    QDir().mkpath(args[2]);
    for (qsizetype i = 3; i < args.size(); ++i) {
        const int size = args[i].toInt();
        const QPixmap pixmap = icon.pixmap(size, size);
        if (pixmap.isNull() || pixmap.width() != size ||
            !pixmap.save(QDir(args[2]).filePath(args[i] + u'x' + args[i] + u".png"_qs)))
            return 1;
    }
    return 0;
}
