#pragma once

#include "common/Result.h"
#include "lists/ListSettings.h"

#include <functional>
#include <memory>
#include <optional>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace trellowind {

class AppFiles;
class BlocklistTransfer;
class ControlStates;
class HttpClient;
class Platform;
class Prompts;
class Shell;
class TableDocument;

// How one list fared in an update.
struct ListOutcome
{
    QString name;
    bool enabled = true;
    bool fetched = false;     // a new copy arrived (200)
    bool notModified = false; // the server answered 304
    bool failed = false;      // the fetch failed; `error` says why, the last good copy is used
    bool usedCopy = false;    // its names are in the block (new copy, or the last good one)
    qint64 entries = -1;      // valid names taken from the copy used, each once
    QString skipped;          // what was skipped and why ("3 invalid names, 1 reserved name")
    QString note;             // fewNamesNote() of the copy used; empty for most lists
    QString error;
    // As lists.ini keeps it: "OK", "Not modified", "Failed: WHY (kept the copy of DATE)"; "Off"
    // for a disabled list; for a list taken from its copy without a request, its stored result.
    QString result;
    QDateTime copyFetched; // when the copy used was downloaded; invalid: none used
};

// What an update did, for the CLI to print and the window to show.
struct UpdateReport
{
    std::vector<ListOutcome> lists;
    qint64 blockEntries = 0; // entries in the block now, each name once, less the whitelist
    qint64 whitelisted = 0;  // names of the lists the whitelist took out
    qint64 excepted = 0;     // names the lists' exception rules took out (and not the whitelist)
    QStringList notes;       // about the block found (a lost marker, lines kept below it)
    bool written = false;    // the hosts file was rewritten (false: the block was already so)
    bool anyFailed() const;
};

// Why a name is blocked.
struct WhyReport
{
    struct Line
    {
        qsizetype number = 0; // the line of the file, from 1
        // The table's row of a line of the person's own, from 1, as `grep` and `delete-line`
        // count them; 0 for a line of the block, which the table does not show.
        qsizetype row = 0;
        QString text;
        bool inBlock = false; // a line of the managed block, not the person's own
    };
    // An exception rule of a list that lifts the name from the block.
    struct Exception
    {
        QString list;
        QString rule;
    };
    std::vector<Line> lines;
    QStringList lists; // the enabled lists whose last good copy holds the name
    std::vector<Exception> exceptions;
    QString whitelistLine; // the whitelist line that lets it through; empty: none
};

// The blocklist subscriptions: the lists in `lists.ini`, their cached copies, the update that
// rewrites the managed block of the hosts file, and "why". An update follows the transfer rules
// of the Download page: progress in the status bar, Cancel Download, the pages hidden and
// restored.
class ListSubscriptions
{
public:
    ListSubscriptions(TableDocument& document, BlocklistTransfer& transfer, Platform& platform,
                      Shell& shell, Prompts& prompts, ControlStates& controls,
                      const AppFiles& files);
    ~ListSubscriptions();

    // The lists as stored, in the person's order.
    Result<std::vector<BlockList>> lists() const;
    Status addList(const QString& name, const QString& address);
    // Changes a list's name and address; a changed address forgets its counts.
    Status editList(const QString& name, const QString& newName, const QString& newAddress);
    Status removeList(const QString& name);
    Status setEnabled(const QString& name, bool enabled);

    // Fetches every enabled list (`only`: that one list; the others are taken from their
    // cached copies), rebuilds the block from what it has and writes the hosts file once. A
    // list that failed keeps its last good copy and is reported; the report is returned with
    // the Status ok even then, so that the caller can show it: `report.anyFailed()` is the
    // failure. Cancel Download ends it with ErrorKind::Cancelled and nothing written.
    Result<UpdateReport> update(const std::optional<QString>& only = std::nullopt);
    void cancelUpdate();
    bool updating() const { return m_updating; }

    Result<WhyReport> why(const QString& name) const;

    // A box for the window: the update's report, or why a command of the lists failed.
    void inform(const QString& text, bool warning);

    // Made on first use; tests set the bounds of the client.
    HttpClient& httpClient();
    // Where the cached copies are kept; the XDG cache directory unless set (tests).
    void setCacheDirectory(const QString& directory) { m_cacheDirectory = directory; }
    QString cacheDirectory() const;
    // lists.ini in the data directory.
    QString listsPath() const;

private:
    // Drops the cached copy of `address` unless one of `remaining` still uses it.
    void forgetCopy(const std::vector<BlockList>& remaining, const QString& address);

    Status checkCanUpdate() const;
    // Each fetched list's count, time and result into lists.ini.
    // `stamp`: what the block now in the hosts file was built from; empty: not known.
    Status saveOutcomes(const UpdateReport& report, const BlockStamp& stamp);

    TableDocument& m_document;
    BlocklistTransfer& m_transfer;
    Platform& m_platform;
    Shell& m_shell;
    Prompts& m_prompts;
    ControlStates& m_controls;
    const AppFiles& m_files;
    std::unique_ptr<HttpClient> m_http;
    QString m_cacheDirectory;
    bool m_updating = false;
    bool m_cancelled = false;
};

} // namespace trellowind
