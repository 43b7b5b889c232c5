#pragma once

#include "Core/Agent/AgentTranscript.h"
#include "Core/Window/WindowScope.h"
#include "Platform/SerialQueue.h"

#include <QString>

#include <optional>

// Keeps each window's conversation in a file of its own, "<scope id>.json", so that it comes
// back when the window reopens. Every save writes the whole transcript atomically, on the
// store's own queue, in call order; nothing is reported, and a failed write leaves the earlier
// file. The transcripts hold file contents and tool output: files are owner-only (0600) in an
// owner-only folder (0700).
class AgentTranscriptStore {
public:
    // `directory`, else the program's "Conversations" folder in the user's data folder.
    explicit AgentTranscriptStore(std::optional<QString> directory = std::nullopt);

    AgentTranscriptStore(const AgentTranscriptStore &) = delete;
    AgentTranscriptStore &operator=(const AgentTranscriptStore &) = delete;

    const QString &directory() const { return m_directory; }
    QString filePath(const WindowScope &scope) const;

    // Writes a copy of `transcript` later, on the queue, replacing the window's file.
    void save(const AgentTranscript &transcript, const WindowScope &scope);
    // Removes the window's file later, on the queue; a file that is not there is no failure.
    void forget(const WindowScope &scope);
    // The window's saved conversation, once every earlier save and removal has run; a new one
    // when there is none. A file that cannot be read, does not decode or holds another version
    // is renamed "<scope id>.json.unreadable-<UTC time>" first, so that the next save does not
    // destroy a conversation that a mended file or a newer program could still read.
    AgentTranscript load(const WindowScope &scope);
    // Returns once every save and removal asked for so far has run.
    void waitForWrites();

    static QString defaultDirectory();

private:
    const QString m_directory;
    SerialQueue m_queue{QStringLiteral("com.halvenor.agent-transcripts")};
};
