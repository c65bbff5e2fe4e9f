// The development hooks open only to whoever knows the service's secret: a script in a shared
// collection, sent through the program, reaches the service from this machine too, without an
// Origin, and must not read the mailbox, make accounts or plant answers.
import assert from "node:assert/strict";
import { type ChildProcess, spawn } from "node:child_process";
import { once } from "node:events";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { randomBytes } from "node:crypto";
import { TestService } from "./helpers.js";

let svc: TestService;
before(async () => {
  svc = await TestService.start();
});
after(() => svc.close());

/** Every hook, with a body that would do its work; `email` is an account that the service does not have. */
const hooks = (email: string, victim: string): [string, string, unknown][] => [
  ["GET", "/dev/mailbox", undefined],
  ["DELETE", "/dev/mailbox", undefined],
  ["POST", "/dev/reset", undefined],
  ["POST", "/dev/limits", { failedAttemptsPerWindow: 100000 }],
  ["POST", "/dev/users", { email, password: "correct horse 1" }],
  ["POST", "/dev/workspaces", { ownerEmail: victim }],
  ["POST", "/dev/sessions/revoke", { email: victim }],
  ["POST", "/dev/faults", { faults: [{ path: "/v1/auth/username-available", status: 200, body: "<script>alert(1)</script>" }] }],
  ["DELETE", "/dev/faults", undefined],
];

describe("the development hooks' secret", () => {
  for (const [name, headers] of [
    ["no secret", {}],
    ["a wrong secret", { "x-dev-secret": "guessed" }],
    ["an empty secret", { "x-dev-secret": "" }],
  ] as [string, Record<string, string>][]) {
    it(`refuses every hook with ${name}, before doing anything`, async () => {
      const user = await svc.user("kept");
      const email = `planted-${randomBytes(3).toString("hex")}@example.test`;
      const before = (await svc.call("GET", "/dev/mailbox")).body.messages.length;
      for (const [method, path, body] of hooks(email, user.email)) {
        const answer = await fetch(svc.service.url + path, {
          method,
          headers: { ...headers, ...(body === undefined ? {} : { "content-type": "application/json" }) },
          body: body === undefined ? undefined : JSON.stringify(body),
        });
        assert.deepEqual([answer.status, ((await answer.json()) as { error: { code: string } }).error.code], [403, "FORBIDDEN"], `${method} ${path}`);
      }
      // Nothing was wiped, made, changed or planted.
      assert.equal((await svc.call("GET", "/dev/mailbox")).body.messages.length, before);
      assert.equal((await svc.call("GET", "/v1/me", undefined, user.token)).status, 200);
      assert.deepEqual((await svc.call("GET", "/v1/workspaces", undefined, user.token)).body.workspaces, []);
      const planted = await svc.call("POST", "/dev/users", { email });
      assert.equal(planted.status, 200, "the account was not made before");
      const available = await fetch(`${svc.service.url}/v1/auth/username-available?username=abcde`);
      assert.equal(available.headers.get("content-type"), "application/json; charset=utf-8");
    });
  }

  it("serves a planted body as plain text that a browser will not take for a page", async () => {
    await svc.call("POST", "/dev/faults", { faults: [{ path: "/v1/auth/username-available", status: 502, body: "<html><script>alert(1)</script></html>" }] });
    const answer = await fetch(`${svc.service.url}/v1/auth/username-available?username=abcde`);
    assert.equal(answer.status, 502);
    assert.equal(answer.headers.get("content-type"), "text/plain; charset=utf-8");
    assert.equal(answer.headers.get("x-content-type-options"), "nosniff");
    assert.equal(await answer.text(), "<html><script>alert(1)</script></html>");
  });
});

describe("the command line's secret", () => {
  const SERVICE_DIR = join(import.meta.dirname, "..");

  /** The service with the development hooks on a free port; answers its address and what it printed. */
  async function started(env: Record<string, string>) {
    const child: ChildProcess = spawn(join(SERVICE_DIR, "node_modules/.bin/tsx"), ["src/main.ts", "--dev", "--port", "0"], {
      cwd: SERVICE_DIR,
      env: { ...process.env, ...env },
      stdio: ["ignore", "pipe", "pipe"],
    });
    let output = "";
    const url = await new Promise<string>((resolve, reject) => {
      child.stdout!.on("data", (chunk: Buffer) => {
        output += chunk.toString();
        // The secret, when it is printed, comes after the address and the data line.
        const match = /listening on (http:\/\/127\.0\.0\.1:\d+)[^]*\nData: .*\n/.exec(output);
        if (match) setTimeout(() => resolve(match[1]!), 200);
      });
      child.stderr!.on("data", (chunk: Buffer) => (output += chunk.toString()));
      child.on("exit", (code) => reject(new Error(`The service ended (${code}):\n${output}`)));
    });
    const mailbox = (secret?: string) => fetch(`${url}/dev/mailbox`, { headers: secret === undefined ? {} : { "x-dev-secret": secret } });
    return {
      output: () => output,
      mailbox,
      async stop() {
        child.removeAllListeners("exit");
        child.kill();
        await once(child, "exit");
      },
    };
  }

  it("makes a new secret at every start and prints it", async () => {
    const first = await started({ VELLORAN_DEV_SECRET: "" });
    const second = await started({ VELLORAN_DEV_SECRET: "" });
    try {
      const printed = (output: string) => /X-Dev-Secret: (\S+)/.exec(output)?.[1];
      const secret = printed(first.output());
      assert.match(secret ?? "", /^[A-Za-z0-9_-]{43}$/, first.output());
      assert.notEqual(printed(second.output()), secret);
      assert.equal((await first.mailbox(secret)).status, 200);
      assert.equal((await first.mailbox()).status, 403);
      assert.equal((await first.mailbox(printed(second.output()))).status, 403);
    } finally {
      await Promise.all([first.stop(), second.stop()]);
    }
  });

  it("takes the secret from VELLORAN_DEV_SECRET, without printing it", async () => {
    const service = await started({ VELLORAN_DEV_SECRET: "a secret of the test's own" });
    try {
      assert.equal((await service.mailbox("a secret of the test's own")).status, 200);
      assert.equal((await service.mailbox("a secret of the test's")).status, 403);
      assert.doesNotMatch(service.output(), /secret/i);
    } finally {
      await service.stop();
    }
  });
});
