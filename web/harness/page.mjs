// What the page's tests and tools share: a plain static server for the page.
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize } from 'node:path';
import { gzipSync } from 'node:zlib';

const types = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.css': 'text/css', '.wasm': 'application/wasm', '.png': 'image/png',
  '.webmanifest': 'application/manifest+json' };

// Serves folder on the loopback address, at port if given, with no special
// headers; gzipped where the browser takes it and gzip is asked for, as a
// web host does; a file whose name ends with one of held, once release is
// called with that ending; and a file whose name ends with one of the keys
// of cut up to the end of the first place that holds its value, the rest
// once release is called with that ending. Returns the page's address, the bytes sent and
// the paths asked for so far (and a way to count afresh), release, and a
// function that stops the server and drops every connection, as a lost
// network does.
export async function serve(folder, { gzip = false, port = 0, held = [], cut = {} } = {}) {
  const zipped = new Map();
  let sent = 0;
  let asked = [];
  const releases = new Map();
  const holds = new Map([...held, ...Object.keys(cut)]
    .map((ending) => [ending, new Promise((resolve) => releases.set(ending, resolve))]));
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    asked.push(path);
    const hold = [...holds].find(([ending]) => path.endsWith(ending));
    const at = hold && cut[hold[0]];
    if (hold && at === undefined) {
      await hold[1];
    }
    try {
      const file = join(folder, path.endsWith('/') ? `${path}index.html` : path);
      let body = readFileSync(file);
      if (at !== undefined) {
        const end = body.indexOf(at) + at.length;
        response.writeHead(200, { 'Content-Type': types[extname(file)] });
        response.write(body.subarray(0, end));
        await hold[1];
        response.end(body.subarray(end));
        return;
      }
      const headers = { 'Content-Type': types[extname(path)] ?? 'text/html' };
      if (gzip && /\bgzip\b/.test(request.headers['accept-encoding'] ?? '')) {
        if (!zipped.has(file)) {
          zipped.set(file, gzipSync(body, { level: 9 }));
        }
        body = zipped.get(file);
        headers['Content-Encoding'] = 'gzip';
      }
      sent += body.length;
      response.writeHead(200, headers);
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    port: server.address().port,
    sent: () => sent,
    asked: () => asked,
    recount: () => {
      sent = 0;
      asked = [];
    },
    release: (ending) => releases.get(ending)?.(),
    close: () => {
      server.close();
      server.closeAllConnections();
    },
  };
}
