#pragma once

#include "common/Result.h"

#include <QtGlobal>
#include <vector>

namespace trellowind {

class AppFiles;
class FileCommands;
class HostsHistory;
class Prompts;
class Shell;
class TableDocument;

// The whitelist: "Delete Line/Add into Whitelist", "Remove Whitelist Items", "Add in
// Whitelist Items". The file is read afresh by every command.
class WhitelistCommands
{
public:
    WhitelistCommands(TableDocument& document, FileCommands& fileCommands, Shell& shell,
                      Prompts& prompts, const AppFiles& files);

    Status deleteAddToWhitelist(qsizetype row);
    // The same for several rows (ascending, each once): one question naming how many, their
    // hosts appended in table order with one write of the whitelist, one write of the table.
    Status deleteAddToWhitelist(const std::vector<qsizetype>& rows);
    Status removeWhitelistItems();
    // Where "Delete Line/Add into Whitelist" keeps the whitelist as it was, so that its undo
    // brings the whitelist back with the line.
    void setHistory(HostsHistory* history) { m_history = history; }
    Status addInWhitelistItems();

private:
    TableDocument& m_document;
    FileCommands& m_fileCommands;
    Shell& m_shell;
    Prompts& m_prompts;
    const AppFiles& m_files;
    HostsHistory* m_history = nullptr;
};

} // namespace trellowind
