// Only loaded when the web view is driven by automation (the program was started with
// `--automation`): lets end-to-end tests run scripts through the application's own runner,
// before any screen sends requests with scripts. Sends are refused here.
import { getScriptRunner } from "./runner";
import type { ScriptInput, ScriptOutput } from "./types";

declare global {
  interface Window {
    __vlRunScript?: (input: ScriptInput) => Promise<ScriptOutput>;
  }
}

export function exposeScriptRunner(): void {
  window.__vlRunScript = async (input) =>
    (await getScriptRunner()).run(input, {
      sendRequest: async () => ({ ok: false, error: "sending is not available here" }),
    });
}
