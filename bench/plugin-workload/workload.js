// The shared script workload: text built, split, upper-cased and joined; a regular-expression
// count; a JSON round trip of 20,000 objects; fib(27). Run as it stands by node and inside a
// plug-in context by PluginRuntimeBench.
function workload() {
    var lines = [];
    for (var i = 0; i < 100000; i++)
        lines.push("line " + i + " of the shared workload, with a few words in it");
    var text = lines.join("\n");
    var upper = text.split("\n").map(function (line) { return line.toUpperCase(); }).join("\n");
    var count = (upper.match(/WORDS?/g) || []).length;
    var objects = [];
    for (var j = 0; j < 20000; j++)
        objects.push({ id: j, name: "item " + j, tags: ["a", "b"], nested: { x: j * 2, y: "z" } });
    var round = JSON.parse(JSON.stringify(objects)).length;
    function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
    return count + round + fib(27);
}
