// The application's one script runner, made on first need.
import type { ScriptRunner } from "./types";
import { createWorkerScriptRunner } from "./workerRunner";
import type { ScriptWorker } from "./messages";

let appRunner: ScriptRunner | undefined;

export async function getScriptRunner(): Promise<ScriptRunner> {
  if (appRunner) return appRunner;
  if (typeof Worker === "undefined") {
    // A failed chunk load leaves no runner kept, so the next call tries again.
    const { createLocalScriptRunner } = await import("./localRunner");
    appRunner ??= createLocalScriptRunner();
    return appRunner;
  }
  appRunner = createWorkerScriptRunner(
    () => new Worker(new URL("./worker.ts", import.meta.url), { type: "module" }) as unknown as ScriptWorker,
  );
  return appRunner;
}
