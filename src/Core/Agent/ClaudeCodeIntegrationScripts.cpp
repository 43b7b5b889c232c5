/*
 * Holds the text of two bash scripts that connect Claude Code to the editor, each returned whole
 * from a raw string. Both learn about the running app from an environment variable. Without it the
 * hook exits silently, while the bridge answers requests by itself.
 */
#include "Core/Agent/ClaudeCodeIntegration.h"

// The two scripts are compared byte for byte with what is installed, so any change here makes
// the installed ones count as out of date, and the set-up offers to rewrite them.
namespace ClaudeCodeIntegration {

QString scriptContents()
{
    // The #! has to be the very first bytes, so the text starts right after the bracket.
    // Backslashes are doubled before quotes are escaped; the other way round, the backslash added
    // for a quote would be doubled too. The name a"b becomes a\"b. Line breaks and tabs turn into
    // escapes before the last substitution, which deletes the control characters still left.
    return QStringLiteral(R"script(#!/bin/bash
# Written by Halvenor.
#
# Tells Claude Code which file the editor above its terminal is showing. The panel
# exports HALVENOR_FILE when it starts each shell; this hands it to
# Claude as session context. Prints nothing at all when there is no file — an
# unsaved tab, or a shell started somewhere else — so it is harmless anywhere else.
#
# To remove: delete this file and the SessionStart entry in ~/.claude/settings.json.

[ -n "${HALVENOR_FILE:-}" ] || exit 0

path=$HALVENOR_FILE
path=${path//\\/\\\\}
path=${path//\"/\\\"}
# A file name may hold line breaks and other control characters, which JSON text may not.
path=${path//$'\n'/\\n}
path=${path//$'\r'/\\r}
path=${path//$'\t'/\\t}
path=${path//[[:cntrl:]]/}

printf '{"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"Halvenor: the file open in the editor above this terminal is %s. When the user says this file, or the current file, that is the one they mean."}}' "$path"
)script");
}

QString bridgeScriptContents()
{
    // With a socket, exec puts nc in the shell's place, so the loop below it runs only without
    // one. There a line with no id counts as a notification and gets no reply. The id is captured
    // with its quotes, so "7" and 7 each go back as they came. The second test of the loop keeps a
    // last line that has no line break.
    return QStringLiteral(R"script(#!/bin/bash
# Written by Halvenor.
#
# Claude Code speaks MCP over stdin and stdout; Halvenor's editor tools live inside
# the running app, behind a Unix domain socket whose path the terminal panel exports
# as HALVENOR_MCP_SOCKET. This is the pipe between the two.
#
# Run anywhere else there is no socket, and this answers for itself as a valid MCP
# server with no tools — a registered server that fails to start would be a broken
# entry in every unrelated Claude Code session on this machine.
#
# To remove: delete this file and the "halvenor" entry under
# mcpServers in ~/.claude.json.

socket=${HALVENOR_MCP_SOCKET:-}

if [ -n "$socket" ] && [ -S "$socket" ] && [ -x /usr/bin/nc ]; then
    exec /usr/bin/nc -U "$socket"
fi

id_pattern='"id"[[:space:]]*:[[:space:]]*("[^"]*"|[0-9]+)'
while IFS= read -r line || [ -n "$line" ]; do
    [[ $line =~ $id_pattern ]] || continue
    id=${BASH_REMATCH[1]}
    if [[ $line == *initialize* ]]; then
        result='{"protocolVersion":"2025-06-18","capabilities":{"tools":{"listChanged":false}},"serverInfo":{"name":"halvenor","version":"0"}}'
    elif [[ $line == *tools*list* ]]; then
        result='{"tools":[]}'
    elif [[ $line == *ping* ]]; then
        result='{}'
    else
        printf '{"jsonrpc":"2.0","id":%s,"error":{"code":-32601,"message":"This Claude Code session is not running in a Halvenor terminal."}}\n' "$id"
        continue
    fi
    printf '{"jsonrpc":"2.0","id":%s,"result":%s}\n' "$id" "$result"
done
)script");
}

} // namespace ClaudeCodeIntegration
