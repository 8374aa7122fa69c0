#pragma once

#include <QProgressBar>

namespace trellowind {

// `pb`: a progress bar along the window's foot that also carries one centred line of bold blue
// text, the idle status or the running command's caption.
class StatusBar : public QProgressBar
{
    Q_OBJECT

public:
    explicit StatusBar(QWidget* parent = nullptr);

    void setCaption(const QString& caption);
    QString caption() const { return m_caption; }
    // The running step's extent and how far it got. A maximum of 0 is an unknown amount: the
    // bar moves as a busy indicator while some of it is done, and is empty before and after.
    void setLimit(qint64 maximum);
    void setPosition(qint64 position);
    // Where the bar is filled, in the widget; empty while busy or before any progress.
    QRect fillRect() const;

Q_SIGNALS:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void showProgress();

    QString m_caption;
    qint64 m_limit = 1;
    qint64 m_position = 0;
};

} // namespace trellowind
