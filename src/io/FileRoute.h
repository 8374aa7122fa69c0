#pragma once

#include "common/Result.h"

#include <string>
#include <string_view>

namespace trellowind {

// Where a file that this process may not replace itself gets written by someone who may: the
// system hosts file, through the privileged helper. The platform has one for the program's
// lifetime; a write whose WritePolicy names it hands the file to it, whole, when it takes it.
class FileRoute
{
public:
    virtual ~FileRoute() = default;
    // True when `target` (symbolic links resolved) is to be handed over, not written here.
    virtual bool takes(const std::string& target) const = 0;
    // Replaces the file with exactly `bytes`; an error's text is for the person.
    virtual Status replace(const std::string& target, std::string_view bytes) = 0;
    // What was read of `target` (the content a later replace expects to find still there).
    virtual void read(const std::string& target, std::string_view bytes) = 0;
    // This process replaced `target` itself: caches that keep its old text may need a word.
    virtual void replaced(const std::string& target) = 0;
    // The person chose to write over a change another program made to `target` since it was
    // read: the content there now is the one to replace.
    virtual void overwriteApproved(const std::string& target) = 0;
};

} // namespace trellowind
