#pragma once

#include "io/FileStamp.h"
#include "io/SafeFileWriter.h"
#include "support/TestFiles.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <string>

namespace trellowind::test {

// Every version of a file that a replace left on disk, in order: a command that is to replace
// the hosts file in one step leaves exactly one.
class ReplaceLog : public WriteWatch
{
public:
    explicit ReplaceLog(const QString& path) : m_path(path), m_target(resolvedPath(path))
    {
        addWriteWatch(this);
    }
    ~ReplaceLog() override { removeWriteWatch(this); }
    ReplaceLog(const ReplaceLog&) = delete;
    ReplaceLog& operator=(const ReplaceLog&) = delete;

    Status beforeReplace(const std::string&) override { return {}; }
    void afterReplace(const std::string& target) override
    {
        if (target == m_target)
            versions.append(readBytes(m_path));
    }

    QList<QByteArray> versions;

private:
    QString m_path;
    std::string m_target;
};

} // namespace trellowind::test
