#pragma once

#include "common/Result.h"
#include "io/FileRoute.h"
#include "io/KeptPart.h"
#include "io/VersionKeeper.h"

#include <QString>
#include <string>
#include <string_view>

namespace trellowind {

// What a written file is to the rest of the system. The hosts file is read by every process:
// a new one is 0644 whatever the umask, and a symbolic link in its place is kept, its target
// being what gets replaced. Every other file is the program's own (settings, whitelist,
// backup, downloads): a link in its place is replaced, never followed, so that whoever may
// write the data directory cannot aim a write of this process at another file.
enum class FileKind
{
    Own,
    Hosts
};

// Guards a file that another program may change behind the editor's back: asked before the
// file is replaced (it may refuse, with an error whose kind says why), and again at the last
// moment before the rename or the copy in place; told after the file was replaced.
class WriteGuard
{
public:
    virtual ~WriteGuard() = default;
    virtual Status beforeReplace(const std::string& target) = 0;
    virtual void afterReplace(const std::string& target) = 0;
};

// How one write goes: what the file is, who may refuse it, and who writes it where this
// process may not. The default is one of the program's own files, unguarded and written here.
struct WritePolicy
{
    FileKind kind = FileKind::Own;
    WriteGuard* guard = nullptr;
    FileRoute* route = nullptr;
    // What the file keeps whatever the write: put back after the written text at commit.
    // Only writes that opt in name it; a write of the whole file (the text editor's, an
    // update's) leaves it out.
    KeptPart* kept = nullptr;
    // Told of the content about to be replaced (the hosts file's history); none by default.
    VersionKeeper* versions = nullptr;

    // Whether writes of `path` go to the route (its refusals then carry their own words).
    bool routes(const QString& path) const;
    // Tells the route what was read of `path`, when the route takes that file: the content a
    // write through it expects to find still there.
    void noteRead(const QString& path, std::string_view bytes) const;
    // The person chose to write over what is at `path` now; the route replaces that content.
    void approveOverwrite(const QString& path) const;
};

} // namespace trellowind
