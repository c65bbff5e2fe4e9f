import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import type { Bridge } from "../platform/bridgeTypes";
import { createDesktopBridge } from "../platform/desktopBridge";
import { localStoreFactory } from "../sync/localStore";
import type { LocalStore } from "../sync/localStoreTypes";
import { closeLocalStore, openLocalStore, persistenceFor } from "../sync/localStoreSession";
import { configureWorkspaceStores, disposeAllWorkspaceStores } from "../sync/workspaceStores";
import { loadCrypto } from "../crypto/sodium";
import { startKeyOps } from "../crypto/startKeyOps";
import type { KeyOps } from "../crypto/keyOps";
import { createServices } from "../account/session";
import { AppRoot } from "./AppRoot";
import { clearQueryCache, createQueryClient } from "./queryClient";
import { serviceBaseUrl } from "./serviceUrl";

export interface BootSteps {
  createBridge: () => Bridge<LocalStore>;
  /** Waits for the cryptographic library and builds the service container. */
  prepareServices: (bridge: Bridge<LocalStore>) => Promise<void>;
}

let keyOps: KeyOps | null = null;

/** The key operations of this run (a worker, or the main thread where there are none). */
export function bootKeyOps(): KeyOps {
  if (!keyOps) throw new Error("Key operations are started at boot");
  return keyOps;
}

export const desktopBootSteps: BootSteps = {
  createBridge: () => createDesktopBridge({ localStores: localStoreFactory }),
  prepareServices: async (bridge) => {
    await loadCrypto();
    keyOps = startKeyOps();
    const services = createServices({
      bridge,
      baseUrl: serviceBaseUrl(__VL_SERVICE_URL__, navigator.webdriver === true),
      keyOps,
      parts: {
        clearQueryCache,
        disposeAllWorkspaceStores,
        closeLocalStore,
        openUserValues: async (userId) => (await openLocalStore(bridge, userId)).kv,
      },
    });
    configureWorkspaceStores({ api: services.api, persistenceFor: (userId) => persistenceFor(bridge, userId), retryEvents: window });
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
