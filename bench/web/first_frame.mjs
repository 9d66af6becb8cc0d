// The web bundle's figures: its size on disk (wasm, js, page and assets) and the time from navigation
// to the first frame handed to the browser, in headless Chromium on this machine (landscape phone
// viewport, WebGL on SwiftShader), over fresh page loads. Prints one JSON object.
//   node bench/web/first_frame.mjs [loads]      (after cmake --build --preset web)
import fs from 'node:fs';
import path from 'node:path';
import { bundleDir, launch, openPage, serve } from '../../tests/web/harness.mjs';

const loads = Number(process.argv[2] || 10);

function sizeOf(dir) {
  let bytes = 0;
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, entry.name);
    bytes += entry.isDirectory() ? sizeOf(p) : fs.statSync(p).size;
  }
  return bytes;
}

const server = await serve();
const browser = await launch();
const firstFrames = [], mains = [];
for (let i = 0; i < loads; ++i) {
  // A fresh context each time: nothing cached, an empty localStorage.
  const { context, page } = await openPage(browser, server.url);
  await page.waitForFunction(() => Module.zozi && Module.zozi.firstFrameMs !== null, null, { timeout: 20000 });
  const [first, main] = await page.evaluate(() => [Module.zozi.firstFrameMs, Module.zozi.startMs]);
  firstFrames.push(first);
  mains.push(main);  // main() starts: the wasm compiled and the files fetched
  await context.close();
}
await browser.close();
await server.close();

const median = (v) => Math.round([...v].sort((a, b) => a - b)[Math.floor((v.length - 1) / 2)]);
const sorted = [...firstFrames].sort((a, b) => a - b);
console.log(JSON.stringify({
  bundle_bytes: sizeOf(bundleDir),
  loads,
  main_start_ms_median: median(mains),
  first_frame_ms_median: median(firstFrames),
  first_frame_ms_max: Math.round(sorted[sorted.length - 1]),
  first_frame_ms_first_load: Math.round(firstFrames[0]),
}));
