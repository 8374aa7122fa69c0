#pragma once

#include "io/FileRoute.h"

#include <functional>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <sys/types.h>

namespace trellowind {

// The system hosts file for a user who may not write it: every replacement and the read-only
// toggle go to the privileged helper through pkexec, and polkit asks for the administrator's
// password (once for a working session). Where the user may write the file, or is root,
// nothing goes this way.
class HostsHelperRoute : public FileRoute
{
public:
    struct Setup
    {
        QString hostsFile; // the system hosts file, the only one the helper changes
        QString helper;    // the installed helper
        QString pkexec;
        uid_t euid = 0;
        // Whether this process may write a file itself (access(2) unless told otherwise).
        std::function<bool(const std::string&)> mayWrite;
    };
    // The installed helper for the system hosts file.
    static Setup installed();

    explicit HostsHelperRoute(Setup setup);

    // Whether the helper and pkexec are there to use.
    bool available() const;
    // Whether `path` is written through the helper (links resolved).
    bool takesPath(const QString& path) const;

    bool takes(const std::string& target) const override;
    Status replace(const std::string& target, std::string_view bytes) override;
    void read(const std::string& target, std::string_view bytes) override;
    void replaced(const std::string& target) override;
    void overwriteApproved(const std::string& target) override;

    Status setImmutable(bool immutable);

private:
    Status runHelper(const QStringList& arguments, const QByteArray& input);

    Setup m_setup;
    std::string m_target; // the hosts file with its links resolved
    // The checksum of the content last read or written: the helper refuses to overwrite
    // anything else.
    QByteArray m_expected;
};

} // namespace trellowind
