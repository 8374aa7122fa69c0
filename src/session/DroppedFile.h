#pragma once

#include "common/Result.h"
#include "session/CommandSurface.h"

#include <optional>
#include <QList>
#include <QString>
#include <QUrl>

namespace trellowind {

class EditorSession;

// The imports a file dropped on the window is offered to, in the Import menu's order.
inline constexpr CommandId kDropImports[] = {CommandId::ReplaceHostsFile, CommandId::MergeHostsFile,
                                             CommandId::AppendHostsFile};

// What was dropped: the one local file it names, or why it cannot be imported.
struct DroppedFile
{
    QString path;    // absolute; empty when refused
    QString refusal; // the message shown instead
};
DroppedFile droppedFile(const QList<QUrl>& urls);

// Why no import may run now, as the window says it: while the hosts file is read-only, in
// MemoPad or Whitelist mode, and during a download, as the Import menu is out of reach then.
std::optional<QString> dropImportRefusal(const EditorSession& session);

// The file of a drop when an import may take it now; otherwise the person is told why, and
// nothing comes back.
std::optional<QString> acceptDroppedFile(EditorSession& session, const QList<QUrl>& urls);

// Runs `import` (one of kDropImports) with `path` as the file choice, with the import's own
// confirmation; nothing else is asked.
Status importDroppedFile(EditorSession& session, CommandId import, const QString& path);

} // namespace trellowind
