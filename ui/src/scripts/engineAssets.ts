// The engine's own assets, the compiled engine and the image every run starts from. They load
// apart from the engine library's code, so that a script worker can start fetching them before
// the rest of its code has arrived. Both are ours, so the page's policy admits them.
import wasmUrl from "@jitl/quickjs-wasmfile-release-sync/wasm?url";
import imageUrl from "virtual:velloran-engine-image";
import { loadOnce } from "./loadOnce";

async function asset(url: string): Promise<ArrayBuffer> {
  const response = await fetch(url, { credentials: "same-origin" });
  if (!response.ok) throw new Error(`The script engine could not be loaded (${response.status})`);
  return response.arrayBuffer();
}

/** The engine, fetched and compiled once: every engine instance shares it. */
export const compiledEngine = loadOnce(async () => WebAssembly.compile(await asset(wasmUrl)));

/** The image file the build made (see imageBuild.ts). */
export const engineImageFile = loadOnce(() => asset(imageUrl));

/** Starts loading both; a failure shows when they are used. */
export function startEngineAssets(): void {
  compiledEngine().catch(() => undefined);
  engineImageFile().catch(() => undefined);
}
