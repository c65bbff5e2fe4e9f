// The engine variant used in the web view: the compiled engine is one of our own assets, so the
// page's policy admits it, and it is fetched from there rather than inlined.
import { newVariant, type QuickJSSyncVariant } from "quickjs-emscripten-core";
import RELEASE_SYNC from "@jitl/quickjs-wasmfile-release-sync";
import wasmUrl from "@jitl/quickjs-wasmfile-release-sync/wasm?url";

export const BROWSER_ENGINE_VARIANT: QuickJSSyncVariant = newVariant(RELEASE_SYNC, { wasmLocation: wasmUrl });
