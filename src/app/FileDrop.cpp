#include "app/FileDrop.h"

#include "app/MainWindow.h"
#include "session/CommandSurface.h"
#include "session/DroppedFile.h"
#include "session/EditorSession.h"

#include <QDropEvent>
#include <QIcon>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace trellowind {

namespace {

// The Import menu's item for `command`, whose caption, icon and tooltip the drop's menu shares.
const ControlSpec* importItem(CommandId command)
{
    for (const ControlSpec& spec : commandSurface()) {
        if (spec.command == command && spec.kind == ControlKind::MenuItem)
            return &spec;
    }
    return nullptr;
}

} // namespace

FileDrop::FileDrop(MainWindow& window, EditorSession& session)
    : QObject(&window), m_window(window), m_session(session)
{
    window.setAcceptDrops(true);
    window.installEventFilter(this);
}

bool FileDrop::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Any list of addresses is taken, so that a folder or a web address is answered with
        // a message rather than a refusing cursor that says nothing.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (drag->mimeData()->hasUrls())
            drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData()->hasUrls())
            return true;
        drop->acceptProposedAction();
        // After the drop has ended: the program the file came from waits until it has.
        const QList<QUrl> urls = drop->mimeData()->urls();
        const QPoint at = m_window.mapToGlobal(drop->position().toPoint());
        QTimer::singleShot(0, this, [this, urls, at] { offer(urls, at); });
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

void FileDrop::offer(const QList<QUrl>& urls, QPoint globalPos)
{
    if (m_session.quitRequested())
        return;
    const std::optional<QString> path = acceptDroppedFile(m_session, urls);
    if (!path)
        return;
    QMenu menu(&m_window);
    menu.setObjectName(QString::fromUtf8(kMenuName));
    for (CommandId command : kDropImports) {
        const ControlSpec* item = importItem(command);
        if (!item)
            continue;
        const QString icon = QString::fromUtf8(item->icon);
        QAction* action =
            menu.addAction(QIcon::fromTheme(icon, QIcon(u":/icons/"_qs + icon + u".svg"_qs)),
                           QString::fromUtf8(item->caption));
        action->setToolTip(QString::fromUtf8(item->toolTip));
        action->setData(int(command));
    }
    menu.setToolTipsVisible(true);
    const QAction* chosen = menu.exec(globalPos);
    if (!chosen)
        return;
    const auto command = CommandId(chosen->data().toInt());
    m_window.run([this, command, &path] { return importDroppedFile(m_session, command, *path); });
}

} // namespace trellowind
