// What the first script holds: the files and packages that main.tsx reaches through imports that
// run when it does (not type-only ones, not `import()`). The first screen is drawn from these
// alone; a file that pulled in the service's records, zod's schemas or the toasts' and tooltips'
// primitives would make every start read and run them before its first frame.
import { existsSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const SRC = fileURLToPath(new URL("..", import.meta.url));

// `import "x"`, `import a, { b } from "x"`, `import * as n from "x"`, `export { a } from "x"`,
// `export * from "x"`; the part between the keyword and the specifier is kept to tell type-only ones.
const STATIC = /^\s*(?:import\s*()|(?:import|export)\s+([^'";()=]*?)\s*from\s*)["']([^"']+)["']/gm;

/** Whether an import or re-export brings only types (and so is gone from the built script). */
function typeOnly(clause: string): boolean {
  if (/^type\b/.test(clause)) return true;
  const named = /^\{([^}]*)\}$/.exec(clause.trim());
  return named !== null && named[1]!.split(",").every((part) => part.trim() === "" || /^type\b/.test(part.trim()));
}

function resolveFile(from: string, specifier: string): string {
  const base = resolve(dirname(from), specifier.split("?")[0]!);
  const found = [base, `${base}.ts`, `${base}.tsx`, join(base, "index.ts"), join(base, "index.tsx")].find(
    (candidate) => existsSync(candidate) && statSync(candidate).isFile(),
  );
  if (!found) throw new Error(`${relative(SRC, from)} imports ${specifier}, which is not there`);
  return found;
}

/** The source files (relative to src) and the packages main.tsx reaches by running imports. */
function firstScript(): { files: Set<string>; packages: Set<string> } {
  const files = new Set<string>();
  const packages = new Set<string>();
  const visit = (file: string) => {
    const name = relative(SRC, file);
    if (files.has(name)) return;
    files.add(name);
    if (!/\.tsx?$/.test(file)) return;
    for (const [, sideEffect, clause, specifier] of readFileSync(file, "utf8").matchAll(STATIC)) {
      if (sideEffect === undefined && typeOnly(clause!)) continue;
      if (specifier!.startsWith(".")) visit(resolveFile(file, specifier!));
      else packages.add(specifier!);
    }
  };
  visit(join(SRC, "main.tsx"));
  return { files, packages };
}

describe("the first script", () => {
  const { files, packages } = firstScript();

  it("reaches the sign-in screen and the session", () => {
    // The walk itself: were it to miss imports, the checks below would pass for nothing.
    for (const file of ["app/boot.tsx", "account/SignInScreen.tsx", "account/session.ts", "shared/api/client.ts", "shared/ui/Toast.tsx"]) {
      expect(files).toContain(file);
    }
  });

  it("holds no records and no more of zod than its configuration", () => {
    expect(files).not.toContain("shared/api/records.ts");
    expect([...packages].filter((name) => name === "zod" || (name.startsWith("zod/") && name !== "zod/v4/core"))).toEqual([]);
  });

  it("holds neither the toasts' nor the tooltips' primitives", () => {
    expect([...packages].filter((name) => name === "radix-ui" || name.startsWith("@radix-ui/"))).toEqual([]);
    expect(files).not.toContain("shared/ui/Tooltip.tsx");
    expect(files).not.toContain("shared/ui/ToastStack.tsx");
  });
});
