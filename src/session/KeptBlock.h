#pragma once

#include "common/Result.h"
#include "io/KeptPart.h"

#include <string>
#include <string_view>

namespace trellowind {

class Prompts;

// The lists' managed block as the part of the hosts file that every command but an update
// leaves alone: the commands read the file without it, and every write of the hosts file
// under TableDocument::hostsWritePolicy() puts it back at the end as it is on disk then. An
// intact block follows the document's blocking address (Swap Localhost); one changed by hand
// goes back byte for byte, since only an update mends it.
class KeptBlock : public KeptPart
{
public:
    // `blockingAddress` is the document's, read at each write.
    KeptBlock(const std::string& blockingAddress, Prompts& prompts);

    Result<ByteRange> find(std::string_view text) const override;
    Result<std::string> tail(const std::string& target, bool writtenEndsLine) override;

    // Shows why a block that cannot be told apart stops the command: an error that a box
    // has already shown.
    Error refuse(const Error& found) const;

private:
    const std::string& m_blockingAddress;
    Prompts& m_prompts;
};

} // namespace trellowind
