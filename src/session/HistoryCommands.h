#pragma once

#include "common/Result.h"

namespace trellowind {

class EditorSession;
struct CommandCall;

// The history's commands as the command registry runs them: `history` prints the versions,
// `restore-version N` brings one back.
Status printHistory(EditorSession& session, CommandCall& call);
Status restoreVersion(EditorSession& session, CommandCall& call);

} // namespace trellowind
