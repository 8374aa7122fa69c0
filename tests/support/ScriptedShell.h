#pragma once

#include "session/Shell.h"

#include <deque>
#include <QStringList>

namespace trellowind::test {

// A shell for tests: every prompt must have been scripted, in order. A prompt that was not
// fails the running test and is answered Cancel, so no run can ever wait on a dialog.
class ScriptedShell : public Shell
{
public:
    ~ScriptedShell() override;

    void expectAsk(const QString& text, bool answer);
    void expectMessage(const QString& text);
    void expectOpenFile(std::optional<QString> path);
    void expectSaveFile(std::optional<QString> path);
    // True when every scripted prompt was shown; reports the ones left over.
    bool allShown() const;
    // How many scripted prompts are still to come (for waiting on one, quietly).
    std::size_t pending() const { return m_script.size(); }

    bool askOkCancel(MessageKind kind, const QString& text) override;
    void showMessage(MessageKind kind, const QString& text, const QString& title) override;
    std::optional<QString> chooseOpenFile(const QString& title, const QString& initialDir) override;
    std::optional<QString> chooseSaveFile(const QString& title, const QString& initialDir) override;
    void setStatusMaximum(qint64 maximum) override { statusMaximum = maximum; }
    void setStatusPosition(qint64 position) override { statusPosition = position; }
    void setStatusCaption(const QString& caption) override { captions.append(caption); }
    void setBusy(bool b) override { busy = b; }
    void processEvents() override { ++eventRuns; }
    void setClipboardText(const QByteArray& text) override { clipboard = text; }
    void openWithDesktop(const QString& target) override { opened.append(target); }
    void requestQuit() override { ++quitRequests; }

    QString caption() const { return captions.isEmpty() ? QString() : captions.back(); }

    qint64 statusMaximum = 0;
    qint64 statusPosition = 0;
    QStringList captions;
    QStringList shownMessages;
    QStringList shownTitles; // empty where the box takes its default title
    QList<MessageKind> shownKinds;
    bool busy = false;
    int eventRuns = 0;
    int quitRequests = 0;
    QByteArray clipboard;
    QStringList opened;
    QStringList lastFileDialogDirs;

private:
    enum class Kind
    {
        Ask,
        Message,
        OpenFile,
        SaveFile
    };
    struct Expectation
    {
        Kind kind;
        QString text;
        bool answer = false;
        QString path; // for file dialogs; empty stands for a cancelled dialog
    };
    std::optional<Expectation> take(Kind kind, const QString& text);

    std::deque<Expectation> m_script;
};

} // namespace trellowind::test
