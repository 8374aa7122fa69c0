/*
 * Splits the list at commas, checks and expands each part, then sorts the rows and drops repeats.
 * The first bad part ends the parse with an error, so a partial list is never returned.
 */
#include "edit/RowRanges.h"

#include <algorithm>
#include <optional>
#include <QList>

namespace trellowind {

namespace {

// Refusing empty text and signs makes "3,,7", "5-" and "-5" fail as lists before any conversion.
bool allDigits(QStringView text)
{
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

Error outOfRange(QStringView number, qsizetype rowCount)
{
    return makeError(u"ROW must be a line number from 1 to "_qs + QString::number(rowCount) +
                     u", not \""_qs + number + u'"');
}

// A number of the list as a 0-based row; none when it is outside the table.
std::optional<qsizetype> rowOf(QStringView number, qsizetype rowCount)
{
    // Digits too many for a qlonglong clear ok, so they are reported as out of range.
    bool ok = false;
    const qlonglong row = number.toLongLong(&ok);
    if (!ok || row < 1 || row > rowCount)
        return std::nullopt;
    return qsizetype(row - 1);
}

} // namespace

Result<std::vector<qsizetype>> parseRowRanges(const QString& text, qsizetype rowCount)
{
    const Error notAList = makeError(
        u"ROWS must be line numbers and ranges such as 3,7,10-20, not \""_qs + text + u'"');
    std::vector<qsizetype> rows;
    for (QStringView part : QStringView(text).split(u',')) {
        part = part.trimmed();
        const qsizetype dash = part.indexOf(u'-');
        const QStringView from = dash < 0 ? part : part.left(dash);
        // A single number becomes a range from itself to itself. Only the first dash splits, so
        // "1-2-3" leaves "2-3", which fails the digit check.
        const QStringView to = dash < 0 ? part : part.mid(dash + 1);
        if (!allDigits(from) || !allDigits(to))
            return notAList;
        const std::optional<qsizetype> first = rowOf(from, rowCount);
        if (!first)
            return outOfRange(from, rowCount);
        const std::optional<qsizetype> last = rowOf(to, rowCount);
        if (!last)
            return outOfRange(to, rowCount);
        if (*last < *first)
            return makeError(u"the range \""_qs + part + u"\" runs backwards; write "_qs + to +
                             u'-' + from);
        for (qsizetype row = *first; row <= *last; ++row)
            rows.push_back(row);
    }
    // unique drops only neighbouring repeats, so the sort must come first: "5,3-5" gives 4,2,3,4,
    // then 2,3,4.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

} // namespace trellowind
