// The Download page: the blocklist downloads (GrabberGo and its steps) and the update check.
#include "session/BlocklistTransfer.h"

#include "common/IniFile.h"
#include "download/HttpClient.h"
#include "download/ZipExtract.h"
#include "hosts/LineFiles.h"
#include "io/FileReading.h"
#include "io/SafeFileWriter.h"
#include "io/SettingsFile.h"
#include "session/AppFiles.h"
#include "session/ControlStates.h"
#include "session/FileCommands.h"
#include "session/Prompts.h"
#include "session/SystemCommands.h"
#include "session/TableDocument.h"
#include "system/Platform.h"

#include <algorithm>
#include <QFile>
#include <QLocale>
#include <QScopeGuard>
#include <QStringList>

namespace trellowind {

namespace {

struct ListSource
{
    const char* key;        // settings key in [Sources] and [Downloads], and the list's name
    const char* server;     // default server: scheme, host and optional port
    const char* path;       // fixed
    const char* memberName; // the list inside the archive
};

ListSource sourceOf(Blocklist list)
{
    if (list == Blocklist::HpHosts) {
        // The historic hpHosts server is gone; its name stays the default so that a mirror
        // can be set in [Sources] without knowing more.
        return {"HpHosts", "https://hosts-file.net", "/download/hosts.zip", "HOSTS.txt"};
    }
    // The server whose layout the fixed path follows.
    return {"MVPsHosts", "https://www.mvps.org", "/winhelp2002/hosts.zip", "HOSTS"};
}

const QString kCannotConnect = u"Trellowind Cannot connect to the website"_qs;

// A download or check that did not start: a warning or the confirmation answered Cancel, or
// the client was busy. Nothing failed.
Error notStarted()
{
    return makeError(u"nothing was downloaded"_qs, ErrorKind::Declined);
}

// The server could not be reached; the person was told in a box.
Error cannotConnect()
{
    Error error = makeError(u"the download or check failed"_qs);
    error.shown = true;
    return error;
}
const QString kDnsWarning =
    u"Your DNSClient Service is running and\r\nShould be disabled before utilizing a large Hosts "
    "file.\r\n\r\nSee Help file for more information.\r\n\r\nPress OK to proceed Anyway"_qs;
constexpr ControlId kLabel = ControlId::Label2;
constexpr qint64 kDefaultDownloadMaxMiB = 256;
constexpr qint64 kDefaultDownloadSeconds = 300;
} // namespace

BlocklistTransfer::BlocklistTransfer(TableDocument& document, FileCommands& fileCommands,
                                     Platform& platform, Shell& shell, Prompts& prompts,
                                     ControlStates& controls, const AppFiles& files)
    : m_document(document), m_fileCommands(fileCommands), m_platform(platform), m_shell(shell),
      m_prompts(prompts), m_controls(controls), m_files(files)
{}

BlocklistTransfer::~BlocklistTransfer() = default;

QString BlocklistTransfer::listUrl(Blocklist list) const
{
    const ListSource source = sourceOf(list);
    QString server = m_files.settingValue(u"Sources"_qs, QString::fromUtf8(source.key),
                                          QString::fromUtf8(source.server));
    while (server.endsWith(u'/'))
        server.chop(1);
    return server + QString::fromUtf8(source.path);
}

QString BlocklistTransfer::dateText(const QDateTime& when)
{
    const QLocale locale;
    QString text = locale.toString(when.date(), QLocale::ShortFormat);
    // Formatted with its date, so that a zone name in the long format is the one in force on
    // that day (summer time in July), not today's.
    if (when.time() != QTime(0, 0))
        text += u' ' + locale.toString(when, locale.timeFormat(QLocale::LongFormat));
    return text;
}

void BlocklistTransfer::setupList(Blocklist list)
{
    const ListSource source = sourceOf(list);
    m_request.url = listUrl(list);
    m_request.downloadFile = m_files.appDir() + u"hosts.zip"_qs;
    m_request.archivePath = m_files.appDir() + u"hosts.zip"_qs;
    m_request.memberName = QString::fromUtf8(source.memberName);
    m_request.listSection = u"Downloads"_qs;
    m_request.listKey = QString::fromUtf8(source.key);
    // Taken before any question: a download records when it was chosen.
    m_request.stamp = dateText(QDateTime::currentDateTime());
}

Status BlocklistTransfer::downloadCommand(Blocklist list, DownloadKind kind)
{
    if (kind == DownloadKind::ReplaceAndSort)
        m_request.sortAfterReplace = true;
    m_request.mode = kind == DownloadKind::Merge ? 1 : 0;
    setupList(list);
    return grabberGo();
}

void BlocklistTransfer::prepareHttp()
{
    // The maker's own address, a bare host name, as every request's Referer.
    httpClient().setReferer(
        m_files.settingValue(u"Sources"_qs, u"Referer"_qs, u"trellowind.org"_qs).toLatin1());
    httpClient().setReadTimeout(m_httpReadTimeoutMs);
    // Far above any real list, and not for ever: an endless or a trickling answer would fill
    // the disk or hold an unattended update.
    bool ok = false;
    const qint64 maxMiB =
        m_files.settingValue(u"Limits"_qs, u"DownloadMaxMiB"_qs, {}).toLongLong(&ok);
    httpClient().setMaxBodyBytes(
        std::min<qint64>(ok && maxMiB > 0 ? maxMiB : kDefaultDownloadMaxMiB, qint64(1) << 30)
        << 20);
    const qint64 seconds =
        m_files.settingValue(u"Limits"_qs, u"DownloadSeconds"_qs, {}).toLongLong(&ok);
    httpClient().setDeadline(
        int(std::min<qint64>(ok && seconds > 0 ? seconds : kDefaultDownloadSeconds, 86400) * 1000));
}

HttpClient& BlocklistTransfer::httpClient()
{
    if (!m_http)
        m_http = std::make_unique<HttpClient>();
    return *m_http;
}

bool BlocklistTransfer::httpBusy()
{
    if (!m_http || !m_http->busy())
        return false;
    // The one client is still waiting for a server (an update check started from the menu
    // while another runs): a second request is not started beside it.
    m_prompts.inform(
        MessageKind::Information,
        u"Trellowind is still waiting for a list server. Try again when it has answered."_qs);
    return true;
}

Status BlocklistTransfer::grabberGo()
{
    m_request.goOn = true;
    // SortAfterReplace serves the one command that set it, whichever way this ends.
    struct ClearSort
    {
        DownloadRequest& request;
        ~ClearSort() { request.sortAfterReplace = false; }
    } clearSort{m_request};
    if (httpBusy())
        return notStarted();
    if (serviceRunning(m_platform) && !m_prompts.ask(MessageKind::Warning, kDnsWarning))
        return notStarted();
    const QString confirmation = u"Press OK to download\r\n"_qs + m_request.url + u"\r\nand "_qs +
                                 (m_request.mode == 1 ? u"MERGE it with"_qs : u"REPLACE"_qs) +
                                 u" your Hosts file."_qs;
    if (!m_prompts.ask(MessageKind::Warning, confirmation))
        return notStarted();

    m_controls.downloadPagesOff();
    m_shell.setStatusCaption(u"Connecting to Site"_qs);
    m_controls.downloadMenusOff();
    // Only what this transfer fetches may be applied: a list an earlier attempt left in the
    // data directory would otherwise stand in for a member the new archive lacks. However
    // this ends (applied, failed, cancelled, a write declined for another program's change,
    // the window closing), nothing fetched stays behind (a partial archive would fill a full
    // disk) and every page comes back.
    removeDownloadedFiles();
    const auto cleanUp = qScopeGuard([this] {
        removeDownloadedFiles();
        m_controls.downloadPagesOn();
        m_controls.downloadMenusOn();
    });
    QFile file;
    if (!openOwnFileForWriting(file, m_request.downloadFile))
        return makeError(u"Cannot create file "_qs + m_request.downloadFile);
    prepareHttp();
    m_transferring = true;
    const HttpClient::GetResult got =
        httpClient().get(QUrl(m_request.url), file,
                         {[this](qint64 expected) {
                              m_shell.setStatusMaximum(expected);
                              m_shell.setStatusPosition(0);
                          },
                          [this](qint64 received) { m_shell.setStatusPosition(received); },
                          [this] {
                              m_shell.setStatusMaximum(0);
                              m_shell.setStatusPosition(0);
                          }});
    m_transferring = false;
    file.close();
    if (got.sinkFailed)
        return makeError(got.error);
    if (!got.ok) {
        m_prompts.inform(MessageKind::Plain, kCannotConnect);
        m_request.goOn = false;
        m_document.showIdleStatus();
        m_controls.hideCancelDownload();
        m_controls.setCaption(kLabel, QString());
        return cannotConnect();
    }
    m_controls.hideCancelDownload();
    m_controls.setCaption(kLabel, QString());
    if (m_request.goOn)
        return extractDownload();
    m_document.showIdleStatus();
    if (!m_prompts.quitRequested())
        m_shell.showMessage(MessageKind::Plain, u"Download was Cancelled"_qs, u"Trellowind"_qs);
    return makeError(u"the download was cancelled"_qs, ErrorKind::Cancelled);
}

Status BlocklistTransfer::extractDownload()
{
    ExtractLimits limits = m_extractLimits;
    // The archive may be as large as the download was allowed to be.
    if (m_http)
        limits.maxArchiveBytes =
            std::max<std::uint64_t>(limits.maxArchiveBytes, std::uint64_t(m_http->maxBodyBytes()));
    const Result<int> extracted =
        extractMembers(m_request.archivePath, m_request.memberName, m_files.appDir(), limits);
    if (!extracted && extracted.error().kind == ErrorKind::Refused)
        return extracted.error(); // an archive that would not open records no date
    TW_TRY(saveDownloadDate());
    if (!extracted)
        return extracted.error();
    if (*extracted == 0)
        return makeError(u"Cannot open file "_qs + m_files.appDir() + m_request.memberName +
                             u": the downloaded archive holds no file named "_qs +
                             m_request.memberName,
                         ErrorKind::NotFound);
    if (m_request.mode == 1)
        TW_TRY(downloadMerge());
    else
        TW_TRY(downloadReplace());
    m_request.url.clear();
    return {};
}

void BlocklistTransfer::removeDownloadedFiles()
{
    QStringList files = {m_request.downloadFile, m_request.archivePath};
    for (const Blocklist list : {Blocklist::Mvps, Blocklist::HpHosts})
        files.append(m_files.appDir() + QString::fromUtf8(sourceOf(list).memberName));
    const std::string hosts = resolvedPath(m_document.hostsPath());
    for (const QString& file : std::as_const(files)) {
        // A data directory chosen beside a hosts file named like a list must not cost the
        // hosts file.
        if (!file.isEmpty() && resolvedPath(file) != hosts)
            QFile::remove(file);
    }
}

Status BlocklistTransfer::downloadMerge()
{
    TW_TRY(m_document.checkKeptBlock());
    m_fileCommands.setOpenFileName(m_files.appDir() + m_request.memberName);
    m_document.clearTableForRewrite();
    Rewritten rewritten;
    TW_TRY(m_fileCommands.mergeAndSort(&rewritten));
    m_document.showIdleStatus();
    return m_document.refillAfterRewrite(rewritten);
}

Status BlocklistTransfer::downloadReplace()
{
    TW_TRY(m_document.checkKeptBlock());
    m_shell.processEvents();
    const QString member = m_files.appDir() + m_request.memberName;
    ByteBuffer text;
    if (!readWholeFile(member, text))
        return makeError(u"Cannot open file "_qs + member);
    if (!m_request.sortAfterReplace) {
        const std::vector<std::string_view> lines = splitLines(view(text));
        TW_TRY(WriteLinesToFile(lines, m_document.hostsPath(), m_files.appDir(),
                                m_document.hostsWritePolicy(), m_document.lineEnd()));
        return m_document.reloadAfterLinesWritten(lines.size());
    }
    m_request.sortAfterReplace = false;
    const auto writeList = [&](const QString& scratch) -> Status {
        const Status written = WriteLinesToScratchFile(splitLines(view(text)), scratch);
        text = ByteBuffer();
        TW_TRY(written);
        // The table shows the list until the sorted file replaces it, and the sort writes
        // entries with the localhost address the list names, as a reload of it would find.
        return m_document.showFileInTable(scratch);
    };
    Rewritten rewritten;
    TW_TRY(m_fileCommands.sortThroughScratch(writeList, &rewritten));
    return m_document.refillAfterRewrite(rewritten);
}

Status BlocklistTransfer::saveDownloadDate()
{
    Result<IniFile> ini = loadIniFile(m_files.settingsPath());
    if (!ini)
        return ini.error();
    ini->setValue(m_request.listSection, m_request.listKey, m_request.stamp);
    return saveIniFile(*ini, m_files.settingsPath());
}

void BlocklistTransfer::cancelDownload()
{
    if (m_otherCancel)
        m_otherCancel();
    m_request.goOn = false;
    if (m_http)
        m_http->disconnect();
    m_request.url.clear();
    m_controls.downloadMenusOn();
    m_controls.downloadPagesOn();
    m_shell.setBusy(false);
    m_document.showIdleStatus();
}

void BlocklistTransfer::abortTransferForQuit()
{
    if (!transferring())
        return;
    m_prompts.requestQuit();
    cancelDownload();
}

Status BlocklistTransfer::checkForUpdate(Blocklist list)
{
    const ListSource source = sourceOf(list);
    m_request.listSection = u"Downloads"_qs;
    m_request.listKey = QString::fromUtf8(source.key);
    m_request.url = listUrl(list);
    return checkFileDate();
}

Status BlocklistTransfer::checkFileDate()
{
    if (httpBusy())
        return notStarted();
    const auto stored = [this] {
        return m_files.settingValue(m_request.listSection, m_request.listKey, u"Unknown?"_qs);
    };
    const QString head =
        m_request.listKey + u":"_qs + u"\n\r\n\r"_qs + u"Your Last Download:"_qs + u"\n\r"_qs;
    m_controls.setCaption(kLabel, head + u"    "_qs + stored() + u"\n\r\n\r"_qs +
                                      u"Connecting to site..."_qs);
    m_shell.processEvents();
    // Not set back: every later request of the run waits 4000 ms as well.
    m_httpReadTimeoutMs = 4000;
    prepareHttp();
    const HttpClient::HeadResult answer = httpClient().head(QUrl(m_request.url));
    if (!answer.ok) {
        m_prompts.inform(MessageKind::Plain, kCannotConnect);
        m_controls.setCaption(kLabel, QString());
        return cannotConnect();
    }
    // No Last-Modified is the date 0, 30 December 1899.
    const QDateTime serverDate = answer.lastModified.isValid()
                                     ? answer.lastModified
                                     : QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    m_controls.setCaption(kLabel, head + u"      "_qs + stored() + u"\n\r\n\r"_qs +
                                      u"Current file date: "_qs + u"\n\r"_qs + u"      "_qs +
                                      dateText(serverDate));
    return {};
}

} // namespace trellowind
