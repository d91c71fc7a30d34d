// What the page's tests and tools share: a static server for the page, as
// the README says a host should serve it.
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { basename, extname, join, normalize } from 'node:path';
import { gzipSync } from 'node:zlib';

// The headers a server should send with the page's files, as the README
// gives them under "In a browser": a file's pattern and a header, a line each.
const readme = readFileSync(new URL('../../README.md', import.meta.url), 'utf8');
const hosting = readme.split(/^## /m).find((section) => section.startsWith('In a browser\n'))
  .match(/^```text\n([^]*?)^```/m)[1].trimEnd().split('\n')
  .map((line) => line.match(/^(\S+) +([^:]+): (.+)$/).slice(1));

// The types of the tools' own files that are not the page's (xterm.js's,
// which the pictures and the benchmark serve), which the README does not name.
const others = { '.mjs': 'text/javascript', '.css': 'text/css' };

// The headers the README gives for the file named.
function headersOf(name) {
  const matches = (pattern) => pattern === '*' || (pattern.startsWith('*.') ? name.endsWith(pattern.slice(1)) : name === pattern);
  const headers = Object.fromEntries(hosting.filter(([pattern]) => matches(pattern)).map(([, header, value]) => [header, value]));
  const type = others[extname(name)];
  return type && !headers['Content-Type'] ? { ...headers, 'Content-Type': type } : headers;
}

// Serves folder on the loopback address, at port if given, with the
// headers the README gives; or, where folder is an object, each of its
// folders at the path that names it ('/a/', '/games/velka/'), as copies of
// the page side by side on one site. Gzipped where the browser takes it
// and gzip is asked for, as a web host does; a file whose name ends with
// one of held, once release is called with that ending; and a file whose
// name ends with one of the keys of cut up to the end of the first place
// that holds its value, the rest once release is called with that ending.
// Returns the page's address, the bytes sent and the paths asked for so
// far (and a way to count afresh), release, and a function that stops the
// server and drops every connection, as a lost network does.
export async function serve(folder, { gzip = false, port = 0, held = [], cut = {} } = {}) {
  const folders = Object.entries(typeof folder === 'string' ? { '/': folder } : folder);
  const zipped = new Map();
  let sent = 0;
  let asked = [];
  const releases = new Map();
  const holds = new Map([...held, ...Object.keys(cut)]
    .map((ending) => [ending, new Promise((resolve) => releases.set(ending, resolve))]));
  const server = createServer(async (request, response) => {
    let path;
    try {
      path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    } catch {
      response.writeHead(400); // an address no file can have
      response.end();
      return;
    }
    asked.push(path);
    const hold = [...holds].find(([ending]) => path.endsWith(ending));
    const at = hold && cut[hold[0]];
    if (hold && at === undefined) {
      await hold[1];
    }
    try {
      // The folder at the longest path the address begins with; none is not found.
      const [mount, under] = folders.filter(([prefix]) => path.startsWith(prefix))
        .sort(([one], [other]) => other.length - one.length)[0] ?? ['/', null];
      const file = join(under, path.slice(mount.length - 1), path.endsWith('/') ? 'index.html' : '');
      let body = readFileSync(file);
      if (at !== undefined) {
        const end = body.indexOf(at) + at.length;
        response.writeHead(200, headersOf(basename(file)));
        response.write(body.subarray(0, end));
        await hold[1];
        response.end(body.subarray(end));
        return;
      }
      const headers = headersOf(basename(file));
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
