#include "app/StatusBar.h"

#include "app/ThemePalette.h"

#include <algorithm>
#include <cmath>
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

QRect StatusBar::fillRect() const
{
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    if (maximum() <= minimum())
        return {};
    const double done = double(value() - minimum()) / double(maximum() - minimum());
    const int width = int(std::lround(inner.width() * std::clamp(done, 0.0, 1.0)));
    return QRect(inner.left(), inner.top(), width, inner.height());
}

void StatusBar::paintEvent(QPaintEvent* event)
{
    QFont f = font();
    f.setBold(true);
    const QPalette& colours = palette();
    if (maximum() <= minimum()) {
        // Busy: the style's moving bar, and the caption on a plate of its own, since the bar
        // passes under every part of it.
        QProgressBar::paintEvent(event);
        QPainter painter(this);
        painter.setFont(f);
        const QRect text = painter.fontMetrics()
                               .boundingRect(rect(), Qt::AlignCenter, m_caption)
                               .adjusted(-4, 0, 4, 0)
                               .intersected(rect().adjusted(1, 1, -1, -1));
        painter.fillRect(text, colours.color(QPalette::Button));
        painter.setPen(statusCaptionColor(colours));
        painter.drawText(rect(), Qt::AlignCenter, m_caption);
        return;
    }
    // Drawn here rather than by the style: the style's fill is a gradient of its own choosing,
    // against which no caption colour is sure to read.
    QPainter painter(this);
    painter.fillRect(rect(), colours.color(QPalette::Button));
    painter.setPen(colours.color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const QRect filled = fillRect();
    painter.fillRect(filled, statusFillColor(colours));
    painter.setFont(f);
    const QRegion rest = QRegion(rect()).subtracted(QRegion(filled));
    painter.setClipRegion(rest);
    painter.setPen(statusCaptionColor(colours));
    painter.drawText(rect(), Qt::AlignCenter, m_caption);
    if (!filled.isEmpty()) {
        painter.setClipRect(filled);
        painter.setPen(statusCaptionOnFillColor(colours));
        painter.drawText(rect(), Qt::AlignCenter, m_caption);
    }
}

void StatusBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Taken here, so the window beneath does not cycle the theme a second time.
    event->accept();
    Q_EMIT doubleClicked();
}

} // namespace trellowind
