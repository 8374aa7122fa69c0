#pragma once

#include "common/Result.h"
#include "session/AppFiles.h"
#include "session/BlocklistTransfer.h"
#include "session/ControlStates.h"
#include "session/FileCommands.h"
#include "session/HostsHistory.h"
#include "session/LineCommands.h"
#include "session/ListSubscriptions.h"
#include "session/Prompts.h"
#include "session/Shell.h"
#include "session/SystemCommands.h"
#include "session/TableDocument.h"
#include "session/TextEditorModes.h"
#include "session/Theme.h"
#include "session/WhitelistCommands.h"

#include <functional>
#include <QString>

namespace trellowind {

class Platform;

// The window's steps of start-up, run by the front end at their place in the sequence.
enum class StartupStep
{
    ScaleForScreen,
    LayOutGrid,
    SetIcon,
    ApplyTheme,
    ShowWindow
};

// The editor's state and every operation on it, in parts: the document and the commands over
// it. One instance lives as long as the program; the window and the CLI are front ends over
// it. Operations return an error instead of throwing; the front end reports it and ends the
// program.
class EditorSession
{
public:
    // The program's own files live in `platform`'s data directory.
    EditorSession(Platform& platform, Shell& shell);
    ~EditorSession();
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    // The start-up sequence: the paths, the stored theme and the first load; `windowStep` runs
    // the window's own steps (scale, lay out, icon, theme, show) in their place.
    // Stops at the first error, or when a quit was asked for and nothing is left to do.
    Status startUp(const std::function<void(StartupStep)>& windowStep = {});

    // After a declined write: the other program's version, in the table.
    Status reloadAfterDeclinedWrite();

    Status cycleTheme();
    Theme theme() const { return m_theme; }

    bool confirmAction(const QString& text) { return m_prompts.confirmAction(text); }
    void inform(MessageKind kind, const QString& text) { m_prompts.inform(kind, text); }
    // The application's error handler: "ERROR: " and the message, then the program ends.
    void reportErrorAndQuit(const Error& error) { m_prompts.reportErrorAndQuit(error); }
    void requestQuit() { m_prompts.requestQuit(); }
    bool quitRequested() const { return m_prompts.quitRequested(); }
    bool errorReported() const { return m_prompts.errorReported(); }

    const AppFiles& appFiles() const { return m_appFiles; }
    ControlStates& controls() { return m_controls; }
    const ControlStates& controls() const { return m_controls; }
    TableDocument& document() { return m_document; }
    const TableDocument& document() const { return m_document; }
    FileCommands& files() { return m_files; }
    LineCommands& lines() { return m_lines; }
    ListSubscriptions& subscriptions() { return m_subscriptions; }
    const ListSubscriptions& subscriptions() const { return m_subscriptions; }
    BlocklistTransfer& transfer() { return m_transfer; }
    const BlocklistTransfer& transfer() const { return m_transfer; }
    TextEditorModes& modes() { return m_modes; }
    const TextEditorModes& modes() const { return m_modes; }
    WhitelistCommands& whitelist() { return m_whitelist; }
    SystemCommands& system() { return m_system; }
    HostsHistory& history() { return m_history; }

private:
    AppFiles m_appFiles;
    Prompts m_prompts;
    ControlStates m_controls;
    TableDocument m_document;
    FileCommands m_files;
    LineCommands m_lines;
    BlocklistTransfer m_transfer;
    ListSubscriptions m_subscriptions;
    TextEditorModes m_modes;
    WhitelistCommands m_whitelist;
    SystemCommands m_system;
    HostsHistory m_history;
    Theme m_theme = kDefaultTheme;
};

} // namespace trellowind
