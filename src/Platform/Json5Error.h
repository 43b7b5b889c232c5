#pragma once

#include <QString>

// A JSON5 text that could not be read, or a value that cannot be written as JSON. `message` is
// what the user is shown; it names the place itself.
struct Json5Error {
    QString message;
    // Where the reader gave up, counted from 1 (a column in characters); 0 when the error is
    // not about a place in a text.
    int line = 0;
    int column = 0;

    friend bool operator==(const Json5Error &, const Json5Error &) = default;
};
