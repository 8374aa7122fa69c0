#include "session/ListSubscriptions.h"

#include "download/HttpClient.h"
#include "session/AppFiles.h"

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
    : m_document(document),
      m_platform(platform),
      m_shell(shell),
      m_prompts(prompts),
      m_controls(controls),
      m_files(files)
{
}

ListSubscriptions::~ListSubscriptions() = default;

HttpClient& ListSubscriptions::httpClient()
{
    if (!m_http)
        m_http = std::make_unique<HttpClient>();
    return *m_http;
}

// TODO(subscriptions): the bodies below are placeholders until the update lands.
Result<std::vector<BlockList>> ListSubscriptions::lists() const
{
    return makeError(u"not built yet"_qs);
}
Status ListSubscriptions::addList(const QString&, const QString&)
{
    return makeError(u"not built yet"_qs);
}
Status ListSubscriptions::editList(const QString&, const QString&, const QString&)
{
    return makeError(u"not built yet"_qs);
}
Status ListSubscriptions::removeList(const QString&)
{
    return makeError(u"not built yet"_qs);
}
Status ListSubscriptions::setEnabled(const QString&, bool)
{
    return makeError(u"not built yet"_qs);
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
