import { homedir } from "node:os";
import { join } from "node:path";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";

// JUCE's frontend bridge library comes from the JUCE tree that scripts/setup fetched; it is
// bundled from there, never copied into the repository.
const cacheHome = process.env.XDG_CACHE_HOME || join(homedir(), ".cache");
const juceDir = process.env.JUCE_DIR || join(cacheHome, "marvokin", "juce-8.0.6");
const juceFrontend = join(juceDir, "modules/juce_gui_extra/native/javascript/index.js");

// Output names the plug-in's resource table expects: one script, one style sheet and the four
// fonts, each ending in an eight-character hash without hyphens.
const fontNames: Record<string, string> = {
  "archivo-latin-400-normal.woff2": "Archivo-400-latin",
  "space-mono-latin-400-normal.woff2": "SpaceMono-400-latin",
  "space-mono-latin-700-normal.woff2": "SpaceMono-700-latin",
  "space-grotesk-latin-500-normal.woff2": "SpaceGrotesk-500-latin",
};

function assetFileName(asset: { names: string[] }): string {
  const name = asset.names[0] ?? "";
  if (name.endsWith(".css")) return "assets/index-[hash:8][extname]";
  const font = fontNames[name];
  if (font) return `assets/${font}-[hash:8][extname]`;
  return "assets/[name]-[hash:8][extname]";
}

/**
 * Asks for the fonts from the document's head, after its title and before the script and style
 * sheet, so that they are the first files the page requests: otherwise they are only requested
 * once the script has run and asks for them, and the panel waits for them.
 */
function preloadFonts(): Plugin {
  return {
    name: "marvokin-preload-fonts",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(html, context) {
        const fonts = Object.keys(context.bundle ?? {})
          .filter((file) => file.endsWith(".woff2"))
          .sort();
        const links = fonts.map(
          (file) => `    <link rel="preload" href="/${file}" as="font" type="font/woff2" crossorigin>\n`,
        );
        const at = html.indexOf("</title>") + "</title>".length;
        if (at < "</title>".length) throw new Error("index.html has no title to place the fonts after");
        return `${html.slice(0, at)}\n${links.join("").trimEnd()}${html.slice(at)}`;
      },
    },
  };
}

export default defineConfig({
  base: "/",
  resolve: {
    alias: { "juce-framework-frontend": juceFrontend },
  },
  oxc: { jsx: { runtime: "automatic" } },
  plugins: [preloadFonts()],
  build: {
    outDir: "dist",
    assetsDir: "assets",
    emptyOutDir: true,
    // Fonts must stay files: the archive serves them by name.
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: false,
    reportCompressedSize: false,
    rolldownOptions: {
      // JUCE's bridge library uses a direct eval on Android only; nothing to warn about here.
      checks: { eval: false },
      output: {
        hashCharacters: "hex",
        entryFileNames: "assets/index-[hash:8].js",
        chunkFileNames: "assets/index-[hash:8].js",
        assetFileNames: assetFileName,
      },
    },
  },
  server: { fs: { allow: [".", "../presets", juceDir] } },
  test: {
    include: ["tests/unit/**/*.test.{ts,tsx}"],
    environment: "node",
  },
});
