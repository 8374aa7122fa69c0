#pragma once

#include "common/Result.h"
#include "edit/LineChanges.h"
#include "io/VersionKeeper.h"
#include "io/VersionStore.h"

#include <atomic>
#include <functional>
#include <future>
#include <optional>
#include <QString>
#include <utility>
#include <vector>

namespace trellowind {

class AppFiles;
class Prompts;
class Shell;
class TableDocument;

// When a version was kept, in ISO 8601 (UTC), as the history shows it.
QString historyTime(qint64 ms);

// A kept version as the history shows it: against the hosts file as it is now.
struct HistoryRow
{
    KeptVersion version;
    LineChanges changes; // what bringing it back would change: lines added, lines removed
};

// The hosts file's history: every write of it keeps the version it replaces (the document's
// write policy names this keeper), and undo, redo and a chosen version bring one back through
// the same guarded write as every other command. Undo and redo move a position along the
// versions; any other write ends it, so the version before the last command is always the
// newest one.
// Counts, for each version of `numbers` in turn, the lines bringing it back would add and remove
// against the file at `hostsPath`, and hands each count to `counted` (nothing for a version that
// cannot be read) until `stop` is set. A few tenths of a second a version on a large file, so the
// window runs it on a thread of its own, on a copy of the store.
Status countHistoryChanges(
    const QString& hostsPath, const VersionStore& store, const std::vector<int>& numbers,
    const std::atomic<bool>& stop,
    const std::function<void(int number, std::optional<LineChanges> changes)>& counted);

class HostsHistory : public VersionKeeper
{
public:
    HostsHistory(TableDocument& document, Shell& shell, Prompts& prompts, const AppFiles& files);
    // Waits for the work a kept version leaves after its write (storeAgainstNewest).
    ~HostsHistory() override;
    HostsHistory(const HostsHistory&) = delete;
    HostsHistory& operator=(const HostsHistory&) = delete;

    // The command a write belongs to, named as the person knows it, while `Naming` lives.
    class Naming
    {
    public:
        Naming(HostsHistory& history, QString command);
        ~Naming();
        Naming(const Naming&) = delete;
        Naming& operator=(const Naming&) = delete;

    private:
        HostsHistory& m_history;
        QString m_previous;
    };

    // A file besides the hosts file that the command under way changes (the whitelist), while
    // `Alongside` lives: constructed before the file changes, it reads the file's bytes then.
    // The version the command's write keeps names the file with its bytes before and after,
    // so that undoing the command puts the file back, and redoing it writes it again.
    class Alongside
    {
    public:
        Alongside(HostsHistory& history, const QString& path);
        ~Alongside();
        Alongside(const Alongside&) = delete;
        Alongside& operator=(const Alongside&) = delete;

    private:
        HostsHistory& m_history;
    };

    void beginVersion(const std::string& target) override;
    void keepVersion(const std::string& target) override;
    void abandonVersion() override;
    // Waits until the newest version but one is stored against the newest, or left whole: the
    // index changes no more behind the caller's back.
    void settle();
    // Whether the version before a kept one is stored against it beside the write, which then
    // ends only when that is done too, rather than on a thread after it. A command-line run
    // asks for it, so that it ends with its write; the window does not, so that its person
    // never waits for more than the write.
    void setStoringBesideWrite(bool beside) { m_storeBesideWrite = beside; }
    // Why the last write's version could not be kept, once; the write itself went ahead.
    std::optional<QString> takeKeepFailure();

    // Newest first.
    Result<std::vector<HistoryRow>> rows();
    // Newest first, without counting the changes: at once.
    Result<std::vector<KeptVersion>> versionsNewestFirst() const;
    // Brings version `number` back, after asking.
    Status restoreVersion(int number);
    Status undo();
    Status redo();

    VersionLimits limits() const;
    VersionStore& store() { return m_store; }

private:
    // The versions, oldest first, and the index of the one an undo or a redo last brought back
    // (the number of versions when a command wrote the file since).
    Result<std::pair<std::vector<KeptVersion>, std::size_t>> versionsAndPosition() const;
    Status bringBack(int number, const QString& command);
    // The hosts file replaced by `bytes`, guarded as every write is, and the table refilled.
    Status write(const std::string& bytes, const QString& command);
    // Keeps the file named by `Alongside` beside version `number`, with its bytes now.
    void keepAlongside(int number);
    // Puts the file kept beside version `number` back as it was before its command
    // (`before`), or as that command left it.
    Status restoreAlongside(int number, bool before);
    QString alongsidePath(int number) const;

    TableDocument& m_document;
    Shell& m_shell;
    Prompts& m_prompts;
    const AppFiles& m_files;
    VersionStore m_store;
    QString m_command;
    bool m_moving = false; // an undo or a redo is writing
    bool m_storeBesideWrite = false;
    std::optional<QString> m_keepFailure;
    // The file `Alongside` names, and its bytes before the command (none: it did not exist).
    std::optional<std::pair<QString, std::optional<std::string>>> m_alongside;
    // The version the write under way replaces, compressed on a thread of its own, and when
    // stored beside the write, the version before it stored against it there too
    // (VersionStore::storePreviousAgainstFile), to be recorded with it.
    std::future<Result<StagedVersion>> m_staging;
    std::atomic<bool> m_stopStaging{false};
    // The same after the write, when that could not be done beside it
    // (VersionStore::storeAgainstNewest).
    std::future<Status> m_storing;
};

} // namespace trellowind
