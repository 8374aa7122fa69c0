#include "hosts/TableFormat.h"

#include "hosts/Text.h"

#include <algorithm>
#include <cstring>

namespace trellowind::TableFormat {

void appendCell(std::string& out, std::string_view cell)
{
    // Only a tab calls for quoting. A cell that begins with a blank is written as it is, which
    // the table reader would take for an opening quote; but no saved hosts file or backup is
    // read through that reader: every load (Restore Backup's too) normalises the lines first.
    if (cell.find('\t') == std::string_view::npos) {
        out.append(cell);
        return;
    }
    out.push_back(' ');
    for (char c : cell) {
        out.push_back(c);
        if (c == ' ')
            out.push_back(' ');
    }
    out.push_back(' ');
}

void appendRow(std::string& out, std::string_view address, std::string_view host, LineEnd lineEnd)
{
    // An empty line stays empty, and a line of a host alone gets no tab in front: both read
    // back as the same row.
    if (!address.empty()) {
        appendCell(out, address);
        out.push_back('\t');
    }
    appendCell(out, host);
    out.append(lineEndText(lineEnd));
}

std::string unquoteField(std::string_view field)
{
    const std::string_view rest = field.substr(1);
    std::size_t end = rest.size();
    bool closed = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != ' ')
            continue;
        if (i + 1 < rest.size() && rest[i + 1] == ' ') {
            ++i;
            continue;
        }
        end = i;
        closed = true;
        break;
    }
    if (!closed) {
        // No closing quote: the last character is taken for it.
        if (rest.size() <= 1)
            return {};
        end = rest.size() - 1;
    }
    std::string value;
    value.reserve(end);
    for (std::size_t i = 0; i < end; ++i) {
        value.push_back(rest[i]);
        if (rest[i] == ' ' && i + 1 < end && rest[i + 1] == ' ')
            ++i;
    }
    return value;
}

std::vector<std::string> parseLine(std::string_view line)
{
    std::vector<std::string> fields;
    bool inQuotes = false;
    std::size_t start = 0;
    auto finish = [&](std::size_t end) {
        const std::string_view field = line.substr(start, end - start);
        fields.push_back(!field.empty() && field.front() == ' ' ? unquoteField(field)
                                                                : std::string(field));
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (inQuotes) {
            // A doubled blank stands for one; a single one closes the quote.
            if (line[i] == ' ') {
                if (i + 1 < line.size() && line[i + 1] == ' ')
                    ++i;
                else
                    inQuotes = false;
            }
        } else if (line[i] == ' ' && i == start) {
            // Only a blank that begins a field opens a quote: one inside a cell ("a b") is
            // text, or the tab after it would be taken into the cell.
            inQuotes = true;
        } else if (line[i] == '\t') {
            finish(i);
            start = i + 1;
        }
    }
    finish(line.size());
    return fields;
}

HostTable parseTable(std::string_view source)
{
    source = untilNul(source);
    ByteBuffer text(source.begin(), source.end());
    HostTable::Rows rows;
    rows.reserve(countLines(view(text)));
    ByteBuffer extra; // rows that needed unquoting, appended to the buffer at the end
    const std::size_t base = text.size();

    LineSplitter splitter(view(text));
    std::string_view line;
    while (splitter.next(line)) {
        const std::size_t offset = splitter.lineOffset();
        const char* tab = static_cast<const char*>(std::memchr(line.data(), '\t', line.size()));
        const std::size_t tabPos =
            tab ? static_cast<std::size_t>(tab - line.data()) : std::string_view::npos;
        // The form every load writes: Address without spaces, one tab, Host without a tab and
        // not starting with a space.
        const bool plainTwo = tab && std::memchr(line.data(), ' ', tabPos) == nullptr &&
                              std::memchr(tab + 1, '\t', line.size() - tabPos - 1) == nullptr &&
                              (tabPos + 1 == line.size() || line[tabPos + 1] != ' ');
        const bool plainOne = !tab && (line.empty() || line.front() != ' ');
        // A cell longer than a row can hold keeps its first HostTable::Row::kMaxCell bytes.
        constexpr std::size_t limit = HostTable::Row::kMaxCell;
        if (plainTwo || plainOne) {
            const std::size_t address = plainTwo ? tabPos : line.size();
            const std::size_t host = plainTwo ? line.size() - tabPos - 1 : 0;
            rows.emplace_back(offset, std::min(address, limit), std::min(host, limit));
            continue;
        }
        const std::vector<std::string> fields = parseLine(line);
        const std::string_view address = std::string_view(fields[0]).substr(0, limit);
        const std::string_view host =
            fields.size() > 1 ? std::string_view(fields[1]).substr(0, limit) : std::string_view();
        HostTable::Row row = HostTable::appendRow(extra, address, host);
        row.moveBy(static_cast<std::int64_t>(base));
        rows.push_back(row);
    }
    text.insert(text.end(), extra.begin(), extra.end());
    return HostTable(std::move(text), std::move(rows));
}

} // namespace trellowind::TableFormat
