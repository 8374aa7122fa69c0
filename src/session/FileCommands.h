#pragma once

#include "common/ByteBuffer.h"
#include "common/Result.h"

#include <functional>
#include <memory>
#include <optional>
#include <QString>

namespace trellowind {

class AppFiles;
class ControlStates;
class HostsCollation;
class SortedHosts;
class Platform;
class Prompts;
class Shell;
class TableDocument;
struct Rewritten;

// The commands that rewrite the whole hosts file: Sort File, the three imports, backup and
// restore, the stock file, and the read-only toggle.
class FileCommands
{
public:
    FileCommands(TableDocument& document, Platform& platform, Shell& shell, Prompts& prompts,
                 ControlStates& controls, const AppFiles& files);
    ~FileCommands();

    // "Make ReadOnly?" / "Make Writeable?"
    Status toggleReadOnly();

    // "&Sort File": clear the table, normalise its text into the hosts file, reload.
    Status sortFileCommand();
    // The normaliser over the text of `source`, written to the hosts file; it does not touch
    // the table. `rewritten`, when given, is told what was written.
    Status sortAndMerge(const QString& source, Rewritten* rewritten = nullptr);
    // Commands that sort what an earlier step made: `firstStep` writes that text to the
    // scratch file it is given, and only the sorted text reaches the hosts file, in one write,
    // so the file goes from its old text to the final one in one step.
    Status sortThroughScratch(const std::function<Status(const QString& scratch)>& firstStep,
                              Rewritten* rewritten);
    // The table, normalised into the hosts file in one write, from its cells in memory; the
    // table is left blank meanwhile. Asks confirmTableWrite() first.
    Status sortTable(Rewritten* rewritten);
    // fileMerge()'s text, normalised into the hosts file in one write, built in memory.
    Status mergeAndSort(Rewritten* rewritten);

    // "Import Options...": the three ways another hosts file comes in.
    Status replaceHostsFileCommand();
    Status mergeHostsFileCommand();
    Status appendHostsFileCommand();
    // Adds the file named by openFileName() to the hosts file and re-addresses the entries of
    // the other blocking address to LocalhostAddress (whole address fields only).
    Status fileMerge();
    // fileMerge() into `target`; into a scratch file (not synced, one of the program's own)
    // unless it is the hosts file.
    Status fileMergeInto(const QString& target);
    // The open dialog's current file: the last one chosen, offered again next time.
    const QString& openFileName() const { return m_openFileName; }
    void setOpenFileName(const QString& path) { m_openFileName = path; }
    // The next import takes `path` as its file choice without asking (a file dropped on the
    // window); nothing gives the choice back to the dialog.
    void giveFileChoice(std::optional<QString> path) { m_givenFile = std::move(path); }
    // Where the open dialog starts while no file was chosen yet.
    const QString& openDialogDir() const;

    // "Backup / Restore" and "&Restore MS Hosts File".
    Status createBackup();
    Status restoreBackupCommand();
    Status restoreDefaultHostsCommand();

private:
    bool chooseImportFile();
    // Replace (write) or Append: the chosen file's lines into the hosts file, then a reload.
    Status importChosenLines(const QString& confirmation, bool append);
    const HostsCollation& collation();
    using SortProgress = std::function<void(std::size_t done, std::size_t total)>;
    Status sortMergedText(ByteBuffer text, Rewritten* rewritten);
    // The status bar around `sort`, and its result written to the hosts file.
    Status sortAndWrite(std::size_t lines,
                        const std::function<Result<SortedHosts>(const SortProgress&)>& sort,
                        Rewritten* rewritten);
    // What a merge reads: the hosts file's text, with the lists' block taken off and cut at
    // an end-of-file mark, and the chosen file's text after it in the same buffer.
    struct MergeSources
    {
        ByteBuffer text;
        std::size_t hostsEnd = 0;
        bool withChosen = false; // a NUL in the hosts text ends what is read of both

        std::string_view hosts() const { return view(text).substr(0, hostsEnd); }
        std::string_view chosen() const { return view(text).substr(hostsEnd); }
    };
    Result<MergeSources> readMergeSources();
    // readMergeSources() without the chosen file, with `room` kept for it after the hosts text.
    Result<MergeSources> readMergeHosts(std::size_t room);
    // Reads the chosen file into `text` from `at` on, without a lists' block of its own.
    Status appendChosenFile(ByteBuffer& text, std::size_t at);
    // The hosts file's lines re-addressed, then the chosen file's, each with CR LF, to
    // `write`; false when `write` refused.
    Result<bool> mergeChosenFile(const std::function<bool(std::string_view)>& write);

    TableDocument& m_document;
    Platform& m_platform;
    Shell& m_shell;
    Prompts& m_prompts;
    ControlStates& m_controls;
    const AppFiles& m_files;
    std::unique_ptr<HostsCollation> m_collation;
    QString m_openFileName;
    std::optional<QString> m_givenFile;
};

} // namespace trellowind
