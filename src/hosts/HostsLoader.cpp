#include "hosts/HostsLoader.h"

#include "hosts/SafeFile.h"
#include "hosts/Shell.h"
#include "hosts/TableFormat.h"
#include "hosts/Text.h"

#include <QFile>

#include <algorithm>
#include <vector>

namespace trellowind {

namespace {

// The status bar follows every line in principle; telling it every line would cost more than
// the load itself, so it hears of every 1/256th.
class Progress
{
public:
    Progress(Shell& shell, std::size_t lines, const QString& caption) : m_shell(shell)
    {
        const auto maximum = lines == 0 ? 0 : static_cast<qint64>(lines) - 1;
        m_step = std::max<std::size_t>(1, lines / 256);
        shell.setStatusMaximum(maximum);
        shell.setStatusPosition(0);
        shell.setStatusCaption(caption);
    }
    void advance(std::size_t done)
    {
        if (done % m_step == 0)
            m_shell.setStatusPosition(static_cast<qint64>(done));
    }

private:
    Shell& m_shell;
    std::size_t m_step = 1;
};

struct Span
{
    std::size_t begin;
    std::size_t length;
};

} // namespace

std::string_view normaliseLine(char* begin, std::size_t length)
{
    std::replace(begin, begin + length, '\t', ' ');
    return trimmed(std::string_view(begin, length));
}

SplitLine splitHostsLine(std::string_view line)
{
    if (line == "#")
        return {line, {}};
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos)
        return {{}, trimmed(line.substr(0, kHostCellLimit))};
    return {trimmed(line.substr(0, space)), trimmed(line.substr(space, kHostCellLimit))};
}

Result<HostTable> loadHostsFile(const QString& hostsPath, const QString& tempPath, Shell& shell,
                                std::string& localhostAddress)
{
    std::string text;
    if (!readWholeFile(hostsPath, text))
        return makeError(u"Cannot open file "_qs + hostsPath);
    text.resize(untilNul(text).size());

    std::vector<Span> lines;
    {
        LineSplitter splitter(text);
        std::string_view line;
        while (splitter.next(line))
            lines.push_back({splitter.lineOffset(), line.size()});
    }

    {
        Progress progress(shell, lines.size(), u"Processing Hosts File"_qs);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string_view line = normaliseLine(text.data() + lines[i].begin,
                                                        lines[i].length);
            lines[i] = {static_cast<std::size_t>(line.data() - text.data()), line.size()};
            progress.advance(i);
        }
    }

    Progress progress(shell, lines.size(), u"Populating List - Please Wait"_qs);
    if (lines.empty()) {
        text.push_back(' ');
        lines.push_back({text.size() - 1, 1});
    }

    SafeFileWriter temp(tempPath);
    temp.setDurable(false);
    if (!temp.open())
        return makeError(u"Cannot create file "_qs + tempPath);
    std::string out;
    out.reserve(1 << 20);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const SplitLine cells =
            splitHostsLine(std::string_view(text.data() + lines[i].begin, lines[i].length));
        if (equalsIgnoreAsciiCase(cells.host, "localhost"))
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
        progress.advance(i);
    }
    if (!temp.write(out) || !temp.commit())
        return makeError(u"Cannot create file "_qs + tempPath);
    // The normalised text replaces the original from here on.
    std::string().swap(text);
    std::vector<Span>().swap(lines);
    std::string().swap(out);

    std::string normalised;
    if (!readWholeFile(tempPath, normalised))
        return makeError(u"Cannot open file "_qs + tempPath);
    return TableFormat::parseTable(std::move(normalised));
}

} // namespace trellowind
