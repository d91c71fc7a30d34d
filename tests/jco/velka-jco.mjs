// Runs VELKA's module as a WASI 0.2 component on this process's standard
// input and output, through the Bytecode Alliance's jco and its Node shim: a
// second WASI engine for the tests, beside Node's own.
//   node velka-jco.mjs build/.../jco/velka.js
// The component is velka.wasm wrapped by `jco new --wasi-command` and turned
// into JavaScript by `jco transpile --instantiation sync` (the build does both).
import { readFileSync } from 'node:fs';
import process from 'node:process';
import { pathToFileURL } from 'node:url';
import { WASIShim } from '@bytecodealliance/preview2-shim/instantiation';

const component = pathToFileURL(process.argv[2]);
const { instantiate } = await import(component);
const core = (name) => new WebAssembly.Module(readFileSync(new URL(name, component)));
const instance = instantiate(core, new WASIShim().getImportObject());
// The game's exit status comes through the shim's exit, which ends the
// process; a run that returns has ended with 0.
instance.run.run();
