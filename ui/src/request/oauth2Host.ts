// What the OAuth 2.0 routines reach outside themselves: the host's HTTP send, the system browser,
// the service's base URL, the user's key-value rows and the console. By default these are the
// service container's; tests and the console store put their own in.
import { getServices } from "../account/session";
import type { UserValues } from "../account/offlineCache";
import type { HttpHeader, HttpRequestSpec, HttpSendResult } from "../shared/http";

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
  | { kind: "error"; ts: number; text: string; source: "OAuth 2.0" };

export interface OAuth2Host {
  send(spec: HttpRequestSpec): Promise<HttpSendResult>;
  openBrowser(url: string): Promise<void>;
  /** The service's base URL, under which the default callback page lives. */
  baseUrl(): string;
  /** The key-value rows of the user's local store. */
  values(userId: string): Promise<UserValues>;
  log(entry: OAuth2ConsoleEntry): void;
}

const fromServices: OAuth2Host = {
  send: (spec) => getServices().bridge.http.send(spec),
  openBrowser: (url) => getServices().bridge.browser.open(url),
  baseUrl: () => getServices().baseUrl,
  values: (userId) => getServices().parts.openUserValues(userId),
  log: (entry) => {
    if (entry.kind === "error") console.warn(`${entry.source}: ${entry.text}`);
  },
};

let overrides: Partial<OAuth2Host> = {};

/** Replaces some of the host's parts; `null` puts the service container's back. */
export function configureOAuth2Host(parts: Partial<OAuth2Host> | null): void {
  overrides = parts ?? {};
}

export function oauth2Host(): OAuth2Host {
  return { ...fromServices, ...overrides };
}
