#include "session/EditorSession.h"

#include "common/IniFile.h"
#include "io/SettingsFile.h"
#include "system/AppDir.h"
#include "system/Platform.h"

#include <QFile>

namespace trellowind {

EditorSession::EditorSession(Platform& platform, Shell& shell)
    : m_appFiles(platform.dataDir()), m_prompts(shell),
      m_document(platform, shell, m_prompts, m_controls, m_appFiles),
      m_files(m_document, platform, shell, m_prompts, m_controls, m_appFiles),
      m_lines(m_document, platform, shell, m_prompts, m_appFiles),
      m_transfer(m_document, m_files, platform, shell, m_prompts, m_controls, m_appFiles),
      m_subscriptions(m_document, m_transfer, platform, shell, m_prompts, m_controls, m_appFiles),
      m_modes(m_document, shell, m_prompts, m_controls, m_appFiles),
      m_whitelist(m_document, m_files, shell, m_prompts, m_appFiles),
      m_system(platform, shell, m_prompts, m_appFiles),
      m_history(m_document, shell, m_prompts, m_appFiles)
{
    m_document.setVersionKeeper(&m_history);
    m_whitelist.setHistory(&m_history);
}

EditorSession::~EditorSession() = default;

Status EditorSession::reloadAfterDeclinedWrite()
{
    // Reloading drops the person's change; in MemoPad that change is the editor's text, so
    // the editor goes with it and the table shows the other program's file.
    m_modes.dropMemoPad();
    TW_TRY(m_document.reloadHosts());
    m_document.showIdleStatus();
    return {};
}

Status EditorSession::startUp(const std::function<void(StartupStep)>& windowStep)
{
    auto step = [&](StartupStep s) {
        if (windowStep)
            windowStep(s);
    };
    // Before any file of the data directory is read or written.
    TW_TRY(checkDataDirOwner(m_appFiles.appDir()));
    m_document.locateHostsFile();
    step(StartupStep::ScaleForScreen);
    step(StartupStep::LayOutGrid);
    step(StartupStep::SetIcon);

    const QString settings = m_appFiles.settingsPath();
    if (QFile::exists(settings)) {
        // An unreadable settings file or an unknown name leaves the default theme; so does a
        // file that holds other settings only (the window's place, kept on close).
        if (const Result<IniFile> ini = loadIniFile(settings); ini.ok()) {
            const auto stored = themeFromSettingName(
                ini->value(u"Skin"_qs, u"Theme"_qs, themeSettingName(kDefaultTheme)));
            if (stored)
                m_theme = *stored;
        }
    }
    step(StartupStep::ApplyTheme);
    step(StartupStep::ShowWindow);

    TW_TRY(m_document.reloadHosts());
    m_transfer.setHttpReadTimeoutMs(6000);
    m_controls.applyHelpFile(!m_system.helpFile().isEmpty());
    return {};
}

Status EditorSession::cycleTheme()
{
    m_theme = nextTheme(m_theme);
    const QString settings = m_appFiles.settingsPath();
    Result<IniFile> ini = loadIniFile(settings);
    if (!ini)
        return ini.error();
    ini->setValue(u"Skin"_qs, u"Theme"_qs, themeSettingName(m_theme));
    if (!saveIniFile(*ini, settings))
        return makeError(u"Cannot create file "_qs + settings);
    return {};
}

} // namespace trellowind
