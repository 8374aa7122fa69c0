/*
 * Reports a mouse press as clicked() once QLineEdit has handled it.
 */
#include "app/EntryBox.h"

namespace trellowind {

void EntryBox::mousePressEvent(QMouseEvent* event)
{
    QLineEdit::mousePressEvent(event);
    Q_EMIT clicked();
}

} // namespace trellowind
