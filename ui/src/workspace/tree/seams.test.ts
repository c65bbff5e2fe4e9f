import { execFile } from "node:child_process";
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { promisify } from "node:util";
import { gzipSync } from "node:zlib";
import { describe, expect, it } from "vitest";
import { parsePayload } from "../../shared/records/payloadSchemas";
import type { RequestPayload } from "../../shared/records/requestPayload";
import { FakeItemService, testStore } from "../../sync/workspaceStore.testkit";
import { curlForRequest } from "./seams";

const C = "0190a000-0000-7000-8000-0000000000c1";
const R = "0190a000-0000-7000-8000-0000000000c2";

describe("Copy as cURL", () => {
  it("copies the request as it would be sent: variables resolved, the collection's authorization applied", async () => {
    const service = new FakeItemService();
    service.put(C, "collection", null, {
      name: "Shop",
      auth: { type: "bearer", token: "{{token}}" },
      variables: [
        { id: "v1", key: "host", value: "https://shop.test" },
        { id: "v2", key: "token", value: "t0k" },
      ],
    });
    const payload = parsePayload("request", { name: "Orders", url: "{{host}}/orders", auth: { type: "inherit" } }) as RequestPayload;
    service.put(R, "request", C, payload);
    const store = testStore(service);
    await store.load();
    const command = await curlForRequest(store, R, payload, "1.0.0");
    expect(command).toContain("https://shop.test/orders");
    expect(command).toContain("Authorization: Bearer t0k");
    expect(command).not.toContain("{{");
  });

  it("gives a command that reads a compressed answer as the program does", async () => {
    const text = JSON.stringify({ hello: "world" });
    const server = createServer((req, res) => {
      const gzip = /gzip/.test(req.headers["accept-encoding"] ?? "");
      res.writeHead(200, { "content-type": "application/json", ...(gzip ? { "content-encoding": "gzip" } : {}) });
      res.end(gzip ? gzipSync(text) : text);
    });
    await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
    try {
      const url = `http://127.0.0.1:${(server.address() as AddressInfo).port}/hello`;
      const payload = parsePayload("request", { name: "Hello", url }) as RequestPayload;
      const service = new FakeItemService();
      service.put(R, "request", null, payload);
      const store = testStore(service);
      await store.load();
      const command = await curlForRequest(store, R, payload, "1.0.0");
      expect(command).toMatch(/Accept-Encoding: gzip/);
      const { stdout } = await promisify(execFile)("sh", ["-c", `${command} --silent`]);
      expect(stdout).toBe(text);
    } finally {
      await new Promise<void>((done) => server.close(() => done()));
    }
  });
});
