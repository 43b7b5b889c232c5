#include "Core/Session/CRC32.h"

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
    const auto &entries = table();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes)
        crc = (crc >> 8) ^ entries[(crc ^ static_cast<quint8>(byte)) & 0xFFu];
    return crc ^ 0xFFFFFFFFu;
}

} // namespace CRC32
