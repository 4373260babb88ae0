// Shared set-up of the browser tests: a static server for the built page on 127.0.0.1 and
// Debian's Chromium driven through playwright-core with a fresh profile.
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before } from "node:test";
import { chromium } from "playwright-core";

export const distDir = fileURLToPath(new URL("../../dist/", import.meta.url));

const MIME = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".woff2": "font/woff2",
};

/** Serves dist/ the way the plug-in does: "/" is index.html, unknown paths are 404. */
export async function serveDist(dir = distDir) {
  const server = createServer(async (req, res) => {
    const path = new URL(req.url, "http://localhost").pathname;
    const file = path === "/" ? "index.html" : normalize(path.slice(1));
    if (file.startsWith("..")) {
      res.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(join(dir, file));
      res.writeHead(200, { "content-type": MIME[extname(file)] ?? "application/octet-stream" }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/`, close: () => new Promise((resolve) => server.close(resolve)) };
}

export const CHROMIUM = process.env.CHROMIUM || "/usr/bin/chromium";

const ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/** Chromium with a profile of its own that is deleted on close. */
export async function launchBrowser() {
  const profile = await mkdtemp(join(tmpdir(), "marvokin-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: ARGS,
    viewport: { width: 620, height: 380 },
  });
  return {
    context,
    async newPage(viewport = { width: 620, height: 380 }) {
      const page = await context.newPage();
      await page.setViewportSize(viewport);
      return page;
    },
    async close() {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

/**
 * Opens the page and waits until the panel has rendered and the fonts are loaded. Script errors
 * and console errors of the page are collected in page.errors (the browser's own favicon request
 * aside).
 */
export async function openPanel(page, url) {
  page.errors = [];
  page.on("pageerror", (e) => page.errors.push(String(e)));
  // Chromium asks for /favicon.ico by itself some time after the load; the page has none, and
  // the plug-in answers that request with 404 as well.
  const ownRequest = (m) => m.location().url?.endsWith("/favicon.ico");
  page.on("console", (m) => m.type() === "error" && !ownRequest(m) && page.errors.push(m.text()));
  await page.goto(url);
  await page.waitForSelector("#plugin");
  await page.evaluate(() => document.fonts.ready);
}

/**
 * The built page served and Chromium launched once for the calling test file, before its first
 * test, and both closed after its last. `panel(viewport, beforeLoad)` opens a new page on the
 * panel; `beforeLoad`, when given, prepares the page first (init scripts, request listeners).
 */
export function panelHarness() {
  let server;
  let browser;

  before(async () => {
    server = await serveDist();
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await server?.close();
  });

  return {
    async panel(viewport, beforeLoad) {
      const page = await browser.newPage(viewport);
      await beforeLoad?.(page);
      await openPanel(page, server.url);
      return page;
    },
  };
}

/**
 * Polls `check` (which may be async) until it gives a truthy value, and gives that value; after
 * `timeout` ms it throws with the last value seen. For conditions read from the test's side, as
 * page.waitForFunction is for those read inside the page: a loaded machine may take long, so the
 * deadline is generous and nothing waits a fixed time.
 */
export async function waitFor(check, { timeout = 20000, interval = 50, what = "the condition" } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`${what} did not hold within ${timeout} ms (last: ${JSON.stringify(value)})`);
    await new Promise((resolve) => setTimeout(resolve, interval));
  }
}

/**
 * Resolves once the page has run every task due within `ms` on its own clock and then drawn two
 * frames: the page's own timers fire in order, so this waits for those set before it (a stand-in's
 * delayed answers, a refresh) however late a loaded machine runs them, instead of guessing a time.
 */
export const pageIdle = (page, ms = 0) =>
  page.evaluate(
    (ms) =>
      new Promise((resolve) =>
        setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 0))), ms),
      ),
    ms,
  );
