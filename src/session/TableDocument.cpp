#include "session/TableDocument.h"

#include "edit/LineEdits.h"
#include "hosts/LineFiles.h"
#include "hosts/TableFormat.h"
#include "hosts/Text.h"
#include "io/SafeFileWriter.h"
#include "session/AppFiles.h"
#include "session/CommandSurface.h"
#include "session/ControlStates.h"
#include "session/Prompts.h"
#include "session/StockHosts.h"
#include "system/Platform.h"

#include <algorithm>
#include <QFile>
#include <QFileInfo>

namespace trellowind {

namespace {

const QString kChangedOnDiskText =
    u"The hosts file was changed by another program since Trellowind read it.\r\n\r\n"
    "Overwrite it with your change (the other program's change is lost), or reload it "
    "(your change is dropped)?"_qs;
constexpr int kSortClearedRows = 40;

const QString kMissingHostsText =
    u"HOSTS file does not exist, press OK to create HOSTS file, Cancel to Quit."_qs;

// What the table leaves out of `file`, one line for each kind of loss.
QString losingTextReport(const UnkeptText& unkept, const QString& file)
{
    QString text = u"The table does not hold all of %1:"_qs.arg(file);
    if (unkept.bytesFromNul > 0)
        text += u"\n- line %1 holds a NUL byte; the %2 bytes from it to the end of the file are "
                "not in the table"_qs.arg(unkept.nulLine)
                    .arg(unkept.bytesFromNul);
    if (unkept.cutLines == 1)
        text += u"\n- line %1 is longer than a cell holds (%2 characters); its end is not in the "
                "table"_qs.arg(unkept.firstCutLine)
                    .arg(kHostCellLimit);
    else if (unkept.cutLines > 1)
        text += u"\n- %1 lines are longer than a cell holds (%2 characters), the first is line "
                "%3; their ends are not in the table"_qs.arg(unkept.cutLines)
                    .arg(kHostCellLimit)
                    .arg(unkept.firstCutLine);
    return text;
}

// The load's view of the block: it notes why a block could not be told apart, which the load
// itself passes over.
class NotingBlock : public KeptPart
{
public:
    NotingBlock(const KeptPart& block, QString& untold) : m_block(block), m_untold(untold) {}
    Result<ByteRange> find(std::string_view text) const override
    {
        Result<ByteRange> found = m_block.find(text);
        if (!found)
            m_untold = found.error().message;
        return found;
    }
    Result<std::string> tail(const std::string&, bool) override { return std::string(); }

private:
    const KeptPart& m_block;
    QString& m_untold;
};

} // namespace

TableDocument::TableDocument(Platform& platform, Shell& shell, Prompts& prompts,
                             ControlStates& controls, const AppFiles& files)
    : m_platform(platform), m_shell(shell), m_prompts(prompts), m_controls(controls),
      m_files(files), m_keptBlock(m_facts.blockingAddress, prompts)
{}

TableDocument::~TableDocument() = default;

WritePolicy TableDocument::hostsWritePolicy()
{
    return {FileKind::Hosts, this, m_platform.hostsWriteRoute(), &m_keptBlock, m_versions};
}

WritePolicy TableDocument::hostsWritePolicyWhole()
{
    return {FileKind::Hosts, this, m_platform.hostsWriteRoute(), nullptr, m_versions};
}

Status TableDocument::takeKeptBlockOff(ByteBuffer& text)
{
    const Result<std::size_t> without = takeKeptPartOff(m_keptBlock, text.data(), text.size());
    if (!without)
        return m_keptBlock.refuse(without.error());
    text.resize(*without);
    return {};
}

Status TableDocument::checkKeptBlock()
{
    if (m_blockUntold.isEmpty())
        return {};
    return m_keptBlock.refuse(makeError(m_blockUntold, ErrorKind::Refused));
}

void TableDocument::stampHostsFile(const QString& path)
{
    m_stamps[resolvedPath(path)] = fileStamp(path);
}

Status TableDocument::beforeReplace(const std::string& target)
{
    const auto known = m_stamps.find(target);
    if (known == m_stamps.end() || fileStamp(QFile::decodeName(target.c_str())) == known->second)
        return {};
    // A VPN client, a container runtime or an installer wrote the file meanwhile: writing the
    // whole table now would silently take their change back.
    if (!m_prompts.quitRequested() && m_shell.askOverwriteChangedFile(kChangedOnDiskText)) {
        // Their version is the one approved for replacing; only a further change asks again.
        known->second = fileStamp(QFile::decodeName(target.c_str()));
        hostsWritePolicy().approveOverwrite(QFile::decodeName(target.c_str()));
        return {};
    }
    Error declined =
        makeError(u"The hosts file was changed by another program; nothing was written."_qs,
                  ErrorKind::Declined);
    declined.declined = DeclineReason::ChangedOnDisk;
    return declined;
}

void TableDocument::afterReplace(const std::string& target)
{
    if (const auto known = m_stamps.find(target); known != m_stamps.end())
        known->second = fileStamp(QFile::decodeName(target.c_str()));
    Q_EMIT hostsFileReplaced();
}

void TableDocument::locateHostsFile()
{
    m_reloadContents = true;
    m_hostsPath = m_platform.hostsFile();
}

Status TableDocument::reloadHosts()
{
    return reloadHosts(nullptr);
}

Status TableDocument::reloadHostsFrom(const QString& path)
{
    const QString saved = m_hostsPath;
    m_hostsPath = path;
    const Status reloaded = reloadHosts();
    m_hostsPath = saved;
    return reloaded;
}

Status TableDocument::reloadAttributesOnly()
{
    m_reloadContents = false;
    const Status reloaded = reloadHosts();
    m_reloadContents = true;
    return reloaded;
}

Status TableDocument::reloadHosts(ByteBuffer* written)
{
    if (QFileInfo::exists(m_hostsPath)) {
        Result<bool> readOnly = m_platform.readOnly(m_hostsPath);
        if (!readOnly)
            return makeError(u"Cannot open file "_qs + m_hostsPath);
        m_hostsReadOnly = *readOnly;
        m_controls.applyReadOnly(m_hostsReadOnly);
        m_controls.applyReload();
        if (m_reloadContents)
            TW_TRY(loadTable(written));
        m_reloadContents = true;
    }
    m_controls.applyBackupExists(QFileInfo::exists(m_files.backupPath()));
    if (!QFileInfo::exists(m_hostsPath)) {
        // A backup being restored that has gone asks about the hosts file, not about itself.
        m_hostsPath = m_platform.hostsFile();
        if (m_prompts.ask(MessageKind::Question, kMissingHostsText)) {
            // The person saw that there is no file and chose to create one: the missing file
            // is what the stock file replaces, whatever this session read there earlier.
            stampHostsFile(m_hostsPath);
            hostsWritePolicy().approveOverwrite(m_hostsPath);
            TW_TRY(writeDefaultHosts());
            TW_TRY(reloadHosts());
        } else {
            m_prompts.requestQuit();
        }
    }
    Q_EMIT adjustTabsRequested();
    return {};
}

Status TableDocument::loadTable(ByteBuffer* written)
{
    const QString temp = m_files.tempLoadPath();
    // Taken before reading: a change while the file is read shows up as a change later. The
    // stamp of a file this process just wrote was taken right after the write.
    if (!written)
        stampHostsFile(m_hostsPath);
    UnkeptText unkept;
    const WritePolicy policy = hostsWritePolicy();
    const auto textRead = [&](std::string_view text) { policy.noteRead(m_hostsPath, text); };
    // A block that cannot be told apart stays in the table, and the commands that would write
    // the hosts file refuse.
    m_blockUntold.clear();
    const NotingBlock noting(m_keptBlock, m_blockUntold);
    // What this process just wrote is not read back, so the route is not told of it: it heard
    // of the whole file at the write, and a command's text lacks the block.
    Result<HostTable> loaded =
        written ? loadHostsText(m_hostsPath, std::move(*written), temp, statusBarProgress(m_shell),
                                m_facts, &unkept, {}, &noting)
                : loadHostsFile(m_hostsPath, temp, statusBarProgress(m_shell), m_facts, &unkept,
                                textRead, &noting);
    if (!loaded) {
        QFile::remove(temp);
        return loaded.error();
    }
    m_unkept = unkept;
    m_unkeptFile = m_hostsPath;
    m_unkeptAccepted = false;
    replaceTable(std::move(loaded).value());
    m_shell.processEvents();
    QFile::remove(temp);
    showIdleStatus();
    m_platform.trimMemory();
    return {};
}

Status TableDocument::showFileInTable(const QString& path)
{
    // The addresses go with the rows shown; the hosts file's line ends stay those of its next
    // write.
    const LineEnd hostsLineEnd = m_facts.lineEnd;
    Result<HostTable> loaded =
        loadHostsFile(path, m_files.tempLoadPath(), statusBarProgress(m_shell), m_facts);
    m_facts.lineEnd = hostsLineEnd;
    QFile::remove(m_files.tempLoadPath());
    if (!loaded)
        return loaded.error();
    replaceTable(std::move(loaded).value());
    showIdleStatus();
    return {};
}

void TableDocument::replaceTable(HostTable table)
{
    Q_EMIT tableAboutToBeReset();
    m_table = std::move(table);
    Q_EMIT tableReset();
}

void TableDocument::clearTableForRewrite()
{
    takeTableForRewrite();
}

HostTable TableDocument::takeTableForRewrite()
{
    ByteBuffer empty;
    HostTable::Rows rows;
    for (int i = 0; i < kSortClearedRows; ++i)
        rows.push_back(HostTable::appendRow(empty, {}, {}));
    HostTable taken(std::move(empty), std::move(rows));
    Q_EMIT tableAboutToBeReset();
    std::swap(taken, m_table);
    Q_EMIT tableReset();
    return taken;
}

Status TableDocument::refillAfterRewrite(Rewritten& rewritten)
{
    if (m_tableShown)
        return reloadHosts(&rewritten.text);
    m_shell.setStatusPosition(0);
    m_shell.setStatusCaption(QString::number(rewritten.lines) + u" Lines - Idle"_qs);
    m_shell.setBusy(false);
    return {};
}

Status TableDocument::reloadAfterLinesWritten(std::size_t lines)
{
    if (m_tableShown)
        return reloadHosts();
    Rewritten rewritten;
    rewritten.lines = lines;
    return refillAfterRewrite(rewritten);
}

void TableDocument::appendRow(std::string_view address, std::string_view host)
{
    const auto row = qsizetype(m_table.rowCount());
    Q_EMIT rowAboutToBeAppended(row);
    m_table.appendRow(address, host);
    Q_EMIT rowAppended(row);
}

void TableDocument::setRow(std::size_t row, std::string_view address, std::string_view host)
{
    m_table.setRow(row, address, host);
    Q_EMIT cellChanged(qsizetype(row), int(Column::Address));
    Q_EMIT cellChanged(qsizetype(row), int(Column::Host));
}

void TableDocument::rewriteCells(const std::function<HostTable(HostTable)>& rewrite,
                                 std::string localhostAddress)
{
    m_facts.blockingAddress = std::move(localhostAddress);
    m_table = rewrite(std::move(m_table));
    Q_EMIT allCellsChanged();
}

void TableDocument::editCells(const std::function<void(HostTable&)>& edit)
{
    edit(m_table);
    Q_EMIT allCellsChanged();
}

void TableDocument::editRows(const std::function<void(HostTable&)>& edit)
{
    Q_EMIT tableAboutToBeReset();
    edit(m_table);
    Q_EMIT tableReset();
}

void TableDocument::releaseFreedMemory()
{
    m_platform.trimMemory();
}

qsizetype TableDocument::clampedRow(qsizetype row) const
{
    return std::clamp<qsizetype>(row, 0, qsizetype(m_table.rowCount()) - 1);
}

Status TableDocument::writeDefaultHosts()
{
    const WritePolicy policy = hostsWritePolicy();
    // A missing file is made a Linux file; an existing one keeps its line ends.
    const LineEnd lineEnd = QFileInfo::exists(m_hostsPath) ? m_facts.lineEnd : LineEnd::Lf;
    const Status written =
        WriteLinesToFile(stockHostsLines(), m_hostsPath, m_files.appDir(), policy, lineEnd);
    // The route's and the guard's refusals carry their own words (and kinds), as does a block
    // that cannot be told apart, already shown.
    if (!written)
        return policy.routes(m_hostsPath) || written.error().kind == ErrorKind::Declined ||
                       written.error().shown
                   ? written
                   : makeError(u"Cannot create file "_qs + m_hostsPath);
    return {};
}

Status TableDocument::confirmTableWrite()
{
    TW_TRY(checkKeptBlock());
    if (!m_unkept.any() || m_unkeptAccepted)
        return {};
    const QString report = losingTextReport(m_unkept, m_unkeptFile);
    if (!m_prompts.quitRequested() &&
        m_shell.askWriteLosingText(report + u"\n\nWriting the table leaves this text out for "
                                            "good. Press OK to write it anyway, Cancel to "
                                            "write nothing."_qs)) {
        m_unkeptAccepted = true;
        return {};
    }
    Error declined = makeError(report + u"\nNothing was written."_qs, ErrorKind::Declined);
    declined.declined = DeclineReason::LosingText;
    return declined;
}

Status TableDocument::saveTable(const QString& path)
{
    return writeTable(path, path == m_hostsPath ? hostsWritePolicy() : WritePolicy{}, true);
}

Status TableDocument::writeTable(const QString& path, const WritePolicy& policy, bool durable)
{
    TW_TRY(confirmTableWrite());
    SafeFileWriter writer(path, m_files.appDir(), policy);
    writer.setDurable(durable);
    bool ok = writer.open();
    // Small pieces: the writer gathers them into its own buffer, and every byte held here
    // adds to the peak beside the whole table.
    constexpr std::size_t kPiece = std::size_t(64) << 10;
    std::string chunk;
    chunk.reserve(2 * kPiece);
    for (std::size_t row = 0; ok && row < m_table.rowCount(); ++row) {
        TableFormat::appendRow(chunk, m_table.address(row), m_table.host(row), m_facts.lineEnd);
        if (chunk.size() >= kPiece) {
            ok = writer.write(chunk);
            chunk.clear();
        }
    }
    ok = ok && writer.write(chunk) && writer.commit();
    if (!ok) {
        // The helper's refusal (authentication dismissed, the file changed meanwhile) or a
        // declined overwrite says more than the generic text.
        if (writer.error().refusal)
            return *writer.error().refusal;
        return makeError(policy.routes(path) ? writer.error().reason
                                             : u"Cannot create file "_qs + path);
    }
    return {};
}

Status TableDocument::deleteline(qsizetype row)
{
    TW_TRY(confirmTableWrite());
    const auto last = static_cast<qsizetype>(m_table.rowCount()) - 1;
    row = std::clamp<qsizetype>(row, 0, last);
    if (last > 0) {
        Q_EMIT rowAboutToBeRemoved(row);
        m_table.removeRow(static_cast<std::size_t>(row));
        Q_EMIT rowRemoved(row);
    }
    TW_TRY(saveTable(m_hostsPath));
    showIdleStatus();
    return {};
}

Status TableDocument::deleteRows(const std::vector<qsizetype>& rows)
{
    TW_TRY(confirmTableWrite());
    const bool everyRow = rows.size() >= m_table.rowCount();
    editRows([&](HostTable& table) {
        auto next = rows.begin();
        if (everyRow)
            ++next;
        table.removeRowsIf(0, [&](std::size_t row) {
            if (next == rows.end() || std::size_t(*next) != row)
                return false;
            ++next;
            return true;
        });
    });
    TW_TRY(saveTable(m_hostsPath));
    showIdleStatus();
    return {};
}

bool TableDocument::beginCellEdit()
{
    if (!m_controls.state(ControlId::SG).enabled)
        return false;
    // The end of the edit writes the table: ask now, before anything is typed. Cancel only
    // keeps the edit from starting; nothing is to be reloaded.
    if (!confirmTableWrite())
        return false;
    m_cellBefore.reset();
    return m_controls.beginCellEdit();
}

void TableDocument::setCell(std::size_t row, Column column, std::string_view text)
{
    if (m_hostsReadOnly || row >= m_table.rowCount())
        return;
    // A line break would make the row two rows when the file is read again.
    const std::string cell = lineBreaksToBlanks(text);
    const std::string_view before =
        column == Column::Address ? m_table.address(row) : m_table.host(row);
    if (cell == before)
        return;
    if (!m_cellBefore)
        m_cellBefore = CellBefore{row, column, std::string(before)};
    m_table.setCell(row, column, cell);
    Q_EMIT cellChanged(static_cast<qsizetype>(row), static_cast<int>(column));
}

Status TableDocument::endCellEdit()
{
    m_controls.endCellEdit();
    // An edit left as it was (a double click, then Escape or Enter) writes nothing: the file
    // keeps its own bytes, and the history no version of it.
    const std::optional<CellBefore> before = std::exchange(m_cellBefore, std::nullopt);
    if (!before)
        return {};
    const std::size_t row = before->row;
    if (row < m_table.rowCount() && !isResolvableAddress(m_table.address(row)) &&
        !m_prompts.ask(MessageKind::Question, unresolvableAddressQuestion(m_table.address(row)))) {
        // Not written: the cell shows what the file holds.
        m_table.setCell(row, before->column, before->text);
        Q_EMIT cellChanged(qsizetype(row), int(before->column));
        return {};
    }
    return saveTable(m_hostsPath);
}

void TableDocument::showIdleStatus()
{
    m_shell.setStatusPosition(0);
    m_shell.setStatusCaption(QString::number(m_table.rowCount()) + u" Lines - Idle"_qs);
    m_shell.setBusy(false);
}

} // namespace trellowind
