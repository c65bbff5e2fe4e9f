// The folders' order over the source itself: every import points down the order (dynamic and
// mocked ones too, which the lint doesn't see), no files import each other in a ring, and the
// lint refuses an import against the order with a message that names what is allowed.
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { ESLint } from "eslint";
import { describe, expect, it } from "vitest";
import layers from "../layers.json";

const UI = fileURLToPath(new URL("..", import.meta.url));
const SRC = join(UI, "src");
const { order: ORDER } = layers;

function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sourceFiles(path);
    return /\.tsx?$/.test(name) ? [path] : [];
  });
}

// Static imports and re-exports, `import("…")`, `vi.mock("…")` and `new URL("…", import.meta.url)`.
const SPECIFIER = /(?:\bfrom\s*|\bimport\s*\(\s*|\bimport\s+|\bvi\.mock\(\s*|new URL\(\s*)["']([^"']+)["']/g;

function resolveImport(from: string, specifier: string): string | null {
  const path = specifier.split("?")[0]!;
  if (!path.startsWith(".")) return null;
  const base = resolve(dirname(from), path);
  const found = [base, `${base}.ts`, `${base}.tsx`, join(base, "index.ts"), join(base, "index.tsx")].find(
    (candidate) => existsSync(candidate) && statSync(candidate).isFile(),
  );
  return found ?? base;
}

/** The files of src (relative to it) that the text of `file` imports. */
function importsOf(file: string, text: string): string[] {
  const targets = new Set<string>();
  for (const match of text.matchAll(SPECIFIER)) {
    const target = resolveImport(file, match[1]!);
    if (target && target.startsWith(SRC + "/")) targets.add(relative(SRC, target));
  }
  return [...targets];
}

/** Each source file of src (relative to it) and the files of src it imports. */
function importGraph(): Map<string, string[]> {
  return new Map(sourceFiles(SRC).map((file) => [relative(SRC, file), importsOf(file, readFileSync(file, "utf8"))]));
}

/** The rings of files that reach one another (Tarjan's strongly connected components of two or more). */
function rings(graph: Map<string, string[]>): string[][] {
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const onStack = new Set<string>();
  const found: string[][] = [];
  const visit = (node: string) => {
    index.set(node, index.size);
    low.set(node, index.get(node)!);
    stack.push(node);
    onStack.add(node);
    for (const next of graph.get(node) ?? []) {
      if (!index.has(next)) {
        visit(next);
        low.set(node, Math.min(low.get(node)!, low.get(next)!));
      } else if (onStack.has(next)) {
        low.set(node, Math.min(low.get(node)!, index.get(next)!));
      }
    }
    if (low.get(node) === index.get(node)) {
      const ring: string[] = [];
      let member: string;
      do {
        member = stack.pop()!;
        onStack.delete(member);
        ring.push(member);
      } while (member !== node);
      if (ring.length > 1) found.push(ring.sort());
    }
  };
  for (const node of graph.keys()) if (!index.has(node)) visit(node);
  return found;
}

const folderOf = (file: string): string | null => (file.includes("/") ? file.split("/")[0]! : null);

describe("the order of the folders", () => {
  const graph = importGraph();

  it("gives every folder of src its place", () => {
    const folders = new Set([...graph.keys()].map(folderOf).filter((folder) => folder !== null));
    expect([...folders].filter((folder) => !ORDER.includes(folder)).sort()).toEqual([]);
  });

  it("has every import point to a folder below its own, so no ring runs between folders", () => {
    const upward: string[] = [];
    for (const [file, targets] of graph) {
      const from = folderOf(file);
      if (from === null) continue; // the entry and the tests' set-up sit above every folder
      for (const target of targets) {
        const to = folderOf(target);
        if (to !== from && (to === null || ORDER.indexOf(to) > ORDER.indexOf(from))) upward.push(`${file} -> ${target}`);
      }
    }
    expect(upward).toEqual([]);
  });

  it("has no files that import one another in a ring", () => {
    expect(rings(graph)).toEqual([]);
  });

  it("reads every kind of import, and only those of src", () => {
    const text = [
      'import { a } from "../shared/http";',
      'import type { B } from "./requestSpec";',
      'export * from "../sync/item";',
      'const c = () => import("../workspace/tabs");',
      'vi.mock("../shared/nextTask");',
      'new Worker(new URL("../scripts/worker.ts", import.meta.url));',
      'import prelude from "../scripts/prelude.js?raw";',
      'import { z } from "zod";',
      'import "../../service/src/index.ts";',
    ].join("\n");
    expect(importsOf(join(SRC, "request/x.ts"), text).sort()).toEqual([
      "request/requestSpec.ts",
      "scripts/prelude.js",
      "scripts/worker.ts",
      "shared/http.ts",
      "shared/nextTask.ts",
      "sync/item.ts",
      "workspace/tabs/index.ts",
    ]);
  });

  it("finds a ring where there is one", () => {
    const graph = new Map([
      ["a.ts", ["b.ts"]],
      ["b.ts", ["c.ts", "d.ts"]],
      ["c.ts", ["a.ts"]],
      ["d.ts", []],
    ]);
    expect(rings(graph)).toEqual([["a.ts", "b.ts", "c.ts"]]);
  });
});

describe("the lint's layer rule", () => {
  // The made-up files aren't in the project the type-aware rules read, so those rules stay off
  // here; a file the parser refuses shows as a message rather than as no refusal.
  const eslint = new ESLint({
    cwd: UI,
    overrideConfig: {
      files: ["src/**/*.{ts,tsx}"],
      languageOptions: { parserOptions: { projectService: false } },
      rules: {
        "@typescript-eslint/no-floating-promises": "off",
        "@typescript-eslint/no-misused-promises": "off",
        "@typescript-eslint/switch-exhaustiveness-check": "off",
      },
    },
  });
  const refusals = async (filePath: string, code: string) =>
    (await eslint.lintText(code, { filePath }))[0]!.messages
      .filter((m) => m.ruleId === "no-restricted-imports" || m.fatal)
      .map((m) => m.message);

  it.each([
    ["src/request/x.ts", 'import { tabActions } from "../workspace/tabs";', "src/request may import only: shared, platform, crypto, sync."],
    ["src/sync/x.ts", 'import type { AuthSource } from "../request/authChain";', "src/sync may import only: shared, platform, crypto."],
    ["src/shared/ui/x.ts", 'export { getServices } from "../../account/session";', "src/shared may import only: nothing of ours."],
    ["src/account/x.ts", 'import { TabBar } from "../workspace/tabs";', "src/account may import only: shared, platform, crypto, sync, request, scripts, transfer."],
    ["src/transfer/x.ts", 'import { useState } from "react";', "src/transfer holds the model and its algorithms and imports no React; its screens live in src/workspace."],
  ])("refuses in %s: %s", async (filePath, code, message) => {
    expect(await refusals(filePath, code)).toEqual([expect.stringContaining(message)]);
  });

  it.each([
    ["src/workspace/x.ts", 'import { buildRequestSpec } from "../request/requestSpec";'],
    ["src/scripts/x.ts", 'import { runPipeline } from "../request/sendPipeline";'],
    ["src/app/x.tsx", 'import { Workbench } from "../workspace/Workbench";'],
    ["src/workspace/send/x.ts", 'import { useState } from "react";'],
  ])("allows in %s: %s", async (filePath, code) => {
    expect(await refusals(filePath, code)).toEqual([]);
  });
});
