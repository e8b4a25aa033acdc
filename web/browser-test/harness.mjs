// What the browser scripts share: a static server of one folder on
// 127.0.0.1, and Debian's Chromium, headless, driven by puppeteer-core.
import { createServer } from 'node:http';
import { execFileSync } from 'node:child_process';
import { readFileSync, existsSync, statSync } from 'node:fs';
import { extname, join, resolve, sep } from 'node:path';
import puppeteer from 'puppeteer-core';

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };

// Serves the folder's files, nothing outside it, on a free port. Returns
// { url, close }.
export async function serveFolder(folder) {
  const root = resolve(folder);
  const server = createServer((request, response) => {
    const path = resolve(root, '.' + decodeURIComponent(new URL(request.url, 'http://x').pathname));
    const file = path === root || path.endsWith(sep) ? join(path, 'index.html') : path;
    if (!file.startsWith(root + sep) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() };
}

export class ChromiumCannotStart extends Error {}

// The Chromium on PATH, headless; never a downloaded browser. The sandbox
// cannot work for root; elsewhere it stays on.
export async function launchChromium() {
  let executablePath;
  try {
    executablePath = execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'],
      { encoding: 'utf8' }).trim();
  } catch {
    throw new ChromiumCannotStart('no chromium on PATH');
  }
  try {
    return await puppeteer.launch({
      executablePath,
      headless: true,
      args: [...(process.getuid?.() === 0 ? ['--no-sandbox'] : []), '--disable-dev-shm-usage'],
    });
  } catch (e) {
    throw new ChromiumCannotStart(`${executablePath}: ${e.message.split('\n')[0]}`);
  }
}

// Exits with status 2 unless the file exists (a missing upload would only
// make the page wait).
export function requireFile(path) {
  if (!existsSync(path)) {
    console.error(`no such file: ${path}`);
    process.exit(2);
  }
}
