#pragma once

#include "common/Result.h"

#include <QtGlobal>

namespace trellowind {

class AppFiles;
class FileCommands;
class Platform;
class Prompts;
class Shell;
class TableDocument;

// The whitelist: "Delete Line/Add into Whitelist", "Remove Whitelist Items", "Add in
// Whitelist Items". The file is read afresh by every command.
class WhitelistCommands
{
public:
    WhitelistCommands(TableDocument& document, FileCommands& fileCommands, Platform& platform,
                      Shell& shell, Prompts& prompts, const AppFiles& files);

    Status deleteAddToWhitelist(qsizetype row);
    Status removeWhitelistItems();
    Status addInWhitelistItems();

private:
    TableDocument& m_document;
    FileCommands& m_fileCommands;
    Platform& m_platform;
    Shell& m_shell;
    Prompts& m_prompts;
    const AppFiles& m_files;
};

} // namespace trellowind
