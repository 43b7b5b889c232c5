#pragma once

#include <QByteArrayView>

#include <array>

// The standard CRC-32 of zlib, PNG and IEEE 802.3 (reflected polynomial 0xEDB88320, initial
// value and final exclusive-or 0xFFFFFFFF). Journals of unsaved text carry it on disk, so it
// must match what any other implementation of that checksum computes.
namespace CRC32 {

// 256 entries, built once on first use.
const std::array<quint32, 256> &table();

// The checksum of no bytes is 0. With `previous`, the checksum of bytes whose checksum was
// `previous` followed by `bytes`: a text in pieces is checksummed a piece at a time.
quint32 checksum(QByteArrayView bytes, quint32 previous = 0);

} // namespace CRC32
