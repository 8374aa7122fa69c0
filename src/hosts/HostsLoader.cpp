#include "hosts/HostsLoader.h"

#include "hosts/BlockingAddress.h"
#include "hosts/Text.h"
#include "io/FileReading.h"
#include "io/SafeFileWriter.h"

#include <algorithm>
#include <cstring>
#include <limits>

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

// The normalised lines go to the temporary file, each as Address, tab, Host and CR LF, which
// is the table file form that reads back into exactly these cells. So the rows are built from
// the same cells at once, in the file's own buffer, instead of reading the temporary file back:
// a row (Address, separator, Host) never needs more room than its line and line break had,
// so the rows can be packed from the front of the buffer as the lines are read.
Result<HostTable> loadHostsFile(const QString& hostsPath, const QString& tempPath,
                                const LoadProgress& progress, std::string& localhostAddress,
                                UnkeptText* unkept, const TextRead& textRead, const KeptPart* kept)
{
    ByteBuffer text;
    if (!readWholeFile(hostsPath, text))
        return makeError(u"Cannot open file "_qs + hostsPath);
    return loadHostsText(hostsPath, std::move(text), tempPath, progress, localhostAddress, unkept,
                         textRead, kept);
}

Result<HostTable> loadHostsText(const QString& hostsPath, ByteBuffer text, const QString& tempPath,
                                const LoadProgress& report, std::string& localhostAddress,
                                UnkeptText* unkept, const TextRead& textRead,
                                const KeptPart* keptPart)
{
    if (textRead)
        textRead(view(text));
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

    // The first pass: tabs become blanks (trimming is left to the second pass, which needs
    // the trimmed line anyway). Tabs are no line breaks, so one sweep over the whole text
    // does for every line at once.
    std::size_t lineCount = countLines(view(text));
    {
        Progress progress(report, lineCount, u"Processing Hosts File"_qs);
        tabsToBlanks(text.data(), text.size());
        if (lineCount > 0)
            progress.advance(lineCount - 1);
    }

    Progress progress(report, lineCount, u"Populating List - Please Wait"_qs);
    if (lineCount == 0) {
        text.push_back(' ');
        lineCount = 1;
    }
    const std::size_t textSize = text.size();
    // The last line may have had no line break: room for its separator.
    text.push_back('\0');

    SafeFileWriter temp(tempPath);
    temp.setDurable(false);
    if (!temp.open())
        return makeError(u"Cannot create file "_qs + tempPath);

    HostTable::Rows rows;
    rows.reserve(lineCount);
    std::string out;
    out.reserve(1 << 20);
    std::size_t packed = 0;
    LineSplitter splitter(std::string_view(text.data(), textSize));
    std::string_view line;
    for (std::size_t i = 0; splitter.next(line); ++i) {
        const SplitLine cells = splitHostsLine(trimmed(line));
        if (cells.cut && unkept && unkept->cutLines++ == 0)
            unkept->firstCutLine = i + 1;
        if (cells.address.size() > std::numeric_limits<std::uint32_t>::max())
            return makeError(u"Cannot open file "_qs + hostsPath);
        // Only a blocking address blocks: a loopback row of the person's own (::1, fe80::1%lo0,
        // a commented-out line) would give every entry an address the resolver does not
        // block with, or none.
        if (equalsIgnoreAsciiCase(cells.host, "localhost") && isBlockingAddress(cells.address))
            localhostAddress.assign(cells.address);
        out.append(cells.address);
        out.push_back('\t');
        out.append(cells.host);
        out.append("\r\n");
        if (out.size() >= (1 << 20)) {
            if (!temp.write(out))
                return makeError(u"Cannot create file "_qs + tempPath);
            out.clear();
        }

        HostTable::Row row;
        row.offset = packed;
        row.addressLength = static_cast<std::uint32_t>(cells.address.size());
        row.hostLength = static_cast<std::uint32_t>(cells.host.size());
        // The Address moves towards the front and cannot reach the Host, which lies after
        // the blank that followed it; the Host moves after that, and the separator goes in
        // last, once nothing it could cover is still to be read. A Host that had no Address
        // before it moves on by at most one byte, into its own line break, which the splitter
        // has already passed.
        const std::size_t a = cells.address.size();
        if (a > 0)
            std::memmove(text.data() + packed, cells.address.data(), a);
        if (!cells.host.empty())
            std::memmove(text.data() + packed + a + 1, cells.host.data(), cells.host.size());
        text[packed + a] = '\t';
        packed += a + 1 + cells.host.size();
        rows.push_back(row);
        progress.advance(i);
    }
    if (!temp.write(out) || !temp.commit())
        return makeError(u"Cannot create file "_qs + tempPath);

    text.resize(packed);
    return HostTable(std::move(text), std::move(rows));
}

} // namespace trellowind
