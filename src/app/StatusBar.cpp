#include "app/StatusBar.h"

#include "app/ThemePalette.h"

#include <algorithm>
#include <limits>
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

void StatusBar::setLimit(qint64 maximum)
{
    m_limit = maximum;
    showProgress();
}

void StatusBar::setPosition(qint64 position)
{
    m_position = position;
    showProgress();
}

void StatusBar::showProgress()
{
    // A progress bar whose range is empty animates as busy: only right while an amount of
    // unknown size is under way, never under an idle caption.
    if (m_limit <= 0 && m_position > 0) {
        setRange(0, 0);
        return;
    }
    const int maximum = int(std::clamp<qint64>(m_limit, 1, std::numeric_limits<int>::max()));
    setRange(0, maximum);
    setValue(int(std::clamp<qint64>(m_position, 0, maximum)));
}

void StatusBar::paintEvent(QPaintEvent* event)
{
    QProgressBar::paintEvent(event);
    QPainter painter(this);
    QFont f = font();
    f.setBold(true);
    painter.setFont(f);
    painter.setPen(statusCaptionColor(palette()));
    painter.drawText(rect(), Qt::AlignCenter, m_caption);
}

void StatusBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Taken here, so the window beneath does not cycle the theme a second time.
    event->accept();
    Q_EMIT doubleClicked();
}

} // namespace trellowind
