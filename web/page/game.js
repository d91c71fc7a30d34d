// Runs the game's WebAssembly module as a terminal runs a program: named
// velka, with no arguments and no environment, standard input a character
// device. The page plays it so, and the build runs it so to its first read
// to make the page's first screen: one way, so that the two never differ.
import { ConsoleStdout, Fd, WASI, WASIProcExit, wasi } from '@bjorn3/browser_wasi_shim';
import * as Asyncify from 'asyncify-wasm';

// Standard input: what input.take(size) hands over, read as a terminal.
class Stdin extends Fd {
  constructor(input) {
    super();
    this.input = input;
  }

  fd_read(size) {
    return { ret: wasi.ERRNO_SUCCESS, data: this.input.take(size) };
  }

  fd_fdstat_get() {
    return { ret: wasi.ERRNO_SUCCESS, fdstat: new wasi.Fdstat(wasi.FILETYPE_CHARACTER_DEVICE, 0) };
  }
}

// Instantiates module on the system calls of imports: as it is (plain), or
// with fd_read able to wait on a promise, by JavaScript Promise
// Integration (jspi) or by Asyncify for the module Asyncify made. Returns
// the instance and its entry point, which may return a promise.
async function instantiate(module, runtime, imports) {
  if (runtime === 'jspi') {
    const suspending = { ...imports, fd_read: new WebAssembly.Suspending(imports.fd_read) };
    const instance = await WebAssembly.instantiate(module, { wasi_snapshot_preview1: suspending });
    return { instance, main: WebAssembly.promising(instance.exports._start) };
  }
  if (runtime === 'asyncify') {
    const instance = await Asyncify.instantiate(module, { wasi_snapshot_preview1: imports });
    return { instance, main: instance.exports._start };
  }
  const instance = await WebAssembly.instantiate(module, { wasi_snapshot_preview1: imports });
  return { instance, main: instance.exports._start };
}

// Instantiates the compiled module on runtime ('jspi', 'asyncify' or
// 'plain'), its standard input input: input.wait() is called before each
// read, and returns a promise to wait on before it, or nothing (or throws,
// which ends the run); input.take(size) returns the bytes read.
// output(bytes) and errors(bytes) take what it writes on each. Throws if
// the module cannot be instantiated. Returns a function that runs the
// game and returns a promise of its exit status; it throws what the game
// threw, or what input.wait threw.
export async function load(module, runtime, { input, output, errors }) {
  const shim = new WASI(['velka'], [], [new Stdin(input), new ConsoleStdout(output), new ConsoleStdout(errors)]);
  const read = shim.wasiImport.fd_read;
  // Asks again once woken: what woke it may have been forgotten meanwhile
  // (a line pasted with a Ctrl-C after it).
  const waitingRead = (fd, ...rest) => {
    const waited = fd === 0 ? input.wait() : undefined;
    return waited ? waited.then(() => waitingRead(fd, ...rest)) : read(fd, ...rest);
  };
  const { instance, main } = await instantiate(module, runtime, { ...shim.wasiImport, fd_read: waitingRead });
  shim.inst = instance;
  return async () => {
    try {
      await main();
      return 0;
    } catch (error) {
      if (error instanceof WASIProcExit) {
        return error.code;
      }
      throw error;
    }
  };
}
