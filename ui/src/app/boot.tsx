import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import type { Bridge, LocalStoreFactory, SecureStore } from "../platform/bridgeTypes";
import { createDesktopBridge } from "../platform/desktopBridge";
import { localStoreFactory } from "../sync/localStore";
import { localDbKeyName } from "../sync/localStoreCipher";
import type { LocalStore } from "../sync/localStoreTypes";
import { closeLocalStore, openLocalStore, persistenceFor } from "../sync/localStoreSession";
import { configureWorkspaceStores, disposeAllWorkspaceStores } from "../sync/openWorkspaceStores";
import { loadCryptoOnce, loadCryptoWithoutLibraryOnce } from "../crypto/sodium";
import { withEarlyCalls } from "../platform/earlyCalls";
import { ipcTransport } from "../platform/ipc";
import { startKeyOps } from "../crypto/startKeyOps";
import type { KeyOps } from "../crypto/keyOps";
import { bootSession, createServices, getServices, lastUserId } from "../account/session";
import { useSessionStore } from "../account/sessionStore";
import { AppRoot } from "./AppRoot";
import { preloadScreens } from "./lazyScreens";
import { holdParts } from "../shared/ui/lazyPart";
import { BOOT_MARK, markOnce, WORKBENCH_LOADED_MARK } from "../shared/marks";
import { clearQueryCache, createQueryClient } from "./queryClient";
import { readLastWorkspace } from "./workspaceChoice";
import type { UserValues } from "../sync/localStoreTypes";
import { serviceBaseUrl } from "./serviceUrl";
import { FIRST_SCREEN_FACES } from "./firstScreenFaces";

export interface BootSteps {
  createBridge: () => Bridge<LocalStore>;
  /**
   * Builds the service container. The cryptographic library is not loaded here: the parts that
   * need it wait for it (`Services.cryptoReady`), and the first screen does not.
   */
  prepareServices: (bridge: Bridge<LocalStore>) => void;
}

let keyOps: KeyOps | null = null;

/** The key operations of this run (a worker, or the main thread where there are none). */
export function bootKeyOps(): KeyOps {
  if (!keyOps) throw new Error("Key operations are started at boot");
  return keyOps;
}

/**
 * The local store's key, read from the credential store while the ciphers' code is read; it is
 * checked (or made) once that is there. The store's file opens meanwhile.
 */
const readKeyEarly: LocalStoreFactory<LocalStore>["readKey"] = (secureStore, userId, database) => {
  const name = localDbKeyName(userId);
  const stored = secureStore.get(name);
  stored.catch(() => undefined);
  const early: SecureStore = { ...secureStore, get: (key) => (key === name ? stored : secureStore.get(key)) };
  return loadCryptoWithoutLibraryOnce().then(() => localStoreFactory.readKey(early, userId, database));
};

/** The rows a restart reads from the copies, one after another: the user, the key record, the list and the last workspace's keys. */
const rowsOfRestart = (last: string | null): string[] => ["me", "keys.me", "workspaces", ...(last ? [`workspaceKeys.${last}`] : [])];

const readAhead = new WeakMap<LocalStore, UserValues>();
const READ_AHEAD_MS = 10_000;

/**
 * The store's key-value rows, the rows a restart reads asked for together as soon as the store
 * is open: each answer serves the first read of its row, unless the row was written meanwhile.
 * The last workspace's first items are asked for with them: its workbench then draws them in its
 * first render.
 */
function valuesReadAhead(store: LocalStore, userId: string): UserValues {
  const known = readAhead.get(store);
  if (known) return known;
  const last = readLastWorkspace(userId);
  const ahead: Map<string, Promise<string | null>> = new Map(
    rowsOfRestart(last).map((name) => {
      const value = store.kv.get(name);
      value.catch(() => undefined);
      return [name, value] as const;
    }),
  );
  const values: UserValues = {
    get: (name) => {
      const value = ahead.get(name);
      ahead.delete(name);
      return value ?? store.kv.get(name);
    },
    set: (name, value) => {
      ahead.delete(name);
      return store.kv.set(name, value);
    },
    sessionOnly: store.kv.sessionOnly,
  };
  readAhead.set(store, values);
  if (last) store.readItemsAhead(last);
  // Only for the start: a row read much later is read afresh.
  setTimeout(() => ahead.clear(), READ_AHEAD_MS);
  return values;
}

export const desktopBootSteps: BootSteps = {
  createBridge: () =>
    createDesktopBridge({
      // A returning user's first reads were asked for before this script was run (`earlyStart`).
      transport: withEarlyCalls(ipcTransport),
      localStores: { ...localStoreFactory, readKey: readKeyEarly },
    }),
  prepareServices: (bridge) => {
    // The worker itself starts with the first key operation.
    keyOps = startKeyOps();
    const services = createServices({
      bridge,
      baseUrl: serviceBaseUrl(__VL_SERVICE_URL__, navigator.webdriver === true),
      keyOps,
      loadCrypto: loadCryptoOnce,
      // Envelopes, the local rows and the user's keys open without the library's WebAssembly, so
      // a restart shows the stored workspace without waiting for it; it is loaded after (`warmUp`).
      ciphersReady: loadCryptoWithoutLibraryOnce,
      parts: {
        clearQueryCache,
        disposeAllWorkspaceStores,
        closeLocalStore,
        openUserValues: async (userId) => valuesReadAhead(await openLocalStore(bridge, userId), userId),
      },
    });
    configureWorkspaceStores({ api: services.api, persistenceFor: (userId) => persistenceFor(bridge, userId), retryEvents: window });
    // The last user of this device is likely back: their local store, where a restart's
    // workbench is read from, is opened now rather than once the credentials are read.
    const last = lastUserId();
    if (last) void openLocalStore(bridge, last).catch(() => undefined);
  },
};

/**
 * How long the first render waits for the session to say that nobody is signed in (a few host
 * calls), so that it can be the sign-in screen itself instead of the boot screen for a moment,
 * and for the faces of its text, so that it is drawn once. A slow credential store holds it no
 * longer than this; the boot screen then shows meanwhile.
 */
const FIRST_SCREEN_WAIT_MS = 200;

const waited = () => new Promise<void>((done) => setTimeout(done, FIRST_SCREEN_WAIT_MS));

function facesOrLater(): Promise<unknown> {
  if (!document.fonts) return Promise.resolve();
  return Promise.race([Promise.allSettled(FIRST_SCREEN_FACES.map((face) => document.fonts.load(face))), waited()]);
}

/** Resolves once the session is no longer booting, or after the wait; a stored session does not wait. */
function signedOutOrLater(stored: Promise<boolean>): Promise<void> {
  let stop = () => {};
  const known = new Promise<void>((done) => {
    stop = useSessionStore.subscribe((session) => session.status !== "booting" && done());
    void stored.then((found) => found && done());
  });
  return Promise.race([known, waited()]).finally(() => stop());
}

/**
 * Where a page opened without a route starts: at the workspace the last user had open, while
 * their session may still be signed in (the boot screen stands in for it until the session is
 * known), else on the boot screen. The router would send it there too, but through route
 * changes, each of which waits behind the start's other work (reading the workbench's code, the
 * stored session, the workspace's items) and puts every screen after it that much later.
 */
function startScreen(): void {
  if (window.location.hash.replace(/^#\/?/, "") !== "") return;
  const userId = useSessionStore.getState().status === "signedOut" ? null : lastUserId();
  const workspaceId = userId ? readLastWorkspace(userId) : null;
  const route = workspaceId ? `/w/${encodeURIComponent(workspaceId)}` : "/boot";
  window.history.replaceState(window.history.state, "", `${window.location.pathname}${window.location.search}#${route}`);
}

let startDone: () => void = () => {};
const startSettled = new Promise<void>((done) => (startDone = done));

/**
 * Settles once the first screen is shown and, for a stored session, the workbench has shown its
 * items (or stopped being waited for): what the start itself does not use may be read from then on.
 */
export const afterStart = (): Promise<void> => startSettled;

/**
 * The start-up sequence: bridge and services, the session's start, render, then show the window;
 * once the first screen is up, what later screens need is loaded in the background.
 */
export async function boot(steps: BootSteps = desktopBootSteps): Promise<void> {
  markOnce(BOOT_MARK);
  const bridge = steps.createBridge();
  steps.prepareServices(bridge);
  const rootElement = document.getElementById("root");
  if (!rootElement) throw new Error("#root missing");
  void bootSession();
  const stored = Promise.resolve(getServices().tokens.getRefresh()).then(Boolean, () => false);
  // A signed-in start's workbench comes first: reading other code holds the page's thread.
  const workbenchFirst = stored.then((found) => (found ? workbenchShownOrLater() : undefined));
  holdParts(workbenchFirst);
  const queryClient = createQueryClient();
  // What a signed-in start asks for next, begun as soon as the session allows; its own chunk. On a
  // device nobody has signed in on, its code is read at the user's first press, as the other
  // screens are: reading it sooner holds up the first screen's first frame.
  let early: Promise<typeof import("./openEarly")> | null = null;
  const openEarly = () => {
    if (early) return early;
    early = import("./openEarly");
    void early.then((m) => m.openWorkbenchEarly(queryClient)).catch(() => undefined);
    return early;
  };
  if (lastUserId()) void openEarly();
  await Promise.all([signedOutOrLater(stored), facesOrLater()]);
  startScreen();
  createRoot(rootElement).render(
    <StrictMode>
      <AppRoot bridge={bridge} queryClient={queryClient} />
    </StrictMode>,
  );
  // On the next turn, once the first render has been handed over. A failure is the host's to
  // cover: it shows the window by itself after 3 seconds.
  setTimeout(() => {
    void bridge.window
      .showMain()
      .catch(() => undefined)
      .finally(() => {
        // A stored session goes on to the workbench: its code is read while the service answers.
        void stored
          .then((found) => (found ? openEarly().then((m) => m.readSignedInScreens()) : firstInput().then(openEarly)))
          .catch(() => undefined);
        const warm = () => {
          startDone();
          void stored.then(warmUp, () => warmUp(false));
        };
        void workbenchFirst.then(warm, warm);
      });
  }, 0);
}

/** How long the other screens wait for a signed-in start's workbench at most (a locked key, a slow service). */
const WORKBENCH_WAIT_MS = 3000;

/** Settles once the workbench has shown its first workspace's items, or after the wait. */
function workbenchShownOrLater(): Promise<void> {
  return new Promise((done) => {
    const finish = () => {
      clearTimeout(timer);
      observer?.disconnect();
      done();
    };
    const timer = setTimeout(finish, WORKBENCH_WAIT_MS);
    const observer = typeof PerformanceObserver === "function" ? new PerformanceObserver((list) => list.getEntriesByName(WORKBENCH_LOADED_MARK).length > 0 && finish()) : null;
    observer?.observe({ type: "mark", buffered: true });
  });
}

/** Settles once the page has drawn a frame after this moment. */
const nextFrameDrawn = () => new Promise<void>((done) => requestAnimationFrame(() => setTimeout(done, 0)));

/** Settles at the user's first key or pointer press in the page. */
function firstInput(): Promise<void> {
  return new Promise((done) => {
    const events = ["keydown", "pointerdown"] as const;
    const pressed = () => {
      for (const event of events) window.removeEventListener(event, pressed, true);
      done();
    };
    for (const event of events) window.addEventListener(event, pressed, true);
  });
}

/**
 * Once the first screen is drawn, with its fonts: the library, and once the user first acts the
 * other screens and parts, so none is waited for later. A screen left alone holds only what it
 * shows (a sign-in screen its own code, a workbench no editor nor dialog it has not opened), and
 * reading the rest takes the page's thread for a while, so not while the first screen is drawn
 * either. With nobody signed in the library waits for the first act too; a signed-in workbench's
 * key operations need it.
 */
async function warmUp(signedIn: boolean): Promise<void> {
  const drawn = async () => {
    await nextFrameDrawn();
    await document.fonts?.ready;
    await nextFrameDrawn();
  };
  const acted = firstInput().then(drawn);
  await (signedIn ? drawn() : acted);
  void getServices()
    .cryptoReady()
    .catch(() => undefined);
  await acted;
  void preloadScreens();
}
