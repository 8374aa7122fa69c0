#pragma once

#include "lists/ListSettings.h"
#include "session/ListCommands.h"
#include "session/ListSubscriptions.h"

#include <QString>

namespace trellowind {

// The window's words for the lists: the drop-down's items, the dialog's cells and the answer
// to "Why is it blocked?". The update's report and outcome are the core's, one for both front
// ends (`session/ListCommands.h`: updateReportMessage(), updateOutcome(), entriesText()).
// An item of the "Lists..." drop-down: "NAME (N entries, RESULT)", "NAME (off)" or
// "NAME (never updated)".
QString listMenuText(const BlockList& list);
// The dialog's Last Updated cell: local time, short form; empty when never.
QString lastUpdatedText(const BlockList& list);
// The lines that map `name` with their table rows (own lines) or file lines (the block's) and
// whose they are, the lists that hold it, the exception rules that lift it and the whitelist
// line that lets it through.
QString whyAnswerText(const QString& name, const WhyReport& report);

} // namespace trellowind
