// The newcomer's scripts: `make run` (scripts/run.sh) with the real service and a stand-in for the
// program's window, and the set-up (scripts/setup.sh) in a home without npm settings of its own.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import net from "node:net";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, describe, it } from "node:test";

const REPO = join(import.meta.dirname, "../..");
const scratch = mkdtempSync(join(tmpdir(), "velloran-scripts-"));
after(() => rmSync(scratch, { recursive: true, force: true }));

/** The environment of a user who has only the system: no npm settings handed down from a caller. */
function plainEnv(home: string, extra: Record<string, string> = {}) {
  const env: Record<string, string> = {};
  for (const [key, value] of Object.entries(process.env)) {
    if (value !== undefined && !/^npm_/i.test(key) && key !== "WAYLAND_DISPLAY") env[key] = value;
  }
  return { ...env, HOME: home, XDG_DATA_HOME: join(home, "data"), ...extra };
}

function run(command: string, args: string[], options: { cwd: string; env: Record<string, string>; timeoutMs: number }) {
  return new Promise<{ code: number; output: string }>((resolve) => {
    execFile(command, args, { cwd: options.cwd, env: options.env, timeout: options.timeoutMs }, (error, stdout, stderr) =>
      resolve({ code: error ? (typeof error.code === "number" ? error.code : -1) : 0, output: stdout + stderr }),
    );
  });
}

async function freePort(): Promise<number> {
  const server = net.createServer();
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as net.AddressInfo;
  await new Promise((resolve) => server.close(resolve));
  return port;
}

const accepts = (port: number) =>
  new Promise<boolean>((resolve) => {
    const socket = net.connect(port, "127.0.0.1", () => {
      socket.destroy();
      resolve(true);
    });
    socket.on("error", () => resolve(false));
  });

/** Processes whose command line holds `--port <port>`: a service started for that port. */
function servicesOn(port: number): number[] {
  const found: number[] = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const args = readFileSync(`/proc/${entry}/cmdline`, "utf8").split("\0");
      if (args.some((a, i) => a === "--port" && args[i + 1] === String(port))) found.push(Number(entry));
    } catch {
      // Ended while we looked.
    }
  }
  return found;
}

describe("make run", () => {
  /** A build folder whose program asks the service one question (a few times while it starts), records the answer and closes. */
  function standInBuild(name: string) {
    const build = join(scratch, name);
    mkdirSync(join(build, "src"), { recursive: true });
    const program = join(build, "src/velloran");
    writeFileSync(
      program,
      `#!/usr/bin/env bash
for _ in $(seq 100); do
  answer=$(curl -s --max-time 5 -o /dev/null -w '%{http_code}' "http://localhost:$VELLORAN_SERVICE_PORT/v1/auth/username-available?username=abc")
  [ "$answer" = 200 ] && break
  sleep 0.1
done
echo "$answer" > "${build}/answered"
`,
    );
    chmodSync(program, 0o755);
    return { build, answered: join(build, "answered") };
  }

  it("stops the service with all its processes when the window closes, and frees its port", async () => {
    const port = await freePort();
    const { build, answered } = standInBuild("closes");
    const home = join(scratch, "home-run");
    try {
      const result = await run("bash", [join(REPO, "scripts/run.sh"), build], {
        cwd: REPO,
        env: plainEnv(home, { DISPLAY: ":0", VELLORAN_SERVICE_PORT: String(port), VELLORAN_DEV_SECRET: "" }),
        timeoutMs: 60_000,
      });
      assert.equal(result.code, 0, result.output);
      assert.equal(readFileSync(answered, "utf8").trim(), "200", "the program reached the service");
      assert.match(result.output, /X-Dev-Secret: [A-Za-z0-9_-]{43}\n/, "the hooks' secret is shown");
      assert.deepEqual(servicesOn(port), [], "no process of the service is left");
      assert.equal(await accepts(port), false, "the port is free");
    } finally {
      for (const pid of servicesOn(port)) process.kill(pid, "SIGKILL");
    }
  });

  it("refuses to start, saying why, when something else holds the port", async () => {
    const holder = net.createServer((socket) => socket.destroy());
    await new Promise<void>((resolve) => holder.listen(0, "127.0.0.1", resolve));
    const port = (holder.address() as net.AddressInfo).port;
    const { build, answered } = standInBuild("taken");
    try {
      const result = await run("bash", [join(REPO, "scripts/run.sh"), build], {
        cwd: REPO,
        env: plainEnv(join(scratch, "home-taken"), { DISPLAY: ":0", VELLORAN_SERVICE_PORT: String(port) }),
        timeoutMs: 60_000,
      });
      assert.notEqual(result.code, 0);
      assert.match(result.output, new RegExp(`port ${port} is already in use by another program`));
      assert.equal(existsSync(answered), false, "the program did not start");
    } finally {
      for (const pid of servicesOn(port)) process.kill(pid, "SIGKILL");
      await new Promise((resolve) => holder.close(resolve));
    }
  });
});

describe("set-up", () => {
  const nodePrefix = dirname(dirname(realpathSync(process.execPath)));
  const headers = existsSync(join(nodePrefix, "include/node/node_version.h"));

  it("builds native modules against the system Node's headers without the user's npm settings", { skip: !headers && "this Node has no headers installed" }, async () => {
    const tree = join(scratch, "setup");
    const home = join(scratch, "home-setup");
    mkdirSync(join(tree, "scripts"), { recursive: true });
    mkdirSync(home, { recursive: true });
    copyFileSync(join(REPO, "scripts/setup.sh"), join(tree, "scripts/setup.sh"));
    // A native module of the smallest kind, packed as the registry would hand it out.
    const addon = join(scratch, "addon");
    mkdirSync(addon);
    writeFileSync(join(addon, "package.json"), JSON.stringify({ name: "tiny-addon", version: "1.0.0", main: "index.js" }));
    writeFileSync(join(addon, "binding.gyp"), JSON.stringify({ targets: [{ target_name: "tiny", sources: ["tiny.c"] }] }));
    writeFileSync(
      join(addon, "tiny.c"),
      "#include <node_api.h>\nstatic napi_value init(napi_env env, napi_value exports) { return exports; }\nNAPI_MODULE(NODE_GYP_MODULE_NAME, init)\n",
    );
    writeFileSync(join(addon, "index.js"), 'module.exports = require("./build/Release/tiny.node");\n');
    const service = join(tree, "service");
    mkdirSync(service);
    const env = plainEnv(home, { npm_config_cache: join(home, ".npm") });
    const packed = await run("npm", ["pack", "--silent", "--pack-destination", service, addon], { cwd: scratch, env, timeoutMs: 60_000 });
    assert.equal(packed.code, 0, packed.output);
    writeFileSync(
      join(service, "package.json"),
      JSON.stringify({ name: "setup-check", private: true, dependencies: { "tiny-addon": "file:tiny-addon-1.0.0.tgz" }, allowScripts: { "tiny-addon": true } }),
    );
    const locked = await run("npm", ["install", "--package-lock-only", "--no-audit", "--no-fund"], { cwd: service, env, timeoutMs: 60_000 });
    assert.equal(locked.code, 0, locked.output);

    const setup = await run("bash", [join(tree, "scripts/setup.sh")], { cwd: tree, env, timeoutMs: 300_000 });
    assert.equal(setup.code, 0, setup.output);
    const loaded = await run("node", ["-e", 'require("tiny-addon"); console.log("loaded")'], { cwd: service, env, timeoutMs: 30_000 });
    assert.equal(loaded.output.trim(), "loaded");
  });
});
