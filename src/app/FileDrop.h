#pragma once

#include <QObject>
#include <QPoint>

namespace trellowind {

class MainWindow;
class EditorSession;

// A file dropped anywhere on the window, the table included, is offered to the three imports
// in a small menu at the drop; the chosen import then runs with that file as its file choice.
class FileDrop : public QObject
{
    Q_OBJECT

public:
    FileDrop(MainWindow& window, EditorSession& session);

    // The menu a drop opens, while it is open (for tests, which choose in it).
    static constexpr const char* kMenuName = "DropImportMenu";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void offer(const QList<class QUrl>& urls, QPoint globalPos);

    MainWindow& m_window;
    EditorSession& m_session;
};

} // namespace trellowind
