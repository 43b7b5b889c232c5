/*
 * Gathers an edit script in order through one append path that merges adjoining pieces, and
 * converts it to and from single steps.
 */
#pragma once

#include "Core/Diff/EditRun.h"

#include <vector>

// An edit script held as runs. Private to src/Core/Diff.
namespace UnifiedDiffDetail {

// An edit script as runs, each run as long as it can be.
class EditRuns {
public:
    void append(const EditRun &run)
    {
        // An empty run stored last would keep the runs on either side of it from merging.
        if (run.count <= 0)
            return;
        m_steps += run.count;
        // Equal lines from (0, 0) for 3 and then from (3, 3) for 2 become one run of 5; a start at
        // (4, 3) opens a new run.
        if (!m_runs.empty() && m_runs.back().continuesWith(run))
            m_runs.back().count += run.count;
        else
            m_runs.push_back(run);
    }
    void appendEqual(qsizetype oldIndex, qsizetype newIndex, qsizetype count)
    {
        append({Edit::Kind::equal, oldIndex, newIndex, count});
    }

    const std::vector<EditRun> &runs() const { return m_runs; }
    qsizetype stepCount() const { return m_steps; }

    std::vector<Edit> steps() const
    {
        std::vector<Edit> edits;
        // The count equals the sum of all run lengths, so the vector never regrows.
        edits.reserve(size_t(m_steps));
        for (const EditRun &run : m_runs) {
            for (qsizetype at = 0; at < run.count; ++at)
                edits.push_back(run.step(at));
        }
        return edits;
    }

    static EditRuns of(const std::vector<Edit> &edits)
    {
        EditRuns runs;
        for (const Edit &edit : edits)
            runs.append({edit.kind, edit.oldIndex, edit.newIndex, 1});
        return runs;
    }

private:
    std::vector<EditRun> m_runs;
    qsizetype m_steps = 0;
};

} // namespace UnifiedDiffDetail
