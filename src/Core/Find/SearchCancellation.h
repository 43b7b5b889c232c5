#pragma once

#include <atomic>
#include <memory>

// The stop signal of a window's background search: one flag per run, which the run's threads
// read and only the owner sets. Starting a run cancels the one before; the owner's end cancels
// the last, so that a search never outlives its window's interest in it.
class SearchCancellation {
public:
    using Flag = std::shared_ptr<const std::atomic<bool>>;

    SearchCancellation() = default;
    SearchCancellation(const SearchCancellation &) = delete;
    SearchCancellation &operator=(const SearchCancellation &) = delete;
    ~SearchCancellation() { cancel(); }

    // Cancels the current run and hands out the flag of a new one.
    Flag renew()
    {
        cancel();
        m_flag = std::make_shared<std::atomic<bool>>(false);
        return m_flag;
    }

    void cancel()
    {
        if (m_flag)
            m_flag->store(true);
    }

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};
