/*
 * Passes boxes and the quit request on to the shell until a quit is requested; after that,
 * questions count as cancelled and messages are dropped.
 */
#include "session/Prompts.h"

namespace trellowind {

bool Prompts::ask(MessageKind kind, const QString& text)
{
    if (m_quitRequested)
        return false;
    return m_shell.askOkCancel(kind, text);
}

void Prompts::inform(MessageKind kind, const QString& text)
{
    if (!m_quitRequested)
        m_shell.showMessage(kind, text);
}

void Prompts::reportErrorAndQuit(const Error& error)
{
    m_errorReported = true;
    // Must come before requestQuit(): inform() shows nothing once the quit flag is set.
    inform(MessageKind::Error, u"ERROR: "_qs + error.message);
    requestQuit();
}

void Prompts::requestQuit()
{
    if (m_quitRequested)
        return;
    m_quitRequested = true;
    m_shell.requestQuit();
}

} // namespace trellowind
