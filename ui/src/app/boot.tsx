import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import type { Bridge } from "../platform/bridgeTypes";
import { createDesktopBridge } from "../platform/desktopBridge";
import { AppRoot } from "./AppRoot";
import { createQueryClient } from "./queryClient";

export interface BootSteps {
  createBridge: () => Bridge;
  /** Waits for the cryptographic library and builds the service container. */
  prepareServices: (bridge: Bridge) => Promise<void>;
}

async function readySodium(): Promise<void> {
  const { default: sodium } = await import("libsodium-wrappers-sumo");
  await sodium.ready;
}

export const desktopBootSteps: BootSteps = {
  createBridge: () => createDesktopBridge(),
  prepareServices: async () => {
    await readySodium();
  },
};

/** The start-up sequence: bridge, crypto and services, render, then show the window. */
export async function boot(steps: BootSteps = desktopBootSteps): Promise<void> {
  const bridge = steps.createBridge();
  await steps.prepareServices(bridge);
  const rootElement = document.getElementById("root");
  if (!rootElement) throw new Error("#root missing");
  createRoot(rootElement).render(
    <StrictMode>
      <AppRoot bridge={bridge} queryClient={createQueryClient()} />
    </StrictMode>,
  );
  // On the next turn, once the first render has been handed over. A failure is the host's to
  // cover: it shows the window by itself after 3 seconds.
  setTimeout(() => void bridge.window.showMain().catch(() => undefined), 0);
}
