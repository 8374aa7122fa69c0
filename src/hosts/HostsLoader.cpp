#include "hosts/HostsLoader.h"

#include "hosts/BlockingAddress.h"
#include "hosts/Text.h"
#include "io/FileReading.h"
#include "io/SafeFileWriter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>

namespace trellowind {

namespace {

// The status bar follows every line in principle; telling it every line would cost more than
// the load itself, so it hears of every 1/256th.
class Progress
{
public:
    Progress(const LoadProgress& report, std::size_t lines, const QString& caption)
        : m_report(report), m_lines(lines)
    {
        const auto maximum = lines == 0 ? 0 : static_cast<qint64>(lines) - 1;
        m_step = std::max<std::size_t>(1, lines / 256);
        m_untilNext = 1; // line 0 is reported, then every m_step-th
        if (report.stepStarted)
            report.stepStarted(maximum, caption);
    }
    void advance(std::size_t done)
    {
        // A countdown rather than a division for every line.
        if (--m_untilNext == 0 || done + 1 == m_lines) {
            if (m_report.advanced)
                m_report.advanced(static_cast<qint64>(done));
            m_untilNext = m_step;
        }
    }

private:
    const LoadProgress& m_report;
    std::size_t m_lines = 0;
    std::size_t m_step = 1;
    std::size_t m_untilNext = 1;
};

// A tail of nothing but NUL bytes holds no text to lose: files cut short by a crash are often
// padded with them.
void noteTextAfterNul(std::string_view text, std::size_t kept, UnkeptText& unkept)
{
    const std::string_view tail = text.substr(kept);
    if (tail.find_first_not_of('\0') == std::string_view::npos)
        return;
    const std::string_view before = text.substr(0, kept);
    const bool startsLine = before.empty() || before.back() == '\n' || before.back() == '\r';
    unkept.nulLine = countLines(before) + (startsLine ? 1 : 0);
    unkept.bytesFromNul = tail.size();
}

// What one thread's share of the lines gave.
struct PackedLines
{
    std::size_t end = 0; // where its packed cells end in the buffer
    std::size_t cutLines = 0;
    std::size_t firstCutLine = 0; // from 1, in the whole file
    BlockingAddressTally addresses;
    bool tooLong = false;
    bool writeFailed = false;
};

// Splits the lines of text[begin, end) into cells and packs the rows from `begin` on, each
// row's cells as Address, tab, Host; the rows go to rows[firstRow] on. `temp`, when given, is
// written each row as Address, tab, Host and CR LF, which is the table file form that reads
// back into exactly these cells.
//
// A row never needs more room than its line and line break had, so the rows can be packed
// from the front of the share as the lines are read. The Address moves towards the front and
// cannot reach the Host, which lies after the blank that followed it; the Host moves after
// that, and the separator goes in last, once nothing it could cover is still to be read. A
// Host that had no Address before it moves on by at most one byte, into its own line break,
// which the splitter has already passed (the caller leaves a byte of room after the last
// line, which may have none).
PackedLines packLines(char* text, std::size_t begin, std::size_t end, HostTable::Row* rows,
                      std::size_t firstRow, std::size_t rowsEnd, Progress* progress,
                      SafeFileWriter* temp)
{
    PackedLines part;
    std::size_t packed = begin;
    LineSplitter splitter(std::string_view(text + begin, end - begin));
    std::string_view line;
    // countLines() gave the room for the rows; it and the splitter read line breaks alike.
    for (std::size_t i = firstRow; i < rowsEnd && splitter.next(line); ++i) {
        const SplitLine cells = splitHostsLine(trimmed(line));
        if (cells.cut && part.cutLines++ == 0)
            part.firstCutLine = i + 1;
        if (cells.address.size() > HostTable::Row::kMaxCell) {
            part.tooLong = true;
            return part;
        }
        // Only a blocking address blocks: a loopback row of the person's own (::1, fe80::1%lo0,
        // a commented-out line) would give every entry an address the resolver does not
        // block with, or none.
        part.addresses.add(cells.address, cells.host);

        const std::size_t a = cells.address.size();
        const std::size_t h = cells.host.size();
        if (a > 0)
            std::memmove(text + packed, cells.address.data(), a);
        if (h > 0)
            std::memmove(text + packed + a + 1, cells.host.data(), h);
        text[packed + a] = '\t';
        rows[i] = HostTable::Row(packed, a, h);
        if (temp &&
            (!temp->write(std::string_view(text + packed, a + 1 + h)) || !temp->write("\r\n"))) {
            part.writeFailed = true;
            return part;
        }
        packed += a + 1 + h;
        if (progress)
            progress->advance(i);
    }
    part.end = packed;
    return part;
}

// Below this a second thread costs more than it saves.
constexpr std::size_t kTwoThreadsFrom = std::size_t(1) << 20;

// Where a second thread takes over: just after the first LF from the middle on, which always
// ends a line (alone or as the end of a CR LF). `size` when there is none.
std::size_t secondShareStart(std::string_view text)
{
    if (text.size() < kTwoThreadsFrom)
        return text.size();
    const std::size_t lf = text.find('\n', text.size() / 2);
    return lf == std::string_view::npos ? text.size() : lf + 1;
}

} // namespace

SplitLine splitHostsLine(std::string_view line)
{
    if (line == "#")
        return {line, {}};
    const std::size_t space = line.find(' ');
    const std::string_view rest = line.substr(space == std::string_view::npos ? 0 : space);
    // Blanks past the limit would have been trimmed anyway; anything else is lost.
    const bool cut = rest.size() > kHostCellLimit && !trimmed(rest.substr(kHostCellLimit)).empty();
    if (space == std::string_view::npos)
        return {{}, trimmed(line.substr(0, kHostCellLimit)), cut};
    return {trimmed(line.substr(0, space)), trimmed(line.substr(space, kHostCellLimit)), cut};
}

// The normalised lines go to the temporary file and the rows are built from the same cells
// at once, in the file's own buffer, instead of reading the temporary file back (see
// packLines). A large file is taken apart by two threads, each from its own half; the second
// half's rows are then moved up to the first's.
Result<HostTable> loadHostsFile(const QString& hostsPath, const QString& tempPath,
                                const LoadProgress& progress, HostsFacts& facts, UnkeptText* unkept,
                                const TextRead& textRead, const KeptPart* kept)
{
    ByteBuffer text;
    if (!readWholeFile(hostsPath, text))
        return makeError(u"Cannot open file "_qs + hostsPath);
    return loadHostsText(hostsPath, std::move(text), tempPath, progress, facts, unkept, textRead,
                         kept);
}

Result<HostTable> loadHostsText(const QString& hostsPath, ByteBuffer text, const QString& tempPath,
                                const LoadProgress& report, HostsFacts& facts, UnkeptText* unkept,
                                const TextRead& textRead, const KeptPart* keptPart)
{
    if (textRead)
        textRead(view(text));
    facts.lineEnd = lineEndOf(view(text));
    const std::size_t untilNulSize = untilNul(view(text)).size();
    if (unkept) {
        *unkept = {};
        if (untilNulSize < text.size())
            noteTextAfterNul(view(text), untilNulSize, *unkept);
    }
    text.resize(untilNulSize);
    if (keptPart) {
        // In place: a large file is never held twice.
        if (const Result<std::size_t> without =
                takeKeptPartOff(*keptPart, text.data(), text.size()))
            text.resize(*without);
    }
    if (text.size() >= HostTable::Row::kMaxOffset)
        return makeError(u"Cannot open file "_qs + hostsPath);

    // The first pass: tabs become blanks (trimming is left to the second pass, which needs
    // the trimmed line anyway). Tabs are no line breaks, so one sweep does for every line.
    const std::size_t secondStart = secondShareStart(view(text));
    std::size_t firstLines = 0;
    std::size_t secondLines = 0;
    {
        const auto firstPass = [&text](std::size_t begin, std::size_t end, std::size_t& lines) {
            lines = countLines(std::string_view(text.data() + begin, end - begin));
            tabsToBlanks(text.data() + begin, end - begin);
        };
        std::jthread second;
        if (secondStart < text.size())
            second = std::jthread(firstPass, secondStart, text.size(), std::ref(secondLines));
        firstPass(0, secondStart, firstLines);
    }
    std::size_t lineCount = firstLines + secondLines;
    {
        Progress progress(report, lineCount, u"Processing Hosts File"_qs);
        if (lineCount > 0)
            progress.advance(lineCount - 1);
    }

    Progress progress(report, lineCount, u"Populating List - Please Wait"_qs);
    std::size_t split = secondStart;
    if (lineCount == 0) {
        text.push_back(' ');
        lineCount = firstLines = 1;
        split = text.size();
    }
    const std::size_t textSize = text.size();
    // The last line may have had no line break: room for its separator.
    text.push_back('\0');

    SafeFileWriter temp(tempPath);
    temp.setDurable(false);
    if (!temp.open())
        return makeError(u"Cannot create file "_qs + tempPath);

    HostTable::Rows rows(lineCount);
    PackedLines first;
    PackedLines second;
    {
        std::jthread other;
        if (split < textSize)
            other = std::jthread([&] {
                second = packLines(text.data(), split, textSize, rows.data(), firstLines, lineCount,
                                   nullptr, nullptr);
            });
        first = packLines(text.data(), 0, split, rows.data(), 0, firstLines, &progress, &temp);
    }
    if (first.tooLong || second.tooLong)
        return makeError(u"Cannot open file "_qs + hostsPath);
    if (first.writeFailed)
        return makeError(u"Cannot create file "_qs + tempPath);

    std::size_t packed = first.end;
    if (split < textSize) {
        // The second half was packed from where it began: close the gap.
        std::memmove(text.data() + first.end, text.data() + split, second.end - split);
        const auto shift = -static_cast<std::int64_t>(split - first.end);
        for (std::size_t i = firstLines; i < lineCount; ++i) {
            HostTable::Row& row = rows[i];
            row.moveBy(shift);
            if (!temp.write(std::string_view(text.data() + row.offset(), row.size())) ||
                !temp.write("\r\n"))
                return makeError(u"Cannot create file "_qs + tempPath);
            progress.advance(i);
        }
        packed += second.end - split;
    }
    if (!temp.commit())
        return makeError(u"Cannot create file "_qs + tempPath);

    first.addresses.join(second.addresses);
    if (const std::string_view blocking = first.addresses.blockingAddress(); !blocking.empty())
        facts.blockingAddress = blocking;
    facts.loopbackAddress = first.addresses.lastLoopbackRowAddress;
    if (unkept) {
        unkept->cutLines = first.cutLines + second.cutLines;
        unkept->firstCutLine = first.cutLines > 0 ? first.firstCutLine : second.firstCutLine;
    }

    text.resize(packed);
    // The cells take less room than the lines they came from.
    releaseUnusedPages(text);
    return HostTable(std::move(text), std::move(rows));
}

} // namespace trellowind
