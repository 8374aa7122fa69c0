#pragma once

#include "common/Result.h"
#include "download/ZipExtract.h"
#include "hosts/HostsLoader.h"
#include "hosts/HostTable.h"
#include "io/FileStamp.h"
#include "io/WritePolicy.h"
#include "session/ControlStates.h"
#include "session/Shell.h"
#include "session/Theme.h"

#include <functional>
#include <memory>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <string>
#include <unordered_map>
#include <utility>

namespace trellowind {

class HostsCollation;
class HttpClient;
class Platform;

// The outside web addresses the program opens; each is a setting in [Links].
enum class WebLink
{
    Home,
    Donate,
    Forum,
    MvpsHosts,
    HpHosts
};

inline constexpr quint32 kServiceRunning = 4;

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

// Which file the text editor shows in place of the table, if any.
enum class EditorMode
{
    None,
    MemoPad,
    Whitelist
};

// The window's steps of start-up, run by the front end at their place in the sequence.
enum class StartupStep
{
    ScaleForScreen,
    LayOutGrid,
    SetIcon,
    ApplyTheme,
    ShowWindow
};

// The editor's state and every operation on it. One instance lives as long as the program;
// the window and the CLI are front ends over it. Operations return an error instead of
// throwing; the front end reports it and ends the program, except for the kinds that say the
// person chose so (ErrorKind::Declined, ErrorKind::Cancelled) or was already shown the failure
// (Error::shown).
class EditorSession : public QObject, private WriteGuard
{
    Q_OBJECT

public:
    EditorSession(Platform& platform, Shell& shell, QString appDir);
    ~EditorSession() override;

    // The start-up sequence: the paths, the stored theme, the attribute checks and the first
    // load; `windowStep` runs the window's own steps (scale, lay out, icon, theme, show) in their
    // place.
    // Stops at the first error, or when a quit was asked for and nothing is left to do.
    Status startUp(const std::function<void(StartupStep)>& windowStep = {});

    Status reloadHosts();
    Status writeDefaultHosts();

    Status saveTable(const QString& path);
    // Every write of the table goes through this first: when the loaded file held text the
    // table cannot keep, the person is told what would be lost and asked, once per load.
    // Commands ask before they change anything, so that Cancel leaves everything as it was.
    // Cancel is an ErrorKind::Declined error, DeclineReason::LosingText.
    Status confirmTableWrite();
    const UnkeptText& unkeptText() const { return m_unkept; }
    // Removes row `row` (clamped into the table), saves, shows the idle status.
    Status deleteline(qsizetype row);
    // "Delete line" and "Deleteline": ask first.
    Status deleteLineCommand(qsizetype row);

    // In-place cell editing. Editing is allowed only on a writable file; every end of an edit
    // saves, changed or not, so beginning one asks what confirmTableWrite() asks. A line
    // break in the new text becomes a blank.
    bool beginCellEdit();
    void setCell(std::size_t row, Column column, std::string_view text);
    Status endCellEdit();
    bool cellEditing() const { return m_controls.cellEditing(); }

    // How every write of the hosts file goes: guarded by this session against another
    // program's change (asking the person, who may decline: ErrorKind::Declined,
    // DeclineReason::ChangedOnDisk), and through the platform's route where it has one.
    WritePolicy hostsWritePolicy();
    // After a declined write (ErrorKind::Declined with a DeclineReason): the file as it is on
    // disk, in the table.
    Status reloadAfterDeclinedWrite();

    // "Make ReadOnly?" / "Make Writeable?"
    Status toggleReadOnly();

    // "&Sort File": clear the table, normalise its text into the hosts file, reload.
    Status sortFileCommand();
    // What a rewrite of the hosts file wrote, so the table can be filled again without
    // reading the file back: the text (only when a table is shown) and its line count.
    struct Rewritten
    {
        ByteBuffer text;
        std::size_t lines = 0;
    };
    // The normaliser over the text of `source`, written to the hosts file; it does not touch
    // the table. `rewritten`, when given, is told what was written.
    Status sortAndMerge(const QString& source, Rewritten* rewritten = nullptr);
    // The CLI shows no table: after a command rewrote the whole hosts file, the table is not
    // filled again; only the line count is shown.
    void setTableShown(bool shown) { m_tableShown = shown; }

    // "Import Options...": the three ways another hosts file comes in.
    Status replaceHostsFileCommand();
    Status mergeHostsFileCommand();
    Status appendHostsFileCommand();
    // Adds the file named by openFileName() to the hosts file and re-addresses the entries of
    // the other blocking address to LocalhostAddress (whole address fields only).
    Status fileMerge();
    // The open dialog's current file: the last one chosen, offered again next time.
    const QString& openFileName() const { return m_openFileName; }
    void setOpenFileName(const QString& path) { m_openFileName = path; }

    // The Editing page's line commands. Rows are the window's current row, 0-based.
    Status addLine(const QString& entryText);
    QString prefillEntry(const QString& entryText) const;
    Status toggleComment(qsizetype row);
    Status swapLocalhost();
    Status copyHostsToClipboard();
    void copyDomain(qsizetype row);
    Status removeAllBlockingEntries();

    // The Tools page's search: from `selected`, wrapping at the end it starts from. The row
    // to select afterwards, and whether the text was found.
    enum class SearchDirection
    {
        Forward,
        Backward
    };
    struct SearchResult
    {
        qsizetype row = 0;
        bool found = false;
    };
    SearchResult search(qsizetype selected, const QString& text, SearchDirection direction);

    // "Backup / Restore" and "&Restore MS Hosts File".
    Status createBackup();
    Status restoreBackupCommand();
    Status restoreDefaultHostsCommand();

    // "Check DNS Service", "&View Help File" and the web links.
    bool serviceRunning(const QString& machine, const QString& service);
    void checkDnsService();
    void viewHelpFile();
    QString webAddress(WebLink link) const;
    void launchWebsite(WebLink link);

    // The whitelist: "Delete Line/Add into Whitelist", "Remove Whitelist Items", "Add in
    // Whitelist Items". The file is read afresh by every command.
    Status deleteAddToWhitelist(qsizetype row);
    Status removeWhitelistItems();
    Status addInWhitelistItems();

    // MemoPad mode and Whitelist mode. Entering one returns the text for the editor; the
    // window hands the editor's text back to save it.
    Result<QString> openInMemoPad();
    Status saveHostsFromEditor(const QString& text);
    Status saveEditorAs(const QString& text);
    Status exitMemoPad();
    Status saveHostsAndExitMemoPad(const QString& text);
    Result<QString> viewEditWhitelist();
    Status saveAndExitWhitelist(const QString& text);
    void exitWhitelist();
    EditorMode editorMode() const { return m_editorMode; }
    // The largest file the editor takes, in bytes.
    void setMemoCapacity(qint64 bytes) { m_memoCapacity = bytes; }

    // The Download page: the six download commands, GrabberGo and its steps, Cancel
    // Download, and Check For Update. One that did not start (a warning or the confirmation
    // answered Cancel, or the client is busy) is ErrorKind::Declined; one the person cancelled
    // is ErrorKind::Cancelled; one that could not reach the server is a failure the person was
    // shown (Error::shown).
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
    bool transferring() const { return m_transferring; }
    // Made on first use: commands that never go online do not pay for the network stack.
    HttpClient& httpClient();
    // What an archive may unpack to; smaller in tests.
    void setExtractLimits(const ExtractLimits& limits) { m_extractLimits = limits; }

    Status cycleTheme();
    Theme theme() const { return m_theme; }

    bool confirmAction(const QString& text);
    void showIdleStatus();
    void trimMemory();

    // The application's error handler: "ERROR: " and the message, then the program ends.
    void reportErrorAndQuit(const Error& error);
    void requestQuit();
    bool quitRequested() const { return m_quitRequested; }
    bool errorReported() const { return m_errorReported; }

    const HostTable& table() const { return m_table; }
    ControlStates& controls() { return m_controls; }
    const ControlStates& controls() const { return m_controls; }

    const QString& appDir() const { return m_appDir; }
    const QString& hostsPath() const { return m_hostsPath; }
    QString backupPath() const { return m_appDir + u"hostsbak.bak"_qs; }
    QString settingsPath() const { return m_appDir + u"Trellowind.ini"_qs; }
    QString whitelistPath() const { return m_appDir + u"whitelist.txt"_qs; }
    QString tempLoadPath() const { return m_appDir + u"Trellowind.tmp"_qs; }
    QString helpFilePath() const { return m_appDir + u"Trellowind.chm"_qs; }
    const QString& openDialogDir() const { return m_openDialogDir; }
    quint16 hostsAttributes() const { return m_hostsAttributes; }
    bool hostsReadOnly() const { return m_hostsReadOnly; }
    const std::string& localhostAddress() const { return m_localhostAddress; }
    bool reloadContents() const { return m_reloadContents; }
    bool driversEtcExists() const { return m_driversEtcExists; }
    int httpReadTimeoutMs() const { return m_httpReadTimeoutMs; }

Q_SIGNALS:
    // This process replaced the hosts file (every write of it, whatever the command).
    void hostsFileReplaced();
    void tableAboutToBeReset();
    void tableReset();
    void rowAboutToBeRemoved(qsizetype row);
    void rowRemoved(qsizetype row);
    void cellChanged(qsizetype row, int column);
    // Every cell may have changed; the rows are the same ones.
    void allCellsChanged();
    void rowAboutToBeAppended(qsizetype row);
    void rowAppended(qsizetype row);
    // A command selected this row (the grid makes it current and scrolls to it).
    void rowSelected(qsizetype row);
    // The editor goes over the grid (a mode) or away (None, its text dropped).
    void editorModeChanged(EditorMode mode);
    // The text editor's tab stops are due (AdjustTabs).
    void adjustTabsRequested();

private:
    // The hosts file as last read or written by this session, to notice another program's
    // change before writing over it.
    Status beforeReplace(const std::string& target) override;
    void afterReplace(const std::string& target) override;
    void stampHostsFile(const QString& path);

    bool ask(MessageKind kind, const QString& text);
    void inform(MessageKind kind, const QString& text);
    Status locateHostsFile();
    Status checkAttributes();
    // `written`, when given, is the hosts file's text as this process just wrote it.
    Status reloadHosts(ByteBuffer* written);
    Status loadTable(ByteBuffer* written);
    // After a rewrite: the table filled from the written text, as a reload of the file would
    // fill it, or, with no table shown, the line count in the status bar.
    Status refillAfterRewrite(Rewritten& rewritten);
    void replaceTable(HostTable table);
    // Sort File and Merge show a short blank table while they rewrite the file.
    void clearTableForRewrite();
    // The table in the table file form, to `path`; a scratch file is not synced.
    Status writeTable(const QString& path, const WritePolicy& policy, bool durable);
    // fileMerge() into `target`; into a scratch file (not synced, one of the program's own)
    // unless it is the hosts file.
    Status fileMergeInto(const QString& target);
    // Commands that sort what an earlier step made: `firstStep` writes that text to the
    // scratch file it is given, and only the sorted text reaches the hosts file, in one write,
    // so the file goes from its old text to the final one in one step.
    Status sortThroughScratch(const std::function<Status(const QString& scratch)>& firstStep,
                              Rewritten* rewritten);
    QString scratchPath() const { return m_appDir + u"Trellowind.sort"_qs; }
    bool chooseImportFile();
    // Replace (write) or Append: the chosen file's lines into the hosts file, then a reload.
    Status importChosenLines(const QString& confirmation, bool append);
    const HostsCollation& collation();
    qsizetype clampedRow(qsizetype row) const;
    void setupList(Blocklist list);
    // The archive and every list a download extracts, wherever an earlier attempt left them.
    void removeDownloadedFiles();
    QString settingValue(const QString& section, const QString& key, const QString& fallback) const;
    bool httpBusy();
    Result<QString> loadIntoEditor(const QString& path);
    Status writeEditorText(const QString& path, const QString& text);
    void setEditorMode(EditorMode mode);
    void prepareHttp();

    std::unique_ptr<HostsCollation> m_collation;
    std::unique_ptr<HttpClient> m_http;
    DownloadRequest m_request;
    bool m_transferring = false;
    ExtractLimits m_extractLimits;
    EditorMode m_editorMode = EditorMode::None;
    bool m_editorUtf8 = true;
    std::unordered_map<std::string, FileStamp> m_stamps; // by path, links resolved
    // What the last load could not put into the table, from which file, and whether the
    // person agreed to write the table without it.
    UnkeptText m_unkept;
    QString m_unkeptFile;
    bool m_unkeptAccepted = false;
    // A plain-text editor slows to a crawl long before memory runs out: 256 MiB is several
    // times the largest blocklists.
    qint64 m_memoCapacity = qint64(256) << 20;
    QString m_openFileName;
    Platform& m_platform;
    Shell& m_shell;
    ControlStates m_controls;
    HostTable m_table;

    QString m_appDir;
    QString m_hostsPath;
    QString m_systemDir;
    QString m_windowsDir;
    QString m_openDialogDir;
    bool m_driversEtcExists = false;
    quint16 m_hostsAttributes = 0;
    bool m_hostsReadOnly = false;
    // 127.0.0.1 or 0.0.0.0, or empty while no load has found a localhost row on either.
    std::string m_localhostAddress;
    bool m_reloadContents = true;
    bool m_tableShown = true;
    bool m_quitRequested = false;
    bool m_errorReported = false;
    Theme m_theme = kDefaultTheme;
    int m_httpReadTimeoutMs = 0;
};

} // namespace trellowind
