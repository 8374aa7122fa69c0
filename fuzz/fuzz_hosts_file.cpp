// The line reader and the table load: any bytes as a hosts file.
#include "FuzzSupport.h"
#include "hosts/HostsLoader.h"
#include "hosts/Text.h"

#include <QFile>
#include <string>

using namespace trellowind;
using namespace trellowind::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // The fast line helpers agree with the plain reading of the text.
    const std::size_t counted = countLines(bytes);
    std::size_t split = 0;
    LineSplitter splitter(bytes);
    std::string_view line;
    while (splitter.next(line)) {
        ++split;
        require(line.find('\n') == std::string_view::npos, "a line holds a line feed");
        const SplitLine cells = splitHostsLine(trimmed(line));
        require(cells.address.size() + cells.host.size() <= line.size() + 1,
                "cells longer than their line");
    }
    require(split == counted, "countLines and LineSplitter disagree");
    std::string copy(bytes);
    tabsToBlanks(copy.data(), copy.size());
    require(copy.size() == size && copy.find('\t') == std::string::npos, "tabsToBlanks");

    // The whole load, through its temporary file, as every reload does it.
    const QString hosts = scratchDir() + u"hosts"_qs;
    QFile file(hosts);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(bytes.data(), qint64(size));
    file.close();
    QuietShell shell;
    HostsFacts facts;
    const Result<HostTable> table =
        loadHostsFile(hosts, scratchDir() + u"Trellowind.tmp"_qs, statusBarProgress(shell), facts);
    if (table)
        require(table->rowCount() <= counted + 1, "more rows than lines");
    return 0;
}
