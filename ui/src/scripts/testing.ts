// Helpers for the tests: the real engine as Node loads it, and small inputs.
import { readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import RELEASE_SYNC from "@jitl/quickjs-wasmfile-release-sync";
import type { QuickJSWASMModule } from "quickjs-emscripten-core";
import { CHAI_SOURCE } from "./chaiSource";
import { compileOnce, loadQuickJs, type EngineVariant } from "./engine";
import { decodeImage, encodeImage, type EngineImage } from "./engineImage";
import { buildImage, loadImageEngine } from "./imageBuild";
import preludeSource from "./prelude.js?raw";
import { createScriptRunner } from "./sandbox";
import type { ScriptHost, ScriptInput, ScriptLimits, ScriptRequest, ScriptResponse, ScriptVariables } from "./types";

export const NODE_ENGINE_VARIANT: EngineVariant = {
  variant: RELEASE_SYNC,
  compiled: compileOnce(() => readFile(createRequire(import.meta.url).resolve("@jitl/quickjs-wasmfile-release-sync/wasm"))),
};

export const SANDBOX_PRELUDE: string = preludeSource;

/**
 * An image made as the build makes the shipped one, from the given chai source (or none), and
 * read back from its file as the program reads it.
 */
export async function testImage(chaiSource: string | undefined): Promise<EngineImage> {
  const image = buildImage(await loadImageEngine(NODE_ENGINE_VARIANT), chaiSource, SANDBOX_PRELUDE);
  return decodeImage(encodeImage(image).buffer as ArrayBuffer);
}

let sharedImage: Promise<EngineImage> | undefined;

/** A runner over the Node engine; every engine module it loads is added to `loaded`. */
export function nodeRunner(limits?: Partial<ScriptLimits>, loaded: QuickJSWASMModule[] = []) {
  return createScriptRunner({
    loadModule: async () => {
      const module = await loadQuickJs(NODE_ENGINE_VARIANT);
      loaded.push(module);
      return module;
    },
    // Runs never change an image, so every runner of a test file shares one.
    loadImage: () => (sharedImage ??= testImage(CHAI_SOURCE)),
    limits,
  });
}

export function sampleRequest(overrides: Partial<ScriptRequest> = {}): ScriptRequest {
  return {
    id: "req-1",
    name: "Get user",
    method: "GET",
    url: "https://api.example.com/users/1?x=1",
    headers: [
      { key: "Accept", value: "application/json" },
      { key: "X-Off", value: "off", disabled: true },
    ],
    body: { mode: "none", raw: "", urlencoded: [], formdata: [] },
    ...overrides,
  };
}

export function sampleResponse(overrides: Partial<ScriptResponse> = {}): ScriptResponse {
  return {
    code: 200,
    status: "OK",
    headers: [{ key: "Content-Type", value: "application/json" }],
    body: '{"id":1,"name":"Ada"}',
    responseTime: 12,
    responseSize: 21,
    ...overrides,
  };
}

export function emptyVariables(overrides: Partial<ScriptVariables> = {}): ScriptVariables {
  return { environment: {}, collection: {}, globals: {}, local: {}, ...overrides };
}

export function preInput(code: string, variables: Partial<ScriptVariables> = {}): ScriptInput {
  return { phase: "pre", code, context: { request: sampleRequest(), variables: emptyVariables(variables) } };
}

export function postInput(code: string, response: Partial<ScriptResponse> = {}): ScriptInput {
  return {
    phase: "post",
    code,
    context: { request: sampleRequest(), response: sampleResponse(response), variables: emptyVariables() },
  };
}

export const NO_SENDS: ScriptHost = {
  sendRequest: async () => ({ ok: false, error: "sending is not available here" }),
};
