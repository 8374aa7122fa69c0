#pragma once

#include "session/EditorSession.h"
#include "session/TableDocument.h"
#include "support/TestFiles.h"

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

namespace trellowind::test {

// Every version of the hosts file that a replace by `session` left on disk, in order: a
// command that is to replace the hosts file in one step leaves exactly one.
class ReplaceLog
{
public:
    explicit ReplaceLog(EditorSession& session)
    {
        TableDocument& document = session.document();
        m_connection =
            QObject::connect(&document, &TableDocument::hostsFileReplaced, [this, &document] {
                versions.append(readBytes(document.hostsPath()));
            });
    }
    ~ReplaceLog() { QObject::disconnect(m_connection); }
    ReplaceLog(const ReplaceLog&) = delete;
    ReplaceLog& operator=(const ReplaceLog&) = delete;

    QList<QByteArray> versions;

private:
    QMetaObject::Connection m_connection;
};

} // namespace trellowind::test
