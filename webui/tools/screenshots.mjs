// Renders the built page in Chromium at its design size and at twice that, inside the stand-in
// bridge with the "808 GLUE" preset and steady levels, so that the pictures come out the same on
// every run. Usage: node tools/screenshots.mjs OUTPUT_DIR
import { mkdir } from "node:fs/promises";
import { join, resolve } from "node:path";
import { launchBrowser, openPanel, serveDist } from "../tests/browser/harness.mjs";
import { standInScript } from "../tests/browser/standin.mjs";

const outDir = resolve(process.argv[2] ?? "../docs");
const sizes = [
  [620, 380],
  [1240, 760],
];

await mkdir(outDir, { recursive: true });
const server = await serveDist();
const browser = await launchBrowser();
try {
  for (const [width, height] of sizes) {
    const page = await browser.newPage({ width, height });
    await page.addInitScript({ content: await standInScript() });
    await openPanel(page, server.url);
    await page.click("#next");
    await page.mouse.move(0, 0); // no hover state in the picture
    await page.evaluate(() =>
      setInterval(
        () =>
          window.standIn.levels({
            in: 0.62,
            out: 0.55,
            gr: -2.4,
            inLufsS: -16.8,
            outLufsS: -13.9,
            inLufsM: -16.2,
            outLufsM: -13.5,
            inTp: 0.66,
            outTp: 0.58,
          }),
        33,
      ),
    );
    // Long enough for the meters, the operating point and the readout to settle.
    await page.waitForTimeout(2000);
    const file = join(outDir, `page-${width}x${height}.png`);
    await page.screenshot({ path: file });
    console.log(file);
    await page.close();
  }
} finally {
  await browser.close();
  await server.close();
}
