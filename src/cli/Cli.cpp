#include "cli/Cli.h"

#include "cli/CliShell.h"
#include "edit/RowRanges.h"
#include "lists/ListNames.h"
#include "lists/ListSettings.h"
#include "session/BlocklistTransfer.h"
#include "session/CommandRegistry.h"
#include "session/EditorSession.h"
#include "session/TableDocument.h"
#include "system/CommandLinePaths.h"
#include "system/LinuxPlatform.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QHash>
#include <string>
#include <unistd.h>

namespace trellowind {

namespace {

struct UsageError
{
    QString message;
};

constexpr const char* kSeeHelp = "Run trellowind-cli --help for the commands and their "
                                 "arguments.\n";

qsizetype argumentCount(const Command& command)
{
    return QString::fromUtf8(command.arguments).split(u' ', Qt::SkipEmptyParts).size();
}

// A 1-based row number from the command line, as the table's 0-based row.
qsizetype rowArgument(const EditorSession& session, const QString& text)
{
    bool ok = false;
    const qlonglong row = text.toLongLong(&ok);
    const auto rows = static_cast<qlonglong>(session.document().table().rowCount());
    if (!ok || row < 1 || row > rows)
        throw UsageError{u"ROW must be a line number from 1 to "_qs + QString::number(rows) +
                         u", not \""_qs + text + u'"'};
    return static_cast<qsizetype>(row - 1);
}

Blocklist listArgument(const QString& text)
{
    if (text == u"mvps"_qs)
        return Blocklist::Mvps;
    if (text == u"hphosts"_qs)
        return Blocklist::HpHosts;
    throw UsageError{u"LIST must be mvps or hphosts, not \""_qs + text + u'"'};
}

// A version's number as `history` prints it: a whole number from 1.
QString numberArgument(const QString& text)
{
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok);
    if (!ok || number < 1 || !std::ranges::all_of(text, [](QChar c) { return c.isDigit(); }))
        throw UsageError{u"N must be a version number as history prints it, not \""_qs + text +
                         u'"'};
    return text;
}

// The name `why` asks about, checked as a list's names are: an empty or malformed name could
// only ever say that nothing maps it.
QString hostNameArgument(const QString& text)
{
    const QByteArray raw = text.trimmed().toUtf8();
    std::string lowered;
    const std::optional<SkipReason> bad =
        checkListName(std::string_view(raw.constData(), std::size_t(raw.size())), lowered);
    if (bad == SkipReason::InvalidName || bad == SkipReason::Address)
        throw UsageError{u"NAME must be a host name such as ads.example.com, not \""_qs + text +
                         u'"'};
    return text;
}

DownloadKind modeArgument(const QString& text)
{
    if (text == u"merge"_qs)
        return DownloadKind::Merge;
    if (text == u"replace"_qs)
        return DownloadKind::Replace;
    if (text == u"replace-sort"_qs)
        return DownloadKind::ReplaceAndSort;
    throw UsageError{u"MODE must be merge, replace or replace-sort, not \""_qs + text + u'"'};
}

// The arguments that do not depend on the hosts file, checked before it is read: a usage
// mistake must not first create a missing hosts file.
void checkArgumentsBeforeLoad(const Command& command, const QStringList& args)
{
    switch (command.argumentKind) {
    case Arguments::Number:
        numberArgument(args.at(0));
        return;
    case Arguments::HostName:
        hostNameArgument(args.at(0));
        return;
    case Arguments::List:
        listArgument(args.at(0));
        return;
    case Arguments::ListAndMode:
        listArgument(args.at(0));
        modeArgument(args.at(1));
        return;
    case Arguments::NameAndAddress:
        // Whether another list has the name depends on lists.ini: that is no usage mistake.
        if (const Status name = checkNewListName({}, args.at(0)); !name)
            throw UsageError{name.error().message};
        if (const Result<QString> address = normalizeListAddress(args.at(1)); !address)
            throw UsageError{address.error().message};
        return;
    default:
        return;
    }
}

// The command's arguments, checked once the session has read the hosts file: a row number
// depends on it.
void takeArguments(const Command& command, const QStringList& args, EditorSession& session,
                   CliShell& shell, CommandCall& call)
{
    switch (command.argumentKind) {
    case Arguments::None:
        return;
    case Arguments::File:
        shell.setFileChoice(QFileInfo(args.at(0)).absoluteFilePath());
        return;
    case Arguments::Row:
        call.row = rowArgument(session, args.at(0));
        return;
    case Arguments::Rows:
        // A single number keeps the single row's words and path.
        if (!args.at(0).contains(u',') && !args.at(0).contains(u'-')) {
            call.row = rowArgument(session, args.at(0));
            return;
        }
        if (Result<std::vector<qsizetype>> rows =
                parseRowRanges(args.at(0), qsizetype(session.document().table().rowCount()));
            !rows)
            throw UsageError{rows.error().message};
        else {
            call.rows = std::move(rows).value();
            call.row = call.rows.front();
            if (call.rows.size() == 1)
                call.rows.clear();
        }
        return;
    case Arguments::Text:
        call.text = args.at(0);
        return;
    case Arguments::Number:
        call.text = numberArgument(args.at(0));
        return;
    case Arguments::HostName:
        call.text = hostNameArgument(args.at(0));
        return;
    case Arguments::List:
        call.list = listArgument(args.at(0));
        return;
    case Arguments::ListAndMode:
        call.list = listArgument(args.at(0));
        call.kind = modeArgument(args.at(1));
        return;
    case Arguments::NameAndAddress:
        call.text = args.at(0);
        call.address = args.at(1);
        return;
    case Arguments::JsonFlag:
        call.json = !args.isEmpty();
        return;
    }
}

// Every line within 80 columns: the summaries of the registry are written to fit.
void printUsage(std::ostream& out)
{
    out << "Usage: trellowind-cli [--hosts-file PATH] [--data-dir DIR] [--overwrite]\n"
           "                      [--allow-loss] COMMAND [ARG...]\n"
           "       trellowind-cli --help | --version\n\n"
           "Edits the hosts file as the Trellowind window does; every confirmation is\n"
           "answered OK. Lines are numbered from 1. Exit status: 0 done, 1 an error,\n"
           "2 a usage mistake.\n\n"
           "Options:\n"
           "  --hosts-file PATH  edit PATH instead of /etc/hosts\n"
           "  --data-dir DIR     keep settings, backup, whitelist and lists in DIR\n"
           "  --overwrite        write even over another program's change to the hosts\n"
           "                     file\n"
           "  --allow-loss       write the table even when the hosts file holds text it\n"
           "                     cannot keep (after a NUL byte, past 900 characters in a\n"
           "                     line)\n"
           "  --help, --version\n\nCommands:\n";
    const auto headOf = [](const Command& command) {
        std::string head = command.word;
        if (*command.arguments)
            head += std::string(" ") + command.arguments;
        return head;
    };
    // One column for every summary, two blanks after the longest name and its arguments.
    std::size_t width = 0;
    for (const Command& command : commandRegistry()) {
        if (command.word)
            width = std::max(width, headOf(command).size() + 2);
    }
    for (const Command& command : commandRegistry()) {
        if (!command.word)
            continue;
        std::string head = headOf(command);
        head.resize(width, ' ');
        out << "  " << head << command.summary << '\n';
    }
}

// The options of the command line; each is given before the command's word.
struct Options
{
    QCommandLineOption hostsFile{u"hosts-file"_qs, QString(), u"PATH"_qs};
    QCommandLineOption dataDir{u"data-dir"_qs, QString(), u"DIR"_qs};
    QCommandLineOption overwrite{u"overwrite"_qs};
    QCommandLineOption allowLoss{u"allow-loss"_qs};
    QCommandLineOption help{{u"h"_qs, u"help"_qs}};
    QCommandLineOption version{u"version"_qs};

    QList<QCommandLineOption> all() const
    {
        return {hostsFile, dataDir, overwrite, allowLoss, help, version};
    }
    QList<QCommandLineOption> paths() const { return {hostsFile, dataDir}; }
};

QString longName(const QCommandLineOption& option)
{
    return u"--"_qs + option.names().constLast();
}

// The first word before the command that decides the outcome, in the order given.
struct OptionWord
{
    enum Kind
    {
        None,         // every option is taken; the command's word, if any, comes next
        HelpFirst,    // --help or --version comes before any fault
        Stray,        // not an option of the CLI
        MissingValue, // a path option is the last word
    } kind = None;
    QString word;
};

// A stray word is one the parser does not know, a value after an option that takes none, `--`,
// or a single dash before a long name.
OptionWord decisiveOption(const QStringList& arguments, const QCommandLineParser& parser,
                          const Options& options)
{
    const QStringList unknown = parser.unknownOptionNames();
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (!arg.startsWith(u'-') || arg.size() == 1)
            return {};
        if (arg == u"--help"_qs || arg == u"-h"_qs || arg == longName(options.version))
            return {OptionWord::HelpFirst, arg};
        const QString name = arg.mid(arg.startsWith(u"--"_qs) ? 2 : 1).section(u'=', 0, 0);
        const bool takesValue = std::ranges::any_of(
            options.paths(), [&](const auto& option) { return option.names().contains(name); });
        if (!arg.startsWith(u"--"_qs) || arg.size() == 2 || unknown.contains(name) ||
            (!takesValue && arg.contains(u'=')))
            return {OptionWord::Stray, arg};
        if (takesValue && !arg.contains(u'=') && ++i == arguments.size())
            return {OptionWord::MissingValue, arg};
    }
    return {};
}

} // namespace

int runCli(const QStringList& arguments, std::ostream& out, std::ostream& err, Platform* platform,
           const QList<bool>& exact)
{
    const auto isExact = [&exact](qsizetype i) { return i >= exact.size() || exact[i]; };
    // The message and where to read more: the whole usage would push the message off the
    // screen.
    auto usage = [&](const QString& message) {
        err << "ERROR: " << message.toStdString() << '\n' << kSeeHelp;
        return ExitUsage;
    };

    const Options options;
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The command's own arguments may start with a dash.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    parser.addOptions(options.all());
    const bool parsed = parser.parse(QStringList{u"trellowind-cli"_qs} + arguments);
    const OptionWord decisive = decisiveOption(arguments, parser, options);
    if (decisive.kind == OptionWord::Stray)
        return usage(u"unknown option "_qs + decisive.word);
    if (decisive.kind == OptionWord::MissingValue)
        return usage(decisive.word + u" needs a value"_qs);

    const QStringList rest = parser.positionalArguments();
    const qsizetype restFrom = arguments.size() - rest.size(); // where the command's word is
    // A path option's text must name the bytes given, or it would name another file.
    for (qsizetype i = 0; i < restFrom; ++i) {
        const QString& arg = arguments[i];
        if (arg == u"--help"_qs || arg == u"-h"_qs || arg == longName(options.version))
            break;
        for (const QCommandLineOption& option : options.paths()) {
            const QString name = longName(option);
            if ((arg == name && !isExact(i + 1)) || (arg.startsWith(name + u'=') && !isExact(i)))
                return usage(undecodablePathMessage(name));
        }
    }
    // In the order given: --help or --version ends it, an empty path value (an unset shell
    // variable) must not quietly mean /etc/hosts.
    QHash<QString, qsizetype> seen;
    for (const QString& name : parser.optionNames()) {
        if (options.help.names().contains(name)) {
            printUsage(out);
            return ExitOk;
        }
        if (options.version.names().contains(name)) {
            out << "trellowind-cli " << TRELLOWIND_VERSION << '\n';
            return ExitOk;
        }
        for (const QCommandLineOption& option : options.paths()) {
            if (option.names().contains(name) && parser.values(option).at(seen[name]++).isEmpty())
                return usage(longName(option) + u" needs a value"_qs);
        }
    }

    if (!parsed) // a fault after --help or --version, which it has not reached
        return usage(parser.errorText());
    if (rest.isEmpty()) {
        err << "ERROR: no command given\n\n";
        printUsage(err);
        return ExitUsage;
    }
    const Command* command = findCommandWord(rest.front());
    if (!command)
        return usage(u"unknown command "_qs + rest.front());
    const QStringList args = rest.mid(1);
    if (command->argumentKind == Arguments::File && !isExact(restFrom + 1))
        return usage(undecodablePathMessage(QString::fromUtf8(command->word) + u" FILE"_qs));
    if (command->argumentKind == Arguments::JsonFlag) {
        if (args.size() > 1 || (args.size() == 1 && args.front() != u"--json"_qs))
            return usage(QString::fromUtf8(command->word) + u" takes nothing or --json"_qs);
    } else if (args.size() != argumentCount(*command))
        return usage(
            QString::fromUtf8(command->word) + u" takes "_qs +
            (argumentCount(*command) ? QString::fromUtf8(command->arguments) : u"no arguments"_qs));

    try {
        checkArgumentsBeforeLoad(*command, args);
    } catch (const UsageError& e) {
        return usage(e.message);
    }

    std::unique_ptr<Platform> ownPlatform;
    if (!platform) {
        ownPlatform = std::make_unique<LinuxPlatform>(parser.value(options.hostsFile),
                                                      parser.value(options.dataDir));
        platform = ownPlatform.get();
    }
    CliShell shell(out);
    shell.setOverwrite(parser.isSet(options.overwrite));
    shell.setAllowLoss(parser.isSet(options.allowLoss));
    EditorSession session(*platform, shell);
    // Nothing shows the table after the command: a rewritten file is not read back.
    session.document().setTableShown(false);
    // A run ends with its write: the history's own work is done beside it, not after it.
    session.history().setStoringBesideWrite(true);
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
        // Refused where the window would have the command's control disabled.
        if (const std::optional<QString> refused = refusal(*command, session))
            return fail(*refused);
        CommandCall call;
        call.out = &out;
        call.err = &err;
        takeArguments(*command, args, session, shell, call);
        if (command->transfers && isatty(STDERR_FILENO))
            shell.setProgressStream(&err);
        const HostsHistory::Naming naming(session.history(), QString::fromUtf8(command->word));
        const Status done = command->run(session, call);
        if (const std::optional<QString> note = session.history().takeKeepFailure())
            err << "WARNING: " << note->toStdString() << '\n';
        if (command->transfers)
            shell.finishProgress();
        if (!done) {
            const DeclineReason declined = done.error().kind == ErrorKind::Declined
                                               ? done.error().declined
                                               : DeclineReason::None;
            if (declined == DeclineReason::LosingText)
                return fail(done.error().message +
                            u" Add --allow-loss to write the table without that text."_qs);
            if (declined == DeclineReason::ChangedOnDisk)
                return fail(u"The hosts file was changed by another program since it was read; "
                            "nothing was written. Run the command again, or add --overwrite to "
                            "write over that change."_qs);
            return fail(done.error().message);
        }
        if (call.foundRow)
            out << *call.foundRow + 1 << '\n';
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
