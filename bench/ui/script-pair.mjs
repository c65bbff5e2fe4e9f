// Runs per second of a small pre-request + post-response script pair through the real sandbox
// in Node (the post-response script uses vl.expect twice). "Engine load included" is the first
// pair of a new runner: compiling the engine and making the image with chai and the prelude.
// Run from the repository root after `npm ci` in ui/:  node bench/ui/script-pair.mjs [runs]
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import path from "node:path";

const uiRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../ui");
const require = createRequire(path.join(uiRoot, "package.json"));
const { createServer } = await import(require.resolve("vite"));

const server = await createServer({ root: uiRoot, logLevel: "error", server: { middlewareMode: true } });
try {
  const { createScriptRunner } = await server.ssrLoadModule("/src/scripts/sandbox.ts");
  const { loadQuickJs } = await server.ssrLoadModule("/src/scripts/engine.ts");
  const { CHAI_SOURCE } = await server.ssrLoadModule("/src/scripts/chaiSource.ts");
  const testing = await server.ssrLoadModule("/src/scripts/testing.ts");
  // Each runner compiles the engine itself, as a newly started worker does.
  const engine = { variant: testing.NODE_ENGINE_VARIANT.variant };

  const preCode = `vl.environment.set("token", "abc" + Date.now()); vl.request.headers.upsert({ key: "X-Trace", value: crypto.randomUUID() });`;
  const postCode = `vl.test("status", () => vl.expect(vl.response.code).to.equal(200));
vl.test("body", () => vl.expect(vl.response.json()).to.have.property("name", "Ada"));`;
  const runs = Number(process.argv[2] ?? 200);

  async function pair(runner) {
    const started = performance.now();
    await runner.run(testing.preInput(preCode), testing.NO_SENDS);
    const output = await runner.run(testing.postInput(postCode), testing.NO_SENDS);
    if (output.error || output.tests.some((t) => !t.passed)) throw new Error(JSON.stringify(output));
    return performance.now() - started;
  }
  const makeRunner = () =>
    createScriptRunner({ loadModule: () => loadQuickJs(engine), loadChaiSource: async () => CHAI_SOURCE });

  const withLoad = [];
  for (let i = 0; i < 10; i++) withLoad.push(await pair(makeRunner()));
  const runner = makeRunner();
  await pair(runner);
  const times = [];
  for (let i = 0; i < runs; i++) times.push(await pair(runner));

  const preOnly = [];
  for (let i = 0; i < runs; i++) {
    const started = performance.now();
    await runner.run(testing.preInput(preCode), testing.NO_SENDS);
    preOnly.push(performance.now() - started);
  }

  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const m = median(times);
  console.log(`engine load included: median ${median(withLoad).toFixed(1)} ms per pair (10 runners)`);
  console.log(`pre-request script alone (no chai): median ${median(preOnly).toFixed(2)} ms per run`);
  console.log(`engine loaded: median ${m.toFixed(2)} ms per pair, ${(1000 / m).toFixed(0)} pairs/s (${runs} pairs)`);
} finally {
  await server.close();
}
