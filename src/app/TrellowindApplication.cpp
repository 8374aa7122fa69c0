/*
 * Catches standard exceptions at the point where Qt delivers events and passes their text to the
 * handler main installs.
 */
#include "app/TrellowindApplication.h"

#include <exception>
#include <new>

namespace trellowind {

TrellowindApplication::TrellowindApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void TrellowindApplication::setErrorHandler(std::function<void(const QString&)> handler)
{
    m_errorHandler = std::move(handler);
}

bool TrellowindApplication::notify(QObject* receiver, QEvent* event)
{
    // bad_alloc is itself a std::exception, so its catch must come first to keep its fixed
    // message.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        if (m_errorHandler)
            m_errorHandler(u"Out of memory"_qs);
    } catch (const std::exception& e) {
        if (m_errorHandler)
            m_errorHandler(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

} // namespace trellowind
