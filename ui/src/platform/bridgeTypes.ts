import type { Capabilities } from "./capabilities";

import type { HttpRequestSpec, HttpSendResult } from "../shared/http";

export type { HttpRequestSpec, HttpSendResult };

export interface AppInfo {
  version: string;
  platform: string;
  deviceName: string;
  updatesEnabled: boolean;
}

export interface PickedFile {
  path: string;
  name: string;
  size: number;
}

/** Called with the bytes downloaded so far and the total, when the download announced one. */
export type InstallProgress = (downloaded: number, total: number | null) => void;

export interface AvailableUpdate {
  version: string;
  notes: string;
  install(onProgress?: InstallProgress): Promise<void>;
}

export interface SqlExecuteResult {
  rowsAffected: number;
  lastInsertId: number;
}

/** The local database handle that the local store is built over. */
export interface SqlConnection {
  select<Row = Record<string, unknown>>(query: string, values?: readonly unknown[]): Promise<Row[]>;
  execute(query: string, values?: readonly unknown[]): Promise<SqlExecuteResult>;
}

export interface SecureStore {
  get(key: string): Promise<string | null>;
  set(key: string, value: string): Promise<void>;
  delete(key: string): Promise<void>;
}

/**
 * The user's encrypted local store. Its members are the local store's own; the bridge only opens
 * it and hands it on.
 */
export type LocalStore = object;

/**
 * How a local store is made once the database is loaded and the key is read. The local store
 * module provides it (`getLocalDbKey`, then `createRowCipher` and `createLocalStore`).
 */
export interface LocalStoreFactory<Store extends LocalStore = LocalStore> {
  /**
   * Reads the user's local database key from the credential store, making it when missing and
   * the database (`database`, loaded on demand) holds none of the user's rows.
   */
  readKey(secureStore: SecureStore, userId: string, database: () => Promise<SqlConnection>): Promise<Uint8Array>;
  /** Builds the store over the connection with a row cipher made from the key. */
  create(connection: SqlConnection, key: Uint8Array, userId: string): Store | Promise<Store>;
}

export interface Bridge<Store extends LocalStore = LocalStore> {
  capabilities: Readonly<Capabilities>;
  http: {
    send(spec: HttpRequestSpec): Promise<HttpSendResult>;
    cancel(requestId: string): Promise<void>;
  };
  secureStore: SecureStore;
  app: { info(): Promise<AppInfo> };
  updater: { check(): Promise<AvailableUpdate | null> };
  localStore: { open(userId: string): Promise<Store> };
  files: {
    /** `secret`: the file holds a secret (a Recovery Key, recovery codes) and only its owner may read it. */
    saveText(defaultName: string, contents: string, options?: { secret?: boolean }): Promise<boolean>;
    saveBytes(defaultName: string, base64: string): Promise<boolean>;
    pickFile(): Promise<PickedFile | null>;
    exists(paths: readonly string[]): Promise<boolean[]>;
  };
  browser: { open(url: string): Promise<void> };
  deepLinks: { listen(callback: (url: string) => void): Promise<() => Promise<void>> };
  window: { showMain(): Promise<void> };
}
