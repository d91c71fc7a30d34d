// Runs VELKA's WebAssembly module under Node's WASI, on this process's
// standard input and output, and exits with the module's status:
//   node velka.mjs [module]
// The module is velka.wasm beside this script unless named.
import { readFile } from 'node:fs/promises';
import v8 from 'node:v8';

// Node 20 crashes in fd_read, once many megabytes have been read, through
// V8's fast calls into its WASI; the ordinary calls are safe.
v8.setFlagsFromString('--no-turbo-fast-api-calls');

// The global process serves: importing node:process reads every property of
// process, process.stdin among them, which leaves standard input
// non-blocking, and the game would spin while it waits for an answer.
// Node warns that WASI is experimental, on standard error, which is the
// game's own: that one warning is left out.
const warn = process.emitWarning;
process.emitWarning = (warning, ...rest) => {
  const type = typeof rest[0] === 'string' ? rest[0] : rest[0]?.type;
  if (type !== 'ExperimentalWarning') {
    warn.call(process, warning, ...rest);
  }
};
const { WASI } = await import('node:wasi');

const path = process.argv[2] ?? new URL('velka.wasm', import.meta.url);
const wasi = new WASI({ version: 'preview1', args: ['velka'], env: {}, returnOnExit: true });
const module = await WebAssembly.compile(await readFile(path));
const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
process.exitCode = wasi.start(instance);
