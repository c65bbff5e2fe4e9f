// Starts the real program for end-to-end tests: a private X display with a window manager, a
// throwaway home with its own runtime folder (so single-instance and data folders never touch
// the developer's own), and the program itself, directly or under WebKitWebDriver.

import { spawn, execFile } from "node:child_process";
import { mkdtempSync, mkdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createServer } from "node:net";
import { once } from "node:events";
import { setTimeout as sleep } from "node:timers/promises";
import assert from "node:assert/strict";
import { Builder } from "selenium-webdriver";

const here = new URL(".", import.meta.url).pathname;
export const repoRoot = resolve(here, "../../..");
export const buildDir = process.env.VELLORAN_BUILD_DIR ?? join(repoRoot, "build");
/** Runs a command-line tool; answers its exit code (0 when it succeeded). */
export const runTool = (tool, args, env) =>
  new Promise((resolve) => execFile(tool, args, { env, timeout: 15000 }, (error) => resolve(error ? (error.code ?? 1) : 0)));

export const programPath = join(buildDir, "src", "velloran");
/** The program with settings a build fixes given by the test (src/app/testbed_main.cpp). */
export const testbedPath = join(buildDir, "src", "app", "velloran-testbed");

export async function freePort() {
  const server = createServer();
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  const { port } = server.address();
  server.close();
  await once(server, "close");
  return port;
}

/** An X display of our own, with openbox so windows are managed as on a desktop. */
export async function startDisplay() {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  let text = "";
  for await (const chunk of xvfb.stdio[3]) {
    text += chunk;
    if (text.includes("\n")) break;
  }
  const display = `:${text.trim()}`;
  const wm = spawn("openbox", [], { env: { ...process.env, DISPLAY: display }, stdio: "ignore" });
  await sleep(300);
  // The pointer starts in the middle of the screen, over the program's window, where GTK would show
  // the native tooltips of what WebDriver hovers: it waits in a corner, outside the window.
  await runTool("xdotool", ["mousemove", "0", "0"], { ...process.env, DISPLAY: display });
  return {
    display,
    async stop() {
      wm.kill();
      xvfb.kill();
      await once(xvfb, "exit").catch(() => undefined);
    },
  };
}

/** A throwaway home: HOME, XDG data/config/cache folders and a private runtime folder. */
export function makeHome() {
  const root = mkdtempSync(join(tmpdir(), "velloran-e2e-"));
  const dirs = {
    HOME: root,
    XDG_RUNTIME_DIR: join(root, "run"),
    XDG_DATA_HOME: join(root, "data"),
    XDG_CONFIG_HOME: join(root, "config"),
    XDG_CACHE_HOME: join(root, "cache"),
  };
  for (const dir of Object.values(dirs)) mkdirSync(dir, { recursive: true, mode: 0o700 });
  return { root, env: dirs, remove: () => rmSync(root, { recursive: true, force: true }) };
}

export function programEnv(display, home, extra = {}) {
  return { ...process.env, DISPLAY: display, ...home.env, WEBKIT_DISABLE_DMABUF_RENDERER: "1", ...extra };
}

/** Runs the program once with `args`; answers its exit code and output. */
export function runProgram(args, env, timeoutMs = 20000) {
  return new Promise((resolveRun) => {
    execFile(programPath, args, { env, timeout: timeoutMs }, (error, stdout, stderr) => {
      resolveRun({ code: error ? (error.code ?? 1) : 0, signal: error?.signal ?? null, stdout, stderr });
    });
  });
}

export function startProgram(args, env, binary = programPath) {
  const child = spawn(binary, args, { env, stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  child.stdout.on("data", (d) => (output += d));
  child.stderr.on("data", (d) => (output += d));
  return { child, output: () => output };
}

/**
 * The program under WebKitWebDriver: answers the selenium driver and a stop function that
 * ends the session, the driver and the display.
 */
export async function launchApp({ extraEnv = {}, keyring = false, home: givenHome = null, binary = programPath } = {}) {
  const display = await startDisplay();
  const home = givenHome ?? makeHome();
  const env = programEnv(display.display, home, extraEnv);
  const session = keyring ? await startKeyring(env) : null;
  const port = await freePort();
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "pipe", "pipe"] });
  let driverLog = "";
  driverProcess.stdout.on("data", (d) => (driverLog += d));
  driverProcess.stderr.on("data", (d) => (driverLog += d));
  await waitForPort(port);

  // The driver starts the program when the session is made.
  const startedAt = Date.now();
  const driver = await new Builder()
    .usingServer(`http://127.0.0.1:${port}`)
    .withCapabilities({
      browserName: "Velloran",
      "webkitgtk:browserOptions": { binary, args: ["--automation"] },
    })
    .build();
  await waitFor(driver, async () => (await driver.getCurrentUrl()).startsWith("app://localhost/"));

  let stopped = false;
  return {
    driver,
    env,
    startedAt,
    display: display.display,
    home,
    driverLog: () => driverLog,
    /**
     * Closes the window as its user would (the window manager's Alt+F4), waits for the program to
     * end, then ends the rest. `stop` alone kills the program, as a crash would: what the web view
     * had not yet written of the page's storage is then lost.
     */
    async close() {
      const env = { ...process.env, DISPLAY: display.display };
      const window = await windowInfo(display.display);
      if (window) {
        const pid = await new Promise((res) => execFile("xdotool", ["getwindowpid", window.id], { env }, (_e, out) => res(String(out).trim())));
        assert(/^\d+$/.test(pid), "the window names its process");
        await runTool("xdotool", ["windowactivate", "--sync", window.id, "key", "--clearmodifiers", "alt+F4"], env);
        const deadline = Date.now() + 15000;
        // Gone, or ended and not yet reaped by the driver that started it.
        const running = () => {
          try {
            return !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, "utf8"));
          } catch {
            return false;
          }
        };
        while (running()) {
          assert(Date.now() < deadline, "the program ends after its window is closed");
          await sleep(100);
        }
      }
      await this.stop();
    },
    /** Ends everything, once; a home passed in by the caller is kept for the next launch. */
    async stop() {
      if (stopped) return;
      stopped = true;
      await driver.quit().catch(() => undefined);
      driverProcess.kill();
      session?.stop();
      await display.stop();
      if (!givenHome) home.remove();
    },
  };
}

/**
 * A session bus of our own with an unlocked throwaway login keyring, so the credential store
 * is real and the developer's own keyring is never touched. Sets the bus address in `env`.
 */
export async function startKeyring(env) {
  const bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], { env, stdio: ["ignore", "pipe", "ignore"] });
  let address = "";
  for await (const chunk of bus.stdout) {
    address += chunk;
    if (address.includes("\n")) break;
  }
  env.DBUS_SESSION_BUS_ADDRESS = address.trim();
  const daemon = spawn("gnome-keyring-daemon", ["--unlock", "--components=secrets"], { env, stdio: ["pipe", "ignore", "ignore"] });
  daemon.stdin.end("throwaway");
  await once(daemon, "exit");
  return {
    stop() {
      // The keyring daemon ends with its session bus.
      bus.kill();
    },
  };
}

async function waitForPort(port, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    try {
      const response = await fetch(`http://127.0.0.1:${port}/status`);
      if (response.ok) return;
    } catch {
      // not up yet
    }
    await sleep(100);
  }
  throw new Error(`WebKitWebDriver did not start on port ${port}`);
}

/** Polls `check` until it answers true; fails with `what` after `timeoutMs`. */
export async function waitFor(_driver, check, { timeoutMs = 10000, what = "condition" } = {}) {
  const deadline = Date.now() + timeoutMs;
  let last;
  while (Date.now() < deadline) {
    try {
      if (await check()) return;
    } catch (error) {
      last = error;
    }
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last}` : ""}`);
}

/** An `http_send` request for the URL: a GET with no body and the usual options, unless `extra` says otherwise. */
export const sendSpec = (url, extra = {}) => ({
  requestId: crypto.randomUUID(),
  method: "GET",
  url,
  headers: [],
  body: { kind: "none" },
  timeoutMs: 10000,
  followRedirects: true,
  maxRedirects: 10,
  verifySsl: true,
  ...extra,
});

/** Calls a host command from inside the page, the way the interface does. */
export async function invokeInPage(driver, command, args = {}) {
  return driver.executeAsyncScript(
    `const [command, args, done] = arguments;
     fetch("ipc://localhost/" + command, { method: "POST", body: JSON.stringify(args) })
       .then(async (r) => done({ ok: r.ok, status: r.status, text: await r.text() }))
       .catch((e) => done({ ok: false, status: 0, text: String(e) }));`,
    command,
    args,
  );
}

/** The X window of the program: answers {width, height, mapped} from xwininfo. */
export async function windowInfo(display, title = "Velloran") {
  const out = await new Promise((res) =>
    execFile("xwininfo", ["-root", "-tree"], { env: { ...process.env, DISPLAY: display } }, (_e, stdout) => res(stdout)),
  );
  const line = out.split("\n").find((l) => l.includes(`"${title}": (`));
  if (!line) return null;
  const match = line.match(/(\d+)x(\d+)\+/);
  const id = line.trim().split(" ")[0];
  const detail = await new Promise((res) =>
    execFile("xwininfo", ["-id", id], { env: { ...process.env, DISPLAY: display } }, (_e, stdout) => res(stdout)),
  );
  return {
    id,
    width: Number(match[1]),
    height: Number(match[2]),
    viewable: /Map State: IsViewable/.test(detail),
  };
}
