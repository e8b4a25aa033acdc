// Times the demo page on one image in headless Chromium: opens it, lets the
// page binarize it with its defaults and then with a second window, and
// reports the page's own time per run together with the longest gap between
// animation frames on the page meanwhile (a frozen page would show the whole
// run there); last, from integral images with the second window and the
// default one.
//
//   node time-page.mjs DEMO_DIR IMAGE [WINDOW]
import { serveFolder, launchChromium, requireFile } from './harness.mjs';

const [demoDir, imagePath, secondWindow = '51'] = process.argv.slice(2);
if (!imagePath) {
  console.error('usage: time-page.mjs DEMO_DIR IMAGE [WINDOW]');
  process.exit(2);
}
requireFile(imagePath);
const server = await serveFolder(demoDir);
const browser = await launchChromium();
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto(server.url);
  await page.evaluate(() => {
    window.longestFrameGap = 0;
    let last = performance.now();
    const tick = (now) => {
      window.longestFrameGap = Math.max(window.longestFrameGap, now - last);
      last = now;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  const waitForRuns = (n) => page.waitForFunction((n) => Number(document.body.dataset.runs) >= n,
    { timeout: 600000, polling: 200 }, n);
  const started = Date.now();
  await (await page.$('#file')).uploadFile(imagePath);
  await waitForRuns(1);
  const status = () => page.$eval('#status', (s) => s.textContent);
  console.log(`opened and binarized in ${Date.now() - started} ms wall time; page: ${await status()}`);
  await page.evaluate(() => { window.longestFrameGap = 0; });
  await page.$eval('#window', (w, v) => { w.value = v; w.dispatchEvent(new Event('change')); }, secondWindow);
  await waitForRuns(2);
  console.log(`page: ${await status()}`);
  console.log(`longest gap between animation frames during the second run: ` +
    `${(await page.evaluate(() => window.longestFrameGap)).toFixed(0)} ms`);
  await page.evaluate(() => { window.longestFrameGap = 0; });
  await page.select('#path', 'integral');
  await waitForRuns(3);
  console.log(`page: ${await status()}`);
  await page.$eval('#window', (w, v) => { w.value = v; w.dispatchEvent(new Event('change')); }, '37');
  await waitForRuns(4);
  console.log(`page: ${await status()}`);
  console.log(`longest gap between animation frames during those runs: ` +
    `${(await page.evaluate(() => window.longestFrameGap)).toFixed(0)} ms`);
} finally {
  await browser.close();
  server.close();
}
