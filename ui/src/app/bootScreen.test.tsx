// @vitest-environment jsdom
import { afterEach, expect, it } from "vitest";
import { act, cleanup, render } from "@testing-library/react";
import { useLayoutEffect } from "react";
import { MemoryRouter } from "react-router-dom";
import { createDesktopBridge } from "../platform/desktopBridge";
import type { IpcTransport } from "../platform/ipc";
import { createServices } from "../account/session";
import { sampleUser } from "../account/account.testkit";
import { initialSession, useSessionStore } from "../account/sessionStore";
import { inThreadKeyOps } from "../crypto/keyOps";
import { BridgeContext } from "../platform/BridgeContext";
import { BootScreen } from "./BootScreen";

afterEach(cleanup);

/** A host that answers the app's info and holds no refresh token: a start it begins ends signed out. */
const host: IpcTransport = {
  invoke: async <T,>(command: string) => {
    if (command === "app_info") return { version: "0.11.4", platform: "linux", deviceName: "box", updatesEnabled: false } as T;
    if (command === "secure_store_get") return null as T;
    throw `Command ${command} not found`;
  },
  listen: async () => async () => undefined,
};

/** Ends the start that is under way during the commit, before the boot screen's effects run. */
function StartEnds() {
  useLayoutEffect(() => useSessionStore.setState({ status: "signedIn", user: sampleUser(), encryption: "unlocked" }), []);
  return null;
}

it("does not begin the session again when the start ended between the boot screen's render and its effect", async () => {
  const bridge = createDesktopBridge({ transport: host });
  createServices({ bridge, baseUrl: "http://127.0.0.1:9", keyOps: inThreadKeyOps });
  useSessionStore.setState({ ...initialSession, status: "booting" }, true);
  render(
    <BridgeContext.Provider value={bridge}>
      <MemoryRouter>
        <BootScreen />
        <StartEnds />
      </MemoryRouter>
    </BridgeContext.Provider>,
  );
  await act(() => new Promise((done) => setTimeout(done, 50)));
  expect(useSessionStore.getState().status).toBe("signedIn");
});
