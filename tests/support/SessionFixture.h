#pragma once

#include "session/EditorSession.h"
#include "support/FakePlatform.h"
#include "support/ScriptedShell.h"

#include <QByteArray>
#include <QTemporaryDir>

namespace trellowind::test {

// An editor session started on `hosts`, on a platform in a temporary directory, with scripted
// prompts. Test files derive their own fixtures from it for their helpers.
struct SessionFixture
{
    explicit SessionFixture(const QByteArray& hosts);

    // The hosts file as it is on disk.
    QByteArray file() const;
    // A file of the program directory.
    QString app(const QString& name) const;

    QTemporaryDir dir;
    FakePlatform platform;
    ScriptedShell shell;
    EditorSession session;
};

} // namespace trellowind::test
