// @vitest-environment jsdom
// A tab closed while its send runs: the workbench's sending wiring cancels the send, so the host
// lets go of what it keeps for it, and nothing of it comes back.
import { cleanup, render } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { Bridge } from "../../platform/bridgeTypes";
import { BridgeContext } from "../../platform/BridgeContext";
import { harnessNote, haveHarness } from "../../request/hostHarness.testkit";
import { SendingWiring } from "../SendingWiring";
import { tabActions } from "../tabs";
import { getResponseState } from "./responseStore";
import { sendTabRequest } from "./sendTabRequest";
import { ME, WS, harnessBridge, resetSendTests, signIn, startLoopbackServer, testWorkspace, type LoopbackServer } from "./send.testkit";

let server: LoopbackServer;
beforeAll(async () => {
  server = await startLoopbackServer();
});
afterAll(() => server?.stop());
beforeEach(async () => {
  server.seen.length = 0;
  await resetSendTests();
});
afterEach(cleanup);

describe.skipIf(!haveHarness)(`closing a tab whose send runs${harnessNote}`, () => {
  it.each([
    ["the sending tab closes: its send is cancelled", "sending", true],
    ["another tab closes: the send goes on", "other", false],
  ] as const)("%s", async (_case, closed, cancels) => {
    signIn();
    const { store } = testWorkspace();
    const collection = store.createCollection("API");
    const sending = store.createRequest(collection.id, { name: "Held", url: `${server.url}/held` });
    const other = store.createRequest(collection.id, { name: "Other", url: `${server.url}/json` });
    tabActions.open(ME, WS, other.id);
    tabActions.open(ME, WS, sending.id);
    const { bridge, cancelled } = harnessBridge();
    render(
      <BridgeContext.Provider value={bridge as unknown as Bridge}>
        <SendingWiring store={store} mayEdit userId={ME} workspaceId={WS} appVersion="1.0.0" />
      </BridgeContext.Provider>,
    );
    const send = sendTabRequest(bridge, store, sending.id, "1.0.0");
    while (!server.seen.some((r) => r.url === "/held")) await new Promise((r) => setTimeout(r, 5));
    const requestId = (getResponseState(sending.id) as { requestId: string }).requestId;

    tabActions.close(ME, WS, closed === "sending" ? sending.id : other.id);
    server.release();
    await send;
    expect(cancelled).toEqual(cancels ? [requestId] : []);
    expect(getResponseState(sending.id)?.status).toBe(cancels ? undefined : "done");
  });
});
