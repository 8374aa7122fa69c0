#pragma once

#include "common/Result.h"
#include "download/ZipExtract.h"

#include <functional>
#include <memory>
#include <QDateTime>
#include <QString>

namespace trellowind {

class AppFiles;
class ControlStates;
class FileCommands;
class HttpClient;
class Platform;
class Prompts;
class Shell;
class TableDocument;

// The two public blocklists of the Download page, and what a download does with one.
enum class Blocklist
{
    Mvps,
    HpHosts
};
enum class DownloadKind
{
    Merge,
    Replace,
    ReplaceAndSort
};
// The download request: what the download commands fill in before GrabberGo.
struct DownloadRequest
{
    QString url;
    QString downloadFile;
    QString archivePath;
    QString memberName;
    QString listSection;
    QString listKey;
    QString stamp;
    quint8 mode = 0; // 1 merge, 0 replace
    bool sortAfterReplace = false;
    bool goOn = false;
};

// The Download page: the six download commands, GrabberGo and its steps, Cancel Download,
// and Check For Update.
class BlocklistTransfer
{
public:
    BlocklistTransfer(TableDocument& document, FileCommands& fileCommands, Platform& platform,
                      Shell& shell, Prompts& prompts, ControlStates& controls,
                      const AppFiles& files);
    ~BlocklistTransfer();

    // A download or update check that did not start (a warning or the confirmation answered
    // Cancel, or the client is busy) is ErrorKind::Declined; one the person cancelled is
    // ErrorKind::Cancelled; one that could not reach the server is a failure the person was
    // shown (Error::shown). The CLI turns the last two into its exit code.
    Status downloadCommand(Blocklist list, DownloadKind kind);
    Status grabberGo();
    Status extractDownload();
    Status downloadMerge();
    Status downloadReplace();
    Status saveDownloadDate();
    void cancelDownload();
    Status checkForUpdate(Blocklist list);
    Status checkFileDate();
    // The window is closing during a transfer: stop it and keep nothing half-done.
    void abortTransferForQuit();
    QString listUrl(Blocklist list) const;
    // A date as the download dates are written: short date, a space, long time; no time at
    // exactly midnight.
    static QString dateText(const QDateTime& when);
    const DownloadRequest& downloadRequest() const { return m_request; }
    bool transferring() const { return m_transferring || bool(m_otherCancel); }
    // Another part's transfer (an update of the subscribed lists) while it runs: the window's
    // guards see it as a transfer, and Cancel Download and closing the window stop it through
    // `cancel`. Empty once it has ended.
    void setOtherTransfer(std::function<void()> cancel) { m_otherCancel = std::move(cancel); }
    // Made on first use: commands that never go online do not pay for the network stack.
    HttpClient& httpClient();
    // What an archive may unpack to; smaller in tests.
    void setExtractLimits(const ExtractLimits& limits) { m_extractLimits = limits; }
    int httpReadTimeoutMs() const { return m_httpReadTimeoutMs; }
    void setHttpReadTimeoutMs(int ms) { m_httpReadTimeoutMs = ms; }

private:
    void setupList(Blocklist list);
    // The archive and every list a download extracts, wherever an earlier attempt left them.
    void removeDownloadedFiles();
    bool httpBusy();
    void prepareHttp();

    TableDocument& m_document;
    FileCommands& m_fileCommands;
    Platform& m_platform;
    Shell& m_shell;
    Prompts& m_prompts;
    ControlStates& m_controls;
    const AppFiles& m_files;
    std::unique_ptr<HttpClient> m_http;
    DownloadRequest m_request;
    bool m_transferring = false;
    std::function<void()> m_otherCancel;
    ExtractLimits m_extractLimits;
    int m_httpReadTimeoutMs = 0;
};

} // namespace trellowind
