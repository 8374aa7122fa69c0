#pragma once

#include <QPushButton>

namespace trellowind {

// A button of the navigation pane. Its icon and caption start at the same place whether or not
// it opens a drop-down menu, so the pane's icons stand in one column.
class PaneButton : public QPushButton
{
    Q_OBJECT

public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace trellowind
