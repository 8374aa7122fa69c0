/*
 * Carries out the session's requests with Qt widgets. Questions and file choices run modal dialogs
 * over the window and return the answer, while status calls are passed on to the status bar.
 * setWindow supplies both pointers; before it is called, dialogs have no parent and status calls
 * do nothing. Opening a target differs from the rest: it may return while a child process still
 * runs, and a failure is shown later from that process's signals.
 */
#include "app/WidgetShell.h"

#include "app/StatusBar.h"
#include "hosts/CellText.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace trellowind {

namespace {

QMessageBox::Icon iconFor(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Plain:
        return QMessageBox::NoIcon;
    case MessageKind::Information:
        return QMessageBox::Information;
    case MessageKind::Warning:
        return QMessageBox::Warning;
    case MessageKind::Error:
        return QMessageBox::Critical;
    case MessageKind::Question:
        break;
    }
    // Question falls out of the switch to here, so every path returns an icon.
    return QMessageBox::Question;
}

// A box of a kind of its own carries that kind's title; the others carry the application's.
QString titleFor(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Warning:
        return QObject::tr("Warning");
    case MessageKind::Error:
        return QObject::tr("Error");
    case MessageKind::Question:
        return QObject::tr("Confirm");
    case MessageKind::Plain:
    case MessageKind::Information:
        break;
    }
    return QApplication::applicationName();
}

} // namespace

// Neither object is owned here: both must outlive their use by the shell, or be replaced by
// another call.
void WidgetShell::setWindow(QWidget* window, StatusBar* statusBar)
{
    m_window = window;
    m_statusBar = statusBar;
}

bool WidgetShell::askOkCancel(MessageKind kind, const QString& text)
{
    QMessageBox box(iconFor(kind), titleFor(kind), text, QMessageBox::Ok | QMessageBox::Cancel,
                    m_window);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

bool WidgetShell::askOverwriteChangedFile(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, titleFor(MessageKind::Warning), text,
                    QMessageBox::NoButton, m_window);
    QPushButton* reload = box.addButton(QObject::tr("&Reload"), QMessageBox::RejectRole);
    QPushButton* overwrite = box.addButton(QObject::tr("&Overwrite"), QMessageBox::DestructiveRole);
    // The safe answer is the default one: Enter or Escape keeps the other program's change.
    box.setDefaultButton(reload);
    box.setEscapeButton(reload);
    box.exec();
    // exec() gives no StandardButton for buttons added by text, so the clicked button itself is
    // compared. Only Overwrite yields true.
    return box.clickedButton() == overwrite;
}

bool WidgetShell::askWriteLosingText(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, titleFor(MessageKind::Warning), text,
                    QMessageBox::Ok | QMessageBox::Cancel, m_window);
    // Losing text is never what Enter does by chance.
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

void WidgetShell::showMessage(MessageKind kind, const QString& text, const QString& title)
{
    // An empty title means the one that goes with the kind.
    QMessageBox box(iconFor(kind), title.isEmpty() ? titleFor(kind) : title, text, QMessageBox::Ok,
                    m_window);
    box.exec();
}

std::optional<QString> WidgetShell::chooseOpenFile(const QString& title, const QString& initialDir)
{
    const QString path = QFileDialog::getOpenFileName(m_window, title, initialDir);
    // Qt returns an empty string when the dialog is cancelled, which callers get as nullopt.
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> WidgetShell::chooseSaveFile(const QString& title, const QString& initialDir)
{
    const QString path = QFileDialog::getSaveFileName(m_window, title, initialDir);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

void WidgetShell::setStatusMaximum(qint64 maximum)
{
    if (m_statusBar)
        m_statusBar->setLimit(maximum);
}

void WidgetShell::setStatusPosition(qint64 position)
{
    if (m_statusBar)
        m_statusBar->setPosition(position);
}

void WidgetShell::setStatusCaption(const QString& caption)
{
    if (m_statusBar) {
        m_statusBar->setCaption(caption);
        // Paints now instead of queuing an update, so the caption shows even if the caller goes on
        // working without returning to the event loop.
        m_statusBar->repaint();
    }
}

void WidgetShell::setBusy(bool busy)
{
    // Qt stacks override cursors, and each set needs its own restore. Passing on only real changes
    // keeps one on the stack at most: busy twice, then idle once, brings the normal cursor back.
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void WidgetShell::processEvents()
{
    // Pending user input is delivered here too, so other handlers can run before this call
    // returns.
    QCoreApplication::processEvents();
}

void WidgetShell::setClipboardText(const QByteArray& text)
{
    QGuiApplication::clipboard()->setText(
        decodeCell(std::string_view(text.constData(), static_cast<std::size_t>(text.size()))));
}

QString WidgetShell::openElsewhereText(const QString& target)
{
    return QObject::tr("Open %1 in a browser").arg(target);
}

void WidgetShell::openWithDesktop(const QString& target)
{
    // With no browser the desktop's opener fails after it started, which Qt's openUrl does not
    // see: run it here, so that its failure can say where the document or page is. Inside a
    // sandbox only Qt knows the portal's way.
    const QString opener = QStandardPaths::findExecutable(u"xdg-open"_qs);
    const bool sandboxed =
        qEnvironmentVariableIsSet("FLATPAK_ID") || qEnvironmentVariableIsSet("SNAP");
    // Holds its own copy of the target, since the process handlers call it after this function has
    // returned. The shell must still exist by then.
    const auto tellWhere = [this, target] {
        showMessage(MessageKind::Information, openElsewhereText(target), {});
    };
    if (opener.isEmpty() || sandboxed) {
        // fromUserInput accepts both kinds of target: an absolute path becomes a file URL, a bare
        // host name an http one.
        if (!QDesktopServices::openUrl(QUrl::fromUserInput(target)))
            tellWhere();
        return;
    }
    // The parent deletes the process if it is still there when the window or application goes.
    auto* process = new QProcess(m_window ? static_cast<QObject*>(m_window) : qApp);
    process->setProgram(opener);
    // The target is passed as a single argument with no command shell between, so spaces in a path
    // do not split it.
    process->setArguments({target});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [process, tellWhere](int exitCode, QProcess::ExitStatus status) {
                         // The process is still emitting this signal, so its deletion waits for
                         // the event loop.
                         process->deleteLater();
                         if (status != QProcess::NormalExit || exitCode != 0)
                             tellWhere();
                     });
    // A failed start is not followed by finished, whereas a crash emits both signals. Acting here
    // on the failed start alone gives one box and one deletion per run.
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, tellWhere](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return; // the end is reported by finished
                         process->deleteLater();
                         tellWhere();
                     });
    // Started last, so that both handlers are in place when the first signal comes.
    process->start();
}

void WidgetShell::requestQuit()
{
    // The running handler finishes first; the event loop ends as soon as it has.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

} // namespace trellowind
