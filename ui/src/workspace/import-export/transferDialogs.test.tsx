// @vitest-environment jsdom
import "@testing-library/jest-dom/vitest";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { createServices } from "../../account/session";
import { WrongPassphraseError } from "../../crypto/errors";
import type { KeyOps } from "../../crypto/keyOps";
import { BridgeContext } from "../../platform/BridgeContext";
import { createDesktopBridge } from "../../platform/desktopBridge";
import type { IpcTransport } from "../../platform/ipc";
import type { Workspace } from "../../shared/api/records";
import { ToastProvider } from "../../shared/ui/Toast";
import { TooltipProvider } from "../../shared/ui/Tooltip";
import type { WorkspaceStore } from "../../sync/workspaceStore";
import { FakeItemService, loadedStore, ME, WS } from "../../sync/workspaceStore.testkit";
import { WorkbenchContext, type WorkbenchContextValue } from "../context";
import { dialogActions, useDialogStore } from "../dialogs";
import { resetTabs } from "../tabs";
import { EXPORT_A_COLLECTION_AT_A_TIME, EXPORT_TOO_LARGE, ExportDialog, PASSPHRASE_TOO_SHORT, PASSPHRASES_DIFFER } from "./ExportDialog";
import { ImportDialog, VIEWER_NOTE } from "./ImportDialog";
import { FILE_TOO_LARGE, maxImportFileBytes } from "../../transfer/importDetection";
import { buildNativeExport } from "../../transfer/nativeExport";
import { serveImports, type ImportServerPort, type ImportWorkerRequest } from "../../transfer/importWorkerProtocol";
import { validatePayload } from "../../shared/records/payloadSchemas";

// Counts the payloads checked against their records, wherever that is done.
vi.mock("../../shared/records/payloadSchemas", async (importOriginal) => {
  const actual = await importOriginal<typeof import("../../shared/records/payloadSchemas")>();
  return { ...actual, validatePayload: vi.fn(actual.validatePayload) };
});

const C = "0190a000-0000-7000-8000-00000000000c";

let service: FakeItemService;
let store: WorkspaceStore;
/** What the host's save dialog was asked to save, and its answer (false: cancelled). */
let saved: { defaultName: string; contents: string }[];
let saveAnswer: boolean;

const host: IpcTransport = {
  invoke: async (command: string, args?: Record<string, unknown>) => {
    if (command !== "save_text_file") throw new Error(`no ${command} here`);
    saved.push(args as { defaultName: string; contents: string });
    return saveAnswer as never;
  },
  listen: async () => async () => undefined,
};

const PASSPHRASE = "correct horse battery";
const plain = buildNativeExport({
  scope: "collection",
  name: "Vault",
  appVersion: "1.0.0",
  items: [{ id: "c", type: "collection", parentId: null, sortKey: "a0", payload: { name: "Vault" } }],
});
/** `plain` sealed under PASSPHRASE by the key operations. */
const sealedText =
  '{"format":"velloran","version":1,"encrypted":true,"kdf":{"alg":"argon2id13","salt":"2HWVo5irqBLKb23RGaG1yw==","opsLimit":3,"memLimit":67108864},"nonce":"z5+SkTLJdZdCWYiwAKALUzO85lpIEqvU","data":"0gNu3S8P8lzIgy8XbX3xg7b7ybd+EJfTf71ik3nV37Lle4fxndvtg7aHugBTrZBv9tGnG6J5nWwvr2uOKWTrTcSCqrLO2QRrnwJ6cfdmlODFZUMKIH9QNiLF0bA+hTpEYJNbCiuWYZgqYxvKJ/VgsG93WkchA614k4bmYHj7WENbqKXnWZ68AcgnXPusBJ8Eq8FTpJ7+2yf2D/5zrBugL9I6lk2Zrj9B5n9beIxZL3yhpdGzlC6S9G6F8zftFE5lG5vd7V0NHtw13BN+BbW22Eq1M0T2hibpjSukz3yaKwSxEADABE+ld1FCHlzUM6GC8XNeh/0="}';
/**
 * The key operations' answer to a passphrase (the library's own decryption does not run under
 * jsdom); a test may hold it back, as a file's costly key settings do, to look at the dialog.
 */
let decryptions: number;
let holdDecryption: Promise<void> | null;
const keyOps = {
  decryptExport: async (_file: unknown, passphrase: string) => {
    decryptions++;
    await holdDecryption;
    if (passphrase !== PASSPHRASE) throw new WrongPassphraseError();
    return plain;
  },
} as unknown as KeyOps;

beforeAll(() => {
  createServices({ bridge: createDesktopBridge({ transport: host }), baseUrl: "http://127.0.0.1:9", keyOps });
});

beforeEach(async () => {
  decryptions = 0;
  holdDecryption = null;
  service = new FakeItemService();
  service.put(C, "collection", null, { name: "Shop" }, { sortKey: "a0" });
  store = await loadedStore(service);
  saved = [];
  saveAnswer = true;
  dialogActions.close();
});

afterEach(() => {
  cleanup();
  resetTabs();
});

function mount(canEditItems = true) {
  const context = {
    workspace: { id: WS, role: canEditItems ? "editor" : "viewer", name: "" } as unknown as Workspace,
    workspaces: [],
    store,
    userId: ME,
    canEditItems,
    canManageWorkspace: false,
    appVersion: "1.0.0",
    openSettings: () => undefined,
  } satisfies WorkbenchContextValue;
  render(
    <BridgeContext.Provider value={createDesktopBridge({ transport: host })}>
      <WorkbenchContext.Provider value={context}>
        <TooltipProvider>
          <ToastProvider>
            <ImportDialog />
            <ExportDialog />
          </ToastProvider>
        </TooltipProvider>
      </WorkbenchContext.Provider>
    </BridgeContext.Provider>,
  );
}

const byId = (id: string) => screen.getByTestId(id);
const tab = (element: HTMLElement) => fireEvent.mouseDown(element, { button: 0 });
const toasts = () => screen.queryAllByTestId("toast").map((t) => t.textContent);
const collectionFile = (name: string, requests: string[]) =>
  new File(
    [JSON.stringify({ info: { name, schema: "https://schema.getpostman.com/json/collection/v2.1.0/collection.json" }, item: requests.map((r) => ({ name: r, request: { url: `https://api.test/${r}` } })) })],
    `${name}.json`,
  );

describe("the import dialog", () => {
  it("takes three chosen files, refuses the one too large and imports the other two", async () => {
    mount();
    dialogActions.openImport();
    expect(await screen.findByTestId("import-dialog")).toHaveTextContent("Postman collections and environments, OpenAPI 3, cURL, or a Velloran export.");
    expect(byId("import-submit")).toBeDisabled();
    const big = new File([new Uint8Array(maxImportFileBytes + 1)], "huge.json");
    fireEvent.change(byId("import-file-input"), { target: { files: [collectionFile("Shop API", ["a", "b"]), big, collectionFile("Mail", ["send"])] } });

    await screen.findByTestId("import-entry-2");
    expect(byId("import-entry-type-0")).toHaveTextContent("Postman collection · 2 requests");
    expect(byId("import-entry-error-1")).toHaveTextContent(FILE_TOO_LARGE);
    expect(byId("import-entry-1").textContent).toBe(`huge.json${FILE_TOO_LARGE}`);
    expect(byId("import-entry-type-2")).toHaveTextContent("Postman collection · 1 request");

    fireEvent.click(byId("import-submit"));
    await waitFor(() => expect(useDialogStore.getState().importOpen).toBe(false));
    await waitFor(() => expect(toasts()).toContain("Imported 5 items (1 file skipped)"));
    const names = store.orderedChildren(null).map((item) => item.payload?.name);
    expect(names).toEqual(expect.arrayContaining(["Shop API", "Mail"]));
  });

  it("imports every item of a file the worker read, checked and held, taken from it in slices, and ends the worker on closing", async () => {
    // The import worker's own code, on a channel whose messages are cloned as between threads
    // (the chosen files go as they are: the worker reads the same files).
    const workers: { terminated: boolean }[] = [];
    class ImportWorker {
      onmessage: ((event: MessageEvent) => void) | null = null;
      onerror: ((event: ErrorEvent) => void) | null = null;
      terminated = false;
      private readonly served: ImportServerPort = {
        onmessage: null,
        postMessage: (message) => setTimeout(() => !this.terminated && this.onmessage?.({ data: structuredClone(message) } as MessageEvent)),
      };
      constructor() {
        workers.push(this);
        serveImports(this.served);
      }
      postMessage(request: ImportWorkerRequest) {
        const data = request.kind === "read" ? request : structuredClone(request);
        setTimeout(() => this.served.onmessage?.({ data } as MessageEvent<ImportWorkerRequest>));
      }
      terminate() {
        this.terminated = true;
      }
    }
    vi.stubGlobal("Worker", ImportWorker);
    try {
      const names = Array.from({ length: 450 }, (_, i) => `r${i}`);
      mount();
      dialogActions.openImport();
      await screen.findByTestId("import-dialog");
      fireEvent.change(byId("import-file-input"), { target: { files: [collectionFile("Many", names)] } });
      expect(await screen.findByTestId("import-entry-type-0")).toHaveTextContent("Postman collection · 450 requests");
      expect(workers).toHaveLength(1);
      // The worker checked each payload as it made it.
      expect(vi.mocked(validatePayload).mock.calls.length).toBeGreaterThanOrEqual(451);
      vi.mocked(validatePayload).mockClear();

      fireEvent.click(byId("import-submit"));
      await waitFor(() => expect(useDialogStore.getState().importOpen).toBe(false), { timeout: 10000 });
      await waitFor(() => expect(toasts()).toContain("Imported 451 items"));
      // The page takes what its worker checked as it is.
      expect(validatePayload).not.toHaveBeenCalled();
      const collection = store.orderedChildren(null).find((item) => item.payload?.name === "Many")!;
      const requests = store.orderedChildren(collection.id).map((item) => item.payload as { name: string; url: string });
      expect(requests.map(({ name, url }) => [name, url])).toEqual(names.map((name) => [name, `https://api.test/${name}`]));
      expect(workers[0]!.terminated).toBe(true);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("reads pasted text as one entry, none when blank, and clears the list on switching tabs", async () => {
    mount();
    dialogActions.openImport();
    tab(await screen.findByTestId("import-tab-text"));
    fireEvent.change(byId("import-raw-text"), { target: { value: "curl https://api.test/me" } });
    expect(byId("import-entry-type-0")).toHaveTextContent("cURL · 1 request");
    fireEvent.change(byId("import-raw-text"), { target: { value: "   " } });
    expect(screen.queryByTestId("import-entry-0")).toBeNull();
    fireEvent.change(byId("import-raw-text"), { target: { value: "curl https://api.test/me" } });
    tab(byId("import-tab-file"));
    tab(byId("import-tab-text"));
    expect(byId("import-raw-text")).toHaveValue("");
    expect(screen.queryByTestId("import-entry-0")).toBeNull();
  });

  it("gives a file chosen twice two entries of their own, each unlocked on its own", async () => {
    mount();
    dialogActions.openImport();
    const sealed = new File([sealedText], "vault.json", { lastModified: 1 });
    fireEvent.change(await screen.findByTestId("import-file-input"), { target: { files: [sealed] } });
    await screen.findByTestId("import-entry-0");
    fireEvent.change(byId("import-file-input"), { target: { files: [sealed] } });
    await screen.findByTestId("import-entry-1");

    fireEvent.change(byId("import-passphrase-1"), { target: { value: PASSPHRASE } });
    expect(byId("import-passphrase-0")).toHaveValue("");
    fireEvent.click(byId("import-unlock-1"));
    await waitFor(() => expect(byId("import-entry-type-1")).toHaveTextContent("Velloran · "));
    expect(byId("import-entry-type-0")).toHaveTextContent("Velloran (encrypted)");
    expect(byId("import-passphrase-0")).toBeInTheDocument();
  });

  it("leaves out the files that finish reading after the switch to raw text", async () => {
    mount();
    dialogActions.openImport();
    let release!: () => void;
    const read = new Promise<void>((done) => (release = done));
    const slow = collectionFile("Late", ["a"]);
    const text = slow.text.bind(slow);
    slow.text = () => read.then(text);
    fireEvent.change(await screen.findByTestId("import-file-input"), { target: { files: [slow] } });
    tab(byId("import-tab-text"));
    fireEvent.change(byId("import-raw-text"), { target: { value: "curl https://api.test/me" } });
    await act(async () => {
      release();
      await new Promise((done) => setTimeout(done, 0));
    });
    expect(byId("import-entry-type-0")).toHaveTextContent("cURL · 1 request");
    expect(screen.queryByTestId("import-entry-1")).toBeNull();
  });

  it("shows Unlock busy while the passphrase is tried, and runs one try at a time", async () => {
    mount();
    dialogActions.openImport();
    fireEvent.change(await screen.findByTestId("import-file-input"), { target: { files: [new File([sealedText], "vault.json")] } });
    fireEvent.change(await screen.findByTestId("import-passphrase-0"), { target: { value: PASSPHRASE } });
    let release!: () => void;
    holdDecryption = new Promise((done) => (release = done));
    fireEvent.click(byId("import-unlock-0"));
    await waitFor(() => expect(byId("import-unlock-0")).toHaveAttribute("aria-busy", "true"));
    expect(byId("import-unlock-0")).toBeDisabled();
    // Enter in the field submits the form even while the button is off.
    fireEvent.submit(byId("import-passphrase-0"));
    fireEvent.click(byId("import-unlock-0"));
    await act(async () => {
      release();
      await new Promise((done) => setTimeout(done, 0));
    });
    expect(byId("import-entry-type-0")).toHaveTextContent("Velloran · ");
    expect(decryptions).toBe(1);
  });

  it("shows a viewer the note and keeps Import off", async () => {
    mount(false);
    dialogActions.openImport();
    tab(await screen.findByTestId("import-tab-text"));
    fireEvent.change(byId("import-raw-text"), { target: { value: "curl https://api.test/me" } });
    expect(byId("import-dialog")).toHaveTextContent(VIEWER_NOTE);
    expect(byId("import-submit")).toBeDisabled();
  });
});

describe("the export dialog", () => {
  it.each([
    ["a short passphrase", "short", "short", PASSPHRASE_TOO_SHORT],
    ["unequal passphrases", "long enough", "long enougH", PASSPHRASES_DIFFER],
  ])("refuses %s and exports nothing", async (_case, passphrase, confirmation, message) => {
    mount();
    dialogActions.openExport({ kind: "collection", itemId: C });
    fireEvent.click(await screen.findByTestId("export-format-native"));
    fireEvent.click(byId("export-encrypt"));
    fireEvent.change(byId("export-passphrase"), { target: { value: passphrase } });
    fireEvent.change(byId("export-passphrase-confirm"), { target: { value: confirmation } });
    fireEvent.click(byId("export-submit"));
    expect(await screen.findByTestId("export-error")).toHaveTextContent(message);
    expect(saved).toEqual([]);
  });

  it("stays open with its settings when the save dialog is cancelled, and closes once saved", async () => {
    mount();
    dialogActions.openExport({ kind: "collection", itemId: C });
    expect(await screen.findByTestId("export-dialog")).toHaveTextContent("Export collection");
    expect(byId("export-format-postman")).toBeChecked();
    saveAnswer = false;
    fireEvent.click(byId("export-submit"));
    await waitFor(() => expect(saved).toHaveLength(1));
    await waitFor(() => expect(byId("export-submit")).not.toBeDisabled());
    expect(saved[0]?.defaultName).toBe("Shop.postman_collection.json");
    expect(byId("export-format-postman")).toBeChecked();
    expect(toasts()).toEqual([]);

    saveAnswer = true;
    fireEvent.click(byId("export-submit"));
    await waitFor(() => expect(useDialogStore.getState().exportTarget).toBeNull());
    await waitFor(() => expect(toasts()).toContain("Exported"));
    expect(JSON.parse(saved[1]!.contents).info.name).toBe("Shop");
  });

  it.each([
    ["a workspace", { kind: "workspace" } as const, `${EXPORT_TOO_LARGE} ${EXPORT_A_COLLECTION_AT_A_TIME}`],
    ["a collection", { kind: "collection", itemId: C } as const, EXPORT_TOO_LARGE],
  ])("says what the limit is when the host refuses %s's export as too large", async (_name, target, message) => {
    mount();
    dialogActions.openExport(target);
    const invoke = host.invoke;
    // The host's own refusal, a plain text as the bridge hands it on.
    host.invoke = async () => {
      throw "File is too large";
    };
    try {
      fireEvent.click(await screen.findByTestId("export-submit"));
      expect(await screen.findByTestId("export-error")).toHaveTextContent(message);
      expect(byId("export-error")).toHaveTextContent(/50 MB/);
      expect(byId("export-submit")).not.toBeDisabled();
    } finally {
      host.invoke = invoke;
    }
  });

  it("offers a workspace only the own format, and shows a save failure in the dialog", async () => {
    mount();
    dialogActions.openExport({ kind: "workspace" });
    expect(await screen.findByTestId("export-dialog")).toHaveTextContent("Export workspace");
    expect(screen.queryByTestId("export-format-postman")).toBeNull();
    expect(byId("export-encrypt")).not.toBeChecked();
    host.invoke = async () => {
      throw new Error("The disk is full.");
    };
    fireEvent.click(byId("export-submit"));
    expect(await screen.findByTestId("export-error")).toHaveTextContent("The disk is full.");
  });
});
