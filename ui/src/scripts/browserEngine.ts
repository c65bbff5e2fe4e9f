// The engine as the web view loads it, from its own assets (engineAssets.ts).
import RELEASE_SYNC from "@jitl/quickjs-wasmfile-release-sync";
import type { EngineVariant } from "./engine";
import { compiledEngine, engineImageFile } from "./engineAssets";
import { decodeImage, type EngineImage } from "./engineImage";

export const BROWSER_ENGINE_VARIANT: EngineVariant = { variant: RELEASE_SYNC, compiled: compiledEngine };

/** The image the build made, with chai and the prelude evaluated. */
export async function loadShippedImage(): Promise<EngineImage> {
  return decodeImage(await engineImageFile());
}
