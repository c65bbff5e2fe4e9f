// What the OAuth 2.0 routines reach outside themselves: the host's HTTP send, the system browser,
// the service's base URL, the user's key-value rows and the console. By default these are the
// service container's, which the session connects; tests and the console store put their own in.
import type { HttpHeader, HttpRequestSpec, HttpSendResult } from "../shared/http";
import type { UserValues } from "../sync/localStoreTypes";

export type OAuth2ConsoleEntry =
  | {
      kind: "request";
      ts: number;
      method: string;
      url: string;
      requestHeaders: HttpHeader[];
      status?: number;
      durationMs?: number;
      error?: string;
      source: "OAuth 2.0";
    }
  | { kind: "error"; ts: number; text: string; source: "OAuth 2.0" }
  | { kind: "log"; ts: number; level: "warn"; text: string; source: "OAuth 2.0" };

export interface OAuth2Host {
  send(spec: HttpRequestSpec): Promise<HttpSendResult>;
  openBrowser(url: string): Promise<void>;
  /** The service's base URL, under which the default callback page lives. */
  baseUrl(): string;
  /** The key-value rows of the user's local store. */
  values(userId: string): Promise<UserValues>;
  log(entry: OAuth2ConsoleEntry): void;
}

/** The parts the service container answers. */
export type OAuth2ServiceParts = Omit<OAuth2Host, "log">;

const notInitialised = (): never => {
  throw new Error("Services are not initialised");
};

let fromServices: OAuth2ServiceParts = { send: notInitialised, openBrowser: notInitialised, baseUrl: notInitialised, values: notInitialised };

const log: OAuth2Host["log"] = (entry) => {
  if (entry.kind !== "request") console.warn(`${entry.source}: ${entry.text}`);
};

/** The session hands in the service container's parts once, when its code is read. */
export function connectOAuth2Services(parts: OAuth2ServiceParts): void {
  fromServices = parts;
}

let overrides: Partial<OAuth2Host> = {};

/** Replaces some of the host's parts; `null` puts the service container's back. */
export function configureOAuth2Host(parts: Partial<OAuth2Host> | null): void {
  overrides = parts ?? {};
}

export function oauth2Host(): OAuth2Host {
  return { ...fromServices, log, ...overrides };
}
