// The test OAuth 2.0 authorization server (service/src/dev-oauth) in a child process on a free
// loopback port, and the few things a test asks of it.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { CONFIDENTIAL_CLIENT, PUBLIC_CLIENT, USERS, type SeenRequest } from "../../../service/src/dev-oauth/server";

const SERVICE_DIR = join(dirname(fileURLToPath(import.meta.url)), "../../../service/");

export const CONFIDENTIAL = { clientId: CONFIDENTIAL_CLIENT.id, clientSecret: CONFIDENTIAL_CLIENT.secret! };
export const PUBLIC_CLIENT_ID = PUBLIC_CLIENT.id;
export const USER = { username: "ada", password: USERS["ada"]! };

export interface OAuthServer {
  url: string;
  seen(): Promise<SeenRequest[]>;
  /** Follows the authorization URL as an approving browser would; answers where it sends the user back. */
  approve(authUrl: string): Promise<string>;
  stop(): Promise<void>;
}

/** The server, sending the user back only to the given redirect URIs (by default the program's callback link). */
export async function startOAuthServer(redirectUris: string[] = []): Promise<OAuthServer> {
  const tsx = `${SERVICE_DIR}node_modules/.bin/tsx`;
  if (!existsSync(tsx)) throw new Error(`The service's packages are not installed: run npm ci in ${SERVICE_DIR}`);
  const args = ["src/dev-oauth/main.ts", ...redirectUris.flatMap((uri) => ["--redirect-uri", uri])];
  const child: ChildProcess = spawn(tsx, args, { cwd: SERVICE_DIR, stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  const url = await new Promise<string>((resolve, reject) => {
    child.stdout!.on("data", (chunk: Buffer) => {
      output += chunk.toString();
      const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(output);
      if (match) resolve(match[1]!);
    });
    child.stderr!.on("data", (chunk: Buffer) => (output += chunk.toString()));
    child.on("exit", (code) => reject(new Error(`The OAuth test server ended (${code}):\n${output}`)));
  });
  return {
    url,
    seen: async () => (await (await fetch(`${url}/seen`)).json()) as SeenRequest[],
    async approve(authUrl) {
      const answer = await fetch(authUrl, { redirect: "manual" });
      const location = answer.headers.get("location");
      if (answer.status !== 302 || !location) throw new Error(`The authorization endpoint answered ${answer.status}: ${await answer.text()}`);
      return location;
    },
    stop: () =>
      new Promise<void>((resolve) => {
        if (child.exitCode !== null || child.signalCode !== null) return resolve();
        child.removeAllListeners("exit");
        child.once("exit", () => resolve());
        child.kill("SIGTERM");
      }),
  };
}
