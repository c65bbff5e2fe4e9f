import { readFileSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import RELEASE_SYNC from "@jitl/quickjs-wasmfile-release-sync";
import { minifySync, type Plugin, type Rolldown } from "vite";
import { defineConfig } from "vitest/config";
// The files the config loads itself are named whole, as Node resolves them.
import { compileOnce } from "./src/scripts/engine.ts";
import { encodeImage } from "./src/scripts/engineImage.ts";
import { buildImage, loadImageEngine } from "./src/scripts/imageBuild.ts";

// The service base URL is one build setting, CMake's VELLORAN_SERVICE_URL: a built interface names
// this slot, which the host's build fills when it embeds the assets, beside the policy and the
// update endpoint that name the same URL. Tests run against the default.
const SERVICE_URL_SLOT = "@VELLORAN_SERVICE_URL@";
const TEST_SERVICE_URL = "http://localhost:4000";

const CHAI_FILE = "/node_modules/chai/chai.js";
const PRELUDE_FILE = "/src/scripts/prelude.js";

/**
 * chai and the prelude, minified as the sandbox evaluates them. Function and class names are
 * kept: chai's messages and the prelude's errors show them.
 */
function minifiedSandboxSource(file: string): string {
  const keepNames = { function: true, class: true };
  const result = minifySync(file, readFileSync(file, "utf8"), { compress: { keepNames }, mangle: { keepNames } });
  if (result.errors.length > 0) throw new Error(`${file}: ${result.errors[0]?.message ?? "minify failed"}`);
  return result.code;
}

/** Both sources, minified, wherever they are imported as text (the tests make images of their own from them). */
function minifiedSandboxSources(): Plugin {
  return {
    name: "velloran-minified-sandbox-sources",
    enforce: "pre",
    load(id) {
      const [file, query] = id.split("?", 2);
      if (query !== "raw" || !file || ![CHAI_FILE, PRELUDE_FILE].some((end) => file.endsWith(end))) return null;
      return `export default ${JSON.stringify(minifiedSandboxSource(file))};`;
    },
  };
}

const ENGINE_IMAGE_ID = "virtual:velloran-engine-image";

/**
 * The image every script run starts from, made here from our own engine build, chai and the
 * prelude (see src/scripts/imageBuild.ts), and shipped as an asset: the module answers its URL.
 */
function engineImageAsset(): Plugin {
  const resolved = `\0${ENGINE_IMAGE_ID}`;
  let image: Promise<Uint8Array> | undefined;
  const make = async () => {
    const root = dirname(fileURLToPath(import.meta.url));
    const wasm = createRequire(import.meta.url).resolve("@jitl/quickjs-wasmfile-release-sync/wasm");
    const module = await loadImageEngine({ variant: RELEASE_SYNC, compiled: compileOnce(() => readFile(wasm)) });
    const source = (file: string) => minifiedSandboxSource(join(root, file));
    return encodeImage(buildImage(module, source(CHAI_FILE), source(PRELUDE_FILE)));
  };
  return {
    name: "velloran-engine-image",
    apply: "build",
    resolveId: (id) => (id === ENGINE_IMAGE_ID ? resolved : null),
    async load(id) {
      if (id !== resolved) return null;
      image ??= make();
      const reference = this.emitFile({ type: "asset", name: "engine-image.bin", source: await image });
      return `export default import.meta.ROLLUP_FILE_URL_${reference};`;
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
  plugins: [minifiedSandboxSources(), engineImageAsset()],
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
    // The largest chunk is libsodium with its WebAssembly inside (534 kB, one module that cannot
    // be split); the first screen's code is about 410 kB (React DOM, the router, the query cache,
    // the session and the root's deep-link and update handling; the records, zod's schemas and
    // every other screen load on their own). A chunk past this is news.
    chunkSizeWarningLimit: 580,
    rolldownOptions: { onwarn: quietKnownWarnings },
  },
  // Worker bundles take their own plugins; the script worker imports the engine image.
  worker: {
    format: "es",
    plugins: () => [engineImageAsset()],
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
