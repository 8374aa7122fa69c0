#pragma once

#include "common/Result.h"
#include "session/CommandSurface.h"

#include <functional>
#include <optional>
#include <ostream>
#include <QString>
#include <span>
#include <vector>

namespace trellowind {

class EditorSession;
enum class Blocklist;
enum class DownloadKind;

// Why a command may be refused although its code would run.
enum class Gate
{
    None,
    ReadOnly, // the controls that lead to it are locked while the hosts file is read-only
};

// What the words after a command's name on the command line stand for.
enum class Arguments
{
    None,
    File,           // a file to read: it becomes the file choice of the shell
    Row,            // a line number from 1: `CommandCall::row`
    Rows,           // line numbers and ranges from 1 (3,7,10-20): `row`, and `rows` for several
    Text,           // `CommandCall::text`
    Number,         // a number from 1, as `CommandCall::text`
    HostName,       // a host name, as `CommandCall::text`
    List,           // mvps or hphosts: `CommandCall::list`
    ListAndMode,    // a list, then merge, replace or replace-sort: `list` and `kind`
    NameAndAddress, // a subscribed list's name, then its address: `text` and `address`
    JsonFlag,       // nothing, or --json (not in the usage's arguments): `json`
};

// What a command gets beyond the session, and what it hands back for its caller to show. The
// window fills it from the grid's current row, the command's entry box and the text editor; the
// CLI from the command's arguments.
struct CommandCall
{
    qsizetype row = 0;
    // Several rows chosen at once (ascending, each once); empty when the command acts on `row`.
    std::vector<qsizetype> rows;
    QString text;                        // the entry box's text, or the argument
    std::function<QString()> editorText; // the text editor's text, taken only when needed
    Blocklist list{};
    DownloadKind kind{};
    QString address;   // a subscribed list's address
    QString newName;   // a subscribed list's name after an edit (`text` names it before)
    bool json = false; // print for scripts
    // Empties the entry box the text came from; called once the table may be written, so that
    // Cancel keeps what was typed.
    std::function<void()> takeText;
    std::ostream* out = nullptr; // where a command prints what it reports, on the command line
    std::ostream* err = nullptr; // where it prints notes beside its results, on the command line

    std::optional<QString> editorOpened; // the text editor shows this text
    std::optional<qsizetype> foundRow;   // a search found this row
    bool notFound = false;               // a search found nothing
};

// One command: everything the window and the CLI need to offer, refuse and run it.
struct Command
{
    CommandId id;
    const char* word;      // the CLI's name for it; none when only the window offers it
    const char* arguments; // the arguments as the CLI's usage names them
    Arguments argumentKind;
    const char* summary; // the CLI's usage line
    // The control the command belongs to: while it (or the button whose menu holds it) is
    // disabled, the command is refused.
    std::optional<ControlId> control;
    Gate gate = Gate::None;
    const char* unavailable = nullptr; // why it is refused, when that is not the gate
    // The entry box whose text the window passes as `CommandCall::text`.
    std::optional<ControlId> input = std::nullopt;
    Status (*run)(EditorSession& session, CommandCall& call) = nullptr;
    // Shows the transfer's progress while it runs.
    bool transfers = false;
};

std::span<const Command> commandRegistry();
const Command* findCommand(CommandId id);
const Command* findCommandWord(QStringView word);

// The surface's rule for the read-only hosts file: whether `id` leads to a command that is
// gated by it, through its own command or the menu it opens.
bool leadsToGate(ControlId id, Gate gate);

// Why `command` is refused now, as the CLI says it; nothing when it may run.
std::optional<QString> refusal(const Command& command, const EditorSession& session);

} // namespace trellowind
