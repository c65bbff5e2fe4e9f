// The engine as the web view loads it: the compiled engine and the image every run starts from
// are our own assets, so the page's policy admits them. The engine is fetched and compiled once;
// every engine instance shares it.
import RELEASE_SYNC from "@jitl/quickjs-wasmfile-release-sync";
import wasmUrl from "@jitl/quickjs-wasmfile-release-sync/wasm?url";
import imageUrl from "virtual:velloran-engine-image";
import { compileOnce, type EngineVariant } from "./engine";
import { decodeImage, type EngineImage } from "./engineImage";

async function asset(url: string): Promise<ArrayBuffer> {
  const response = await fetch(url, { credentials: "same-origin" });
  if (!response.ok) throw new Error(`The script engine could not be loaded (${response.status})`);
  return response.arrayBuffer();
}

export const BROWSER_ENGINE_VARIANT: EngineVariant = {
  variant: RELEASE_SYNC,
  compiled: compileOnce(() => asset(wasmUrl)),
};

/** The image the build made, with chai and the prelude evaluated (see imageBuild.ts). */
export async function loadShippedImage(): Promise<EngineImage> {
  return decodeImage(await asset(imageUrl));
}
