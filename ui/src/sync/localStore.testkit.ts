// Test helpers: the host's SQL contract over better-sqlite3, with the schema text taken from the
// host's own migration so the two can never drift apart.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import Database from "better-sqlite3";
import type { SecureStore, SqlConnection } from "../platform/bridgeTypes";
import type { IpcTransport } from "../platform/ipc";

const MIGRATION = fileURLToPath(new URL("../../../src/local_db/migration_1.cpp", import.meta.url));

export function migrationText(): string {
  const match = /R"sql\(([\s\S]*?)\)sql"/.exec(readFileSync(MIGRATION, "utf8"));
  if (!match) throw new Error(`No migration text in ${MIGRATION}`);
  return match[1]!;
}

export interface TestDatabase {
  connection: SqlConnection;
  /** Every statement run through the connection, in order. */
  statements: { query: string; values: unknown[] }[];
  raw: Database.Database;
  close(): void;
}

/** A migrated database (a file when a path is given, else in memory) behind the host's contract. */
export function openTestDatabase(path = ":memory:"): TestDatabase {
  const raw = new Database(path);
  const applied = raw.prepare("SELECT name FROM sqlite_master WHERE name = 'items'").get();
  if (!applied) raw.exec(migrationText());
  const statements: TestDatabase["statements"] = [];
  const connection: SqlConnection = {
    select: async <Row>(query: string, values: readonly unknown[] = []) => {
      statements.push({ query, values: [...values] });
      return raw.prepare(query).all(...values) as Row[];
    },
    execute: async (query, values = []) => {
      statements.push({ query, values: [...values] });
      const result = raw.prepare(query).run(...values);
      return { rowsAffected: result.changes, lastInsertId: Number(result.lastInsertRowid) };
    },
  };
  return { connection, statements, raw, close: () => raw.close() };
}

/** A credential store in memory; `failing` makes reads or writes throw as a broken keyring does. */
export function memorySecureStore(initial: Record<string, string> = {}) {
  const values = new Map(Object.entries(initial));
  const failing = { get: false, set: false, delete: false };
  const store: SecureStore = {
    get: async (key) => {
      if (failing.get) throw new Error("The credential store is locked");
      return values.get(key) ?? null;
    },
    set: async (key, value) => {
      if (failing.set) throw new Error("The credential store is locked");
      values.set(key, value);
    },
    delete: async (key) => {
      if (failing.delete) throw new Error("The credential store is locked");
      values.delete(key);
    },
  };
  return { store, values, failing };
}

/**
 * The host's side of the bridge for the local store: the SQL service over the test database and
 * the credential-store commands over the given store. `loadError` makes `sql.load` fail.
 */
export function sqlHost(db: TestDatabase, secureStore: SecureStore, options: { loadError?: string } = {}): IpcTransport {
  return {
    invoke: async <T>(command: string, args: Record<string, unknown> = {}): Promise<T> => {
      const { query, values } = args as { query: string; values: unknown[] };
      switch (command) {
        case "sql.load":
          if (options.loadError) throw new Error(options.loadError);
          return args.db as T;
        case "sql.select":
          return (await db.connection.select(query, values)) as T;
        case "sql.execute":
          return (await db.connection.execute(query, values)) as T;
        case "secure_store_get":
          return (await secureStore.get(String(args.key))) as T;
        case "secure_store_set":
          return (await secureStore.set(String(args.key), String(args.value))) as T;
        case "secure_store_delete":
          return (await secureStore.delete(String(args.key))) as T;
        default:
          throw new Error(`Command ${command} not found`);
      }
    },
    listen: async () => async () => undefined,
  };
}
