// Reads each channel file given as one column of unsigned 16-bit integers (no header)
// into memory with nodejs-polars, for bench/compare-loaders.
// Usage: node polars-load.mjs PACKAGES_DIR FILE.csv...
// Polars treats a string that does not end in .csv as CSV text rather than a path, so
// the files given are .csv links to the channel files.
import { createRequire } from "node:module";
import { join } from "node:path";

const [packages, ...files] = process.argv.slice(2);
// The packages live in the benchmark's own folder, not beside this script.
const require = createRequire(join(packages, "package.json"));
const pl = require("nodejs-polars");

const start = process.hrtime.bigint();
const frames = files.map((file) =>
  pl.readCSV(file, { hasHeader: false, schema: { v: pl.UInt16 } }));
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
let samples = 0;
for (const frame of frames)
  samples += frame.height;
console.log(`load ${seconds.toFixed(6)}`);
console.log(`samples ${samples}`);
