// Measures the built page in Chromium: time from navigation start to the first animation frame
// after the panel is in the document, first contentful paint, and the asset sizes.
// Usage: node tools/first-frame.mjs [RUNS]
import { readdir, readFile } from "node:fs/promises";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { distDir, launchBrowser, serveDist } from "../tests/browser/harness.mjs";

const runs = Number(process.argv[2] ?? 7);

for (const name of await readdir(join(distDir, "assets"))) {
  const bytes = await readFile(join(distDir, "assets", name));
  console.log(`${name}: ${bytes.length} bytes, ${gzipSync(bytes, { level: 9 }).length} gzip`);
}

// Runs before the page: notes the first frame drawn once #plugin exists.
const probe = () => {
  const observer = new MutationObserver(() => {
    if (!document.getElementById("plugin")) return;
    observer.disconnect();
    requestAnimationFrame(() => {
      window.firstFrame = performance.now();
    });
  });
  observer.observe(document, { childList: true, subtree: true });
};

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const server = await serveDist();
const browser = await launchBrowser();
const frames = [];
const paints = [];
const responses = [];
const dcls = [];
try {
  for (let i = 0; i < runs; i++) {
    const page = await browser.newPage();
    await page.addInitScript(`(${probe.toString()})()`);
    await page.goto(server.url);
    await page.waitForFunction(() => window.firstFrame !== undefined);
    const t = await page.evaluate(() => ({
      frame: window.firstFrame,
      response: performance.getEntriesByType("navigation")[0].responseEnd,
      dcl: performance.getEntriesByType("navigation")[0].domContentLoadedEventEnd,
      fcp: performance.getEntriesByType("paint").find((e) => e.name === "first-contentful-paint")?.startTime ?? NaN,
    }));
    frames.push(t.frame);
    paints.push(t.fcp);
    responses.push(t.response);
    dcls.push(t.dcl);
    await page.close();
  }
} finally {
  await browser.close();
  await server.close();
}
console.log(
  `first frame with the panel: median ${median(frames).toFixed(1)} ms (${frames.map((f) => f.toFixed(1)).join(", ")})`,
);
console.log(
  `document received: median ${median(responses).toFixed(1)} ms; DOMContentLoaded done: median ${median(dcls).toFixed(1)} ms`,
);
console.log(`first contentful paint: median ${median(paints).toFixed(1)} ms`);
