// The engine as the web view loads it: the compiled engine is one of our own assets, so the
// page's policy admits it. It is fetched and compiled once; every engine instance shares it.
import RELEASE_SYNC from "@jitl/quickjs-wasmfile-release-sync";
import wasmUrl from "@jitl/quickjs-wasmfile-release-sync/wasm?url";
import { compileOnce, type EngineVariant } from "./engine";

export const BROWSER_ENGINE_VARIANT: EngineVariant = {
  variant: RELEASE_SYNC,
  compiled: compileOnce(async () => {
    const response = await fetch(wasmUrl, { credentials: "same-origin" });
    if (!response.ok) throw new Error(`The script engine could not be loaded (${response.status})`);
    return response.arrayBuffer();
  }),
};
