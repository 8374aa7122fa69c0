#pragma once

#include <QLineEdit>

namespace trellowind {

// A one-line entry box that tells a mouse click apart from the focus arriving by keyboard:
// only a click pre-fills the "Add Line" box.
class EntryBox : public QLineEdit
{
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace trellowind
