#pragma once

#include <QByteArray>

#include <vector>

// The shells the terminal benches measure ours against.
namespace BenchShells {

// Starts `script -qc 'bash -l -i'` (util-linux) in `folder` with exactly `environment`, its
// output on a pipe read here and its input on a pipe left open (at the end of its input bash
// would end), and waits until `marker` shows in its output: the least a pty and a login bash
// take to a prompt on this machine. Ends it then; false when no marker came within 30 s.
bool scriptToPrompt(const std::vector<QByteArray> &environment, const QByteArray &folder, const QByteArray &marker);

} // namespace BenchShells
