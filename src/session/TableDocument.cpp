#include "session/TableDocument.h"

#include "hosts/LineFiles.h"
#include "hosts/TableFormat.h"
#include "hosts/Text.h"
#include "session/AppFiles.h"
#include "session/CommandSurface.h"
#include "session/ControlStates.h"
#include "session/Prompts.h"
#include "session/StockHosts.h"
#include "system/Platform.h"

#include <algorithm>
#include <QFile>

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

QString attributeWarning(const QString& kind, const QString& attribute)
{
    return u"Your HOSTS file is marked as a \""_qs + kind +
           u"\" and can NOT be manipulated.\r\n"_qs + u"Press OK to remove the "_qs + attribute +
           u" file attribute, CANCEL to Quit.\r\n"_qs + u"\r\n"_qs +
           u"       ***Trellowind will NOT reset these attributes.***"_qs;
}

} // namespace

TableDocument::TableDocument(Platform& platform, Shell& shell, Prompts& prompts,
                             ControlStates& controls, const AppFiles& files)
    : m_platform(platform), m_shell(shell), m_prompts(prompts), m_controls(controls), m_files(files)
{
    addWriteWatch(this);
}

TableDocument::~TableDocument()
{
    removeWriteWatch(this);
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
        if (FileRoute* route = fileRoute())
            route->overwriteApproved(target);
        return {};
    }
    m_declinedWrite = DeclinedWrite::ChangedOnDisk;
    return makeError(u"The hosts file was changed by another program; nothing was written."_qs);
}

void TableDocument::afterReplace(const std::string& target)
{
    if (const auto known = m_stamps.find(target); known != m_stamps.end())
        known->second = fileStamp(QFile::decodeName(target.c_str()));
}

Status TableDocument::locateHostsFile()
{
    Result<QString> systemDir = m_platform.systemDir();
    if (!systemDir)
        return systemDir.error();
    Result<QString> windowsDir = m_platform.windowsDir();
    if (!windowsDir)
        return windowsDir.error();
    m_systemDir = *systemDir;
    m_windowsDir = *windowsDir;
    m_reloadContents = true;
    m_driversEtcExists = m_platform.driversEtcExists(m_systemDir);
    m_hostsPath = m_platform.hostsPath(m_systemDir, m_windowsDir, m_driversEtcExists, false);
    return {};
}

Status TableDocument::checkAttributes()
{
    if (!m_platform.fileExists(m_hostsPath))
        return {};
    struct Check
    {
        quint16 bit;
        QString text;
    };
    const Check checks[] = {
        {Attribute::System, attributeWarning(u"system file"_qs, u"system"_qs)},
        {Attribute::Hidden, attributeWarning(u"Hidden file"_qs, u"hidden"_qs)},
    };
    for (const Check& check : checks) {
        Result<quint16> attributes = m_platform.attributes(m_hostsPath);
        if (!attributes)
            return attributes.error();
        m_hostsAttributes = *attributes;
        if (!(m_hostsAttributes & check.bit))
            continue;
        if (m_prompts.ask(MessageKind::Warning, check.text))
            TW_TRY(m_platform.setAttributes(m_hostsPath, quint16(m_hostsAttributes & ~check.bit)));
        else
            m_prompts.requestQuit();
    }
    return {};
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
    if (m_platform.fileExists(m_hostsPath)) {
        Result<quint16> attributes = m_platform.attributes(m_hostsPath);
        if (!attributes)
            return makeError(u"Cannot open file "_qs + m_hostsPath);
        m_hostsAttributes = *attributes;
        m_hostsReadOnly = m_hostsAttributes & Attribute::ReadOnly;
        m_controls.applyReadOnly(m_hostsReadOnly);
        m_controls.applyReload();
        if (m_reloadContents)
            TW_TRY(loadTable(written));
        m_reloadContents = true;
    }
    m_controls.applyBackupExists(m_platform.fileExists(m_files.backupPath()));
    if (!m_platform.fileExists(m_hostsPath)) {
        m_hostsPath = m_platform.hostsPath(m_systemDir, m_windowsDir, m_driversEtcExists, true);
        if (m_prompts.ask(MessageKind::Question, kMissingHostsText)) {
            // The person saw that there is no file and chose to create one: the missing file
            // is what the stock file replaces, whatever this session read there earlier.
            stampHostsFile(m_hostsPath);
            if (FileRoute* route = fileRoute())
                route->overwriteApproved(resolvedPath(m_hostsPath));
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
    Result<HostTable> loaded =
        written ? loadHostsText(m_hostsPath, std::move(*written), temp, m_shell, m_localhostAddress,
                                &unkept)
                : loadHostsFile(m_hostsPath, temp, m_shell, m_localhostAddress, &unkept);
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
    Result<HostTable> loaded =
        loadHostsFile(path, m_files.tempLoadPath(), m_shell, m_localhostAddress);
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
    ByteBuffer empty;
    HostTable::Rows rows;
    for (int i = 0; i < kSortClearedRows; ++i)
        rows.push_back(HostTable::appendRow(empty, {}, {}));
    replaceTable(HostTable(std::move(empty), std::move(rows)));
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

void TableDocument::replaceCells(HostTable table, std::string localhostAddress)
{
    m_localhostAddress = std::move(localhostAddress);
    m_table = std::move(table);
    Q_EMIT allCellsChanged();
}

void TableDocument::editRows(const std::function<void(HostTable&)>& edit)
{
    Q_EMIT tableAboutToBeReset();
    edit(m_table);
    Q_EMIT tableReset();
}

qsizetype TableDocument::clampedRow(qsizetype row) const
{
    return std::clamp<qsizetype>(row, 0, qsizetype(m_table.rowCount()) - 1);
}

Status TableDocument::writeDefaultHosts()
{
    const Status written =
        WriteLinesToFile(stockHostsLines(), m_hostsPath, m_files.appDir(), FileKind::Hosts);
    if (!written)
        return routeTakes(m_hostsPath) ? written
                                       : makeError(u"Cannot create file "_qs + m_hostsPath);
    return {};
}

Status TableDocument::confirmTableWrite()
{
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
    m_declinedWrite = DeclinedWrite::LosingText;
    return makeError(report + u"\nNothing was written."_qs);
}

Status TableDocument::saveTable(const QString& path)
{
    return writeTable(path, path == m_hostsPath ? FileKind::Hosts : FileKind::Own, true);
}

Status TableDocument::writeTable(const QString& path, FileKind kind, bool durable)
{
    TW_TRY(confirmTableWrite());
    SafeFileWriter writer(path, m_files.appDir(), kind);
    writer.setDurable(durable);
    bool ok = writer.open();
    std::string chunk;
    chunk.reserve(1 << 20);
    for (std::size_t row = 0; ok && row < m_table.rowCount(); ++row) {
        TableFormat::appendRow(chunk, m_table.address(row), m_table.host(row));
        if (chunk.size() >= (1 << 20)) {
            ok = writer.write(chunk);
            chunk.clear();
        }
    }
    ok = ok && writer.write(chunk) && writer.commit();
    if (!ok) {
        // The helper's refusal (authentication dismissed, the file changed meanwhile) or a
        // declined overwrite says more than the generic text.
        const bool ownWords = routeTakes(path) || writer.error().kind == WriteFailure::Refused;
        return makeError(ownWords ? writer.error().reason : u"Cannot create file "_qs + path);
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

bool TableDocument::beginCellEdit()
{
    if (!m_controls.state(QString::fromUtf8(kGrid)).enabled)
        return false;
    // The end of the edit writes the table: ask now, before anything is typed. Cancel only
    // keeps the edit from starting; nothing is to be reloaded.
    if (!confirmTableWrite()) {
        m_declinedWrite = DeclinedWrite::None;
        return false;
    }
    return m_controls.beginCellEdit();
}

void TableDocument::setCell(std::size_t row, Column column, std::string_view text)
{
    if (m_hostsReadOnly || row >= m_table.rowCount())
        return;
    // A line break would make the row two rows when the file is read again.
    m_table.setCell(row, column, lineBreaksToBlanks(text));
    Q_EMIT cellChanged(static_cast<qsizetype>(row), static_cast<int>(column));
}

Status TableDocument::endCellEdit()
{
    m_controls.endCellEdit();
    return saveTable(m_hostsPath);
}

void TableDocument::showIdleStatus()
{
    m_shell.setStatusPosition(0);
    m_shell.setStatusCaption(QString::number(m_table.rowCount()) + u" Lines - Idle"_qs);
    m_shell.setBusy(false);
}

} // namespace trellowind
