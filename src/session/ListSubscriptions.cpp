#include "session/ListSubscriptions.h"

#include "download/HttpClient.h"
#include "fetch/ListCache.h"
#include "session/AppFiles.h"

#include <QUrl>

namespace trellowind {

bool UpdateReport::anyFailed() const
{
    for (const ListOutcome& list : lists) {
        if (list.failed)
            return true;
    }
    return false;
}

ListSubscriptions::ListSubscriptions(TableDocument& document, Platform& platform, Shell& shell,
                                     Prompts& prompts, ControlStates& controls,
                                     const AppFiles& files)
    : m_document(document), m_platform(platform), m_shell(shell), m_prompts(prompts),
      m_controls(controls), m_files(files)
{}

ListSubscriptions::~ListSubscriptions() = default;

HttpClient& ListSubscriptions::httpClient()
{
    if (!m_http)
        m_http = std::make_unique<HttpClient>();
    return *m_http;
}

namespace {

Error noSuchList(const QString& name)
{
    return makeError(u"There is no list named \""_qs + name + u'"', ErrorKind::NotFound);
}

} // namespace

QString ListSubscriptions::listsPath() const
{
    return m_files.appDir() + QString::fromUtf16(kListsFileName);
}

QString ListSubscriptions::cacheDirectory() const
{
    return m_cacheDirectory.isEmpty() ? ListCache::defaultDirectory() : m_cacheDirectory;
}

Result<std::vector<BlockList>> ListSubscriptions::lists() const
{
    return loadLists(listsPath());
}

Status ListSubscriptions::addList(const QString& name, const QString& address)
{
    Result<std::vector<BlockList>> stored = lists();
    if (!stored)
        return stored.error();
    TW_TRY(checkNewListName(*stored, name));
    const Result<QString> normalized = normalizeListAddress(address);
    if (!normalized)
        return normalized.error();
    BlockList list;
    list.name = name;
    list.address = *normalized;
    stored->push_back(std::move(list));
    return saveLists(*stored, listsPath());
}

Status ListSubscriptions::editList(const QString& name, const QString& newName,
                                   const QString& newAddress)
{
    Result<std::vector<BlockList>> stored = lists();
    if (!stored)
        return stored.error();
    const qsizetype at = findList(*stored, name);
    if (at < 0)
        return noSuchList(name);
    std::vector<BlockList> others = *stored;
    others.erase(others.begin() + at);
    // The list's own name, in another letter case, is no clash.
    TW_TRY(checkNewListName(others, newName));
    const Result<QString> normalized = normalizeListAddress(newAddress);
    if (!normalized)
        return normalized.error();
    BlockList& list = (*stored)[std::size_t(at)];
    const QString oldAddress = list.address;
    list.name = newName;
    if (*normalized != oldAddress) {
        list.address = *normalized;
        list.entryCount = -1;
        list.lastUpdated = {};
        list.lastResult.clear();
    }
    TW_TRY(saveLists(*stored, listsPath()));
    if (*normalized != oldAddress)
        forgetCopy(*stored, oldAddress);
    return {};
}

Status ListSubscriptions::removeList(const QString& name)
{
    Result<std::vector<BlockList>> stored = lists();
    if (!stored)
        return stored.error();
    const qsizetype at = findList(*stored, name);
    if (at < 0)
        return noSuchList(name);
    const QString address = (*stored)[std::size_t(at)].address;
    stored->erase(stored->begin() + at);
    TW_TRY(saveLists(*stored, listsPath()));
    forgetCopy(*stored, address);
    return {};
}

void ListSubscriptions::forgetCopy(const std::vector<BlockList>& remaining, const QString& address)
{
    // Two lists may share an address, and with it one cached copy.
    for (const BlockList& list : remaining) {
        if (list.address == address)
            return;
    }
    ListCache cache(cacheDirectory());
    // The list is gone either way; a copy left behind is only disk space.
    (void)cache.remove(QUrl(address));
}

Status ListSubscriptions::setEnabled(const QString& name, bool enabled)
{
    Result<std::vector<BlockList>> stored = lists();
    if (!stored)
        return stored.error();
    const qsizetype at = findList(*stored, name);
    if (at < 0)
        return noSuchList(name);
    (*stored)[std::size_t(at)].enabled = enabled;
    return saveLists(*stored, listsPath());
}

Result<UpdateReport> ListSubscriptions::update(const std::optional<QString>&)
{
    return makeError(u"not built yet"_qs);
}
void ListSubscriptions::cancelUpdate() {}
Result<WhyReport> ListSubscriptions::why(const QString&) const
{
    return makeError(u"not built yet"_qs);
}

} // namespace trellowind
