#pragma once

#include "common/Result.h"
#include "hosts/Shell.h"

#include <QString>

namespace trellowind {

// The questions and messages of the session's commands, and the quit state that silences
// them: once the program is to end, every further box closes at once as if Cancel was pressed.
class Prompts
{
public:
    explicit Prompts(Shell& shell) : m_shell(shell) {}

    bool ask(MessageKind kind, const QString& text);
    void inform(MessageKind kind, const QString& text);
    bool confirmAction(const QString& text) { return ask(MessageKind::Question, text); }

    // The application's error handler: "ERROR: " and the message, then the program ends.
    void reportErrorAndQuit(const Error& error);
    void requestQuit();
    bool quitRequested() const { return m_quitRequested; }
    bool errorReported() const { return m_errorReported; }

private:
    Shell& m_shell;
    bool m_quitRequested = false;
    bool m_errorReported = false;
};

} // namespace trellowind
