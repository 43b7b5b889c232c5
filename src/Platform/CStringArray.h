#pragma once

#include <QByteArray>
#include <QByteArrayList>

#include <vector>

// NUL-terminated copies of some strings and the null-ended array of pointers to them that exec
// and posix_spawn take for the arguments and the environment.
struct CStringArray {
    std::vector<QByteArray> storage;
    std::vector<char *> pointers;

    explicit CStringArray(const QByteArrayList &strings) : storage(strings.begin(), strings.end())
    {
        for (QByteArray &bytes : storage)
            pointers.push_back(bytes.data());
        pointers.push_back(nullptr);
    }
};
