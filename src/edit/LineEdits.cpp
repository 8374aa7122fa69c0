#include "edit/LineEdits.h"

#include "common/ByteBuffer.h"
#include "hosts/BlockingAddress.h"
#include "hosts/CellText.h"
#include "hosts/HostsLoader.h"
#include "hosts/Text.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <vector>

namespace trellowind {

namespace {

constexpr qsizetype kHostLimit = 900;

// Trim in the entry box's sense: every character from code 0 to 32 goes at both ends.
QString trimmedControls(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::pair<QString, QString> splitEntryText(const QString& entry)
{
    // Pasted text may hold line breaks (or a NUL): each becomes a blank, so that one entry
    // stays one line of the file.
    QString text = entry;
    text.replace(u"\r\n"_qs, u" "_qs);
    text.replace(u'\r', u' ').replace(u'\n', u' ').replace(QChar(0), u' ');
    const qsizetype space = text.indexOf(u' ');
    if (space < 0)
        return {QString(), trimmedControls(text.left(kHostLimit))};
    return {trimmedControls(text.left(space)), trimmedControls(text.mid(space, kHostLimit))};
}

QString prefilledEntry(const QString& text, const QString& localhostAddress)
{
    return text.size() < 5 ? localhostAddress + u"  "_qs : text;
}

bool isResolvableAddress(std::string_view address)
{
    address = trimmed(address);
    if (address.empty() || address.front() == '#')
        return true;
    std::string text(address.substr(0, address.find('%')));
    unsigned char bytes[sizeof(in6_addr)];
    if (::inet_pton(AF_INET, text.c_str(), bytes) == 1)
        return address.find('%') == std::string_view::npos;
    return ::inet_pton(AF_INET6, text.c_str(), bytes) == 1;
}

QString unresolvableAddressQuestion(std::string_view address)
{
    return decodeCell(address) +
           u" is not an IP address; the line will not resolve. Write it anyway?"_qs;
}

std::pair<std::string, std::string> toggledComment(std::string_view address, std::string_view host)
{
    std::string text;
    text.reserve(address.size() + host.size() + 5);
    text.append(address).append("\r\n").append(host).append("\r\n");
    if (text.front() == '#')
        text.erase(0, 1);
    else
        text.insert(0, 1, '#');
    std::vector<std::string> cells(2);
    LineSplitter splitter(text);
    std::string_view line;
    for (std::size_t i = 0; i < cells.size() && splitter.next(line); ++i)
        cells[i] = line;
    if (cells[0].empty()) {
        // "# text" taken back in: the text is a line of its own, split as a load splits it,
        // rather than a blank address in front of it.
        const SplitLine split = splitHostsLine(trimmed(cells[1]));
        return {std::string(split.address), std::string(split.host)};
    }
    for (std::string& cell : cells) {
        if (cell.empty())
            cell = " ";
    }
    return {cells[0], cells[1]};
}

std::string swapAddressIn(std::string_view cell, std::string_view from, std::string_view to)
{
    if (from.empty())
        return {};
    std::string out;
    std::size_t done = 0;
    bool changed = false;
    // Neither blocking address has letters, so a match without regard to case is a match of
    // the bytes.
    for (std::size_t at = cell.find(from); at != std::string_view::npos;
         at = cell.find(from, at + 1)) {
        if (!standsWhole(cell, at, from.size()) || at < done)
            continue;
        out.append(cell.substr(done, at - done));
        out.append(to);
        done = at + from.size();
        changed = true;
    }
    if (!changed)
        return {};
    out.append(cell.substr(done));
    return out;
}

HostTable swapAddresses(HostTable table, std::string_view from, std::string_view to)
{
    HostTable::Parts parts = table.takeParts();
    char* const old = parts.bytes.data();
    HostTable::Rows& rows = parts.rows;
    bool ordered = true;
    std::uint64_t end = 0;
    for (const HostTable::Row& row : rows) {
        ordered = ordered && row.offset() >= end;
        end = row.offset() + row.size();
    }
    // Reserved, not touched: only the pages the new text reaches take memory.
    const std::size_t growth = to.size() > from.size() ? to.size() - from.size() : 0;
    ByteBuffer text;
    text.reserve(parts.bytes.size() + rows.size() * growth + 1);
    constexpr std::size_t kReleaseStep = std::size_t(4) << 20;
    char* released = old;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const HostTable::Row row = rows[r];
        char* const at = old + row.offset();
        if (ordered && std::size_t(at - released) >= kReleaseStep) {
            releasePages(released, at);
            released = at;
        }
        const std::string_view address(at, row.addressLength());
        const std::string_view host(at + row.addressLength() + 1, row.hostLength());
        // A loopback row (127.0.0.1 localhost) is the machine's own and keeps its address.
        const std::string swapped =
            isLoopbackHost(host) ? std::string() : swapAddressIn(address, from, to);
        rows[r] = HostTable::appendRow(text, swapped.empty() ? address : swapped, host);
    }
    parts.bytes = ByteBuffer();
    return HostTable(std::move(text), std::move(rows));
}

RowSearch::RowSearch(const QString& text, const QLocale& locale)
    : m_locale(locale), m_needle(locale.toLower(text))
{
    // Turkish and Azeri lower-case I to a dotless i: there ASCII cells take the slow path.
    for (char c = 'A'; c <= 'Z'; ++c) {
        if (locale.toLower(QString(QLatin1Char(c))) != QString(QLatin1Char(asciiLower(c))))
            m_asciiLowering = false;
    }
    const QByteArray utf8 = m_needle.toUtf8();
    if (m_asciiLowering && isAscii(std::string_view(utf8.constData(), std::size_t(utf8.size()))))
        m_asciiNeedle = utf8.toStdString();
}

bool RowSearch::asciiMatch(std::string_view cell) const
{
    const std::size_t n = m_asciiNeedle.size();
    if (n > cell.size())
        return false;
    const char first = m_asciiNeedle.front();
    for (std::size_t i = 0; i + n <= cell.size(); ++i) {
        if (asciiLower(cell[i]) != first)
            continue;
        std::size_t k = 1;
        while (k < n && asciiLower(cell[i + k]) == m_asciiNeedle[k])
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

bool RowSearch::matches(std::string_view cell) const
{
    if (m_needle.isEmpty())
        return false;
    if (isAscii(cell)) {
        if (!m_asciiNeedle.empty())
            return asciiMatch(cell);
        // A needle beyond ASCII is not in an ASCII cell, unless the locale lower-cases ASCII
        // letters to something else.
        return !m_asciiLowering &&
               m_locale.toLower(QString::fromLatin1(cell.data(), qsizetype(cell.size())))
                   .contains(m_needle);
    }
    // Lower-casing beyond ASCII can change the length or bring in ASCII (the Kelvin sign
    // becomes k): such a cell is decoded and lower-cased whole.
    return m_locale.toLower(decodeCell(cell)).contains(m_needle);
}

} // namespace trellowind
