#include "cli/CliShell.h"

#include <QStringList>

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

} // namespace trellowind
