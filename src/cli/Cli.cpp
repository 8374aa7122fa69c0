#include "cli/Cli.h"

#include "cli/CliShell.h"
#include "session/CommandSurface.h"
#include "session/EditorSession.h"
#include "system/AppDir.h"
#include "system/CommandLinePaths.h"
#include "system/LinuxPlatform.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <QCoreApplication>
#include <QFileInfo>
#include <span>
#include <string>
#include <unistd.h>

namespace trellowind {

namespace {

struct Context
{
    EditorSession& session;
    CliShell& shell;
    const QStringList& args;
    std::ostream& out;
    std::ostream& err;
};

struct UsageError
{
    QString message;
};

struct Command
{
    const char* name;
    const char* arguments;
    const char* summary;
    int argumentCount;
    std::function<Status(Context&)> execute;
    // The window's control for the command: when the window would have it disabled (a
    // read-only hosts file, no backup), the command is refused as well.
    const char* control = nullptr;
    const char* unavailable = nullptr; // why, when it is not the read-only file
};

// The button or grid whose menu holds a menu item; none for other controls.
const char* menuButtonOf(const char* control)
{
    const ControlSpec* spec = findControl(control);
    if (!spec || spec->kind != ControlKind::MenuItem)
        return nullptr;
    const ControlSpec* menu = findControl(spec->parent);
    return menu ? menu->parent : nullptr;
}

QString withoutAccelerator(QString caption)
{
    return caption.remove(u'&');
}

// A 1-based row number from the command line, as the table's 0-based row.
qsizetype rowArgument(const Context& context, const QString& text)
{
    bool ok = false;
    const qlonglong row = text.toLongLong(&ok);
    const auto rows = static_cast<qlonglong>(context.session.document().table().rowCount());
    if (!ok || row < 1 || row > rows)
        throw UsageError{u"ROW must be a line number from 1 to "_qs + QString::number(rows) +
                         u", not \""_qs + text + u'"'};
    return static_cast<qsizetype>(row - 1);
}

Status show(Context& c)
{
    const HostTable& table = c.session.document().table();
    std::string chunk;
    for (std::size_t row = 0; row < table.rowCount(); ++row) {
        chunk.append(table.address(row));
        chunk.push_back('\t');
        chunk.append(table.host(row));
        chunk.push_back('\n');
        if (chunk.size() >= (1 << 20)) {
            c.out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            chunk.clear();
        }
    }
    c.out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    return {};
}

Blocklist listArgument(const QString& text)
{
    if (text == u"mvps"_qs)
        return Blocklist::Mvps;
    if (text == u"hphosts"_qs)
        return Blocklist::HpHosts;
    throw UsageError{u"LIST must be mvps or hphosts, not \""_qs + text + u'"'};
}

// The window shows a failed or cancelled download and goes on; a cron job needs to see it.
Status outcomeStatus(const Context& c)
{
    switch (c.session.transfer().downloadOutcome()) {
    case DownloadOutcome::Failed:
        return makeError(u"the download or check failed"_qs);
    case DownloadOutcome::Cancelled:
        return makeError(u"the download was cancelled"_qs);
    default:
        return {};
    }
}

Status download(Context& c)
{
    const Blocklist list = listArgument(c.args.at(0));
    const QString mode = c.args.at(1);
    DownloadKind kind = DownloadKind::Merge;
    if (mode == u"replace"_qs)
        kind = DownloadKind::Replace;
    else if (mode == u"replace-sort"_qs)
        kind = DownloadKind::ReplaceAndSort;
    else if (mode != u"merge"_qs)
        throw UsageError{u"MODE must be merge, replace or replace-sort, not \""_qs + mode + u'"'};
    if (isatty(STDERR_FILENO))
        c.shell.setProgressStream(&c.err);
    const Status done = c.session.transfer().downloadCommand(list, kind);
    c.shell.finishProgress();
    TW_TRY(done);
    return outcomeStatus(c);
}

Status checkUpdate(Context& c)
{
    TW_TRY(c.session.transfer().checkForUpdate(listArgument(c.args.at(0))));
    if (c.session.transfer().downloadOutcome() == DownloadOutcome::Done) {
        QString report = c.session.controls().state(u"Label2"_qs).caption;
        report.replace(u"\n\r"_qs, u"\n"_qs);
        c.out << report.toStdString() << '\n';
    }
    return outcomeStatus(c);
}

const Command kCommands[] = {
    {"show", "", "print the host table: Address, TAB, Host, one row per line", 0, show},
    {"save", "", "write the table back to the hosts file, as ending a cell edit does", 0,
     [](Context& c) { return c.session.document().saveTable(c.session.document().hostsPath()); },
     kGrid},
    {"sort", "", "Sort File: sort, drop duplicates and comments, re-address blocking entries", 0,
     [](Context& c) { return c.session.files().sortFileCommand(); }, "JvNavPanelButton9"},
    {"replace", "FILE", "replace the hosts file by FILE", 1,
     [](Context& c) {
         c.shell.setFileChoice(QFileInfo(c.args.at(0)).absoluteFilePath());
         return c.session.files().replaceHostsFileCommand();
     },
     "JvNavPanelButton3"},
    {"merge", "FILE", "merge FILE into the hosts file, then sort", 1,
     [](Context& c) {
         c.shell.setFileChoice(QFileInfo(c.args.at(0)).absoluteFilePath());
         return c.session.files().mergeHostsFileCommand();
     },
     "JvNavPanelButton3"},
    {"append", "FILE", "append FILE to the hosts file", 1,
     [](Context& c) {
         c.shell.setFileChoice(QFileInfo(c.args.at(0)).absoluteFilePath());
         return c.session.files().appendHostsFileCommand();
     },
     "JvNavPanelButton3"},
    {"remove-blocking", "",
     "Remove All Blocking Entries: drop every line with the blocking address", 0,
     [](Context& c) { return c.session.lines().removeAllBlockingEntries(); }, "JvNavPanelButton6"},
    {"add-line", "TEXT", "Add Line: TEXT is \"ADDRESS HOST\", as typed in the entry box", 1,
     [](Context& c) { return c.session.lines().addLine(c.args.at(0)); }, "JvNavPanelButton7"},
    {"delete-line", "ROW", "delete line ROW (1 is the first line)", 1,
     [](Context& c) { return c.session.lines().deleteLineCommand(rowArgument(c, c.args.at(0))); },
     "MenuItem5"},
    {"toggle-comment", "ROW", "comment line ROW out with #, or back in", 1,
     [](Context& c) { return c.session.lines().toggleComment(rowArgument(c, c.args.at(0))); },
     "JvNavPanelButton8"},
    {"swap-localhost", "", "switch the blocking address between 127.0.0.1 and 0.0.0.0", 0,
     [](Context& c) { return c.session.lines().swapLocalhost(); }, "JvNavPanelButton10"},
    {"search", "TEXT", "search forward from line 1 as \">>\" does; prints the line found", 1,
     [](Context& c) {
         const auto result =
             c.session.lines().search(0, c.args.at(0), LineCommands::SearchDirection::Forward);
         if (result.found)
             c.out << result.row + 1 << '\n';
         return Status{};
     }},
    {"whitelist-delete", "ROW", "Delete Line/Add into Whitelist on line ROW", 1,
     [](Context& c) {
         return c.session.whitelist().deleteAddToWhitelist(rowArgument(c, c.args.at(0)));
     },
     "DeleteAddtoWhiteleist1"},
    {"whitelist-remove", "", "Remove Whitelist Items: drop every whitelisted host", 0,
     [](Context& c) { return c.session.whitelist().removeWhitelistItems(); }, "MenuItem28"},
    {"whitelist-add", "", "Add in Whitelist Items: put the whitelisted hosts back", 0,
     [](Context& c) { return c.session.whitelist().addInWhitelistItems(); },
     "AddinWhitelistItems1"},
    {"backup", "", "Create Backup: write the table to the backup file", 0,
     [](Context& c) { return c.session.files().createBackup(); }, "CreateBackup1"},
    {"restore-backup", "", "Restore Backup: the backup becomes the hosts file", 0,
     [](Context& c) { return c.session.files().restoreBackupCommand(); }, "MenuItem1",
     "there is no backup file; make one with backup"},
    {"restore-default", "", "write the stock hosts file", 0,
     [](Context& c) { return c.session.files().restoreDefaultHostsCommand(); },
     "JvNavPanelButton12"},
    {"download", "LIST MODE",
     "download a blocklist (mvps, hphosts) and merge, replace or replace-sort with it", 2, download,
     "JvNavPanelButton13"},
    {"check-update", "LIST", "Check For Update: the list's date on its server (mvps, hphosts)", 1,
     checkUpdate, "JvNavPanelButton13"},
    {"dns-status", "", "Check DNS Service: is a local caching resolver running", 0,
     [](Context& c) {
         c.session.system().checkDnsService();
         return Status{};
     }},
    {"read-only", "", "Make ReadOnly? / Make Writeable?: protect the hosts file, or unprotect it",
     0, [](Context& c) { return c.session.files().toggleReadOnly(); }, "JvNavPanelButton1"},
};

void printUsage(std::ostream& out)
{
    out << "Usage: trellowind-cli [--hosts-file PATH] [--data-dir DIR] [--overwrite] "
           "[--allow-loss] COMMAND [ARG...]\n\n"
           "Edits the hosts file as the Trellowind window does; every confirmation is answered "
           "OK.\n\nOptions:\n"
           "  --hosts-file PATH  edit PATH instead of /etc/hosts\n"
           "  --data-dir DIR     keep settings, backup and whitelist in DIR\n"
           "  --overwrite        write even over another program's change to the hosts file\n"
           "  --allow-loss       write the table even when the hosts file holds text it cannot\n"
           "                     keep (after a NUL byte, past 900 characters in a line)\n"
           "  --help, --version\n\nCommands:\n";
    const auto headOf = [](const Command& command) {
        std::string head = command.name;
        if (*command.arguments)
            head += std::string(" ") + command.arguments;
        return head;
    };
    // One column for every summary, two blanks after the longest name and its arguments.
    std::size_t width = 0;
    for (const Command& command : kCommands)
        width = std::max(width, headOf(command).size() + 2);
    for (const Command& command : kCommands) {
        std::string head = headOf(command);
        head.resize(width, ' ');
        out << "  " << head << command.summary << '\n';
    }
}

const Command* findCommand(const QString& name)
{
    for (const Command& command : kCommands) {
        if (name == QLatin1StringView(command.name))
            return &command;
    }
    return nullptr;
}

} // namespace

int runCli(const QStringList& arguments, std::ostream& out, std::ostream& err, Platform* platform,
           const QList<bool>& exact)
{
    const auto isExact = [&exact](qsizetype i) { return i >= exact.size() || exact[i]; };
    qsizetype restFrom = 0; // where the command's word is among `arguments`
    QString hostsFile;
    QString dataDir;
    bool overwrite = false;
    bool allowLoss = false;
    QStringList rest;
    auto usage = [&](const QString& message) {
        err << "ERROR: " << message.toStdString() << "\n\n";
        printUsage(err);
        return ExitUsage;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (!rest.isEmpty()) {
            rest.append(arg);
        } else if (((arg == u"--hosts-file"_qs || arg == u"--data-dir"_qs) && !isExact(i + 1)) ||
                   ((arg.startsWith(u"--hosts-file="_qs) || arg.startsWith(u"--data-dir="_qs)) &&
                    !isExact(i))) {
            return usage(undecodablePathMessage(arg.section(u'=', 0, 0)));
        } else if (arg == u"--help"_qs || arg == u"-h"_qs) {
            printUsage(out);
            return ExitOk;
        } else if (arg == u"--version"_qs) {
            out << "trellowind-cli " << TRELLOWIND_VERSION << '\n';
            return ExitOk;
        } else if (arg == u"--overwrite"_qs) {
            overwrite = true;
        } else if (arg == u"--allow-loss"_qs) {
            allowLoss = true;
        } else if (arg == u"--hosts-file"_qs || arg == u"--data-dir"_qs) {
            if (i + 1 >= arguments.size())
                return usage(arg + u" needs a value"_qs);
            (arg == u"--hosts-file"_qs ? hostsFile : dataDir) = arguments[++i];
            // An empty value (an unset shell variable) must not quietly mean /etc/hosts.
            if (arguments[i].isEmpty())
                return usage(arg + u" needs a value"_qs);
        } else if (arg.startsWith(u"--hosts-file="_qs) || arg.startsWith(u"--data-dir="_qs)) {
            const qsizetype eq = arg.indexOf(u'=');
            if (eq + 1 == arg.size())
                return usage(arg.left(eq) + u" needs a value"_qs);
            (arg.startsWith(u"--hosts-file"_qs) ? hostsFile : dataDir) = arg.mid(eq + 1);
        } else if (arg.startsWith(u'-') && arg.size() > 1) {
            return usage(u"unknown option "_qs + arg);
        } else {
            restFrom = i;
            rest.append(arg);
        }
    }
    if (rest.isEmpty())
        return usage(u"no command given"_qs);
    const Command* command = findCommand(rest.front());
    if (!command)
        return usage(u"unknown command "_qs + rest.front());
    const QStringList args = rest.mid(1);
    if (qstrcmp(command->arguments, "FILE") == 0 && !isExact(restFrom + 1))
        return usage(undecodablePathMessage(QString::fromUtf8(command->name) + u" FILE"_qs));
    if (args.size() != command->argumentCount)
        return usage(
            QString::fromUtf8(command->name) + u" takes "_qs +
            (command->argumentCount ? QString::fromUtf8(command->arguments) : u"no arguments"_qs));

    std::unique_ptr<Platform> ownPlatform;
    if (!platform) {
        ownPlatform = std::make_unique<LinuxPlatform>(hostsFile);
        platform = ownPlatform.get();
    }
    const QString exeDir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    CliShell shell(out);
    shell.setOverwrite(overwrite);
    shell.setAllowLoss(allowLoss);
    EditorSession session(*platform, shell, resolveAppDir(dataDir, exeDir));
    // Nothing shows the table after the command: a rewritten file is not read back.
    session.document().setTableShown(false);
    auto fail = [&](const QString& message) {
        out.flush();
        err << "ERROR: " << message.toStdString() << '\n';
        return ExitError;
    };
    try {
        if (const Status started = session.startUp(); !started)
            return fail(started.error().message);
        if (session.quitRequested())
            return ExitError;
        if (command->control) {
            const QString control = QString::fromUtf8(command->control);
            const ControlState state = session.controls().state(control);
            const char* button = menuButtonOf(command->control);
            const bool reachable =
                !button || session.controls().state(QString::fromUtf8(button)).enabled;
            if (!state.enabled || !reachable) {
                const QString caption = withoutAccelerator(
                    state.caption.isEmpty() ? QString::fromUtf8(command->name) : state.caption);
                const QString why = session.document().hostsReadOnly()
                                        ? u"the hosts file is read-only "
                                          "(read-only makes it writeable)"_qs
                                    : command->unavailable ? QString::fromUtf8(command->unavailable)
                                                           : u"it is disabled now"_qs;
                return fail(u"\""_qs + caption + u"\" is not available: "_qs + why);
            }
        }
        Context context{session, shell, args, out, err};
        if (const Status done = command->execute(context); !done) {
            const DeclinedWrite declined = session.document().takeDeclinedWriteReason();
            if (declined == DeclinedWrite::LosingText)
                return fail(done.error().message +
                            u" Add --allow-loss to write the table without that text."_qs);
            if (declined == DeclinedWrite::ChangedOnDisk)
                return fail(u"The hosts file was changed by another program since it was read; "
                            "nothing was written. Run the command again, or add --overwrite to "
                            "write over that change."_qs);
            return fail(done.error().message);
        }
    } catch (const UsageError& e) {
        return usage(e.message);
    } catch (const std::bad_alloc&) {
        return fail(u"Out of memory"_qs);
    } catch (const std::exception& e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
    out.flush();
    if (!out) {
        err << "ERROR: Cannot write the output\n";
        return ExitError;
    }
    return ExitOk;
}

} // namespace trellowind
