// @vitest-environment jsdom
// What the workbench's wiring of the request tabs hands to sending, with a real send through the
// host's transport against a loopback server.
import { renderHook } from "@testing-library/react";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { Bridge } from "../../platform/bridgeTypes";
import { environmentActions, useEnvironmentStore } from "../environments";
import { harnessNote, haveHarness } from "../../request/hostHarness.testkit";
import { getResponseState, sendTabRequest } from "../send";
import { ME, WS, harnessBridge, resetSendTests, startLoopbackServer, testWorkspace, type LoopbackServer } from "../send/send.testkit";
import { useRequestTabs } from "./useRequestTabs";

const OTHER_WS = "0190a000-0000-7000-8000-0000000000ee";

let server: LoopbackServer;
beforeAll(async () => {
  server = await startLoopbackServer();
});
afterAll(() => server?.stop());
beforeEach(() => resetSendTests());

describe.skipIf(!haveHarness)(`a send wired by the request tabs${harnessNote}`, () => {
  it("keeps a script's global change out of the workspace opened while the send was under way", async () => {
    const { store } = testWorkspace();
    const { bridge } = harnessBridge();
    renderHook(() => useRequestTabs(bridge as unknown as Bridge, store, ME, WS, "1"));
    const collection = store.createCollection("API");
    const request = store.createRequest(collection.id, {
      name: "Slow",
      url: `${server.url}/held`,
      scripts: { preRequest: 'vl.globals.set("where", "A");', postResponse: "" },
    });

    const sending = sendTabRequest(bridge, store, request.id, "1");
    // Held at the server once the pre-request script has run (its engine's first load can take
    // seconds on a busy machine, so the wait is the test's own limit, not the poll's second).
    await expect.poll(() => server.seen.length, { timeout: 15_000 }).toBe(1);
    await environmentActions.hydrate(ME, OTHER_WS);
    server.release();
    await sending;

    expect(getResponseState(request.id)).toMatchObject({ status: "done", result: { ok: true } });
    expect(useEnvironmentStore.getState()).toMatchObject({ owner: { workspaceId: OTHER_WS }, globals: { variables: [] } });
  });
});
