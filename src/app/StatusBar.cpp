#include "app/StatusBar.h"

#include <QMouseEvent>
#include <QPainter>

namespace trellowind {

StatusBar::StatusBar(QWidget* parent) : QProgressBar(parent)
{
    setObjectName(u"pb"_qs);
    setTextVisible(false);
    setRange(0, 0);
    setMaximum(1);
    setValue(0);
    m_caption = u"Populating List - please wait"_qs;
    setAccessibleName(m_caption);
}

void StatusBar::setCaption(const QString& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    setAccessibleName(caption);
    update();
}

void StatusBar::paintEvent(QPaintEvent* event)
{
    QProgressBar::paintEvent(event);
    QPainter painter(this);
    QFont f = font();
    f.setBold(true);
    painter.setFont(f);
    painter.setPen(QColor(0, 0, 0xC0));
    painter.drawText(rect(), Qt::AlignCenter, m_caption);
}

void StatusBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Taken here, so the window beneath does not cycle the theme a second time.
    event->accept();
    Q_EMIT doubleClicked();
}

} // namespace trellowind
