#pragma once

#include "lists/ListSettings.h"
#include "session/ListSubscriptions.h"

#include <QString>

namespace trellowind {

// The window's words for the lists: the drop-down's items, the dialog's cells, the update's
// report and the answer to "Why is it blocked?". The command line has its own, for scripts
// (`session/ListCommands.h`).

// "1 entry", "12,345 entries" in the person's locale.
QString entriesText(qint64 count);
// An item of the "Lists..." drop-down: "NAME (N entries, RESULT)", "NAME (off)" or
// "NAME (never updated)".
QString listMenuText(const BlockList& list);
// The dialog's Last Updated cell: local time, short form; empty when never.
QString lastUpdatedText(const BlockList& list);
// One line per list with its result and counts, the block's total, then the notes.
QString updateReportMessage(const UpdateReport& report);
// The lines that map `name` with their numbers and whose they are, the lists that hold it and
// the whitelist line that lets it through.
QString whyAnswerText(const QString& name, const WhyReport& report);

} // namespace trellowind
