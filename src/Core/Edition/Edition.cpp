/*
 * Keeps the edition in one process-wide atomic, so threads can read it without a lock.
 */
#include "Core/Edition/Edition.h"

#include <atomic>

namespace {
std::atomic<Edition::Kind> currentEdition{Edition::directDownload};
}

Edition::Kind Edition::current()
{
    return currentEdition.load(std::memory_order_relaxed);
}

void Edition::setCurrent(Kind kind)
{
    currentEdition.store(kind, std::memory_order_relaxed);
}
