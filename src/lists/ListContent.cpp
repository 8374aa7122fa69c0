#include "lists/ListContent.h"

#include "hosts/BlockingAddress.h"
#include "io/FileReading.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <system_error>
#include <thread>
#include <zlib.h>

namespace trellowind {

namespace {

// Lists saved by Windows editors start with one; left on, it makes the first name invalid.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

QString sizeText(std::uint64_t bytes)
{
    return QString::number(bytes) + u" bytes"_qs;
}

Result<QByteArray> gunzip(const QByteArray& body, const ExtractLimits& limits)
{
    z_stream stream{};
    // 16 + 15: a gzip header and the largest window.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return makeError(u"Cannot start unpacking the list"_qs);
    QByteArray out;
    std::vector<char> chunk(std::size_t(1) << 16);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
    stream.avail_in = uInt(body.size());
    int code = Z_OK;
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = uInt(chunk.size());
        code = inflate(&stream, Z_NO_FLUSH);
        if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR)
            break;
        const std::size_t produced = chunk.size() - stream.avail_out;
        if (std::uint64_t(out.size()) + produced > limits.maxUnpackedBytes) {
            inflateEnd(&stream);
            return makeError(u"The list unpacks to more than "_qs +
                             sizeText(limits.maxUnpackedBytes));
        }
        out.append(chunk.data(), qsizetype(produced));
        if (code == Z_STREAM_END) {
            // Several gzip members in a row make one stream, as gzip itself reads them.
            if (stream.avail_in == 0)
                break;
            inflateReset(&stream);
            continue;
        }
        if (code == Z_BUF_ERROR && produced == 0)
            break; // no progress: the input ended early
    }
    inflateEnd(&stream);
    if (code != Z_STREAM_END)
        return makeError(u"The list's gzip data is damaged or cut short"_qs);
    return out;
}

// The archive's errors name the temporary file it was unpacked from, which no one can find.
Error aboutTheList(Error error, const QString& archivePath)
{
    error.message.replace(u"The archive "_qs + archivePath, u"The list's ZIP archive"_qs)
        .replace(u"the archive "_qs + archivePath, u"the list's ZIP archive"_qs);
    return error;
}

Result<QByteArray> unzip(const QByteArray& body, const ExtractLimits& limits)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return makeError(u"Cannot make a temporary folder to unpack the list"_qs);
    const QString archivePath = dir.filePath(u"list.zip"_qs);
    {
        QFile file(archivePath);
        if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size())
            return makeError(u"Cannot write the list's archive to "_qs + archivePath);
    }
    const Result<QStringList> members = memberFileNames(archivePath, limits);
    if (!members)
        return aboutTheList(members.error(), archivePath);
    QString chosen;
    if (members->size() == 1) {
        chosen = members->front();
    } else {
        for (const QString& name : *members) {
            if (name.compare(u"hosts"_qs, Qt::CaseInsensitive) == 0 ||
                name.compare(u"hosts.txt"_qs, Qt::CaseInsensitive) == 0)
                chosen = name;
        }
    }
    if (chosen.isEmpty())
        return makeError(u"The list's ZIP archive holds "_qs + QString::number(members->size()) +
                         u" files and none is named hosts or hosts.txt"_qs);
    const QString outDir = dir.filePath(u"out"_qs);
    if (!QDir().mkpath(outDir))
        return makeError(u"Cannot make a temporary folder to unpack the list"_qs);
    const Result<int> extracted = extractMembers(archivePath, chosen, outDir, limits);
    if (!extracted)
        return aboutTheList(extracted.error(), archivePath);
    std::string text;
    if (!readWholeFile(QDir(outDir).filePath(chosen), text))
        return makeError(u"Cannot read the list unpacked from its ZIP archive"_qs);
    return QByteArray::fromStdString(text);
}

std::string_view trimView(std::string_view s)
{
    std::size_t b = 0;
    while (b < s.size() && static_cast<unsigned char>(s[b]) <= 32)
        ++b;
    std::size_t e = s.size();
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32)
        --e;
    return s.substr(b, e - b);
}

// Calls `f` with every line, the line break and surrounding blanks taken off.
template <typename F> void forEachLine(std::string_view text, F&& f)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (!f(trimView(text.substr(start, end - start))))
            return;
        start = end + 1;
    }
}

// Splits on blanks (bytes up to 32).
template <typename F> void forEachField(std::string_view line, F&& f)
{
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && static_cast<unsigned char>(line[i]) <= 32)
            ++i;
        const std::size_t start = i;
        while (i < line.size() && static_cast<unsigned char>(line[i]) > 32)
            ++i;
        if (i > start)
            f(line.substr(start, i - start));
    }
}

bool isAdblockComment(std::string_view line)
{
    return line.starts_with('!') || line.starts_with('[');
}

// A page-hiding or scriptlet rule of a filter list ("fedex.com##+js(...)", "a.com#@#.ad",
// "#?#", "#$#", "#%#"), its first '#' at `hash`: the '#' follows the names with no blank
// between, where a comment of a hosts line follows a blank. Cut at that '#' as a comment, it would
// block the site itself.
bool isPageRule(std::string_view line, std::size_t hash)
{
    if (hash == std::string_view::npos || hash == 0 || hash + 1 >= line.size() ||
        static_cast<unsigned char>(line[hash - 1]) <= 32)
        return false;
    const char next = line[hash + 1];
    return next == '#' || next == '@' || next == '?' || next == '$' || next == '%';
}

// Bytes that no name holds and that mark a filter rule or a web address: such a line gives
// no name in any format, whatever a part of it may look like.
constexpr std::array<bool, 256> kRuleMarks = [] {
    std::array<bool, 256> marks{};
    for (const char c : std::string_view("/*|^$="))
        marks[static_cast<unsigned char>(c)] = true;
    return marks;
}();

bool hasRuleMarks(std::string_view line)
{
    // A table, a byte at a time: find_first_of() would search the set once for every byte,
    // and this runs on every line of lists of millions of lines.
    return std::ranges::any_of(line,
                               [](char c) { return kRuleMarks[static_cast<unsigned char>(c)]; });
}

bool looksLikeAddressField(std::string_view field)
{
    if (field.empty())
        return false;
    const bool ipv4 = std::all_of(field.begin(), field.end(),
                                  [](char c) { return (c >= '0' && c <= '9') || c == '.'; }) &&
                      std::count(field.begin(), field.end(), '.') == 3;
    const bool ipv6 =
        field.find(':') != std::string_view::npos &&
        std::all_of(field.begin(), field.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
        });
    return ipv4 || ipv6;
}

// The addresses a blocklist in hosts format maps its names to; "::" and "::1" are the IPv6
// lists' forms of the two.
bool isListBlockingAddress(std::string_view field)
{
    return isBlockingAddress(field) || field == "::" || field == "::1";
}

// `take` is called with every raw name; what is skipped before that is counted in `skipped`.
template <typename Take> void parseHostsLine(std::string_view line, Take& take, SkipCounts& skipped)
{
    std::string_view address;
    bool first = true;
    // Decided once a line, from its first field, for all the names after it.
    enum class Kind
    {
        Blocking,
        Other,
        NoAddress
    } kind = Kind::NoAddress;
    forEachField(line, [&](std::string_view field) {
        if (first) {
            first = false;
            address = field;
            kind = !looksLikeAddressField(field)  ? Kind::NoAddress
                   : isListBlockingAddress(field) ? Kind::Blocking
                                                  : Kind::Other;
            return;
        }
        if (kind == Kind::Blocking)
            take(field);
        else if (kind == Kind::Other)
            skipped.add(SkipReason::NotBlocking);
    });
    // A lone field without an address in front: a plain name line inside a hosts list.
    if (kind == Kind::NoAddress) {
        std::size_t fields = 0;
        forEachField(line, [&](std::string_view) { ++fields; });
        if (fields == 1)
            take(address);
        else
            skipped.add(SkipReason::InvalidName);
    }
}

template <typename Take> void parsePlainLine(std::string_view line, Take& take, SkipCounts& skipped)
{
    std::size_t fields = 0;
    forEachField(line, [&](std::string_view) { ++fields; });
    if (fields == 1)
        take(line);
    else
        skipped.add(SkipReason::InvalidName);
}

// The name of a rule that blocks (or, for an exception, lets through) a whole name and
// nothing less: "||name^", "||name^|", and options that do not narrow it ("$important", and
// for a block "$all", "$doc", "$document"). Any other option ("$third-party", "$script",
// "domain=") narrows the rule to some requests, which a hosts file cannot: nothing.
std::optional<std::string_view> wholeNameRule(std::string_view rule, bool exception)
{
    if (!rule.starts_with("||"))
        return std::nullopt;
    rule.remove_prefix(2);
    const std::size_t caret = rule.find('^');
    if (caret == 0 || caret == std::string_view::npos)
        return std::nullopt;
    const std::string_view name = rule.substr(0, caret);
    if (name.find_first_of("/*|$=:") != std::string_view::npos)
        return std::nullopt;
    std::string_view rest = rule.substr(caret + 1);
    if (rest.starts_with('|'))
        rest.remove_prefix(1);
    if (rest.empty())
        return name;
    if (!rest.starts_with('$'))
        return std::nullopt;
    rest.remove_prefix(1);
    for (;;) {
        const std::size_t comma = rest.find(',');
        const std::string_view option = rest.substr(0, comma);
        const bool whole =
            option == "important" ||
            (!exception && (option == "all" || option == "doc" || option == "document"));
        if (!whole)
            return std::nullopt;
        if (comma == std::string_view::npos)
            return name;
        rest.remove_prefix(comma + 1);
    }
}

template <typename Take, typename Except>
void parseAdblockLine(std::string_view line, Take& take, Except& except, SkipCounts& skipped)
{
    if (line.starts_with("@@")) {
        if (const auto name = wholeNameRule(line.substr(2), true))
            except(*name, line);
        else
            skipped.add(SkipReason::Rule);
        return;
    }
    if (const auto name = wholeNameRule(line, false))
        take(*name);
    else
        skipped.add(SkipReason::Rule);
}

// Every name of `text` read as `format`, handed to `take`; every exception's name and rule
// to `except`.
template <typename Take, typename Except>
void parseLines(std::string_view text, ListFormat format, Take&& take, Except&& except,
                SkipCounts& skipped)
{
    forEachLine(text, [&](std::string_view line) {
        if (format == ListFormat::Adblock) {
            if (!line.empty() && !isAdblockComment(line))
                parseAdblockLine(line, take, except, skipped);
            return true;
        }
        // A one-name-a-line list written for filter software has its comments as such, and
        // may hold its rules too: those that block a whole name are read as in a filter list.
        if (format == ListFormat::Plain && line.starts_with('!'))
            return true;
        if (line.starts_with("||") || line.starts_with("@@")) {
            parseAdblockLine(line, take, except, skipped);
            return true;
        }
        // One search for the '#' serves both the page rule and the comment.
        const std::size_t hash = line.find('#');
        if (isPageRule(line, hash)) {
            skipped.add(SkipReason::Rule);
            return true;
        }
        line = trimView(hash == std::string_view::npos ? line : line.substr(0, hash));
        if (line.empty())
            return true;
        if (hasRuleMarks(line))
            skipped.add(SkipReason::Rule);
        else if (format == ListFormat::Hosts)
            parseHostsLine(line, take, skipped);
        else
            parsePlainLine(line, take, skipped);
        return true;
    });
}

bool isWebPage(std::string_view text)
{
    std::string_view head = trimView(text.substr(0, 512));
    if (head.starts_with("\xEF\xBB\xBF"))
        head = trimView(head.substr(3));
    std::string lower(head.substr(0, 16));
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower.starts_with("<!doctype html") || lower.starts_with("<html") ||
           lower.starts_with("<head") || lower.starts_with("<?xml");
}

} // namespace

Result<QByteArray> unpackList(const QByteArray& body, ListPacking* packing,
                              const ExtractLimits& limits)
{
    ListPacking kind = ListPacking::Plain;
    if (body.startsWith("\x1f\x8b"))
        kind = ListPacking::Gzip;
    else if (body.startsWith("PK\x03\x04") || body.startsWith("PK\x05\x06"))
        kind = ListPacking::Zip;
    if (packing)
        *packing = kind;
    switch (kind) {
    case ListPacking::Gzip:
        return gunzip(body, limits);
    case ListPacking::Zip:
        return unzip(body, limits);
    case ListPacking::Plain:
        break;
    }
    return body;
}

namespace {

bool hasAdblockHeader(std::string_view text)
{
    std::string_view first = trimView(text.substr(0, text.find('\n')));
    if (first.starts_with(kUtf8ByteOrderMark))
        first.remove_prefix(kUtf8ByteOrderMark.size());
    std::string head(first.substr(0, 8));
    for (char& c : head)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return head == "[adblock";
}

} // namespace

ListFormat detectListFormat(std::string_view text)
{
    if (hasAdblockHeader(text))
        return ListFormat::Adblock;
    qint64 hosts = 0, adblock = 0, plain = 0, seen = 0;
    forEachLine(text, [&](std::string_view line) {
        if (line.empty() || line.starts_with('#'))
            return true;
        if (isAdblockComment(line) || line.starts_with("||")) {
            ++adblock;
        } else {
            std::string_view first;
            forEachField(line, [&](std::string_view field) {
                if (first.empty())
                    first = field;
            });
            if (looksLikeAddressField(first) && first.size() < line.size())
                ++hosts;
            else
                ++plain;
        }
        return ++seen < 1000;
    });
    if (hosts >= adblock && hosts >= plain && hosts > 0)
        return ListFormat::Hosts;
    if (adblock >= plain && adblock > 0)
        return ListFormat::Adblock;
    return ListFormat::Plain;
}

namespace {

// An exception whose name checkBlockName() keeps joins `exceptions`; else why it was skipped
// is counted.
void addException(std::string_view raw, std::string_view rule,
                  std::vector<ListException>& exceptions, SkipCounts& skipped, std::string& scratch)
{
    if (const auto skip = checkBlockName(raw, scratch)) {
        skipped.add(*skip);
        return;
    }
    exceptions.push_back({scratch, std::string(rule)});
}

} // namespace

ParsedList parseListText(QByteArray bytes, ListFormat format)
{
    ParsedList list;
    list.format = format;
    list.text = std::move(bytes);
    list.text.detach(); // names are lowered in place: the bytes must be the list's alone
    const std::string_view text(list.text.constData(), std::size_t(list.text.size()));
    std::string scratch;
    // `raw` lies in `list.text`: the lowered name is written over it, never longer than it.
    auto take = [&](std::string_view raw) {
        if (const auto skip = checkBlockName(raw, scratch)) {
            list.skipped.add(*skip);
            return;
        }
        char* at = list.text.data() + (raw.data() - list.text.constData());
        std::copy(scratch.begin(), scratch.end(), at);
        list.names.emplace_back(at, scratch.size());
    };
    auto except = [&](std::string_view raw, std::string_view rule) {
        addException(raw, rule, list.exceptions, list.skipped, scratch);
    };
    parseLines(text, format, take, except, list.skipped);
    return list;
}

namespace {

std::string_view withoutByteOrderMark(std::string_view text)
{
    return text.starts_with(kUtf8ByteOrderMark) ? text.substr(kUtf8ByteOrderMark.size()) : text;
}

// The checks of readList() before a list is parsed; the format when it is a list at all.
Result<ListFormat> checkListText(std::string_view text)
{
    if (trimView(text).empty())
        return makeError(u"The list is empty"_qs);
    if (text.substr(0, 1 << 16).find('\0') != std::string_view::npos)
        return makeError(u"The list is binary data, not a list of names"_qs);
    if (isWebPage(text))
        return makeError(u"The list is a web page, not a list of names: check its address"_qs);
    return detectListFormat(text);
}

// A list of exceptions alone (an allow list) is a list too.
Status checkTaken(qint64 taken, std::size_t exceptions, const SkipCounts& skipped)
{
    if (taken > 0 || exceptions > 0)
        return {};
    if (skipped.total() == 0)
        return makeError(u"The list holds no entries, only comments"_qs);
    return makeError(u"No entry of the list is a valid name: "_qs + skipped.describe() +
                     u" skipped"_qs);
}

} // namespace

Result<ParsedList> readList(const QByteArray& body, const ExtractLimits& limits)
{
    ListPacking packing = ListPacking::Plain;
    Result<QByteArray> unpacked = unpackList(body, &packing, limits);
    if (!unpacked)
        return unpacked.error();
    if (unpacked->startsWith(kUtf8ByteOrderMark))
        unpacked->remove(0, qsizetype(kUtf8ByteOrderMark.size()));
    const Result<ListFormat> format =
        checkListText(std::string_view(unpacked->constData(), std::size_t(unpacked->size())));
    if (!format)
        return format.error();
    ParsedList list = parseListText(std::move(*unpacked), *format);
    list.packing = packing;
    if (const Status taken =
            checkTaken(qint64(list.names.size()), list.exceptions.size(), list.skipped);
        !taken)
        return taken.error();
    return list;
}

namespace {

// Each name of `text` that checkListName() keeps, lowered, to `take`; the names it keeps and
// the ones it skips are counted in `summary`. `scratch` holds the lowered name.
template <typename Take>
void parseNames(std::string_view text, ListSummary& summary, std::string& scratch, Take&& take)
{
    parseLines(
        text, summary.format,
        [&](std::string_view raw) {
            if (const auto skip = checkBlockName(raw, scratch)) {
                summary.skipped.add(*skip);
                return;
            }
            ++summary.names;
            take(std::string_view(scratch));
        },
        [&](std::string_view raw, std::string_view rule) {
            addException(raw, rule, summary.exceptions, summary.skipped, scratch);
        },
        summary.skipped);
}

// Below this a list is read on the calling thread alone: a thread would cost more than it saves.
constexpr std::size_t kParallelReadBytes = std::size_t(1) << 20;

// The names go to the set a batch at a time (NameSet::addAll), and the text is only read, so a
// body shared with the caller is never copied.
void parseInto(std::string_view text, ListSummary& summary, NameSet& names)
{
    constexpr std::size_t kBatch = 64;
    std::array<char, kBatch * 256> batch;
    std::array<std::string_view, kBatch> views;
    std::size_t used = 0;
    std::size_t count = 0;
    auto flush = [&] {
        summary.distinct += qint64(names.addAll(views.data(), count));
        used = 0;
        count = 0;
    };
    std::string scratch;
    parseNames(text, summary, scratch, [&](std::string_view name) {
        std::copy(name.begin(), name.end(), batch.data() + used);
        views[count++] = std::string_view(batch.data() + used, name.size());
        used += name.size();
        if (count == kBatch)
            flush();
    });
    flush();
}

// Blocks of checked names ("length byte, name", one after the other), passed from the thread
// that reads a list to the one that fills the set. A few blocks at most wait, so the memory
// it costs stays small whatever the list's size.
class NameBlocks
{
public:
    void push(std::string block)
    {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [this] { return m_waiting.size() < kDepth; });
        m_waiting.push_back(std::move(block));
        m_ready.notify_one();
    }
    // False once the reader has finished and every block was taken.
    bool pop(std::string& block)
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] { return !m_waiting.empty() || m_finished; });
        return take(block);
    }
    // pop() without the wait: false when no block is waiting now.
    bool tryPop(std::string& block)
    {
        const std::lock_guard lock(m_mutex);
        return take(block);
    }
    void finish()
    {
        const std::lock_guard lock(m_mutex);
        m_finished = true;
        m_ready.notify_one();
    }

private:
    bool take(std::string& block)
    {
        if (m_waiting.empty())
            return false;
        block = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_room.notify_one();
        return true;
    }

    static constexpr std::size_t kDepth = 8;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_room;
    std::deque<std::string> m_waiting;
    bool m_finished = false;
};

// A list's text cut into pieces of whole lines, handed out one at a time to whichever thread
// asks first. Piece `i` starts at the first line that starts at or after i * kPieceBytes, so
// the pieces cover the text exactly once, whoever reads them.
class TextPieces
{
public:
    explicit TextPieces(std::string_view text) : m_text(text) {}

    // False when every piece was handed out.
    bool next(std::string_view& piece)
    {
        const std::size_t i = m_next.fetch_add(1, std::memory_order_relaxed);
        const std::size_t begin = lineStartFrom(i * kPieceBytes);
        if (begin >= m_text.size())
            return false;
        piece = m_text.substr(begin, lineStartFrom((i + 1) * kPieceBytes) - begin);
        return true;
    }

private:
    static constexpr std::size_t kPieceBytes = std::size_t(256) << 10;

    std::size_t lineStartFrom(std::size_t at) const
    {
        if (at == 0)
            return 0;
        if (at >= m_text.size())
            return m_text.size();
        const std::size_t nl = m_text.find('\n', at - 1);
        return nl == std::string_view::npos ? m_text.size() : nl + 1;
    }

    std::string_view m_text;
    std::atomic<std::size_t> m_next{0};
};

// parseInto() on two cores: a second thread reads and checks the names of one piece after
// another while this one puts them into the set; whenever no block waits for it, this thread
// reads a piece itself, so that neither core idles whichever half of the work is the larger.
void parseIntoInParallel(std::string_view text, ListSummary& summary, NameSet& names)
{
    constexpr std::size_t kBlockBytes = std::size_t(64) << 10;
    TextPieces pieces(text);
    NameBlocks blocks;
    ListSummary readerSummary;
    readerSummary.format = summary.format;
    auto read = [&] {
        std::string scratch;
        std::string block;
        block.reserve(kBlockBytes + 256);
        std::string_view piece;
        while (pieces.next(piece)) {
            parseNames(piece, readerSummary, scratch, [&](std::string_view name) {
                block.push_back(static_cast<char>(name.size()));
                block.append(name);
                if (block.size() >= kBlockBytes) {
                    blocks.push(std::move(block));
                    block = std::string();
                    block.reserve(kBlockBytes + 256);
                }
            });
        }
        if (!block.empty())
            blocks.push(std::move(block));
        blocks.finish();
    };
    std::thread reader;
    try {
        reader = std::thread(read);
    } catch (const std::system_error&) {
        parseInto(text, summary, names); // no second thread: this one does it all
        return;
    }
    // However this thread leaves, the reader is let finish and joined.
    const auto join = qScopeGuard([&] {
        std::string rest;
        while (blocks.pop(rest)) {
        }
        reader.join();
    });
    constexpr std::size_t kBatch = 64;
    std::array<std::string_view, kBatch> views;
    auto insertBlock = [&](const std::string& block) {
        std::size_t count = 0;
        for (std::size_t at = 0; at < block.size();) {
            const std::size_t length = static_cast<unsigned char>(block[at]);
            views[count++] = std::string_view(block.data() + at + 1, length);
            at += 1 + length;
            if (count == kBatch) {
                summary.distinct += qint64(names.addAll(views.data(), count));
                count = 0;
            }
        }
        summary.distinct += qint64(names.addAll(views.data(), count));
    };
    std::string block;
    std::string_view piece;
    for (;;) {
        if (blocks.tryPop(block))
            insertBlock(block);
        else if (pieces.next(piece))
            parseInto(piece, summary, names);
        else if (blocks.pop(block))
            insertBlock(block);
        else
            break;
    }
    // The reader has finished (pop() said so): its counts are final.
    summary.names += readerSummary.names;
    for (ListException& exception : readerSummary.exceptions)
        summary.exceptions.push_back(std::move(exception));
    for (std::size_t r = 0; r < kSkipReasonCount; ++r) {
        const auto reason = SkipReason(r);
        summary.skipped.add(reason, readerSummary.skipped.of(reason));
    }
}

} // namespace

Result<ListSummary> readListInto(const QByteArray& body, NameSet& names,
                                 const ExtractLimits& limits)
{
    ListSummary summary;
    Result<QByteArray> unpacked = unpackList(body, &summary.packing, limits);
    if (!unpacked)
        return unpacked.error();
    const std::string_view text = withoutByteOrderMark(
        std::string_view(unpacked->constData(), std::size_t(unpacked->size())));
    const Result<ListFormat> format = checkListText(text);
    if (!format)
        return format.error();
    summary.format = *format;
    names.beginList();
    if (text.size() >= kParallelReadBytes && std::thread::hardware_concurrency() >= 2)
        parseIntoInParallel(text, summary, names);
    else
        parseInto(text, summary, names);
    if (const Status taken = checkTaken(summary.names, summary.exceptions.size(), summary.skipped);
        !taken)
        return taken.error();
    return summary;
}

} // namespace trellowind
