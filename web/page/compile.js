// Downloading and compiling the game's module, with failures said in words.

// Downloads the module at url, once, and compiles it as it comes; where the
// server does not call it application/wasm, once it has come (the
// response is not copied for it, so that the browser streams it to the
// compiler itself). Throws an error that says in words what failed.
export async function compile(url) {
  let response;
  try {
    response = await fetch(url);
  } catch {
    throw new Error(`could not download ${url}: no answer from the server`);
  }
  if (!response.ok) {
    throw new Error(`could not download ${url}: ${response.status} ${response.statusText}`.trimEnd());
  }
  try {
    return await (response.headers.get('Content-Type')?.startsWith('application/wasm')
      ? WebAssembly.compileStreaming(response)
      : WebAssembly.compile(await response.arrayBuffer()));
  } catch (error) {
    throw new Error(`${url} is not a game this browser can run (${error.message})`);
  }
}
