import { runClosingWork } from "./beforeClose";
import { desktopCapabilities } from "./capabilities";
import { fromWire, type WireHttpSendResult } from "../shared/http";
import { ipcTransport, type IpcTransport } from "./ipc";
import type {
  AppInfo,
  AvailableUpdate,
  Bridge,
  InstallProgress,
  LocalStore,
  LocalStoreFactory,
  PickedFile,
  SecureStore,
  SqlConnection,
  SqlExecuteResult,
} from "./bridgeTypes";

export const DATABASE_NAME = "sqlite:velloran.db";
export const NEW_URL_EVENT = "deep-link://new-url";
/** Download events of one install arrive on an event named by this prefix and a number. */
export const UPDATE_PROGRESS_EVENT = "updater://download-progress/";
/** The label of the interface's own window. */
export const MAIN_WINDOW = "main";

/** What the host's updater check answers when an update is offered. */
interface UpdateOffer {
  version: string;
  body?: string | null;
}

/** One event of a download: started (with the length when known), a chunk, or finished. */
type DownloadEvent =
  | { event: "started"; data?: { contentLength?: number | null } }
  | { event: "progress"; data: { chunkLength: number } }
  | { event: "finished" };

export interface DesktopBridgeOptions<Store extends LocalStore> {
  transport?: IpcTransport;
  localStores?: LocalStoreFactory<Store>;
}

const noLocalStores: LocalStoreFactory<never> = {
  readKey: () => Promise.reject(new Error("No local store is available in this build")),
  create: () => {
    throw new Error("No local store is available in this build");
  },
};

// Start-up links are delivered once per process, however many bridges or listeners come and go.
let startLinksDelivered = false;

/** For tests: a fresh process as far as the start-up links go. */
export function resetStartLinksForTests(): void {
  startLinksDelivered = false;
}

let installCounter = 0;

export function createDesktopBridge<Store extends LocalStore = LocalStore>(
  options: DesktopBridgeOptions<Store> = {},
): Bridge<Store> {
  const ipc = options.transport ?? ipcTransport;
  const factory = (options.localStores ?? noLocalStores) as LocalStoreFactory<Store>;

  const secureStore: SecureStore = {
    get: (key) => ipc.invoke<string | null>("secure_store_get", { key }),
    set: async (key, value) => {
      await ipc.invoke("secure_store_set", { key, value });
    },
    delete: async (key) => {
      await ipc.invoke("secure_store_delete", { key });
    },
  };

  let databaseLoad: Promise<string> | null = null;
  function loadDatabase(): Promise<string> {
    if (!databaseLoad) {
      const load = ipc.invoke<string>("sql.load", { db: DATABASE_NAME });
      databaseLoad = load;
      load.catch(() => {
        if (databaseLoad === load) databaseLoad = null;
      });
    }
    return databaseLoad;
  }

  function connection(db: string): SqlConnection {
    return {
      select: <Row>(query: string, values: readonly unknown[] = []) =>
        ipc.invoke<Row[]>("sql.select", { db, query, values: [...values] }),
      execute: (query, values = []) =>
        ipc.invoke<SqlExecuteResult>("sql.execute", { db, query, values: [...values] }),
    };
  }

  const opens = new Map<string, Promise<Store>>();
  function openLocalStore(userId: string): Promise<Store> {
    const pending = opens.get(userId);
    if (pending) return pending;
    const database = () => loadDatabase().then(connection);
    const open = Promise.all([loadDatabase(), factory.readKey(secureStore, userId, database)]).then(([db, key]) =>
      factory.create(connection(db), key, userId),
    );
    opens.set(userId, open);
    open.catch(() => {
      if (opens.get(userId) === open) opens.delete(userId);
    });
    return open;
  }

  async function install(onProgress: InstallProgress = () => undefined): Promise<void> {
    let downloaded = 0;
    let total: number | null = null;
    const channel = UPDATE_PROGRESS_EVENT + String(++installCounter);
    const unlisten = await ipc.listen(channel, (payload) => {
      const message = payload as DownloadEvent;
      if (message?.event === "started") {
        const length = message.data?.contentLength;
        total = typeof length === "number" ? length : null;
      } else if (message?.event === "progress") {
        const chunk = message.data?.chunkLength;
        if (typeof chunk === "number") downloaded += chunk;
      }
      onProgress(downloaded, total);
    });
    try {
      await ipc.invoke("updater.download_and_install", { channel });
    } finally {
      await unlisten().catch(() => undefined);
    }
    // The restart ends the page at once: its drafts are written first, as when the window closes.
    await runClosingWork();
    await ipc.invoke("process.restart");
  }

  return {
    capabilities: desktopCapabilities,
    http: {
      // The host writes the result's JSON, then the body's own bytes where the transport takes
      // them (no Base64 of a large body is made or held); otherwise the body is Base64 in the JSON.
      send: async (spec) => {
        if (ipc.invokeWithBytes) {
          const sizeOf = (result: WireHttpSendResult) => (result.ok ? result.response.bodySize : 0);
          const rest = (offset: number): [string, Record<string, unknown>] => ["http_body", { requestId: spec.requestId, offset }];
          const { value, parts } = await ipc.invokeWithBytes("http_send", { spec, bodyAs: "bytes" }, sizeOf, rest);
          return fromWire(value, parts);
        }
        return fromWire(await ipc.invoke<WireHttpSendResult>("http_send", { spec }));
      },
      cancel: async (requestId) => {
        await ipc.invoke("http_cancel", { requestId });
      },
    },
    secureStore,
    app: { info: () => ipc.invoke<AppInfo>("app_info") },
    updater: {
      check: async (): Promise<AvailableUpdate | null> => {
        const info = await ipc.invoke<AppInfo>("app_info");
        if (!info.updatesEnabled) return null;
        const offer = await ipc.invoke<UpdateOffer | null>("updater.check");
        if (!offer) return null;
        return { version: offer.version, notes: offer.body ?? "", install };
      },
    },
    localStore: { open: openLocalStore },
    files: {
      saveText: (defaultName, contents, options) =>
        ipc.invoke<boolean>("save_text_file", { defaultName, contents, ...(options?.secret ? { secret: true } : {}) }),
      saveBytes: (defaultName, base64) => ipc.invoke<boolean>("save_bytes_file", { defaultName, base64 }),
      pickFile: () => ipc.invoke<PickedFile | null>("pick_file"),
      exists: (paths) => ipc.invoke<boolean[]>("files_exist", { paths: [...paths] }),
    },
    browser: {
      open: async (url) => {
        await ipc.invoke("opener.open_url", { url });
      },
    },
    deepLinks: {
      listen: async (callback) => {
        const unlisten = await ipc.listen(NEW_URL_EVENT, (payload) => {
          if (Array.isArray(payload)) for (const url of payload) if (typeof url === "string") callback(url);
        });
        if (!startLinksDelivered) {
          startLinksDelivered = true;
          const current = await ipc.invoke<string[] | null>("deep_link.get_current");
          for (const url of current ?? []) callback(url);
        }
        return unlisten;
      },
    },
    window: {
      showMain: async () => {
        await ipc.invoke("window.show", { label: MAIN_WINDOW });
        await ipc.invoke("window.set_focus", { label: MAIN_WINDOW });
      },
    },
  };
}
