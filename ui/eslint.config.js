import { readFileSync } from "node:fs";
import { join } from "node:path";
import js from "@eslint/js";
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";

// Layers of the interface, lowest first (layers.json): a folder may import only the folders below
// it, and the cores (the request model, scripts, transfer, sync, crypto) import no React; their
// screens live in workspace/. The message names what is allowed so a refused import explains
// itself. This rule sees static imports and re-exports; src/layers.test.ts checks the same order
// over every import, dynamic ones included, and that no files import each other in a ring.
const { order: ORDER, cores: CORES } = JSON.parse(readFileSync(join(import.meta.dirname, "layers.json"), "utf8"));
const REACT = ["react", "react-dom", "react-router-dom", "react-markdown", "radix-ui", "lucide-react", "@tanstack/react-query", "@testing-library/react"];

function layerRule(folder) {
  const below = ORDER.slice(0, ORDER.indexOf(folder));
  const allowed = `src/${folder} may import only: ${below.join(", ") || "nothing of ours"}.`;
  const patterns = ORDER.filter((f) => !below.includes(f) && f !== folder).map((f) => ({ group: [`**/${f}`, `**/${f}/**`], message: allowed }));
  if (CORES.includes(folder)) {
    const noReact = `src/${folder} holds the model and its algorithms and imports no React; its screens live in src/workspace.`;
    patterns.push({ group: REACT.flatMap((name) => [name, `${name}/**`]), message: noReact });
  }
  return {
    files: [`src/${folder}/**/*.{ts,tsx}`],
    rules: { "no-restricted-imports": ["error", { patterns }] },
  };
}

export default tseslint.config(
  { ignores: ["dist/**", "node_modules/**"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    plugins: { "react-hooks": reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      "no-eval": "error",
      "no-new-func": "error",
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
    },
  },
  ...ORDER.map(layerRule),
  // Rules that read the types, for the product code: a promise nobody awaits or catches drops its
  // rejection, a promise handed where a plain callback is expected does the same, and a switch over
  // a closed set must name every member (or end in a never check) so a new member can't slip by.
  // Tests are left out: they await through their own runner, and type-aware parsing doubles the
  // lint's time.
  {
    files: ["src/**/*.{ts,tsx}"],
    ignores: ["src/**/*.test.{ts,tsx}", "src/**/*testkit.{ts,tsx}", "src/testSetup.ts"],
    languageOptions: { parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname } },
    rules: {
      "@typescript-eslint/no-floating-promises": "error",
      "@typescript-eslint/no-misused-promises": "error",
      "@typescript-eslint/switch-exhaustiveness-check": "error",
    },
  },
);
