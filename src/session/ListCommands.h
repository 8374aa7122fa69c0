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
// The update's report, one for both front ends: for the command line one line a list (name,
// result, entries, skipped, TAB between them), then the total; for the window's box the same
// counts in sentences. The total says what the whitelist and the exception rules took out.
QString updateReportText(const UpdateReport& report);
QString updateReportMessage(const UpdateReport& report);
// The update's outcome, one for both front ends: a failed list fails the update (the window's
// box is a warning, the command line exits 1), though the block holds what there was.
Status updateOutcome(const UpdateReport& report);
// "1 entry", "12,345 entries" in the person's locale.
QString entriesText(qint64 count);
// Own lines by their table row, as `grep` and `delete-line` count, and their file line.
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
