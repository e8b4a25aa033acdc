// Makes the README's picture of the demo page: the page in headless Chromium
// with an image open, screenshot, reduced to 16 grey levels so that the
// committed PNG stays small.
//
//   node readme-screenshot.mjs DEMO_DIR IMAGE OUT.png
import { writeFileSync } from 'node:fs';
import { serveFolder, launchChromium, requireFile } from './harness.mjs';

const [demoDir, imagePath, outPath] = process.argv.slice(2);
if (!outPath) {
  console.error('usage: readme-screenshot.mjs DEMO_DIR IMAGE OUT.png');
  process.exit(2);
}
requireFile(imagePath);
const server = await serveFolder(demoDir);
const browser = await launchChromium();
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 960, height: 600 });
  await page.goto(server.url);
  await (await page.$('#file')).uploadFile(imagePath);
  await page.waitForFunction(() => Number(document.body.dataset.runs) >= 1, { timeout: 60000 });
  const shot = (await page.screenshot({ encoding: 'base64' })).toString();
  const small = await page.evaluate(async (shot) => {
    const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${shot}`)).blob());
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const data = context.getImageData(0, 0, bitmap.width, bitmap.height);
    const p = data.data;
    for (let i = 0; i < p.length; i += 4) {
      const grey = Math.round(((306 * p[i] + 601 * p[i + 1] + 117 * p[i + 2]) >> 10) / 17) * 17;
      p[i] = p[i + 1] = p[i + 2] = grey;
    }
    context.putImageData(data, 0, 0);
    const blob = await canvas.convertToBlob({ type: 'image/png' });
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }, shot);
  writeFileSync(outPath, Buffer.from(small, 'base64'));
  console.log(`${outPath}: ${Buffer.from(small, 'base64').length} bytes`);
} finally {
  await browser.close();
  server.close();
}
