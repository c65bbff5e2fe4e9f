import { defineConfig } from "vitest/config";

// The service base URL is a build setting; the host's content-security policy names the same one.
const serviceUrl = process.env.VELLORAN_SERVICE_URL ?? "http://localhost:4000";

export default defineConfig({
  base: "/",
  define: {
    __VL_SERVICE_URL__: JSON.stringify(serviceUrl),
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
  },
  worker: { format: "es" },
  test: {
    environment: "node",
    include: ["src/**/*.test.{ts,tsx}"],
    testTimeout: 20000,
  },
});
