/*
 * Writes lists of lines to a file, adds lines to the end of one, and cuts text into lines. Writes
 * and appends both end in writeWithPrefix, which sends everything through one SafeFileWriter. An
 * append is thus a full rewrite: the old text is read, freed of the kept part, readied by
 * prepareForAppend and passed on as the prefix.
 */
#include "hosts/LineFiles.h"

#include "hosts/LineEnd.h"
#include "hosts/Text.h"
#include "io/FileReading.h"
#include "io/SafeFileWriter.h"

#include <algorithm>
#include <QFileInfo>

namespace trellowind {

namespace {

constexpr char kCtrlZ = 26;
constexpr std::size_t kCtrlZWindow = 128;

template <typename Lines>
Status writeWithPrefix(std::string_view prefix, const Lines& lines, LineEnd lineEnd,
                       const QString& path, const QString& rescueDir, const WritePolicy& policy,
                       bool durable = true)
{
    SafeFileWriter writer(path, rescueDir, policy);
    writer.setDurable(durable);
    const std::string_view end = lineEndText(lineEnd);
    // `ok` stops the loop at the first failed write and keeps commit() from running, so a partial
    // list is not committed.
    bool ok = writer.open() && writer.write(prefix);
    for (std::size_t i = 0; ok && i < lines.size(); ++i)
        ok = writer.write(lines[i]) && writer.write(end);
    if (ok && writer.commit())
        return {};
    return writeErrorToError(writer.error());
}

template <typename Lines>
Status appendLines(const Lines& lines, const QString& path, const QString& rescueDir,
                   const WritePolicy& policy)
{
    std::string old;
    if (QFileInfo::exists(path)) {
        ReadError error;
        // A failed read must end the append: going on with an empty `old` would replace the file
        // with the new lines alone.
        if (!readWholeFile(path, old, &error))
            return makeError(error.reason);
        // The part the file keeps goes back at the end, after the appended lines.
        if (policy.kept) {
            // The text is closed up in place: of 100 bytes with the part at [40, 70), the last 30
            // move to 40 and the result is 70. The resize below then drops the leftover bytes.
            const Result<std::size_t> without =
                takeKeptPartOff(*policy.kept, old.data(), old.size());
            if (!without)
                return without.error();
            old.resize(*without);
        }
        // Runs once the part is off, so that the Ctrl+Z window and the last line are those of the
        // text the new lines follow.
        prepareForAppend(old);
    }
    // The appended lines end as the file's own do; a new file's with LF.
    return writeWithPrefix(old, lines, lineEndOf(old), path, rescueDir, policy);
}

} // namespace

std::string_view beforeEndOfFileMark(std::string_view old)
{
    // In 1000 bytes the search starts at 872, so a Ctrl+Z at 500 stays as text. A text of 128
    // bytes or fewer is searched from 0, as the subtraction would wrap below that.
    const std::size_t windowStart = old.size() > kCtrlZWindow ? old.size() - kCtrlZWindow : 0;
    const std::size_t ctrlZ = old.find(kCtrlZ, windowStart);
    return ctrlZ == std::string_view::npos ? old : old.substr(0, ctrlZ);
}

void prepareForAppend(std::string& old)
{
    old.resize(beforeEndOfFileMark(old).size());
    // An empty text gets no break, or the file would begin with an empty line. A last line ended
    // by a lone CR counts as ended.
    if (!old.empty() && old.back() != '\n' && old.back() != '\r')
        old.append(lineEndText(lineEndOf(old)));
}

std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    LineSplitter splitter(untilNul(text));
    std::string_view line;
    while (splitter.next(line))
        lines.push_back(line);
    return lines;
}

Status WriteLinesToFile(const std::vector<std::string>& lines, const QString& path,
                        const QString& rescueDir, const WritePolicy& policy, LineEnd lineEnd)
{
    return writeWithPrefix({}, lines, lineEnd, path, rescueDir, policy);
}

Status WriteLinesToFile(const std::vector<std::string_view>& lines, const QString& path,
                        const QString& rescueDir, const WritePolicy& policy, LineEnd lineEnd)
{
    return writeWithPrefix({}, lines, lineEnd, path, rescueDir, policy);
}

Status WriteLinesToScratchFile(const std::vector<std::string_view>& lines, const QString& path,
                               LineEnd lineEnd)
{
    return writeWithPrefix({}, lines, lineEnd, path, {}, WritePolicy{}, false);
}

Status AppendLinesToFile(const std::vector<std::string>& lines, const QString& path,
                         const QString& rescueDir, const WritePolicy& policy)
{
    return appendLines(lines, path, rescueDir, policy);
}

Status AppendLinesToFile(const std::vector<std::string_view>& lines, const QString& path,
                         const QString& rescueDir, const WritePolicy& policy)
{
    return appendLines(lines, path, rescueDir, policy);
}

} // namespace trellowind
