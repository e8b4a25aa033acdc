// Loads the WebAssembly module. Its bytes are read here and handed over
// (fs under Node, fetch in browsers and workers), so that the generated
// loader never has to find the file itself.
import createLocalThreshModule from '../dist/localthresh-core.js';

const wasmUrl = new URL('../dist/localthresh-core.wasm', import.meta.url);

async function wasmBytes() {
  if (wasmUrl.protocol === 'file:' && typeof process === 'object' && process.versions?.node) {
    const { readFile } = await import('node:fs/promises');
    return readFile(wasmUrl);
  }
  const response = await fetch(wasmUrl);
  if (!response.ok) throw new Error(`cannot load ${wasmUrl}: HTTP ${response.status}`);
  return new Uint8Array(await response.arrayBuffer());
}

export async function loadCore() {
  return createLocalThreshModule({ wasmBinary: await wasmBytes() });
}
