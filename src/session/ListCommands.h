#pragma once

#include "common/Result.h"
#include "lists/ListSettings.h"

#include <optional>
#include <QByteArray>
#include <QString>
#include <vector>

namespace trellowind {

class EditorSession;
struct CommandCall;
struct UpdateReport;
struct WhyReport;

// The subscription commands of the registry: what they print on the command line and show in
// the window.

// One line a list: name, on/off, entries, last updated (local time), last result, TAB
// between them.
QString listsText(const std::vector<BlockList>& lists);
// A JSON array of {name, address, enabled, entries, updated, result}: `entries` null when the
// list was never fetched, `updated` ISO 8601 in UTC or null.
QByteArray listsJson(const std::vector<BlockList>& lists);
// One line a list (name, result, entries, skipped), then the total.
QString updateReportText(const UpdateReport& report);
QString whyText(const QString& name, const WhyReport& report);

Status showListsCommand(EditorSession& session, CommandCall& call);
Status addListCommand(EditorSession& session, CommandCall& call);
Status removeListCommand(EditorSession& session, CommandCall& call);
Status enableListCommand(EditorSession& session, CommandCall& call, bool enabled);
// `only`: that one list; the others come from their cached copies.
Status updateListsCommand(EditorSession& session, CommandCall& call,
                          const std::optional<QString>& only);
Status whyCommand(EditorSession& session, CommandCall& call);

} // namespace trellowind
