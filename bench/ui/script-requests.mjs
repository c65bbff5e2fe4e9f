// Requests with a pre-request and a test script, one after another to a loopback server: in the
// real program's page (the send pipeline, the page's script runner and its worker, the host's
// transport), beside a peer in the same run: script-requests-peer.mjs, a plain Node.js program
// that runs the same scripts the way a command-line collection runner does (a fresh `node:vm`
// context per script, `fetch`). Each round starts the program anew, so its first request is a
// page's first scripted request (the worker's start and the engine's load included). Needs
// `make build` and the e2e packages. From the repository root:
//   VELLORAN_BUILD_DIR=$PWD/build node bench/ui/script-requests.mjs [rounds] [requests]
import { execFile } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { once } from "node:events";
import { tmpdir, loadavg } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { fileURLToPath } from "node:url";
import { runInPage } from "./pageBundle.mjs";

const rounds = Number(process.argv[2] ?? 5);
const requests = Number(process.argv[3] ?? 1000);
const PRE = `vl.environment.set("token", "abc" + Date.now());
vl.request.headers.upsert({ key: "X-Trace", value: crypto.randomUUID() });`;
const POST = `vl.test("status", () => vl.expect(vl.response.code).to.equal(200));
vl.test("body", () => vl.expect(vl.response.json()).to.have.property("name", "Ada"));`;

const server = createServer((req, res) => {
  res.writeHead(200, { "content-type": "application/json" });
  res.end(JSON.stringify({ id: 1, name: "Ada", ok: true }));
});
server.listen(0, "127.0.0.1");
await once(server, "listening");
const url = `http://127.0.0.1:${server.address().port}/users/1`;

const work = mkdtempSync(join(tmpdir(), "velloran-script-requests-"));
const preFile = join(work, "pre.js");
const postFile = join(work, "post.js");
writeFileSync(preFile, PRE);
writeFileSync(postFile, POST);
const peerProgram = fileURLToPath(new URL("./script-requests-peer.mjs", import.meta.url));

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => `${x.toFixed(2)} ms`;
const ours = [];
const peer = [];
try {
  for (let round = 1; round <= rounds; round++) {
    const load = loadavg()[0].toFixed(2);
    ours.push(await runInPage("bench/ui/script-requests-webview.entry.ts", "__vlScriptRequestsBench", url, requests, PRE, POST));
    const { stdout } = await promisify(execFile)(process.execPath, [peerProgram, url, String(requests), preFile, postFile]);
    peer.push(JSON.parse(stdout));
    const [o, p] = [ours.at(-1), peer.at(-1)];
    console.log(
      `round ${round} (load ${load}): ours ${ms(o.perRequest)} per request (scripts ${ms(o.scriptsMs)}, host send ${ms(o.sendMs)}), first ${ms(o.first)}; ` +
        `peer ${ms(p.perRequest)} (scripts ${ms(p.scriptsMs)}, fetch ${ms(p.sendMs)}), first ${ms(p.first)}; ratio ${(o.perRequest / p.perRequest).toFixed(2)}x`,
    );
  }
} finally {
  server.close();
  rmSync(work, { recursive: true, force: true });
}
const [o, p] = [median(ours.map((r) => r.perRequest)), median(peer.map((r) => r.perRequest))];
console.log(
  `${requests} requests with a pre-request and a test script (median of ${rounds} rounds): ours ${ms(o)} per request, ` +
    `peer ${ms(p)}; ratio ${(o / p).toFixed(2)}x (median of the rounds' ratios ${median(ours.map((r, i) => r.perRequest / peer[i].perRequest)).toFixed(2)}x)`,
);
// Where the time goes, each part against the peer's: the scripts alone, and the send alone (the
// host's transport through the page's IPC against the peer's `fetch`), which no script can make cheaper.
const part = (key) => median(ours.map((r) => r[key])) / median(peer.map((r) => r[key]));
console.log(
  `per request, median: scripts ours ${ms(median(ours.map((r) => r.scriptsMs)))} vs peer ${ms(median(peer.map((r) => r.scriptsMs)))} (${part("scriptsMs").toFixed(2)}x); ` +
    `send ours ${ms(median(ours.map((r) => r.sendMs)))} vs peer ${ms(median(peer.map((r) => r.sendMs)))} (${part("sendMs").toFixed(2)}x)`,
);
console.log(
  `the page's first scripted request (worker start and engine load included): median ${ms(median(ours.map((r) => r.first)))}; ` +
    `the peer's first request ${ms(median(peer.map((r) => r.first)))}`,
);
