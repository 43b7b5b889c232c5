#include "PluginPackageFuzz.h"

#include <QDir>

#include <cstdlib>
#include <filesystem>

namespace {

QByteArray fuzzFolderName;

void removeFuzzFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(fuzzFolderName.constData(), ignored);
}

// A folder of its own in the system's temporary folder, made on the first input and removed at
// exit; the packages unpack into it.
const QString &fuzzFolder()
{
    static const QString folder = [] {
        fuzzFolderName = QDir::tempPath().toLocal8Bit() + "/halvenor-plugin-fuzz-XXXXXX";
        if (!::mkdtemp(fuzzFolderName.data()))
            __builtin_trap();
        ::setenv("TMPDIR", fuzzFolderName.constData(), 1);
        std::atexit(removeFuzzFolder);
        return QString::fromLocal8Bit(fuzzFolderName);
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return pluginPackageFuzzOneInput(data, size, fuzzFolder());
}
