#pragma once

#include "session/Shell.h"

class QWidget;

namespace trellowind {

class StatusBar;

// The window's answers to the core: real dialogs, the status bar, the cursor, the clipboard.
class WidgetShell : public Shell
{
public:
    WidgetShell() = default;

    void setWindow(QWidget* window, StatusBar* statusBar);

    bool askOkCancel(MessageKind kind, const QString& text) override;
    bool askOverwriteChangedFile(const QString& text) override;
    bool askWriteLosingText(const QString& text) override;
    void showMessage(MessageKind kind, const QString& text, const QString& title) override;
    std::optional<QString> chooseOpenFile(const QString& title, const QString& initialDir) override;
    std::optional<QString> chooseSaveFile(const QString& title, const QString& initialDir) override;
    void setStatusMaximum(qint64 maximum) override;
    void setStatusPosition(qint64 position) override;
    void setStatusCaption(const QString& caption) override;
    void setBusy(bool busy) override;
    void processEvents() override;
    void setClipboardText(const QByteArray& text) override;
    // Opens `target` (a file or a web address) with the desktop's program for it; when there is
    // none, or it fails, a box says where the target is (openElsewhereText).
    void openWithDesktop(const QString& target) override;
    static QString openElsewhereText(const QString& target);
    void requestQuit() override;

private:
    QWidget* m_window = nullptr;
    StatusBar* m_statusBar = nullptr;
    bool m_busy = false;
};

} // namespace trellowind
