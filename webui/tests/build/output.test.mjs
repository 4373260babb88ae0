// The build output that the plug-in's archive is packed from: exactly one document, one script,
// one style sheet and four fonts, with hashed names that the document and style sheet refer to.
import assert from "node:assert/strict";
import { readdir, readFile } from "node:fs/promises";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, it } from "node:test";

const webDir = fileURLToPath(new URL("../../", import.meta.url));
const dist = join(webDir, "dist");

const ASSET_NAMES = [
  /^index-[0-9a-f]{8}\.js$/,
  /^index-[0-9a-f]{8}\.css$/,
  /^Archivo-400-latin-[0-9a-f]{8}\.woff2$/,
  /^SpaceMono-400-latin-[0-9a-f]{8}\.woff2$/,
  /^SpaceMono-700-latin-[0-9a-f]{8}\.woff2$/,
  /^SpaceGrotesk-500-latin-[0-9a-f]{8}\.woff2$/,
];

describe("build output", () => {
  it("holds index.html and the six hashed assets, nothing else", async () => {
    assert.deepEqual(await readdir(dist), ["assets", "index.html"]);
    const assets = await readdir(join(dist, "assets"));
    assert.equal(assets.length, ASSET_NAMES.length, assets.join());
    for (const pattern of ASSET_NAMES) assert.equal(assets.filter((a) => pattern.test(a)).length, 1, `${pattern}`);
  });

  it("refers to the script and style sheet by absolute paths, with crossorigin", async () => {
    const html = await readFile(join(dist, "index.html"), "utf8");
    const assets = await readdir(join(dist, "assets"));
    const script = html.match(/<script type="module" crossorigin src="\/assets\/(index-[0-9a-f]{8}\.js)"><\/script>/);
    const style = html.match(/<link rel="stylesheet" crossorigin href="\/assets\/(index-[0-9a-f]{8}\.css)">/);
    assert.ok(script && assets.includes(script[1]), "script reference");
    assert.ok(style && assets.includes(style[1]), "style sheet reference");
    assert.match(html, /^<!doctype html>\s*<html lang="en">/);
    assert.match(html, /<body>\s*<div id="root"><\/div>\s*<\/body>/);
  });

  it("asks for the four fonts from the head before the script and style sheet: the page's first requests", async () => {
    const html = await readFile(join(dist, "index.html"), "utf8");
    const assets = await readdir(join(dist, "assets"));
    const fonts = [
      ...html.matchAll(/<link rel="preload" href="\/assets\/([^"]+)" as="font" type="font\/woff2" crossorigin>/g),
    ];
    assert.deepEqual(
      fonts.map((m) => m[1]),
      assets.filter((a) => a.endsWith(".woff2")),
    );
    assert.ok(html.indexOf("</title>") < fonts[0].index && fonts.at(-1).index < html.indexOf("<script"));
    assert.ok(html.indexOf("<script") < html.indexOf('rel="stylesheet"'));
  });

  it("loads every font from its file under /assets/", async () => {
    const assets = await readdir(join(dist, "assets"));
    const css = await readFile(
      join(
        dist,
        "assets",
        assets.find((a) => a.endsWith(".css")),
      ),
      "utf8",
    );
    const urls = [...css.matchAll(/url\(([^)]*\.woff2)\)/g)].map((m) => m[1].replace(/["']/g, ""));
    assert.equal(urls.length, 7, "four Archivo weights, two Space Mono weights and one Space Grotesk weight");
    for (const url of urls) {
      assert.ok(url.startsWith("/assets/") && assets.includes(url.slice("/assets/".length)), url);
    }
    assert.doesNotMatch(css, /data:font|data:application\/font/);
  });

  it("has a lock file without download addresses", async () => {
    const lock = await readFile(join(webDir, "package-lock.json"), "utf8");
    assert.doesNotMatch(lock, /"resolved": "http/);
  });
});
