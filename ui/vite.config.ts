import { readFileSync } from "node:fs";
import { minifySync, type Plugin, type Rolldown } from "vite";
import { defineConfig } from "vitest/config";

// The service base URL is one build setting, CMake's VELLORAN_SERVICE_URL: a built interface names
// this slot, which the host's build fills when it embeds the assets, beside the policy and the
// update endpoint that name the same URL. Tests run against the default.
const SERVICE_URL_SLOT = "@VELLORAN_SERVICE_URL@";
const TEST_SERVICE_URL = "http://localhost:4000";

/**
 * The sandbox engine compiles chai and the prelude from source in every script run, and its
 * compile time grows with the text, so both are minified wherever they are imported as text.
 * Function and class names are kept: chai's messages and the prelude's errors show them.
 */
function minifiedSandboxSources(): Plugin {
  const sources = ["/node_modules/chai/chai.js", "/src/scripts/prelude.js"];
  return {
    name: "velloran-minified-sandbox-sources",
    enforce: "pre",
    load(id) {
      const [file, query] = id.split("?", 2);
      if (query !== "raw" || !file || !sources.some((end) => file.endsWith(end))) return null;
      const keepNames = { function: true, class: true };
      const result = minifySync(file, readFileSync(file, "utf8"), {
        compress: { keepNames },
        mangle: { keepNames },
      });
      if (result.errors.length > 0) throw new Error(`${file}: ${result.errors[0]?.message ?? "minify failed"}`);
      return `export default ${JSON.stringify(result.code)};`;
    },
  };
}

/**
 * Bundler warnings that are no news, so that a real one stands out. React libraries mark their
 * modules "use client" for server-rendering frameworks; in a bundle for one page the directive
 * means nothing and is dropped, which is right.
 */
const quietKnownWarnings: NonNullable<Rolldown.InputOptions["onwarn"]> = (warning, warn) => {
  const fromLibrary = warning.id?.includes("/node_modules/") === true;
  if (warning.code === "MODULE_LEVEL_DIRECTIVE" && fromLibrary && /["']use client["']/.test(warning.message)) return;
  warn(warning);
};

export default defineConfig(({ command }) => ({
  base: "/",
  plugins: [minifiedSandboxSources()],
  define: {
    __VL_SERVICE_URL__: JSON.stringify(command === "build" ? SERVICE_URL_SLOT : TEST_SERVICE_URL),
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsDir: "assets",
    target: "es2022",
    // Every asset is served from the table compiled into the host; nothing may be inlined as a
    // data: URL that the policy would refuse for scripts.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    // The largest chunks are the first screen's code (about 575 kB: React DOM, zod, the router,
    // the session and the root's deep-link and update handling; every other screen loads on its
    // own) and libsodium with its WebAssembly inside (534 kB, one module that cannot be split). A
    // chunk past this is news.
    chunkSizeWarningLimit: 580,
    rolldownOptions: { onwarn: quietKnownWarnings },
  },
  // Worker bundles take their own plugins; the script worker imports both sources.
  worker: {
    format: "es",
    plugins: () => [minifiedSandboxSources()],
    // The engine library loads parts of itself with dynamic imports. Split apart, one of them
    // would import the script worker's own chunk, which the web view then evaluates a second
    // time inside the worker: a second runner, with its own engine, that takes over the worker's
    // messages. In one chunk of their own they load once, with the worker.
    rolldownOptions: { output: { codeSplitting: { groups: [{ name: "engine", test: /[\\/]node_modules[\\/](quickjs-emscripten-core|@jitl)[\\/]/ }] } } },
  },
  test: {
    environment: "node",
    include: ["src/**/*.test.{ts,tsx}"],
    testTimeout: 20000,
    setupFiles: ["src/testSetup.ts"],
  },
}));
