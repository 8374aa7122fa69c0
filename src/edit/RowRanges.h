#pragma once

#include "common/Result.h"

#include <QString>
#include <vector>

namespace trellowind {

// A list of line numbers and ranges as the command line takes them ("3,7,10-20"), each from 1
// to `rowCount`, as 0-based rows in ascending order, each once. A word that is no list, or a
// range that runs backwards, is an error naming it; a number outside the table is an error in
// the words the command line uses for a single row.
Result<std::vector<qsizetype>> parseRowRanges(const QString& text, qsizetype rowCount);

} // namespace trellowind
