// The update check's date: a Last-Modified header from any server, parsed and shown.
#include "FuzzSupport.h"
#include "session/EditorSession.h"

#include <QNetworkRequest>

using namespace trellowind;
using namespace trellowind::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QNetworkRequest request;
    request.setRawHeader("Last-Modified",
                         QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QDateTime modified = request.header(QNetworkRequest::LastModifiedHeader).toDateTime();
    if (modified.isValid())
        require(!EditorSession::dateText(modified.toLocalTime()).isEmpty(), "an empty date");
    return 0;
}
