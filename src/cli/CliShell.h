#pragma once

#include "session/Shell.h"

#include <ostream>

namespace trellowind {

// The CLI's answers: every confirmation is OK, every message box is printed on the output,
// one line per line of the message, and file choices come from the command's arguments.
class CliShell : public Shell
{
public:
    explicit CliShell(std::ostream& out) : m_out(out) {}

    void setFileChoice(const QString& path) { m_fileChoice = path; }
    // Shows the status bar's caption and progress on `stream` (a terminal), on one line.
    void setProgressStream(std::ostream* stream) { m_progress = stream; }
    // Ends the progress line, if one was drawn.
    void finishProgress();

    bool askOkCancel(MessageKind kind, const QString& text) override;
    // Never over another program's change, unless the command line said --overwrite.
    bool askOverwriteChangedFile(const QString&) override { return m_overwrite; }
    void setOverwrite(bool overwrite) { m_overwrite = overwrite; }
    // Never losing text the table cannot keep, unless the command line said --allow-loss.
    bool askWriteLosingText(const QString&) override { return m_allowLoss; }
    void setAllowLoss(bool allow) { m_allowLoss = allow; }
    void showMessage(MessageKind kind, const QString& text, const QString& title) override;
    std::optional<QString> chooseOpenFile(const QString& title, const QString& initialDir) override;
    std::optional<QString> chooseSaveFile(const QString& title, const QString& initialDir) override;
    void setStatusMaximum(qint64 maximum) override;
    void setStatusPosition(qint64 position) override;
    void setStatusCaption(const QString& caption) override;
    void setBusy(bool) override {}
    void processEvents() override {}
    void setClipboardText(const QByteArray& text) override;
    void openWithDesktop(const QString& target) override;
    void requestQuit() override {}

private:
    bool m_overwrite = false;
    bool m_allowLoss = false;
    std::ostream& m_out;
    std::optional<QString> m_fileChoice;
    void drawProgress();

    std::ostream* m_progress = nullptr;
    QString m_caption;
    qint64 m_maximum = 0;
    qint64 m_position = 0;
    qint64 m_drawnPosition = -1;
    bool m_drawn = false;
};

} // namespace trellowind
