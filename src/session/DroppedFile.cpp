#include "session/DroppedFile.h"

#include "session/CommandRegistry.h"
#include "session/EditorSession.h"

#include <QFileInfo>

namespace trellowind {

DroppedFile droppedFile(const QList<QUrl>& urls)
{
    if (urls.size() != 1)
        return {{}, u"Drop one file at a time to import it."_qs};
    const QUrl& url = urls.front();
    // A web address or a file on another machine would be fetched by no one: imports read
    // local files only, as the file dialog offers them.
    if (!url.isLocalFile() || !url.host().isEmpty())
        return {{},
                u"Only a file on this computer can be imported: "_qs +
                    url.toDisplayString(QUrl::RemovePassword)};
    const QFileInfo info(url.toLocalFile());
    if (info.isDir())
        return {{}, u"A folder cannot be imported. Drop one file: "_qs + info.absoluteFilePath()};
    if (!info.isFile())
        return {{}, u"Cannot open file "_qs + info.absoluteFilePath()};
    return {info.absoluteFilePath(), {}};
}

std::optional<QString> dropImportRefusal(const EditorSession& session)
{
    if (session.transfer().transferring())
        return u"A file cannot be imported while a download is running."_qs;
    if (session.modes().editorMode() != EditorMode::None)
        return u"Leave MemoPad or Whitelist mode first: a file is imported into the table."_qs;
    // Read-only and any later rule of the import controls, worded as the command line words it.
    return refusal(*findCommand(kDropImports[0]), session);
}

std::optional<QString> acceptDroppedFile(EditorSession& session, const QList<QUrl>& urls)
{
    const DroppedFile dropped = droppedFile(urls);
    std::optional<QString> refused =
        dropped.path.isEmpty() ? dropped.refusal : dropImportRefusal(session);
    if (refused) {
        session.inform(MessageKind::Information, *refused);
        return std::nullopt;
    }
    return dropped.path;
}

Status importDroppedFile(EditorSession& session, CommandId import, const QString& path)
{
    const Command* command = findCommand(import);
    if (!command)
        return {};
    session.files().giveFileChoice(path);
    CommandCall call;
    const Status done = command->run(session, call);
    // Not left for the Import menu's next run, whichever way this one ended.
    session.files().giveFileChoice(std::nullopt);
    return done;
}

} // namespace trellowind
