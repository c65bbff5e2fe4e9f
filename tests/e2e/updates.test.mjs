// Self-update through the real program and its real interface: a program built with an update key
// (the testbed, given a key made here) checks a manifest on a loopback server, the page offers the
// update, the host's download events reach the page as its progress, and the install restarts the
// program into the new version in the same process.

import { test } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { once } from "node:events";
import { execFileSync } from "node:child_process";
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { randomBytes } from "node:crypto";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchApp, invokeInPage, testbedPath, waitFor, windowInfo } from "./support/app.mjs";
import { on } from "./support/ui.mjs";

const MB = 1048576;
const megabytes = (bytes) => `${(bytes / MB).toFixed(1)} MB`;
const platform = `linux-${{ x64: "x86_64", arm64: "aarch64" }[process.arch] ?? process.arch}`;

/** A signed package of version 0.12.0, whose program records that it ran (its version, process id and arguments). */
function makePackage(dir, record) {
  const folder = join(dir, "package");
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, "velloran"), `#!/bin/sh\necho "0.12.0 $$ $*" > "${record}"\n`, { mode: 0o755 });
  writeFileSync(join(folder, ".velloran-install"), "");
  // Enough bytes that the download is seen half done.
  writeFileSync(join(folder, "payload.bin"), randomBytes(2 * MB));
  const packed = join(dir, "velloran-0.12.0.tar.gz");
  execFileSync("tar", ["-czf", packed, "-C", folder, "velloran", ".velloran-install", "payload.bin"]);
  execFileSync("minisign", ["-S", "-q", "-s", join(dir, "key.sec"), "-m", packed, "-x", `${packed}.minisig`]);
  return { bytes: readFileSync(packed), signature: readFileSync(`${packed}.minisig`, "utf8") };
}

/**
 * The update server: the manifest, and the package sent in two halves, the second only when
 * `release` is called.
 */
async function startUpdateServer(pkg) {
  const requests = [];
  let release;
  const released = new Promise((resolve) => (release = resolve));
  const half = MB;
  const server = createServer(async (req, res) => {
    requests.push(req.url);
    const base = `http://127.0.0.1:${server.address().port}`;
    if (req.url === "/updates/latest.json") {
      res.setHeader("Content-Type", "application/json");
      res.end(JSON.stringify({
        version: "0.12.0",
        notes: "Steadier.",
        pub_date: "2026-12-01T00:00:00Z",
        platforms: { [platform]: { url: `${base}/velloran-0.12.0.tar.gz`, signature: pkg.signature } },
      }));
    } else if (req.url === "/velloran-0.12.0.tar.gz") {
      res.writeHead(200, { "Content-Type": "application/octet-stream", "Content-Length": pkg.bytes.length });
      res.write(pkg.bytes.subarray(0, half));
      await released;
      res.end(pkg.bytes.subarray(half));
    } else {
      res.writeHead(404).end();
    }
  });
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  return {
    manifest: `http://127.0.0.1:${server.address().port}/updates/latest.json`,
    requests,
    half,
    release,
    stop: () => server.close(),
  };
}

test("an offered update is shown, downloads with its progress on the page, installs and restarts into the new version", async () => {
  const dir = mkdtempSync(join(tmpdir(), "velloran-update-e2e-"));
  let app;
  let server;
  try {
    execFileSync("minisign", ["-G", "-W", "-p", join(dir, "key.pub"), "-s", join(dir, "key.sec")], { stdio: "ignore" });
    const key = readFileSync(join(dir, "key.pub")).toString("base64");
    // The installed program: a folder of its own that the updater may replace.
    const installed = join(dir, "opt", "velloran");
    mkdirSync(installed, { recursive: true });
    copyFileSync(testbedPath, join(installed, "velloran"));
    chmodSync(join(installed, "velloran"), 0o755);
    writeFileSync(join(installed, ".velloran-install"), "");
    const record = join(dir, "restarted");
    const pkg = makePackage(dir, record);
    server = await startUpdateServer(pkg);

    app = await launchApp({
      binary: join(installed, "velloran"),
      extraEnv: { VELLORAN_TESTBED_UPDATE_KEY: key, VELLORAN_TESTBED_UPDATE_MANIFEST: server.manifest },
    });
    const ui = on(app);
    const { driver } = app;
    const state = () => driver.executeScript(`return window.__vlUpdates?.state() ?? null;`);
    assert.equal(JSON.parse((await invokeInPage(driver, "app_info")).text).updatesEnabled, true);
    // Before any check the host holds no offer to install (the first automatic check is 10 s away).
    await waitFor(driver, async () => (await state()) !== null, { what: "the page's update store" });
    assert.equal((await state()).checkedAt, null);
    const early = await invokeInPage(driver, "updater.download_and_install", { channel: "updater://download-progress/early" });
    assert.deepEqual([early.ok, early.text], [false, "No update is available: check for updates first"]);

    // The automatic check finds it; the notice offers it.
    await ui.shows("update-notice", { timeoutMs: 60000 });
    assert.match(await ui.text("update-notice"), /Velloran 0\.12\.0 is available/);
    assert.deepEqual(server.requests, ["/updates/latest.json"]);
    await ui.click("update-install");

    // Half the package has arrived: the page counts the host's chunks against the announced length.
    await waitFor(driver, async () => (await state()).progress?.downloaded === server.half, { what: "half the package", timeoutMs: 30000 });
    const during = await state();
    assert.equal(during.status, "installing");
    assert.deepEqual(during.progress, { downloaded: server.half, total: pkg.bytes.length });
    assert.equal(await ui.text("update-progress"), `Downloading ${megabytes(server.half)} of ${megabytes(pkg.bytes.length)} The app restarts when it’s done.`);
    assert.equal((await driver.findElements({ css: '[data-testid="update-install"]' })).length, 0, "no second install offered");
    // The host installs one at a time.
    const second = await invokeInPage(driver, "updater.download_and_install", { channel: "updater://download-progress/again" });
    assert.deepEqual([second.ok, second.text], [false, "An update is already being installed"]);
    assert.deepEqual(server.requests, ["/updates/latest.json", "/velloran-0.12.0.tar.gz"]);

    const window = await windowInfo(app.display);
    const pid = execFileSync("xdotool", ["getwindowpid", window.id], { env: { ...process.env, DISPLAY: app.display } }).toString().trim();
    server.release();

    // Verified, swapped in, and started in place of the running program.
    await waitFor(driver, () => existsSync(record), { what: "the new version started", timeoutMs: 60000 });
    const [version, restartedPid, ...args] = readFileSync(record, "utf8").trim().split(" ");
    assert.equal(version, "0.12.0");
    assert.equal(restartedPid, pid, "the same process");
    assert.ok(args.includes("--automation"), "with the arguments it was started with");
    assert.equal(statSync(join(installed, "payload.bin")).size, 2 * MB);
  } finally {
    await app?.stop();
    server?.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});
