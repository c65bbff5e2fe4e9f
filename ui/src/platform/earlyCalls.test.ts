import { describe, expect, it, vi } from "vitest";
import { callEarly, forgetEarlyCalls, withEarlyCalls } from "./earlyCalls";
import type { IpcTransport } from "./ipc";

// No host answers here: an early call fails as the real transport fails, which is enough to tell
// its answer from the later transport's.
function laterTransport(): IpcTransport & { invoke: ReturnType<typeof vi.fn> } {
  return { invoke: vi.fn(() => Promise.resolve("from the host now")), listen: vi.fn() } as never;
}

describe("early host calls", () => {
  it("answer the first same call only, with the early answer", async () => {
    forgetEarlyCalls();
    callEarly("secure_store_get", { key: "vl.refreshToken" });
    const later = laterTransport();
    const transport = withEarlyCalls(later);
    await expect(transport.invoke("secure_store_get", { key: "vl.refreshToken" })).rejects.toThrow(/could not reach the host/);
    expect(later.invoke).not.toHaveBeenCalled();
    await expect(transport.invoke("secure_store_get", { key: "vl.refreshToken" })).resolves.toBe("from the host now");
    // Other arguments are another call.
    callEarly("secure_store_get", { key: "a" });
    await expect(transport.invoke("secure_store_get", { key: "b" })).resolves.toBe("from the host now");
  });

  it.each(["secure_store_set", "secure_store_delete"])("drop an early read of a key that %s changes", async (write) => {
    forgetEarlyCalls();
    callEarly("secure_store_get", { key: "vl.deviceId" });
    const later = laterTransport();
    const transport = withEarlyCalls(later);
    await transport.invoke(write, { key: "vl.deviceId", value: "x" });
    await expect(transport.invoke("secure_store_get", { key: "vl.deviceId" })).resolves.toBe("from the host now");
    expect(later.invoke).toHaveBeenCalledTimes(2);
  });
});
