#!/usr/bin/env node
// A stand-in for the `claude` command-line agent in stream-json mode, for the tests of
// everything that drives it: it takes the same arguments, reads one JSON object a line on its
// standard input and answers on its standard output the way the agent does, and it reaches the
// editor's tools as the agent does, through the "halvenor" server of its --mcp-config, started as
// its own child and spoken to with the official MCP SDK client.
//
// What it does, line by line:
//   - the first input line, whatever it is, is answered first by a "system"/"init" line;
//   - a "user" line starts a turn: a streamed reply of a thinking block and a text block that
//     echoes the user's text, settled by one "assistant" line for the message, or one for each
//     block when FAKE_CLAUDE_SETTLE is "block", then a "result" whose "total_cost_usd" is the
//     running total (a quarter of a dollar a turn);
//   - "/model X" and "/effort Y" change the model or the effort and end with a result only;
//   - a "control_request" interrupt stops the turn under way and is answered by a
//     "control_response", then an error "result"; the agent goes on reading;
//   - at the end of its input it finishes the turns it was given and exits 0; SIGTERM ends it
//     by that signal.
//
// FAKE_CLAUDE_SCRIPT names a JSON Lines file of {"user": <text or "*">, "steps": [...]}: a turn
// whose text matches the first entry runs its steps before its reply. Steps:
//   {"print": <object>}        the object as one output line
//   {"raw": <text>}            the text exactly as given (no line feed added)
//   {"sleepMs": <n>}           a pause, cut short by an interrupt
//   {"stderr": <text>}         the text on standard error
//   {"exit": <status>}         ends the process at once
//   {"tool": <name>, "input": <object>}
//                              calls the editor tool <name> over MCP, printed as the agent
//                              prints a tool call ("mcp__halvenor__<name>") and its result
//   {"permission": <tool>, "input": <object>}
//                              asks "request_permission" first; on "allow" runs <tool> with the
//                              answer's "updatedInput" (over MCP for an "mcp__halvenor__" tool),
//                              on "deny" prints a failed tool result with the answer's message
//
// FAKE_CLAUDE_LOG names a folder that receives argv.json, env.json, cwd, stdin.jsonl (each input
// line as received), mcp.jsonl (each MCP message, {"direction": "sent"|"received", "message"})
// and exit (its status, or "signal 15").
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { randomUUID } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

const serverName = 'halvenor';
const toolPrefix = `mcp__${serverName}__`;
const costPerTurn = 0.25;
const defaultTools = ['Task', 'Bash', 'Glob', 'Grep', 'LS', 'Read', 'Edit', 'MultiEdit', 'Write', 'NotebookEdit',
    'WebFetch', 'TodoWrite', 'WebSearch'];

// --- The record of the run --------------------------------------------------------------------

const logFolder = process.env.FAKE_CLAUDE_LOG || null;
if (logFolder)
    fs.mkdirSync(logFolder, { recursive: true });

function record(name, text) {
    if (logFolder)
        fs.writeFileSync(path.join(logFolder, name), text);
}

function recordLine(name, text) {
    if (logFolder)
        fs.appendFileSync(path.join(logFolder, name), text + '\n');
}

record('argv.json', JSON.stringify(process.argv.slice(2)));
record('env.json', JSON.stringify(process.env));
record('cwd', process.cwd());

// The editor-tools server is the agent's child: it goes with the agent, whichever way that ends.
function stopServer() {
    const pid = mcp.transport?.pid;
    if (pid) {
        try {
            process.kill(pid, 'SIGTERM');
        } catch {
            // already gone
        }
    }
}

function exitWith(status) {
    stopServer();
    record('exit', String(status));
    process.exit(status);
}

process.on('SIGTERM', () => {
    stopServer();
    record('exit', 'signal 15');
    process.removeAllListeners('SIGTERM');
    process.kill(process.pid, 'SIGTERM');
});

// --- Arguments --------------------------------------------------------------------------------

function option(name) {
    const args = process.argv.slice(2);
    const at = args.indexOf(name);
    return at >= 0 && at + 1 < args.length ? args[at + 1] : null;
}

const sessionID = option('--resume') ?? 'fake-session-1';
let model = option('--model') ?? 'fake-model';
const toolsArgument = option('--tools');
const builtInTools = toolsArgument === null || toolsArgument === 'default' ? defaultTools
    : toolsArgument.split(',').filter((tool) => tool !== '');
const settleByBlock = process.env.FAKE_CLAUDE_SETTLE === 'block';

// The "halvenor" server of the configuration: the argument is the JSON itself or a file of it.
function serverConfiguration() {
    const text = option('--mcp-config');
    if (text === null)
        return null;
    try {
        const configuration = JSON.parse(text.trimStart().startsWith('{') ? text : fs.readFileSync(text, 'utf8'));
        return configuration?.mcpServers?.[serverName] ?? null;
    } catch (error) {
        process.stderr.write(`Invalid MCP configuration: ${error.message}\n`);
        return null;
    }
}

function readScript() {
    const file = process.env.FAKE_CLAUDE_SCRIPT;
    if (!file)
        return [];
    return fs.readFileSync(file, 'utf8').split('\n').filter((line) => line.trim() !== '').map((line) => JSON.parse(line));
}
const script = readScript();

// --- Output -----------------------------------------------------------------------------------

function writeOut(text) {
    process.stdout.write(text);
}

// One output line with the fields every line of the agent carries.
function emit(object) {
    writeOut(JSON.stringify({ ...object, parent_tool_use_id: null, session_id: sessionID, uuid: randomUUID() }) + '\n');
}

function streamEvent(event) {
    emit({ type: 'stream_event', event });
}

// --- The editor's tools -----------------------------------------------------------------------

// Logs every message through the transport, both ways.
function recorded(transport) {
    const send = transport.send.bind(transport);
    transport.send = async (message, options) => {
        recordLine('mcp.jsonl', JSON.stringify({ direction: 'sent', message }));
        return send(message, options);
    };
    let handler;
    Object.defineProperty(transport, 'onmessage', {
        get: () => handler,
        set: (next) => {
            handler = next && ((message, extra) => {
                recordLine('mcp.jsonl', JSON.stringify({ direction: 'received', message }));
                next(message, extra);
            });
        },
    });
    return transport;
}

const mcp = { client: null, transport: null, status: null, tools: [] };

async function connectEditorTools() {
    const server = serverConfiguration();
    if (!server)
        return;
    try {
        const transport = recorded(new StdioClientTransport({
            command: server.command, args: server.args ?? [], env: { ...process.env, ...(server.env ?? {}) },
            stderr: 'inherit',
        }));
        mcp.transport = transport;
        const client = new Client({ name: 'fake-claude', version: '1.0.0' });
        await client.connect(transport);
        const listed = await client.listTools();
        mcp.client = client;
        mcp.tools = listed.tools.map((tool) => tool.name);
        mcp.status = 'connected';
    } catch (error) {
        process.stderr.write(`MCP server "${serverName}" failed: ${error.message}\n`);
        mcp.status = 'failed';
    }
}
const connected = connectEditorTools();

// A tool's answer as text, and whether it failed.
async function callEditorTool(name, input) {
    if (!mcp.client)
        return { text: `No such tool available: ${toolPrefix}${name}`, isError: true };
    try {
        const result = await mcp.client.callTool({ name, arguments: input ?? {} });
        const text = (result.content ?? []).filter((piece) => piece.type === 'text').map((piece) => piece.text).join('\n');
        return { text, isError: result.isError === true };
    } catch (error) {
        return { text: error.message, isError: true };
    }
}

// --- Turns ------------------------------------------------------------------------------------

let messageCount = 0;
let toolUseCount = 0;
let totalCost = 0;
// The turn under way: { interrupted, wake } where `wake` ends its pause.
let current = null;

function pause(ms, turn) {
    return new Promise((resolve) => {
        const timer = setTimeout(resolve, ms);
        turn.wake = () => {
            clearTimeout(timer);
            resolve();
        };
    });
}

// Pieces of about a third of the text each, whole characters.
function pieces(text) {
    const characters = Array.from(text);
    const size = Math.max(1, Math.ceil(characters.length / 3));
    const result = [];
    for (let at = 0; at < characters.length; at += size)
        result.push(characters.slice(at, at + size).join(''));
    return result;
}

function startMessage() {
    const id = `msg_${++messageCount}`;
    streamEvent({ type: 'message_start', message: { id, type: 'message', role: 'assistant', model, content: [],
        stop_reason: null, usage: { input_tokens: 1, output_tokens: 1 } } });
    return id;
}

function settle(id, content) {
    emit({ type: 'assistant', message: { id, type: 'message', role: 'assistant', model, content, stop_reason: null,
        usage: { input_tokens: 1, output_tokens: 1 } } });
}

function stopMessage(reason) {
    streamEvent({ type: 'message_delta', delta: { stop_reason: reason, stop_sequence: null }, usage: { output_tokens: 1 } });
    streamEvent({ type: 'message_stop' });
}

// Streams the blocks of one message, and settles it as the agent does.
function streamMessage(blocks, stopReason) {
    const id = startMessage();
    blocks.forEach((block, index) => {
        streamEvent({ type: 'content_block_start', index, content_block: block.start });
        for (const delta of block.deltas)
            streamEvent({ type: 'content_block_delta', index, delta });
        streamEvent({ type: 'content_block_stop', index });
        if (settleByBlock)
            settle(id, [block.settled]);
    });
    stopMessage(stopReason);
    if (!settleByBlock)
        settle(id, blocks.map((block) => block.settled));
}

function reply(text) {
    const thinking = `The user wrote ${Array.from(text).length} characters.`;
    const signature = Buffer.from(thinking).toString('base64');
    streamMessage([
        {
            start: { type: 'thinking', thinking: '', signature: '' },
            deltas: [...pieces(thinking).map((piece) => ({ type: 'thinking_delta', thinking: piece })),
                { type: 'signature_delta', signature }],
            settled: { type: 'thinking', thinking, signature },
        },
        {
            start: { type: 'text', text: '' },
            deltas: pieces(text).map((piece) => ({ type: 'text_delta', text: piece })),
            settled: { type: 'text', text },
        },
    ], 'end_turn');
}

function result(text, started) {
    emit({ type: 'result', subtype: 'success', is_error: false, duration_ms: Date.now() - started, duration_api_ms: 1,
        num_turns: 1, result: text, total_cost_usd: totalCost, usage: { input_tokens: 1, output_tokens: 1 } });
}

// Prints a call of `tool` as the agent streams it; its id.
function printToolUse(tool, input) {
    const id = `toolu_fake_${++toolUseCount}`;
    streamMessage([{
        start: { type: 'tool_use', id, name: tool, input: {} },
        deltas: [{ type: 'input_json_delta', partial_json: JSON.stringify(input ?? {}) }],
        settled: { type: 'tool_use', id, name: tool, input: input ?? {} },
    }], 'tool_use');
    return id;
}

function printToolResult(id, text, isError) {
    emit({ type: 'user', message: { role: 'user', content: [{ type: 'tool_result', tool_use_id: id,
        content: [{ type: 'text', text }], is_error: isError }] } });
}

// Runs a tool the agent may use: the editor's over MCP, any other as a stand-in.
async function runTool(tool, input) {
    if (tool.startsWith(toolPrefix))
        return callEditorTool(tool.slice(toolPrefix.length), input);
    return { text: `Ran ${tool} with ${JSON.stringify(input ?? {})}`, isError: false };
}

async function useTool(tool, input, turn) {
    const id = printToolUse(tool, input);
    const answer = await runTool(tool, input);
    if (!turn.interrupted)
        printToolResult(id, answer.text, answer.isError);
}

async function askThenUse(tool, input, turn) {
    const id = printToolUse(tool, input);
    const asked = await callEditorTool('request_permission', { tool_name: tool, input: input ?? {}, tool_use_id: id });
    if (turn.interrupted)
        return;
    let decision;
    try {
        decision = asked.isError ? { behavior: 'deny', message: asked.text } : JSON.parse(asked.text);
    } catch {
        decision = { behavior: 'deny', message: asked.text };
    }
    if (decision.behavior !== 'allow') {
        printToolResult(id, decision.message ?? 'Permission denied.', true);
        return;
    }
    const answer = await runTool(tool, decision.updatedInput ?? input);
    if (!turn.interrupted)
        printToolResult(id, answer.text, answer.isError);
}

async function runStep(step, turn) {
    if ('print' in step)
        writeOut(JSON.stringify(step.print) + '\n');
    else if ('raw' in step)
        writeOut(step.raw);
    else if ('sleepMs' in step)
        await pause(step.sleepMs, turn);
    else if ('stderr' in step)
        process.stderr.write(step.stderr);
    else if ('exit' in step)
        exitWith(step.exit);
    else if ('tool' in step)
        await useTool(toolPrefix + step.tool, step.input, turn);
    else if ('permission' in step)
        await askThenUse(step.permission, step.input, turn);
}

function userText(line) {
    const content = line.message?.content;
    if (typeof content === 'string')
        return content;
    if (!Array.isArray(content))
        return '';
    return content.filter((piece) => piece?.type === 'text' && typeof piece.text === 'string').map((piece) => piece.text)
        .join('\n');
}

async function turn(text) {
    const started = Date.now();
    const setting = /^\/(model|effort) (.+)$/s.exec(text);
    if (setting) {
        if (setting[1] === 'model')
            model = setting[2];
        result(`Set ${setting[1]} to ${setting[2]}`, started);
        return;
    }
    const state = { interrupted: false, wake: () => {} };
    current = state;
    const entry = script.find((candidate) => candidate.user === text || candidate.user === '*');
    for (const step of entry?.steps ?? []) {
        if (state.interrupted)
            break;
        await runStep(step, state);
    }
    current = null;
    if (state.interrupted)
        return;
    totalCost += costPerTurn;
    reply(text);
    result(text, started);
}

function interrupt(line) {
    if (current) {
        current.interrupted = true;
        current.wake();
    }
    emit({ type: 'control_response', response: { subtype: 'success', request_id: line.request_id ?? null } });
    emit({ type: 'result', subtype: 'error_during_execution', is_error: true, duration_ms: 0, duration_api_ms: 0,
        num_turns: 0, total_cost_usd: totalCost, usage: { input_tokens: 0, output_tokens: 0 } });
}

// --- Input ------------------------------------------------------------------------------------

let initialised = null;

async function printInit() {
    await connected;
    const servers = mcp.status ? [{ name: serverName, status: mcp.status }] : [];
    emit({ type: 'system', subtype: 'init', cwd: process.cwd(), tools: [...builtInTools, ...mcp.tools.map((name) => toolPrefix + name)],
        mcp_servers: servers, model, permissionMode: option('--permission-mode') ?? 'default', apiKeySource: 'none' });
}

// Turns run one after the other; an interrupt acts at once, on the turn under way.
let turns = Promise.resolve();

function receive(text) {
    recordLine('stdin.jsonl', text);
    initialised ??= printInit();
    let line;
    try {
        line = JSON.parse(text);
    } catch {
        return;
    }
    if (line?.type === 'control_request' && line.request?.subtype === 'interrupt')
        initialised.then(() => interrupt(line));
    else if (line?.type === 'user')
        turns = turns.then(() => initialised).then(() => turn(userText(line))).catch((error) => {
            process.stderr.write(`${error.stack ?? error}\n`);
        });
}

// A reader that went away ends the agent, as the broken pipe would end the real one.
process.stdout.on('error', () => exitWith(1));

let pending = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', (chunk) => {
    pending += chunk;
    for (let end; (end = pending.indexOf('\n')) >= 0;) {
        const text = pending.slice(0, end);
        pending = pending.slice(end + 1);
        receive(text);
    }
});
process.stdin.on('end', async () => {
    if (pending !== '')
        receive(pending);
    await initialised;
    await turns;
    exitWith(0);
});
