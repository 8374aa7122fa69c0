#pragma once

#include <functional>
#include <QApplication>

namespace trellowind {

// Routes an error that escapes any handler (out of memory, say) to ReportErrorAndQuit instead
// of letting it tear the program down mid-write.
class TrellowindApplication : public QApplication
{
    Q_OBJECT

public:
    TrellowindApplication(int& argc, char** argv);

    void setErrorHandler(std::function<void(const QString&)> handler);
    bool notify(QObject* receiver, QEvent* event) override;

private:
    std::function<void(const QString&)> m_errorHandler;
};

} // namespace trellowind
