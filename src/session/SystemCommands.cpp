// The commands that look outside the hosts file: the DNS client check, the help file and the
// web links.
#include "session/SystemCommands.h"

#include "session/AppFiles.h"
#include "session/HelpFile.h"
#include "session/Prompts.h"
#include "session/Shell.h"
#include "system/Platform.h"

namespace trellowind {

namespace {

struct LinkSetting
{
    const char* key;
    const char* fallback;
};

// [Links] in the settings file; these are the values when it names none.
LinkSetting linkSetting(WebLink link)
{
    switch (link) {
    case WebLink::Home:
        return {"Home", "https://trellowind.org/"};
    case WebLink::Donate:
        return {"Donate", "https://www.paypal.com/donate/?business=donate%40trellowind.org&"
                          "item_name=Trellowind+Hosts+File+Editor"};
    case WebLink::Forum:
        return {"Forum", "https://www.ferronel.com/forums/"};
    case WebLink::MvpsHosts:
        return {"MVPsHosts", "https://winhelp2002.mvps.org/hosts.htm"};
    case WebLink::HpHosts:
        return {"HpHosts", "https://web.archive.org/web/2019/https://hosts-file.net/"};
    }
    return {"Home", "https://trellowind.org/"};
}

} // namespace

bool serviceRunning(Platform& platform)
{
    return platform.resolverCacheRunning();
}

SystemCommands::SystemCommands(Platform& platform, Shell& shell, Prompts& prompts,
                               const AppFiles& files)
    : m_platform(platform), m_shell(shell), m_prompts(prompts), m_files(files)
{}

void SystemCommands::checkDnsService()
{
    if (serviceRunning(m_platform))
        m_prompts.inform(MessageKind::Warning, u"DNS Service IS running"_qs);
    else
        m_prompts.inform(MessageKind::Information, u"DNS Service is NOT running"_qs);
}

QString SystemCommands::helpFile() const
{
    return findHelpFile(m_platform.programDir());
}

void SystemCommands::viewHelpFile()
{
    // Looked for again: the document may have gone since start-up showed the button, and a
    // missing file would only make the desktop report a path the person never chose.
    const QString path = helpFile();
    if (!path.isEmpty())
        m_shell.openWithDesktop(path);
}

QString SystemCommands::webAddress(WebLink link) const
{
    const LinkSetting setting = linkSetting(link);
    return m_files.settingValue(u"Links"_qs, QString::fromUtf8(setting.key),
                                QString::fromUtf8(setting.fallback));
}

void SystemCommands::launchWebsite(WebLink link)
{
    m_shell.openWithDesktop(webAddress(link));
}

} // namespace trellowind
