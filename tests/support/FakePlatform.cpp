/*
 * Read-only marks live in a set keyed by the exact path string, and only etc/ is created in
 * advance.
 */
#include "support/FakePlatform.h"

#include <QDir>
#include <QFileInfo>

namespace trellowind::test {

FakePlatform::FakePlatform(const QString& root) : m_root(root)
{
    QDir().mkpath(m_root + u"/etc"_qs);
}

Result<bool> FakePlatform::readOnly(const QString& path)
{
    if (!QFileInfo::exists(path))
        return makeError(u"No such file or directory"_qs);
    return m_readOnly.contains(path);
}

Status FakePlatform::setReadOnly(const QString& path, bool readOnly)
{
    // The scripted failure comes first, so a refused change leaves the marks untouched.
    if (!m_readOnlyError.isEmpty())
        return makeError(m_readOnlyError);
    if (readOnly)
        m_readOnly.insert(path);
    else
        m_readOnly.remove(path);
    return {};
}

} // namespace trellowind::test
