#pragma once

#include "hosts/LoadProgress.h"

#include <optional>
#include <QByteArray>
#include <QString>

namespace trellowind {

enum class MessageKind
{
    Plain, // no icon: a plain note, titled with the application's title
    Information,
    Warning,
    Error,
    Question
};

// Everything a command asks of the person, and everything it shows while it runs, goes through
// this seam. The window answers with real dialogs, the CLI answers OK and prints, and tests
// script every answer.
class Shell
{
public:
    virtual ~Shell() = default;

    // A box with OK and Cancel; true only for OK.
    virtual bool askOkCancel(MessageKind kind, const QString& text) = 0;
    // Another program changed the hosts file since it was read: true to overwrite that
    // change, false to reload the file instead.
    virtual bool askOverwriteChangedFile(const QString& text)
    {
        return askOkCancel(MessageKind::Warning, text);
    }
    // The loaded file holds text the table cannot keep (`text` says what): true to write the
    // table anyway, losing it.
    virtual bool askWriteLosingText(const QString& text)
    {
        return askOkCancel(MessageKind::Warning, text);
    }
    // A box with one OK button. An empty title means the application's title.
    virtual void showMessage(MessageKind kind, const QString& text, const QString& title = {}) = 0;

    virtual std::optional<QString> chooseOpenFile(const QString& title,
                                                  const QString& initialDir) = 0;
    virtual std::optional<QString> chooseSaveFile(const QString& title,
                                                  const QString& initialDir) = 0;

    virtual void setStatusMaximum(qint64 maximum) = 0;
    virtual void setStatusPosition(qint64 position) = 0;
    virtual void setStatusCaption(const QString& caption) = 0;
    virtual void setBusy(bool busy) = 0;
    // Lets pending window events run (a repaint, a click on Cancel).
    virtual void processEvents() = 0;

    virtual void setClipboardText(const QByteArray& text) = 0;
    virtual void openWithDesktop(const QString& target) = 0;
    // The program ends once the running command has finished.
    virtual void requestQuit() = 0;
};

// A load's progress on the shell's status bar.
inline LoadProgress statusBarProgress(Shell& shell)
{
    return {[&shell](qint64 maximum, const QString& caption) {
                shell.setStatusMaximum(maximum);
                shell.setStatusPosition(0);
                shell.setStatusCaption(caption);
            },
            [&shell](qint64 position) { shell.setStatusPosition(position); }};
}

} // namespace trellowind
