// The commands that rewrite the whole hosts file: Sort File, the imports, backup and restore.
#include "session/FileCommands.h"

#include "edit/Collation.h"
#include "edit/SortAndMerge.h"
#include "hosts/BlockingAddress.h"
#include "hosts/HostTable.h"
#include "hosts/LineFiles.h"
#include "hosts/Text.h"
#include "io/FileReading.h"
#include "io/SafeFileWriter.h"
#include "session/AppFiles.h"
#include "session/ControlStates.h"
#include "session/Prompts.h"
#include "session/StockHosts.h"
#include "session/TableDocument.h"
#include "system/Platform.h"

#include <QFile>
#include <QFileInfo>
#include <utility>

namespace trellowind {

namespace {

const QString kSortText =
    u"Press OK make changes to your Hosts file.\r\n"
    "*Note* - Sort will alphabetize your HOSTS file and remove #statements."_qs;
const QString kMergeText =
    u"Press OK make changes to your Hosts file.\r\n"
    "**Note Merge will alphabetize your HOSTS file and remove #statements."_qs;
const QString kReplaceText = u"Press OK to Replace Your Hosts File."_qs;
const QString kAppendText = u"Press OK make changes to Append file to your Hosts file."_qs;

// A chosen file is read without a lists' block of its own (a hosts file from another
// machine): the hosts file keeps its own block, and two would make neither one tellable. One
// that cannot be told apart is read as it is. `from` is where the file's text starts in `text`.
void takeChosenBlockOff(ByteBuffer& text, std::size_t from, const KeptPart& block)
{
    if (const Result<std::size_t> without =
            takeKeptPartOff(block, text.data() + from, text.size() - from))
        text.resize(from + *without);
}

// A bound of the file's size, for room to read it into; 1 for a file that is not there.
std::size_t fileSizeOf(const QString& path)
{
    return std::size_t(std::max<qint64>(QFileInfo(path).size(), 0)) + 1;
}

Result<ByteBuffer> readChosenFile(const QString& path, const KeptPart& block)
{
    ByteBuffer text;
    if (!readWholeFile(path, text))
        return makeError(u"Cannot open file "_qs + path);
    takeChosenBlockOff(text, 0, block);
    return text;
}

} // namespace

FileCommands::FileCommands(TableDocument& document, Platform& platform, Shell& shell,
                           Prompts& prompts, ControlStates& controls, const AppFiles& files)
    : m_document(document), m_platform(platform), m_shell(shell), m_prompts(prompts),
      m_controls(controls), m_files(files)
{}

FileCommands::~FileCommands() = default;

const QString& FileCommands::openDialogDir() const
{
    return m_files.appDir();
}

Status FileCommands::toggleReadOnly()
{
    m_shell.setBusy(true);
    const bool wanted = !m_document.hostsReadOnly();
    const QString failed = u"Cannot make the hosts file "_qs + m_document.hostsPath() +
                           (wanted ? u" read-only"_qs : u" writeable"_qs);
    // What the toggle achieved is read back by the reload, which sets the commands from it;
    // a toggle that achieved nothing (authentication refused, a read-only file system) says so.
    if (const Status set = m_platform.setReadOnly(m_document.hostsPath(), wanted); !set) {
        m_shell.setBusy(false);
        return makeError(failed + u": "_qs + set.error().message);
    }
    const Status reloaded = m_document.reloadAttributesOnly();
    m_shell.setBusy(false);
    TW_TRY(reloaded);
    if (m_document.hostsReadOnly() != wanted)
        return makeError(failed);
    return {};
}

const HostsCollation& FileCommands::collation()
{
    if (!m_collation)
        m_collation = std::make_unique<HostsCollation>();
    return *m_collation;
}

Status FileCommands::sortAndMerge(const QString& source, Rewritten* rewritten)
{
    m_shell.processEvents();
    m_shell.setBusy(true);
    ByteBuffer text;
    if (!readWholeFile(source, text))
        return makeError(u"Cannot open file "_qs + source);
    return sortMergedText(std::move(text), rewritten);
}

Status FileCommands::sortMergedText(ByteBuffer text, Rewritten* rewritten)
{
    const std::size_t lines = countLines(untilNul(view(text)));
    return sortAndWrite(
        lines,
        [&](const SortProgress& progress) {
            const std::string_view bytes = view(text);
            return sortAndMergeTextOf(bytes, std::move(text), m_document.localhostAddress(),
                                      collation(), progress);
        },
        rewritten);
}

Status FileCommands::sortTable(Rewritten* rewritten)
{
    TW_TRY(m_document.confirmTableWrite());
    m_shell.processEvents();
    m_shell.setBusy(true);
    // The table's own buffer holds the lines the sort reads, so the old table and the new
    // text are never in memory at once; the table shows a short blank one meanwhile.
    HostTable table = m_document.takeTableForRewrite();
    const std::size_t lines = table.rowCount();
    return sortAndWrite(
        lines,
        [&](const SortProgress& progress) {
            return sortAndMergeTable(std::move(table), m_document.localhostAddress(), collation(),
                                     progress);
        },
        rewritten);
}

Status
FileCommands::sortAndWrite(std::size_t lines,
                           const std::function<Result<SortedHosts>(const SortProgress&)>& sort,
                           Rewritten* rewritten)
{
    m_shell.setStatusMaximum(lines == 0 ? 0 : qint64(lines) - 1);
    m_shell.setStatusCaption(u"Sorting - Please Wait"_qs);
    m_shell.setStatusPosition(0);
    Result<SortedHosts> sorted = sort(
        [this](std::size_t done, std::size_t) { m_shell.setStatusPosition(qint64(done) - 1); });
    m_shell.processEvents();
    m_shell.processEvents();
    if (!sorted)
        return sorted.error();
    // The localhost line keeps the address the file's loopback row had (127.0.0.1 without
    // one), whichever address the entries are brought to, and the lines end as the file's did.
    sorted->loopbackAddress = m_document.loopbackAddress().empty() ? std::string(kFallbackLocalhost)
                                                                   : m_document.loopbackAddress();
    sorted->lineEnd = m_document.lineEnd();
    if (rewritten)
        rewritten->lines = sorted->lineCount();
    if (rewritten && m_document.tableShown()) {
        // The table is filled from these bytes once the old text and the sorted lines are
        // gone, so only the window holds the new text beside them.
        sorted->renderText(rewritten->text);
        TW_TRY(writeFileSafely(m_document.hostsPath(), view(rewritten->text), m_files.appDir(),
                               m_document.hostsWritePolicy()));
    } else {
        TW_TRY(
            sorted->write(m_document.hostsPath(), m_files.appDir(), m_document.hostsWritePolicy()));
    }
    m_shell.setBusy(false);
    return {};
}

Status FileCommands::sortFileCommand()
{
    if (m_prompts.confirmAction(kSortText)) {
        Rewritten rewritten;
        TW_TRY(sortTable(&rewritten));
        m_document.showIdleStatus();
        TW_TRY(m_document.refillAfterRewrite(rewritten));
    }
    m_shell.setBusy(false);
    return {};
}

Status
FileCommands::sortThroughScratch(const std::function<Status(const QString& scratch)>& firstStep,
                                 Rewritten* rewritten)
{
    // The text between the steps is held in a file the kernel may keep in memory, not in
    // this process: the table or the merged file and the sorted lines are never held at once.
    const QString scratch = m_files.scratchPath();
    if (resolvedPath(scratch) == resolvedPath(m_document.hostsPath()))
        return makeError(u"Cannot create file "_qs + scratch);
    Status done = firstStep(scratch);
    if (done)
        done = sortAndMerge(scratch, rewritten);
    QFile::remove(scratch);
    return done;
}

bool FileCommands::chooseImportFile()
{
    if (m_prompts.quitRequested())
        return false;
    if (m_givenFile) {
        m_openFileName = *std::exchange(m_givenFile, std::nullopt);
        return true;
    }
    const std::optional<QString> chosen = m_shell.chooseOpenFile(
        u"Select File"_qs, m_openFileName.isEmpty() ? openDialogDir() : m_openFileName);
    if (!chosen)
        return false;
    m_openFileName = *chosen;
    return true;
}

Status FileCommands::importChosenLines(const QString& confirmation, bool append)
{
    if (!chooseImportFile())
        return {};
    if (m_prompts.confirmAction(confirmation)) {
        TW_TRY(m_document.checkKeptBlock());
        m_shell.processEvents();
        const Result<ByteBuffer> chosen = readChosenFile(m_openFileName, m_document.keptBlock());
        if (!chosen)
            return chosen.error();
        const std::vector<std::string_view> lines = splitLines(view(*chosen));
        const WritePolicy policy = m_document.hostsWritePolicy();
        if (append) {
            // What was appended to is on disk only: read the whole file again.
            TW_TRY(AppendLinesToFile(lines, m_document.hostsPath(), m_files.appDir(), policy));
        } else {
            TW_TRY(WriteLinesToFile(lines, m_document.hostsPath(), m_files.appDir(), policy,
                                    m_document.lineEnd()));
            return m_document.reloadAfterLinesWritten(lines.size());
        }
    }
    return m_document.reloadHosts();
}

Status FileCommands::replaceHostsFileCommand()
{
    return importChosenLines(kReplaceText, false);
}

Status FileCommands::appendHostsFileCommand()
{
    return importChosenLines(kAppendText, true);
}

Status FileCommands::mergeHostsFileCommand()
{
    if (chooseImportFile() && m_prompts.confirmAction(kMergeText)) {
        TW_TRY(m_document.checkKeptBlock());
        // The table is filled again from the merged file; holding the old one through the
        // merge would keep a second copy of the whole file in memory.
        m_document.clearTableForRewrite();
        Rewritten rewritten;
        TW_TRY(mergeAndSort(&rewritten));
        m_document.showIdleStatus();
        TW_TRY(m_document.refillAfterRewrite(rewritten));
    }
    m_shell.setBusy(false);
    return {};
}

Status FileCommands::fileMerge()
{
    return fileMergeInto(m_document.hostsPath());
}

Status FileCommands::fileMergeInto(const QString& target)
{
    const bool toHosts = target == m_document.hostsPath();
    SafeFileWriter writer(target, m_files.appDir(),
                          toHosts ? m_document.hostsWritePolicy() : WritePolicy{});
    writer.setDurable(toHosts);
    bool opened = false;
    const Result<bool> merged = mergeChosenFile([&](std::string_view bytes) {
        if (!opened && !writer.open())
            return false;
        opened = true;
        return writer.write(bytes);
    });
    if (!merged)
        return merged.error();
    if (!*merged || (!opened && !writer.open()) || !writer.commit())
        return writeErrorToError(writer.error());
    m_shell.setBusy(false);
    return {};
}

Status FileCommands::mergeAndSort(Rewritten* rewritten)
{
    const std::size_t chosenBytes = fileSizeOf(m_openFileName);
    Result<MergeSources> sources = readMergeHosts(chosenBytes);
    if (!sources)
        return sources.error();
    m_shell.setStatusCaption(u"Please - wait"_qs);
    // The sort reads both texts where they lie, the chosen file's once the hosts lines are
    // read, in the room their packing freed. Re-addressing the entries first would change
    // nothing it writes (it writes every entry with the localhost address) but the length of
    // a short localhost line, which the sort is told of instead.
    const std::string& localhost = m_document.localhostAddress();
    const std::string_view hosts = untilNul(sources->hosts());
    const bool withChosen = sources->withChosen;
    const MoreText chosen = [&](ByteBuffer& text, std::size_t at) -> Result<std::string_view> {
        TW_TRY(appendChosenFile(text, at));
        if (!withChosen) {
            text.resize(at);
            return std::string_view();
        }
        return untilNul(view(text).substr(at));
    };
    return sortAndWrite(
        countLines(hosts),
        [&](const SortProgress& progress) {
            return sortAndMergePieces(std::move(sources->text), {hosts}, localhost,
                                      otherBlockingAddress(localhost), collation(), progress,
                                      chosen, chosenBytes);
        },
        rewritten);
}

Result<FileCommands::MergeSources> FileCommands::readMergeHosts(std::size_t room)
{
    m_shell.processEvents();
    m_shell.setBusy(true);
    MergeSources sources;
    const QString& hostsPath = m_document.hostsPath();
    // Room for the chosen file behind the hosts text from the start, so that the chosen
    // file is read where the sort reads it: growing the buffer, or a copy of its own, would
    // hold one of the texts twice.
    const bool hostsExist = QFile::exists(hostsPath);
    sources.text.reserve((hostsExist ? fileSizeOf(hostsPath) : 0) + room);
    if (hostsExist && !readWholeFile(hostsPath, sources.text))
        return makeError(u"Cannot open file "_qs + hostsPath);
    // The lists' block goes back as it is when the hosts file is written.
    TW_TRY(m_document.takeKeptBlockOff(sources.text));
    sources.hostsEnd = beforeEndOfFileMark(view(sources.text)).size();
    sources.text.resize(sources.hostsEnd);
    // The file is read as lines up to its first NUL: what was appended after one is not
    // read back either.
    sources.withChosen = untilNul(sources.hosts()).size() == sources.hostsEnd;
    return sources;
}

Status FileCommands::appendChosenFile(ByteBuffer& text, std::size_t at)
{
    text.resize(at);
    if (!appendWholeFile(m_openFileName, text))
        return makeError(u"Cannot open file "_qs + m_openFileName);
    takeChosenBlockOff(text, at, m_document.keptBlock());
    return {};
}

Result<FileCommands::MergeSources> FileCommands::readMergeSources()
{
    Result<MergeSources> sources = readMergeHosts(fileSizeOf(m_openFileName));
    if (!sources)
        return sources.error();
    TW_TRY(appendChosenFile(sources->text, sources->hostsEnd));
    if (!sources->withChosen)
        sources->text.resize(sources->hostsEnd);
    return sources;
}

Result<bool> FileCommands::mergeChosenFile(const std::function<bool(std::string_view)>& write)
{
    const Result<MergeSources> sources = readMergeSources();
    if (!sources)
        return sources.error();
    const std::string_view other = otherBlockingAddress(m_document.localhostAddress());
    m_shell.setStatusCaption(u"Please - wait"_qs);
    // Appending and re-addressing end in one write: the hosts file is never seen with the
    // new lines but not yet re-addressed. Lines are written as they are read, so no list of
    // them is ever held, and every line, the old last one too, ends as the file's lines do.
    const std::string_view lineEnd = lineEndText(m_document.lineEnd());
    bool ok = true;
    const auto writeLines = [&](std::string_view text) {
        LineSplitter splitter(untilNul(text));
        std::string_view line;
        while (ok && splitter.next(line)) {
            // Only the address field of an entry changes; host names and comments that hold
            // an address, and longer addresses (127.0.0.10), stay as they are.
            const std::string_view field =
                other.empty() ? std::string_view()
                              : blockingEntryAddress(line.substr(0, line.find('#')));
            if (field == other && !field.empty()) {
                const auto at = std::size_t(field.data() - line.data());
                ok = write(line.substr(0, at)) && write(m_document.localhostAddress());
                line.remove_prefix(at + field.size());
            }
            ok = ok && write(line) && write(lineEnd);
        }
    };
    writeLines(sources->hosts());
    if (sources->withChosen)
        writeLines(sources->chosen());
    return ok;
}

Status FileCommands::createBackup()
{
    const QString backup = m_files.backupPath();
    if (!QFileInfo::exists(backup) ||
        m_prompts.confirmAction(u"Press OK to overwrite previous backup"_qs)) {
        TW_TRY(m_document.saveTable(backup));
        m_prompts.inform(MessageKind::Plain, u"Backup Successfully Created"_qs);
    }
    // Also after a Cancel: the old backup is there to restore.
    m_controls.applyBackupExists(true);
    return {};
}

Status FileCommands::restoreBackupCommand()
{
    if (!m_prompts.confirmAction(u"Press OK to restore Backup Hosts File."_qs))
        return {};
    const QString backup = m_files.backupPath();
    if (!QFileInfo::exists(backup)) {
        // Gone since the last reload. Reading it as the hosts file would offer to create a
        // stock file in its place and restore that: say so instead.
        m_controls.applyBackupExists(false);
        m_prompts.inform(
            MessageKind::Warning,
            u"The backup file %1 no longer exists. Nothing was restored."_qs.arg(backup));
        return {};
    }
    m_shell.setBusy(true);
    TW_TRY(m_document.reloadHostsFrom(backup));
    TW_TRY(m_document.saveTable(m_document.hostsPath()));
    m_shell.setBusy(false);
    return {};
}

Status FileCommands::restoreDefaultHostsCommand()
{
    if (!m_prompts.confirmAction(u"Press OK to Restore Microsofts original Hosts File"_qs))
        return {};
    TW_TRY(m_document.checkKeptBlock());
    TW_TRY(m_document.writeDefaultHosts());
    return m_document.reloadAfterLinesWritten(stockHostsLines().size());
}

} // namespace trellowind
