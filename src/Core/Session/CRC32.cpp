#include "Core/Session/CRC32.h"

#include <zlib.h>

namespace CRC32 {

const std::array<quint32, 256> &table()
{
    static const std::array<quint32, 256> entries = [] {
        std::array<quint32, 256> built{};
        for (quint32 i = 0; i < built.size(); ++i) {
            quint32 value = i;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
            built[i] = value;
        }
        return built;
    }();
    return entries;
}

quint32 checksum(QByteArrayView bytes)
{
    // zlib computes the same checksum several bytes at a time, ten times faster than a loop over
    // the table: a backup of a large text is checksummed whole.
    const auto *data = reinterpret_cast<const Bytef *>(bytes.data());
    return quint32(crc32_z(crc32_z(0, nullptr, 0), data, z_size_t(bytes.size())));
}

} // namespace CRC32
