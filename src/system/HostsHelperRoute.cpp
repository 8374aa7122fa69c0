#include "system/HostsHelperRoute.h"

#include "io/FileStamp.h"
#include "system/ResolverCache.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <unistd.h>

namespace trellowind {

namespace {

// pkexec's own exit statuses: the person dismissed the dialog or is not allowed; no agent or
// the program could not be run.
constexpr int kPkexecNotAuthorized = 126;
constexpr int kPkexecCannotRun = 127;

// The path as the writer names it (SafeFileWriter resolves links its own way).
std::string resolved(const QString& path)
{
    return resolvedPath(QFileInfo(path).absoluteFilePath());
}

QByteArray checksum(std::string_view bytes)
{
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                                    QCryptographicHash::Sha256)
        .toHex();
}

} // namespace

HostsHelperRoute::Setup HostsHelperRoute::installed()
{
    return {QString::fromUtf8(TRELLOWIND_SYSTEM_HOSTS),
            QString::fromUtf8(TRELLOWIND_HELPER_PATH),
            u"/usr/bin/pkexec"_qs,
            ::geteuid(),
            {}};
}

HostsHelperRoute::HostsHelperRoute(Setup setup)
    : m_setup(std::move(setup)), m_target(resolved(m_setup.hostsFile))
{
    if (!m_setup.mayWrite)
        m_setup.mayWrite = [](const std::string& path) {
            return ::access(path.c_str(), W_OK) == 0;
        };
}

bool HostsHelperRoute::available() const
{
    return QFileInfo(m_setup.helper).isExecutable() && QFileInfo(m_setup.pkexec).isExecutable();
}

bool HostsHelperRoute::takesPath(const QString& path) const
{
    return takes(resolved(path));
}

bool HostsHelperRoute::takes(const std::string& target) const
{
    // Root writes the file itself; so does a user the file's permissions let in.
    if (m_setup.euid == 0 || target != m_target || !available())
        return false;
    return !m_setup.mayWrite(target);
}

void HostsHelperRoute::read(const std::string& target, std::string_view bytes)
{
    if (target == m_target)
        m_expected = checksum(bytes);
}

void HostsHelperRoute::overwriteApproved(const std::string& target)
{
    // The person chose to write over another program's change: what is there now is what
    // the helper is to replace.
    if (target == m_target)
        m_expected.clear();
}

Status HostsHelperRoute::replace(const std::string& target, std::string_view bytes)
{
    if (target != m_target)
        return makeError(u"Only the system hosts file can be changed this way."_qs);
    // Nothing read yet (a file created from the stock text): what is there now is expected.
    const QByteArray expected =
        m_expected.isEmpty() ? contentChecksum(QFile::decodeName(m_target.c_str())) : m_expected;
    TW_TRY(runHelper(
        {u"write"_qs, QString::fromLatin1(expected), QString::fromLatin1(checksum(bytes))},
        QByteArray(bytes.data(), qsizetype(bytes.size()))));
    m_expected = checksum(bytes);
    return {};
}

void HostsHelperRoute::replaced(const std::string& target)
{
    // Root wrote the system file itself; nscd would otherwise answer from its old copy.
    if (target == m_target && m_setup.euid == 0)
        flushNscdHosts();
}

Status HostsHelperRoute::setImmutable(bool immutable)
{
    return runHelper({u"immutable"_qs, immutable ? u"on"_qs : u"off"_qs}, {});
}

Status HostsHelperRoute::runHelper(const QStringList& arguments, const QByteArray& input)
{
    QProcess helper;
    helper.setProgram(m_setup.pkexec);
    helper.setArguments(QStringList{m_setup.helper} + arguments);
    helper.setProcessChannelMode(QProcess::SeparateChannels);
    helper.start();
    if (!helper.waitForStarted(-1))
        return makeError(u"Cannot start pkexec to change the hosts file: "_qs +
                         helper.errorString());
    if (!input.isEmpty() && helper.write(input) != input.size()) {
        helper.kill();
        helper.waitForFinished(-1);
        return makeError(u"The text could not be handed to the hosts file helper; the hosts "
                         "file was not changed."_qs);
    }
    helper.closeWriteChannel();
    // The person may take their time over the password.
    helper.waitForFinished(-1);
    const QString said = QString::fromLocal8Bit(helper.readAllStandardError()).trimmed();
    if (helper.exitStatus() != QProcess::NormalExit)
        return makeError(u"The hosts file helper stopped unexpectedly; the hosts file was not "
                         "changed."_qs);
    switch (helper.exitCode()) {
    case 0:
        return {};
    case kPkexecNotAuthorized:
        return makeError(u"Authentication was dismissed or refused; the hosts file was not "
                         "changed."_qs);
    case kPkexecCannotRun:
        return makeError(u"No one could be asked for the administrator's password (is a polkit "
                         "agent running?); the hosts file was not changed."_qs);
    default:
        return makeError(said.isEmpty() ? u"The hosts file helper failed; the hosts file was "
                                          "not changed."_qs
                                        : said);
    }
}

} // namespace trellowind
