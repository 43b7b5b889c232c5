#include "Platform/ParallelParts.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace ParallelParts {

int count(qsizetype size, qsizetype bytesPerPart, int mostParts)
{
    // Asking for the cores reads a file of the system's each time: a short text (one undo
    // step's old text among a hundred thousand) takes one part without asking.
    if (size / bytesPerPart <= 1)
        return 1;
    const auto cores = qsizetype(std::max(1u, std::thread::hardware_concurrency()));
    return int(std::max<qsizetype>(1, std::min<qsizetype>({cores, qsizetype(mostParts), size / bytesPerPart})));
}

void run(int parts, const std::function<void(int part)> &work)
{
    std::vector<std::thread> helpers;
    int started = 1;
    try {
        for (; started < parts; ++started)
            helpers.emplace_back(work, started);
    } catch (const std::system_error &) {
    }
    for (int part = started; part < parts; ++part)
        work(part);
    work(0);
    for (std::thread &helper : helpers)
        helper.join();
}

void runOver(qsizetype count, int parts, const std::function<void(int part, qsizetype from, qsizetype end)> &work)
{
    if (count <= 0)
        return;
    const int used = int(std::clamp<qsizetype>(parts, 1, count));
    run(used, [&](int part) { work(part, count * part / used, count * (part + 1) / used); });
}

} // namespace ParallelParts
