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

Q_SIGNALS:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QString m_caption;
};

} // namespace trellowind
