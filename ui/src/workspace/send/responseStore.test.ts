import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  getResponseState,
  LOADING_SHOWN_AFTER_MS,
  moveResponseState,
  resetResponses,
  setResponseState,
  setSendBegun,
  useResponseStore,
  type TabResponseState,
} from "./responseStore";

const loading = { status: "loading", requestId: "r1", startedAt: 0 } as const;
const answered: TabResponseState = { status: "done", receivedAt: 1, result: { ok: false, error: { kind: "other", message: "x" } } };
const earlier: TabResponseState = { ...answered, receivedAt: 0 };

/** What the views were shown for the tab, in order. */
function watchShown(tabId: string) {
  const shown: (string | undefined)[] = [];
  const stop = useResponseStore.subscribe((s) => shown.push(s.responses[tabId]?.status));
  return { shown, stop };
}

describe("the loading state of a send", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    resetResponses();
  });
  afterEach(() => vi.useRealTimers());

  it.each([
    { name: "an answer within the moment replaces the last one directly", answerAfterMs: LOADING_SHOWN_AFTER_MS - 1, shown: ["done"] },
    { name: "a slower one shows the loading state first", answerAfterMs: LOADING_SHOWN_AFTER_MS, shown: ["loading", "done"] },
  ])("$name", async ({ answerAfterMs, shown: expected }) => {
    setResponseState("t", earlier);
    const { shown, stop } = watchShown("t");
    setSendBegun("t", loading);
    // The send reads as loading from its start (a second Send does nothing), while the view keeps the last answer.
    expect(getResponseState("t")).toEqual(loading);
    expect(useResponseStore.getState().responses["t"]).toEqual(earlier);
    await vi.advanceTimersByTimeAsync(answerAfterMs);
    setResponseState("t", answered);
    await vi.advanceTimersByTimeAsync(1000);
    stop();
    expect(shown).toEqual(expected);
    expect(getResponseState("t")).toEqual(answered);
  });

  it.each([
    { name: "a cancel", end: () => setResponseState("t") },
    { name: "sign-out", end: () => resetResponses() },
  ])("ends with $name before it is shown, and is never shown", async ({ end }) => {
    const { shown, stop } = watchShown("t");
    setSendBegun("t", loading);
    end();
    await vi.advanceTimersByTimeAsync(1000);
    stop();
    expect(getResponseState("t")).toBeUndefined();
    expect(shown.filter((s) => s === "loading")).toEqual([]);
  });

  it("moves with a draft that is saved, with the answer shown before it", async () => {
    setResponseState("draft:1", earlier);
    setSendBegun("draft:1", loading);
    moveResponseState("draft:1", "item");
    expect(getResponseState("draft:1")).toBeUndefined();
    expect(getResponseState("item")).toEqual(loading);
    expect(useResponseStore.getState().responses).toEqual({ item: earlier });
    await vi.advanceTimersByTimeAsync(LOADING_SHOWN_AFTER_MS);
    expect(useResponseStore.getState().responses).toEqual({ item: loading });
  });
});
