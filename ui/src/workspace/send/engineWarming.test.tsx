// @vitest-environment jsdom
// The script engine loads only when a script may run soon: a tab whose Send runs a script (its
// own or one handed down by its folders or collection) is active, or the user edits a script. A
// workspace whose open tabs run none leaves it unloaded.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import type { Bridge } from "../../platform/bridgeTypes";
import { BridgeContext } from "../../platform/BridgeContext";
import { ScriptsPane } from "../request-editor/ScriptsPane";
import { SendingWiring } from "../SendingWiring";
import { tabActions } from "../tabs";
import { sendSources } from "./sources";
import { ME, WS, harnessBridge, resetSendTests, testWorkspace } from "./send.testkit";

let warm: MockInstance<() => void>;
beforeEach(async () => {
  await resetSendTests();
  const runner = await sendSources().scriptRunner();
  warm = vi.spyOn(runner as { warm: () => void }, "warm").mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  warm.mockRestore();
  vi.useRealTimers();
});

/** A plain collection, and one whose pre-request script its folder's requests inherit. */
function workspace() {
  const { store } = testWorkspace();
  const plain = store.createCollection("Plain");
  const plainRequest = store.createRequest(plain.id, { name: "No scripts", url: "http://127.0.0.1/" });
  const scripted = store.createItem("collection", null, { name: "Scripted", scripts: { preRequest: 'vl.variables.set("a", "1");', postResponse: "" } })!;
  const folder = store.createFolder(scripted.id)!;
  const inheriting = store.createRequest(folder.id, { name: "Inherits", url: "http://127.0.0.1/" });
  return { store, plainRequest, inheriting };
}

function wire(store: ReturnType<typeof testWorkspace>["store"]) {
  const { bridge } = harnessBridge();
  render(
    <BridgeContext.Provider value={bridge as unknown as Bridge}>
      <SendingWiring store={store} mayEdit userId={ME} workspaceId={WS} appVersion="1.0.0" />
    </BridgeContext.Provider>,
  );
}

describe("loading the script engine", () => {
  it("stays unloaded while the open tab runs no script, and loads once a tab inheriting one is opened", async () => {
    vi.useFakeTimers();
    const { store, plainRequest, inheriting } = workspace();
    tabActions.open(ME, WS, plainRequest.id);
    wire(store);
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(warm).not.toHaveBeenCalled();

    act(() => tabActions.open(ME, WS, inheriting.id));
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    expect(warm).toHaveBeenCalledTimes(1);
  });

  it("loads a while after the workspace opens when the tab shown at start runs a script", async () => {
    vi.useFakeTimers();
    const { store, inheriting } = workspace();
    tabActions.open(ME, WS, inheriting.id);
    wire(store);
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    expect(warm).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    expect(warm).toHaveBeenCalledTimes(1);
  });

  it("loads as the user writes a script", async () => {
    render(<ScriptsPane tabId="tab-1" scripts={{ preRequest: "", postResponse: "" }} onChange={() => undefined} />);
    fireEvent.click(screen.getAllByRole("button").find((b) => b.dataset.testid?.startsWith("snippet-"))!);
    await vi.waitFor(() => expect(warm).toHaveBeenCalledTimes(1));
  });
});
