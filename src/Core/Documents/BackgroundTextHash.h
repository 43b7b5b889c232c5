#pragma once

#include "Core/Documents/TextDigest.h"

#include <QFuture>
#include <QStringView>

#include <optional>
#include <vector>

// The block digests of a large text (see TextDigest) made on a worker thread, so that opening or
// saving a file does not wait for it. The worker reads the text where it lies: its owner keeps
// the characters as they are until it has taken the result, which waits for the worker when it
// is still running. Dropping the hash (or destroying it) waits too.
class BackgroundTextHash {
public:
    BackgroundTextHash() = default;
    ~BackgroundTextHash();
    BackgroundTextHash(const BackgroundTextHash &) = delete;
    BackgroundTextHash &operator=(const BackgroundTextHash &) = delete;

    // Starts hashing the pieces, one after the other; a hash still running is dropped first.
    void start(std::vector<QStringView> pieces);
    // Started and not yet taken.
    bool isPending() const { return m_future.isValid(); }
    // The digests, once the worker is done; none when OpenSSL failed or nothing was pending.
    std::optional<TextDigest::Blocks> take();
    void drop();

private:
    QFuture<std::optional<TextDigest::Blocks>> m_future;
};
