// Reads each channel file given as one column of unsigned 16-bit integers (no header)
// into a table of an in-memory DuckDB database, for bench/compare-loaders.
// Usage: node duckdb-load.mjs PACKAGES_DIR FILE...
import { createRequire } from "node:module";
import { join } from "node:path";

const [packages, ...files] = process.argv.slice(2);
// The packages live in the benchmark's own folder, not beside this script.
const require = createRequire(join(packages, "package.json"));
const { DuckDBInstance } = require("@duckdb/node-api");

const quoted = (text) => `'${text.replaceAll("'", "''")}'`;
const instance = await DuckDBInstance.create(":memory:");
const connection = await instance.connect();
const start = process.hrtime.bigint();
for (const [n, file] of files.entries()) {
  // A fixed column type, as the other loaders are given, so no time goes to sniffing.
  await connection.run(`CREATE TABLE c${n} AS SELECT * FROM read_csv(${quoted(file)}, ` +
    "header = false, auto_detect = false, delim = ',', columns = {'v': 'USMALLINT'})");
}
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
let samples = 0;
for (const n of files.keys()) {
  const reader = await connection.runAndReadAll(`SELECT count(*) FROM c${n}`);
  samples += Number(reader.getRows()[0][0]);
}
console.log(`load ${seconds.toFixed(6)}`);
console.log(`samples ${samples}`);
