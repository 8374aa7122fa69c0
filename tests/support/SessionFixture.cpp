/*
 * Puts the hosts file on disk before the session starts, so that startUp() finds it.
 */
#include "support/SessionFixture.h"

#include "support/TestFiles.h"

#include <QTest>

namespace trellowind::test {

SessionFixture::SessionFixture(const QByteArray& hosts)
    : platform(dir.path()), session(platform, shell)
{
    writeBytes(platform.hostsFile(), hosts);
    // A failure is recorded but only leaves this constructor.
    QVERIFY(session.startUp().ok());
}

QByteArray SessionFixture::file() const
{
    return readBytes(platform.hostsFile());
}

QString SessionFixture::app(const QString& name) const
{
    return dir.filePath(u"app/"_qs + name);
}

} // namespace trellowind::test
