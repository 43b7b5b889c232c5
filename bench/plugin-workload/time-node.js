// Runs the shared workload in node once (after one warm-up) and prints its time in ms.
const fs = require("fs");
const path = require("path");
const source = fs.readFileSync(path.join(__dirname, "workload.js"), "utf8");
const workload = new Function(source + "\nreturn workload;")();
workload();
const start = process.hrtime.bigint();
const result = workload();
const elapsed = Number(process.hrtime.bigint() - start) / 1e6;
console.log(elapsed + " " + result);
