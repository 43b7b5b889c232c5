// Speaks to an MCP server over standard input and output with the official TypeScript SDK
// client, the way an agent's MCP configuration does: the server here is a command line, such as
// "/usr/bin/nc -U <socket>" for a Halvenor window. Prints one JSON object on standard output.
//
//   node client.mjs check <command> [arguments…]
//       connects, pings, lists the tools and calls one that does not exist
//   node client.mjs edit <command> [arguments…]
//       reads the front buffer, replaces its lines 2–3 with "x" given what it read of them,
//       then tries the same again with what is now stale
//   node client.mjs terminals <text> <awaited> <command> [arguments…]
//       lists the window's terminals, types <text> into the first one with Return, then reads
//       it until <awaited> is among its last lines (or 30 seconds pass)
//   node client.mjs calls <count> <tool> <JSON arguments> <command> [arguments…]
//       times that many sequential calls of one tool, then as many pings on the same
//       connection: the calls' median and range and the pings' median, in milliseconds
//   node client.mjs bench <pings> <command> [arguments…]
//       times connecting (start, initialize) and that many sequential pings
// A command "unix:<socket>" connects to that socket itself instead of starting a command, so that
// a bench can tell what a relay such as nc adds.
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { ReadBuffer, serializeMessage } from '@modelcontextprotocol/sdk/shared/stdio.js';
import net from 'node:net';
import { performance } from 'node:perf_hooks';

// The stdio transport's framing (one JSON message a line) over a Unix socket.
class SocketTransport {
    constructor(path) {
        this.path = path;
        this.buffer = new ReadBuffer();
    }

    start() {
        return new Promise((resolve, reject) => {
            this.socket = net.connect(this.path, resolve);
            this.socket.once('error', reject);
            this.socket.on('data', (chunk) => {
                this.buffer.append(chunk);
                for (let message; (message = this.buffer.readMessage()) !== null;)
                    this.onmessage?.(message);
            });
            this.socket.on('close', () => this.onclose?.());
        });
    }

    send(message) {
        return new Promise((resolve) => this.socket.write(serializeMessage(message), resolve));
    }

    async close() {
        this.socket?.end();
    }
}

function transportFor(command, args, stderr = 'inherit') {
    const transport = command.startsWith('unix:') ? new SocketTransport(command.slice('unix:'.length))
                                                  : new StdioClientTransport({ command, args, stderr });
    // What the client itself sent, so that a caller can see which revision it asked for and
    // that it announced the end of initialisation.
    const sent = [];
    const send = transport.send.bind(transport);
    transport.send = async (message, options) => {
        sent.push(message);
        return send(message, options);
    };
    return { transport, sent };
}

async function check(command, args) {
    const { transport, sent } = transportFor(command, args);
    const client = new Client({ name: 'halvenor-test-client', version: '1.0.0' });
    await client.connect(transport);
    const initialize = sent.find((message) => message.method === 'initialize');
    const ping = await client.ping();
    const listed = await client.listTools();
    let unknownTool = null;
    try {
        await client.callTool({ name: 'no_such_tool', arguments: {} });
    } catch (error) {
        unknownTool = { code: error.code, message: error.message };
    }
    const report = {
        askedVersion: initialize?.params?.protocolVersion ?? null,
        sentInitialized: sent.some((message) => message.method === 'notifications/initialized'),
        serverInfo: client.getServerVersion() ?? null,
        capabilities: client.getServerCapabilities() ?? null,
        ping,
        tools: listed.tools.map((tool) => tool.name),
        unknownTool,
    };
    await client.close();
    return report;
}

// A tool's answer: its JSON object, and whether the server marked it as an error.
async function callTool(client, name, args) {
    const result = await client.callTool({ name, arguments: args });
    return { isError: result.isError === true, answer: JSON.parse(result.content[0].text) };
}

async function edit(command, args) {
    const { transport } = transportFor(command, args);
    const client = new Client({ name: 'halvenor-test-client', version: '1.0.0' });
    await client.connect(transport);
    const buffer = await callTool(client, 'active_buffer', {});
    const lines = await callTool(client, 'read_lines', { start_line: 2, end_line: 3 });
    const expected = lines.answer.text;
    const replaced = await callTool(client, 'replace_lines',
        { start_line: 2, end_line: 3, text: 'x', expected_text: expected });
    const stale = await callTool(client, 'replace_lines',
        { start_line: 2, end_line: 3, text: 'y', expected_text: expected });
    await client.close();
    return { buffer, lines, replaced, stale };
}

async function terminals(text, awaited, command, args) {
    const { transport } = transportFor(command, args);
    const client = new Client({ name: 'halvenor-test-client', version: '1.0.0' });
    await client.connect(transport);
    const listed = await callTool(client, 'list_terminals', {});
    const terminal = listed.answer.terminals?.[0]?.id;
    const sent = await callTool(client, 'send_to_terminal', { terminal, text });
    // The shell prints later; an agent reads again until it has.
    const deadline = performance.now() + 30000;
    let read;
    do {
        read = await callTool(client, 'read_terminal', { terminal, lines: 20 });
        if (read.isError || read.answer.text.includes(awaited))
            break;
        await new Promise((resolve) => setTimeout(resolve, 50));
    } while (performance.now() < deadline);
    await client.close();
    return { listed, sent, read };
}

async function calls(count, tool, toolArgs, command, args) {
    const { transport } = transportFor(command, args, 'ignore');
    const client = new Client({ name: 'halvenor-bench-client', version: '1.0.0' });
    await client.connect(transport);
    const times = [];
    let length = 0;
    for (let i = 0; i < count; ++i) {
        const start = performance.now();
        const result = await client.callTool({ name: tool, arguments: toolArgs });
        times.push(performance.now() - start);
        length = result.content[0].text.length;
        if (result.isError)
            throw new Error(result.content[0].text);
    }
    // As many pings on the same connection, for what the tool adds to a round trip.
    const pings = [];
    for (let i = 0; i < count; ++i) {
        const start = performance.now();
        await client.ping();
        pings.push(performance.now() - start);
    }
    await client.close();
    times.sort((a, b) => a - b);
    pings.sort((a, b) => a - b);
    return { tool, calls: count, medianMs: times[Math.floor(count / 2)], minMs: times[0], maxMs: times[count - 1], answerLength: length,
             pingMedianMs: pings[Math.floor(count / 2)] };
}

async function bench(pings, command, args) {
    // The reference server greets on its standard error; only the figures matter here.
    const { transport } = transportFor(command, args, 'ignore');
    const client = new Client({ name: 'halvenor-bench-client', version: '1.0.0' });
    const connectStart = performance.now();
    await client.connect(transport);
    const connectMs = performance.now() - connectStart;
    const pingStart = performance.now();
    for (let i = 0; i < pings; ++i)
        await client.ping();
    const pingTotalMs = performance.now() - pingStart;
    await client.close();
    return { connectMs, pings, pingMicroseconds: (pingTotalMs * 1000) / pings };
}

const [mode, ...rest] = process.argv.slice(2);
try {
    let report;
    if (mode === 'check' && rest.length >= 1)
        report = await check(rest[0], rest.slice(1));
    else if (mode === 'edit' && rest.length >= 1)
        report = await edit(rest[0], rest.slice(1));
    else if (mode === 'terminals' && rest.length >= 3)
        report = await terminals(rest[0], rest[1], rest[2], rest.slice(3));
    else if (mode === 'calls' && rest.length >= 4)
        report = await calls(Number(rest[0]), rest[1], JSON.parse(rest[2]), rest[3], rest.slice(4));
    else if (mode === 'bench' && rest.length >= 2)
        report = await bench(Number(rest[0]), rest[1], rest.slice(2));
    else
        throw new Error('usage: client.mjs check|edit <command> [args…] | terminals <text> <awaited> <command> [args…] | '
                        + 'calls <count> <tool> <JSON> <command> [args…] | bench <pings> <command> [args…]');
    process.stdout.write(JSON.stringify(report) + '\n');
    process.exit(0);
} catch (error) {
    process.stderr.write(`${error.stack ?? error}\n`);
    process.exit(1);
}
