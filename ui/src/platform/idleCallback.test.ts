import { afterEach, describe, expect, it, vi } from "vitest";
import { IDLE_SLICE_MS, installIdleCallback } from "./idleCallback";

type Scope = Parameters<typeof installIdleCallback>[0];

describe("idle callbacks where the web view has none", () => {
  afterEach(() => vi.useRealTimers());

  it("runs a callback in a later task with a short deadline that runs out, and cancels one", () => {
    vi.useFakeTimers();
    const scope = {} as Scope;
    installIdleCallback(scope);
    const seen: number[] = [];
    scope.requestIdleCallback((deadline) => {
      seen.push(deadline.timeRemaining());
      vi.advanceTimersByTime(IDLE_SLICE_MS + 1);
      seen.push(deadline.timeRemaining());
    });
    const cancelled = vi.fn();
    scope.cancelIdleCallback(scope.requestIdleCallback(cancelled));
    expect(seen).toEqual([]);
    vi.runAllTimers();
    expect(seen[0]).toBeGreaterThan(0);
    expect(seen[0]).toBeLessThanOrEqual(IDLE_SLICE_MS);
    expect(seen[1]).toBe(0);
    expect(cancelled).not.toHaveBeenCalled();
  });

  it("keeps the web view's own", () => {
    const own = { requestIdleCallback: vi.fn(), cancelIdleCallback: vi.fn() };
    installIdleCallback(own as unknown as Scope);
    expect(own.requestIdleCallback).not.toHaveBeenCalled();
    expect((own as unknown as Scope).requestIdleCallback).toBe(own.requestIdleCallback);
  });
});
