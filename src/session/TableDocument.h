#pragma once

#include "common/Result.h"
#include "hosts/HostsLoader.h"
#include "hosts/HostTable.h"
#include "io/FileStamp.h"
#include "io/WritePolicy.h"
#include "session/KeptBlock.h"
#include "session/Shell.h"

#include <functional>
#include <optional>
#include <QObject>
#include <QString>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace trellowind {

class AppFiles;
class ControlStates;
class Platform;
class Prompts;

// What a rewrite of the hosts file wrote, so the table can be filled again without reading
// the file back: the text (only when a table is shown) and its line count.
struct Rewritten
{
    ByteBuffer text;
    std::size_t lines = 0;
};

// The hosts file and the table shown from it: where the file is, whether it is read-only, loading
// and writing it, the stamps that notice another program's change, and the text the table could
// not keep. Every change of the table goes through here and is announced by a signal. It is the
// guard of every write of the hosts file (hostsWritePolicy()).
class TableDocument : public QObject, private WriteGuard
{
    Q_OBJECT

public:
    TableDocument(Platform& platform, Shell& shell, Prompts& prompts, ControlStates& controls,
                  const AppFiles& files);
    ~TableDocument() override;

    // Start-up: where the hosts file is.
    void locateHostsFile();

    Status reloadHosts();
    // The file at `path` loaded as if it were the hosts file (a backup being restored).
    Status reloadHostsFrom(const QString& path);
    // Read-only read again and the commands set from it; the table stays.
    Status reloadAttributesOnly();
    Status writeDefaultHosts();

    Status saveTable(const QString& path);
    // The table in the table file form, to `path`; a scratch file is not synced.
    Status writeTable(const QString& path, const WritePolicy& policy, bool durable);
    // Every write of the table goes through this first: when the loaded file held text the
    // table cannot keep, the person is told what would be lost and asked, once per load.
    // Commands ask before they change anything, so that Cancel leaves everything as it was.
    // Cancel is an ErrorKind::Declined error, DeclineReason::LosingText.
    Status confirmTableWrite();
    const UnkeptText& unkeptText() const { return m_unkept; }
    // Removes row `row` (clamped into the table), saves, shows the idle status.
    Status deleteline(qsizetype row);
    // Removes every row of `rows` (ascending, each once, in the table) in one pass, saves once,
    // shows the idle status. The table keeps at least one row: with every row chosen, the first
    // stays, as the last remaining row stays with deleteline.
    Status deleteRows(const std::vector<qsizetype>& rows);

    // In-place cell editing. Editing is allowed only on a writable file; the end of an edit
    // that changed a cell saves, so beginning one asks what confirmTableWrite() asks. A line
    // break in the new text becomes a blank.
    bool beginCellEdit();
    void setCell(std::size_t row, Column column, std::string_view text);
    Status endCellEdit();

    // How every write of the hosts file goes: guarded by this document against another
    // program's change (asking the person, who may decline: ErrorKind::Declined,
    // DeclineReason::ChangedOnDisk), and through the platform's route where it has one. The
    // lists' managed block is put back after the written text (KeptBlock), as it is on disk.
    WritePolicy hostsWritePolicy();
    // The same for a write of the whole file, block included (MemoPad, an update): nothing is
    // put back.
    WritePolicy hostsWritePolicyWhole();
    // Every write of the hosts file tells `keeper` what it replaces (the session's history).
    void setVersionKeeper(VersionKeeper* keeper) { m_versions = keeper; }

    // The hosts file as read from disk by a command, without its managed block, in place. A
    // block that cannot be told apart refuses (shown in a box; nothing is to be written).
    Status takeKeptBlockOff(ByteBuffer& text);
    // Refuses (shown in a box) when the last load found a managed block that cannot be told
    // apart from the person's lines: every command that writes the hosts file asks this before
    // it changes anything.
    Status checkKeptBlock();
    const KeptPart& keptBlock() const { return m_keptBlock; }

    // The CLI shows no table: after a command rewrote the whole hosts file, the table is not
    // filled again; only the line count is shown.
    void setTableShown(bool shown) { m_tableShown = shown; }
    bool tableShown() const { return m_tableShown; }

    const HostTable& table() const { return m_table; }
    // Gives the memory that commands freed back to the system before a write of the whole
    // table, whose buffers would otherwise come on top of it.
    void releaseFreedMemory();
    qsizetype clampedRow(qsizetype row) const;
    void replaceTable(HostTable table);
    // Sort File and Merge show a short blank table while they rewrite the file.
    void clearTableForRewrite();
    // The table taken out to be rewritten, the short blank one left in its place.
    HostTable takeTableForRewrite();
    // After a rewrite: the table filled from the written text, as a reload of the file would
    // fill it, or, with no table shown, the line count in the status bar.
    Status refillAfterRewrite(Rewritten& rewritten);
    // After `lines` lines were written to the hosts file from memory: the window reads the
    // file again (the route and the lists' block may add to what was written); the CLI, which
    // shows no table, only shows the count.
    Status reloadAfterLinesWritten(std::size_t lines);
    // The table shows the file at `path` (not the hosts file), with the localhost address it
    // names, until the hosts file replaces it.
    Status showFileInTable(const QString& path);
    void appendRow(std::string_view address, std::string_view host);
    void setRow(std::size_t row, std::string_view address, std::string_view host);
    // Every cell may change, the rows stay; the localhost address goes with them. `rewrite` is
    // given the table itself, so that it can build the new one in the old one's memory.
    void rewriteCells(const std::function<HostTable(HostTable)>& rewrite,
                      std::string localhostAddress);
    // Cells of any rows changed by `edit`, the rows staying, announced as one change of all.
    void editCells(const std::function<void(HostTable&)>& edit);
    // Rows added or removed by `edit`, announced as a reset of the table.
    void editRows(const std::function<void(HostTable&)>& edit);

    // The hosts file as this session now reads it: a later change by another program makes
    // the next write ask.
    void stampHostsFile(const QString& path);
    void showIdleStatus();

    const QString& hostsPath() const { return m_hostsPath; }
    bool hostsReadOnly() const { return m_hostsReadOnly; }
    // The blocking address (BlockingAddressTally): 127.0.0.1 or 0.0.0.0, or empty while no
    // load has found a blocking entry or a loopback row on either.
    const std::string& localhostAddress() const { return m_facts.blockingAddress; }
    // The address of the last loopback row on 127.0.0.1 or 0.0.0.0 (the localhost line's);
    // empty when the last load found none.
    const std::string& loopbackAddress() const { return m_facts.loopbackAddress; }
    // How the hosts file's lines end, as the last load found them: every write keeps them.
    LineEnd lineEnd() const { return m_facts.lineEnd; }
    bool reloadContents() const { return m_reloadContents; }

Q_SIGNALS:
    void tableAboutToBeReset();
    void tableReset();
    void rowAboutToBeRemoved(qsizetype row);
    void rowRemoved(qsizetype row);
    void cellChanged(qsizetype row, int column);
    // Every cell may have changed; the rows are the same ones.
    void allCellsChanged();
    void rowAboutToBeAppended(qsizetype row);
    void rowAppended(qsizetype row);
    // The text editor's tab stops are due (AdjustTabs).
    void adjustTabsRequested();
    // This process replaced the hosts file (every write of it, whatever the command).
    void hostsFileReplaced();

private:
    // The hosts file as last read or written by this session, to notice another program's
    // change before writing over it.
    Status beforeReplace(const std::string& target) override;
    void afterReplace(const std::string& target) override;

    // `written`, when given, is the hosts file's text as this process just wrote it.
    Status reloadHosts(ByteBuffer* written);
    Status loadTable(ByteBuffer* written);

    Platform& m_platform;
    Shell& m_shell;
    Prompts& m_prompts;
    ControlStates& m_controls;
    const AppFiles& m_files;
    HostTable m_table;

    std::unordered_map<std::string, FileStamp> m_stamps; // by path, links resolved
    // What the last load could not put into the table, from which file, and whether the
    // person agreed to write the table without it.
    UnkeptText m_unkept;
    QString m_unkeptFile;
    bool m_unkeptAccepted = false;

    QString m_hostsPath;
    bool m_hostsReadOnly = false;
    // The blocking address (empty while no load has found a blocking entry or a loopback row
    // on 127.0.0.1 or 0.0.0.0), the loopback row's address and the line ends.
    HostsFacts m_facts;
    bool m_reloadContents = true;
    bool m_tableShown = true;
    // The first cell the edit changed, as it was: put back when the person declines the write.
    // None while the edit has changed nothing.
    struct CellBefore
    {
        std::size_t row = 0;
        Column column = Column::Address;
        std::string text;
    };
    std::optional<CellBefore> m_cellBefore;
    KeptBlock m_keptBlock;
    VersionKeeper* m_versions = nullptr;
    // Why the last load's managed block could not be told apart; empty when it could.
    QString m_blockUntold;
};

} // namespace trellowind
