#include "session/EditorSession.h"

#include "common/IniFile.h"
#include "download/HttpClient.h"
#include "edit/Collation.h"
#include "edit/SortAndMerge.h"
#include "hosts/BlockingAddress.h"
#include "hosts/HostsLoader.h"
#include "hosts/LineFiles.h"
#include "hosts/TableFormat.h"
#include "hosts/Text.h"
#include "io/FileReading.h"
#include "io/SafeFileWriter.h"
#include "io/SettingsFile.h"
#include "session/CommandSurface.h"
#include "session/StockHosts.h"
#include "system/AppDir.h"
#include "system/Platform.h"

#include <algorithm>
#include <QFile>

namespace trellowind {

namespace {

const QString kChangedOnDiskText =
    u"The hosts file was changed by another program since Trellowind read it.\r\n\r\n"
    "Overwrite it with your change (the other program's change is lost), or reload it "
    "(your change is dropped)?"_qs;
const QString kSortText =
    u"Press OK make changes to your Hosts file.\r\n"
    "*Note* - Sort will alphabetize your HOSTS file and remove #statements."_qs;
const QString kMergeText =
    u"Press OK make changes to your Hosts file.\r\n"
    "**Note Merge will alphabetize your HOSTS file and remove #statements."_qs;
const QString kReplaceText = u"Press OK to Replace Your Hosts File."_qs;
const QString kAppendText = u"Press OK make changes to Append file to your Hosts file."_qs;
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

EditorSession::EditorSession(Platform& platform, Shell& shell, QString appDir)
    : m_platform(platform), m_shell(shell), m_appDir(std::move(appDir))
{}

EditorSession::~EditorSession() = default;

WritePolicy EditorSession::hostsWritePolicy()
{
    return {FileKind::Hosts, this, m_platform.hostsWriteRoute()};
}

void EditorSession::stampHostsFile(const QString& path)
{
    m_stamps[resolvedPath(path)] = fileStamp(path);
}

Status EditorSession::beforeReplace(const std::string& target)
{
    const auto known = m_stamps.find(target);
    if (known == m_stamps.end() || fileStamp(QFile::decodeName(target.c_str())) == known->second)
        return {};
    // A VPN client, a container runtime or an installer wrote the file meanwhile: writing the
    // whole table now would silently take their change back.
    if (!m_quitRequested && m_shell.askOverwriteChangedFile(kChangedOnDiskText)) {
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

void EditorSession::afterReplace(const std::string& target)
{
    if (const auto known = m_stamps.find(target); known != m_stamps.end())
        known->second = fileStamp(QFile::decodeName(target.c_str()));
    Q_EMIT hostsFileReplaced();
}

Status EditorSession::reloadAfterDeclinedWrite()
{
    // Reloading drops the person's change; in MemoPad that change is the editor's text, so
    // the editor goes with it and the table shows the other program's file.
    if (m_editorMode == EditorMode::MemoPad) {
        setEditorMode(EditorMode::None);
        m_controls.leaveMemoPad();
    }
    TW_TRY(reloadHosts());
    showIdleStatus();
    return {};
}

bool EditorSession::ask(MessageKind kind, const QString& text)
{
    // Once the program is to end, every further box closes at once as if Cancel was pressed.
    if (m_quitRequested)
        return false;
    return m_shell.askOkCancel(kind, text);
}

void EditorSession::inform(MessageKind kind, const QString& text)
{
    if (!m_quitRequested)
        m_shell.showMessage(kind, text);
}

bool EditorSession::confirmAction(const QString& text)
{
    return ask(MessageKind::Question, text);
}

void EditorSession::reportErrorAndQuit(const Error& error)
{
    m_errorReported = true;
    inform(MessageKind::Error, u"ERROR: "_qs + error.message);
    requestQuit();
}

void EditorSession::requestQuit()
{
    if (m_quitRequested)
        return;
    m_quitRequested = true;
    m_shell.requestQuit();
}

Status EditorSession::startUp(const std::function<void(StartupStep)>& windowStep)
{
    auto step = [&](StartupStep s) {
        if (windowStep)
            windowStep(s);
    };
    // Before any file of the data directory is read or written.
    TW_TRY(checkDataDirOwner(m_appDir));
    TW_TRY(locateHostsFile());
    step(StartupStep::ScaleForScreen);
    step(StartupStep::LayOutGrid);
    step(StartupStep::SetIcon);

    if (QFile::exists(settingsPath())) {
        // An unreadable settings file or an unknown name leaves the design theme.
        if (const Result<IniFile> ini = loadIniFile(settingsPath()); ini.ok()) {
            const auto stored =
                themeFromSettingName(ini->value(u"Skin"_qs, u"Theme"_qs, u"Silver"_qs));
            if (stored)
                m_theme = *stored;
        }
    }
    step(StartupStep::ApplyTheme);
    step(StartupStep::ShowWindow);

    TW_TRY(checkAttributes());
    m_controls.applyInstallation(m_driversEtcExists);
    TW_TRY(reloadHosts());
    m_httpReadTimeoutMs = 6000;
    m_controls.applyHelpFile(QFile::exists(helpFilePath()));
    return {};
}

Status EditorSession::locateHostsFile()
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
    m_openDialogDir = m_appDir;
    return {};
}

Status EditorSession::checkAttributes()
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
        if (ask(MessageKind::Warning, check.text))
            TW_TRY(m_platform.setAttributes(m_hostsPath, quint16(m_hostsAttributes & ~check.bit)));
        else
            requestQuit();
    }
    return {};
}

Status EditorSession::reloadHosts()
{
    return reloadHosts(nullptr);
}

Status EditorSession::reloadHosts(ByteBuffer* written)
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
    m_controls.applyBackupExists(m_platform.fileExists(backupPath()));
    if (!m_platform.fileExists(m_hostsPath)) {
        m_hostsPath = m_platform.hostsPath(m_systemDir, m_windowsDir, m_driversEtcExists, true);
        if (ask(MessageKind::Question, kMissingHostsText)) {
            // The person saw that there is no file and chose to create one: the missing file
            // is what the stock file replaces, whatever this session read there earlier.
            stampHostsFile(m_hostsPath);
            hostsWritePolicy().approveOverwrite(m_hostsPath);
            TW_TRY(writeDefaultHosts());
            TW_TRY(reloadHosts());
        } else {
            requestQuit();
        }
    }
    Q_EMIT adjustTabsRequested();
    return {};
}

Status EditorSession::loadTable(ByteBuffer* written)
{
    const QString temp = tempLoadPath();
    // Taken before reading: a change while the file is read shows up as a change later. The
    // stamp of a file this process just wrote was taken right after the write.
    if (!written)
        stampHostsFile(m_hostsPath);
    UnkeptText unkept;
    const WritePolicy policy = hostsWritePolicy();
    const auto textRead = [&](std::string_view text) { policy.noteRead(m_hostsPath, text); };
    Result<HostTable> loaded =
        written ? loadHostsText(m_hostsPath, std::move(*written), temp, statusBarProgress(m_shell),
                                m_localhostAddress, &unkept, textRead)
                : loadHostsFile(m_hostsPath, temp, statusBarProgress(m_shell), m_localhostAddress,
                                &unkept, textRead);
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
    trimMemory();
    return {};
}

void EditorSession::replaceTable(HostTable table)
{
    Q_EMIT tableAboutToBeReset();
    m_table = std::move(table);
    Q_EMIT tableReset();
}

Status EditorSession::writeDefaultHosts()
{
    const WritePolicy policy = hostsWritePolicy();
    const Status written = WriteLinesToFile(stockHostsLines(), m_hostsPath, m_appDir, policy);
    // The route's and the guard's refusals carry their own words (and kinds).
    if (!written)
        return policy.routes(m_hostsPath) || written.error().kind == ErrorKind::Declined
                   ? written
                   : makeError(u"Cannot create file "_qs + m_hostsPath);
    return {};
}

Status EditorSession::confirmTableWrite()
{
    if (!m_unkept.any() || m_unkeptAccepted)
        return {};
    const QString report = losingTextReport(m_unkept, m_unkeptFile);
    if (!m_quitRequested &&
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

Status EditorSession::saveTable(const QString& path)
{
    return writeTable(path, path == m_hostsPath ? hostsWritePolicy() : WritePolicy{}, true);
}

Status EditorSession::writeTable(const QString& path, const WritePolicy& policy, bool durable)
{
    TW_TRY(confirmTableWrite());
    SafeFileWriter writer(path, m_appDir, policy);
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
        if (writer.error().refusal)
            return *writer.error().refusal;
        return makeError(policy.routes(path) ? writer.error().reason
                                             : u"Cannot create file "_qs + path);
    }
    return {};
}

Status EditorSession::deleteline(qsizetype row)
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

Status EditorSession::deleteLineCommand(qsizetype row)
{
    if (!confirmAction(u"Press OK to Delete selected line."_qs))
        return {};
    return deleteline(row);
}

bool EditorSession::beginCellEdit()
{
    if (!m_controls.state(QString::fromUtf8(kGrid)).enabled)
        return false;
    // The end of the edit writes the table: ask now, before anything is typed. Cancel only
    // keeps the edit from starting; nothing is to be reloaded.
    if (!confirmTableWrite())
        return false;
    return m_controls.beginCellEdit();
}

void EditorSession::setCell(std::size_t row, Column column, std::string_view text)
{
    if (m_hostsReadOnly || row >= m_table.rowCount())
        return;
    // A line break would make the row two rows when the file is read again.
    m_table.setCell(row, column, lineBreaksToBlanks(text));
    Q_EMIT cellChanged(static_cast<qsizetype>(row), static_cast<int>(column));
}

Status EditorSession::endCellEdit()
{
    m_controls.endCellEdit();
    return saveTable(m_hostsPath);
}

Status EditorSession::toggleReadOnly()
{
    m_shell.setBusy(true);
    const quint16 attributes = m_hostsReadOnly ? quint16(m_hostsAttributes & ~Attribute::ReadOnly)
                                               : quint16(m_hostsAttributes | Attribute::ReadOnly);
    const bool wanted = !m_hostsReadOnly;
    const QString failed = u"Cannot make the hosts file "_qs + m_hostsPath +
                           (wanted ? u" read-only"_qs : u" writeable"_qs);
    // What the toggle achieved is read back by the reload, which sets the commands from it;
    // a toggle that achieved nothing (authentication refused, a read-only file system) says so.
    if (const Status set = m_platform.setAttributes(m_hostsPath, attributes); !set) {
        m_shell.setBusy(false);
        return makeError(failed + u": "_qs + set.error().message);
    }
    m_reloadContents = false;
    const Status reloaded = reloadHosts();
    m_reloadContents = true;
    m_shell.setBusy(false);
    TW_TRY(reloaded);
    if (m_hostsReadOnly != wanted)
        return makeError(failed);
    return {};
}

Status EditorSession::cycleTheme()
{
    m_theme = nextTheme(m_theme);
    Result<IniFile> ini = loadIniFile(settingsPath());
    if (!ini)
        return ini.error();
    ini->setValue(u"Skin"_qs, u"Theme"_qs, themeSettingName(m_theme));
    if (!saveIniFile(*ini, settingsPath()))
        return makeError(u"Cannot create file "_qs + settingsPath());
    return {};
}

const HostsCollation& EditorSession::collation()
{
    if (!m_collation)
        m_collation = std::make_unique<HostsCollation>();
    return *m_collation;
}

Status EditorSession::sortAndMerge(const QString& source, Rewritten* rewritten)
{
    m_shell.processEvents();
    m_shell.setBusy(true);
    ByteBuffer text;
    if (!readWholeFile(source, text))
        return makeError(u"Cannot open file "_qs + source);
    const std::size_t lines = countLines(untilNul(view(text)));
    m_shell.setStatusMaximum(lines == 0 ? 0 : qint64(lines) - 1);
    m_shell.setStatusCaption(u"Sorting - Please Wait"_qs);
    m_shell.setStatusPosition(0);
    const Result<SortedHosts> sorted = sortAndMergeText(
        view(text), m_localhostAddress, collation(),
        [this](std::size_t done, std::size_t) { m_shell.setStatusPosition(qint64(done) - 1); });
    m_shell.processEvents();
    m_shell.processEvents();
    if (!sorted)
        return sorted.error();
    if (rewritten)
        rewritten->lines = sorted->lineCount();
    if (rewritten && m_tableShown) {
        // The table is filled from these bytes once the old text and the sorted lines are
        // gone, so only the window holds the new text beside them.
        sorted->renderText(rewritten->text);
        TW_TRY(writeFileSafely(m_hostsPath, view(rewritten->text), m_appDir, hostsWritePolicy()));
    } else {
        TW_TRY(sorted->write(m_hostsPath, m_appDir, hostsWritePolicy()));
    }
    m_shell.setBusy(false);
    return {};
}

Status EditorSession::sortFileCommand()
{
    if (confirmAction(kSortText)) {
        const auto saveAndClear = [this](const QString& scratch) -> Status {
            TW_TRY(writeTable(scratch, WritePolicy{}, false));
            clearTableForRewrite();
            return {};
        };
        Rewritten rewritten;
        TW_TRY(sortThroughScratch(saveAndClear, &rewritten));
        showIdleStatus();
        TW_TRY(refillAfterRewrite(rewritten));
    }
    m_shell.setBusy(false);
    return {};
}

Status
EditorSession::sortThroughScratch(const std::function<Status(const QString& scratch)>& firstStep,
                                  Rewritten* rewritten)
{
    // The text between the steps is held in a file the kernel may keep in memory, not in
    // this process: the table or the merged file and the sorted lines are never held at once.
    const QString scratch = scratchPath();
    if (resolvedPath(scratch) == resolvedPath(m_hostsPath))
        return makeError(u"Cannot create file "_qs + scratch);
    Status done = firstStep(scratch);
    if (done)
        done = sortAndMerge(scratch, rewritten);
    QFile::remove(scratch);
    return done;
}

Status EditorSession::refillAfterRewrite(Rewritten& rewritten)
{
    if (m_tableShown)
        return reloadHosts(&rewritten.text);
    m_shell.setStatusPosition(0);
    m_shell.setStatusCaption(QString::number(rewritten.lines) + u" Lines - Idle"_qs);
    m_shell.setBusy(false);
    return {};
}

void EditorSession::clearTableForRewrite()
{
    ByteBuffer empty;
    HostTable::Rows rows;
    for (int i = 0; i < kSortClearedRows; ++i)
        rows.push_back(HostTable::appendRow(empty, {}, {}));
    replaceTable(HostTable(std::move(empty), std::move(rows)));
}

bool EditorSession::chooseImportFile()
{
    if (m_quitRequested)
        return false;
    const std::optional<QString> chosen = m_shell.chooseOpenFile(
        u"Select File"_qs, m_openFileName.isEmpty() ? m_openDialogDir : m_openFileName);
    if (!chosen)
        return false;
    m_openFileName = *chosen;
    return true;
}

namespace {

Result<ByteBuffer> readChosenFile(const QString& path)
{
    ByteBuffer text;
    if (!readWholeFile(path, text))
        return makeError(u"Cannot open file "_qs + path);
    return text;
}

} // namespace

Status EditorSession::importChosenLines(const QString& confirmation, bool append)
{
    if (!chooseImportFile())
        return {};
    if (confirmAction(confirmation)) {
        m_shell.processEvents();
        const Result<ByteBuffer> chosen = readChosenFile(m_openFileName);
        if (!chosen)
            return chosen.error();
        const std::vector<std::string_view> lines = splitLines(view(*chosen));
        const WritePolicy policy = hostsWritePolicy();
        TW_TRY(append ? AppendLinesToFile(lines, m_hostsPath, m_appDir, policy)
                      : WriteLinesToFile(lines, m_hostsPath, m_appDir, policy));
    }
    return reloadHosts();
}

Status EditorSession::replaceHostsFileCommand()
{
    return importChosenLines(kReplaceText, false);
}

Status EditorSession::appendHostsFileCommand()
{
    return importChosenLines(kAppendText, true);
}

Status EditorSession::mergeHostsFileCommand()
{
    if (chooseImportFile() && confirmAction(kMergeText)) {
        // The table is filled again from the merged file; holding the old one through the
        // merge would keep a second copy of the whole file in memory.
        clearTableForRewrite();
        Rewritten rewritten;
        TW_TRY(sortThroughScratch([this](const QString& scratch) { return fileMergeInto(scratch); },
                                  &rewritten));
        showIdleStatus();
        TW_TRY(refillAfterRewrite(rewritten));
    }
    m_shell.setBusy(false);
    return {};
}

Status EditorSession::fileMerge()
{
    return fileMergeInto(m_hostsPath);
}

Status EditorSession::fileMergeInto(const QString& target)
{
    const std::string_view other = otherBlockingAddress(m_localhostAddress);
    m_shell.processEvents();
    m_shell.setBusy(true);
    const Result<ByteBuffer> chosen = readChosenFile(m_openFileName);
    if (!chosen)
        return chosen.error();
    // Appending and re-addressing end in one write: the hosts file is never seen with the
    // new lines but not yet re-addressed. Lines are written as they are read, so no list of
    // them is ever held, and every line, the old last one too, ends in CR LF.
    ByteBuffer hostsText;
    if (QFile::exists(m_hostsPath) && !readWholeFile(m_hostsPath, hostsText))
        return makeError(u"Cannot open file "_qs + m_hostsPath);
    const std::string_view hosts = beforeEndOfFileMark(view(hostsText));
    m_shell.setStatusCaption(u"Please - wait"_qs);
    const bool toHosts = target == m_hostsPath;
    SafeFileWriter writer(target, m_appDir, toHosts ? hostsWritePolicy() : WritePolicy{});
    writer.setDurable(toHosts);
    bool ok = writer.open();
    const auto writeLines = [&](std::string_view text) {
        LineSplitter splitter(untilNul(text));
        std::string_view line;
        while (ok && splitter.next(line)) {
            // Only the address field of an entry changes; host names and comments that hold
            // an address, and longer addresses (127.0.0.10), stay as they are.
            const std::string_view field =
                other.empty() ? std::string_view()
                              : blockingAddressField(line.substr(0, line.find('#')));
            if (field == other && !field.empty()) {
                const auto at = std::size_t(field.data() - line.data());
                ok = writer.write(line.substr(0, at)) && writer.write(m_localhostAddress);
                line.remove_prefix(at + field.size());
            }
            ok = ok && writer.write(line) && writer.write("\r\n");
        }
    };
    writeLines(hosts);
    // The file is read as lines up to its first NUL: what was appended after one is not
    // read back either.
    if (untilNul(hosts).size() == hosts.size())
        writeLines(view(*chosen));
    if (!ok || !writer.commit())
        return writeErrorToError(writer.error());
    m_shell.setBusy(false);
    return {};
}

void EditorSession::showIdleStatus()
{
    m_shell.setStatusPosition(0);
    m_shell.setStatusCaption(QString::number(m_table.rowCount()) + u" Lines - Idle"_qs);
    m_shell.setBusy(false);
}

void EditorSession::trimMemory()
{
    m_platform.trimMemory();
}

} // namespace trellowind
