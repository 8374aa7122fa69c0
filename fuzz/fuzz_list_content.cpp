// A subscribed list's body from any server: unpacked, its format told, its names and
// exceptions read. The window's reading (readList) and the update's (readListInto) must agree,
// and no name the block takes may be one a hosts file cannot hold.
#include "FuzzSupport.h"
#include "lists/ListContent.h"
#include "lists/NameSet.h"

#include <string>
#include <string_view>

using namespace trellowind;
using namespace trellowind::fuzz;

namespace {

bool blockable(std::string_view name)
{
    std::string lowered;
    return !checkBlockName(name, lowered) && lowered == name &&
           name.find_first_of("/*|^$=#") == std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    ExtractLimits limits;
    limits.maxUnpackedBytes = 1 << 20;
    const Result<ParsedList> list = readList(body, limits);
    NameSet set;
    const Result<ListSummary> lean = readListInto(body, set, limits);
    require(list.ok() == lean.ok(), "one reading refused what the other took");
    if (!list.ok()) {
        require(set.size() == 0, "a refused list added names");
        return 0;
    }
    require(lean->names == qint64(list->names.size()), "the readings took different names");
    require(lean->skipped.describe() == list->skipped.describe(), "the readings skipped apart");
    require(lean->exceptions.size() == list->exceptions.size(), "the readings' exceptions");
    require(lean->distinct <= lean->names && std::size_t(lean->distinct) == set.size(),
            "a list's distinct names");
    for (const std::string_view name : list->names)
        require(blockable(name), "a name the block cannot hold");
    for (const ListException& exception : list->exceptions)
        require(blockable(exception.name), "an exception's name");
    return 0;
}
