// The update check's date: a Last-Modified header from any server, parsed and shown.
#include "download/HttpDate.h"
#include "FuzzSupport.h"
#include "session/EditorSession.h"

using namespace trellowind;
using namespace trellowind::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QDateTime modified =
        parseHttpDate(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (modified.isValid())
        require(!BlocklistTransfer::dateText(modified.toLocalTime()).isEmpty(), "an empty date");
    return 0;
}
