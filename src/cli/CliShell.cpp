#include "cli/CliShell.h"

#include <algorithm>
#include <QStringList>
#include <string>

namespace trellowind {

bool CliShell::askOkCancel(MessageKind, const QString&)
{
    return true;
}

void CliShell::showMessage(MessageKind, const QString& text, const QString&)
{
    QString normalised = text;
    normalised.replace(u"\r\n"_qs, u"\n"_qs);
    for (const QString& line : normalised.split(u'\n'))
        m_out << line.toStdString() << '\n';
}

std::optional<QString> CliShell::chooseOpenFile(const QString&, const QString&)
{
    return m_fileChoice;
}

std::optional<QString> CliShell::chooseSaveFile(const QString&, const QString&)
{
    return m_fileChoice;
}

// There is no clipboard on a command line: the text goes to the output instead.
void CliShell::setClipboardText(const QByteArray& text)
{
    m_out.write(text.constData(), text.size());
    if (!text.endsWith('\n'))
        m_out << '\n';
}

void CliShell::openWithDesktop(const QString& target)
{
    m_out << target.toStdString() << '\n';
}

void CliShell::setStatusMaximum(qint64 maximum)
{
    m_maximum = maximum;
}

void CliShell::setStatusPosition(qint64 position)
{
    m_position = position;
    // A redraw for every block would flood the terminal: every 1/100th is enough.
    const qint64 step = std::max<qint64>(1, m_maximum / 100);
    if (m_drawnPosition < 0 || position - m_drawnPosition >= step || position < m_drawnPosition)
        drawProgress();
}

void CliShell::setStatusCaption(const QString& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    drawProgress();
}

void CliShell::drawProgress()
{
    if (!m_progress)
        return;
    m_drawnPosition = m_position;
    std::string line = "\r" + m_caption.toStdString();
    // A count means something only once the running step has done some of it: before that
    // (a caption just set, the idle status) the numbers are an earlier step's leftovers.
    if (m_position > 0 && m_maximum > 0)
        line += ": " + std::to_string(m_position) + " of " + std::to_string(m_maximum);
    else if (m_position > 0)
        line += ": " + std::to_string(m_position);
    line += "\x1b[K"; // clear what a longer earlier line left
    *m_progress << line << std::flush;
    m_drawn = true;
}

void CliShell::finishProgress()
{
    if (m_progress && m_drawn)
        *m_progress << '\n' << std::flush;
    m_drawn = false;
}

} // namespace trellowind
