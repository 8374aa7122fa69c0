#pragma once

#include "common/Result.h"

#include <QString>

namespace trellowind {

class EditorSession;
struct CommandCall;

// The history's commands as the command registry runs them: `history` prints the versions,
// `restore-version N` brings one back.
Status printHistory(EditorSession& session, CommandCall& call);
Status restoreVersion(EditorSession& session, CommandCall& call);

// When a version was kept, as a person reads it: the local date and time, to the second.
QString historyLocalTime(qint64 ms);
// The command a version was kept for (`KeptVersion::command`, as the registry's word names it
// for the command line) as the window names it: "sort" is "Sort File". A name the registry does
// not know is shown as it is.
QString windowCommandName(const QString& kept);
// A count of added or removed lines with its sign; nothing for none.
QString historyCount(char16_t sign, quint64 count);

} // namespace trellowind
