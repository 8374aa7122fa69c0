// The settings reader: Trellowind.ini as anyone may have edited it.
#include "common/IniFile.h"
#include "FuzzSupport.h"

using namespace trellowind;
using namespace trellowind::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    IniFile ini = IniFile::parseBytes(bytes);
    (void)ini.value(u"Skin"_qs, u"Theme"_qs);
    (void)ini.value(u"Sources"_qs, u"MVPsHosts"_qs, u"https://www.mvps.org"_qs);
    // Setting a value keeps everything else: read back, it is there.
    ini.setValue(u"Skin"_qs, u"Theme"_qs, u"XPBlue"_qs);
    const IniFile again = IniFile::parseBytes(ini.toBytes());
    require(again.value(u"Skin"_qs, u"Theme"_qs) == std::optional<QString>(u"XPBlue"_qs),
            "a value set is read back");
    return 0;
}
