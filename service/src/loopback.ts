// What both servers on loopback (the service and the test OAuth server) answer to. Kept free of
// other imports: the interface's tests load the OAuth server's module too.

/** The names of this machine; a page on any site reaches them through the user's browser. */
export const LOOPBACK_NAMES = ["localhost", "127.0.0.1", "[::1]"];

/**
 * Whether a Host header names this machine with the server's own port. Any other name is a page
 * whose name was rebound to this machine, which the browser lets read the answers as its own.
 */
export function isOwnHost(host: string | undefined, port: number): boolean {
  const name = host?.toLowerCase();
  return !!name && LOOPBACK_NAMES.some((loopback) => name === `${loopback}:${port}`);
}

/** Headers of a page that no other site may show in a frame (and so trick a click on it). */
export const UNFRAMED: Readonly<Record<string, string>> = {
  "X-Frame-Options": "DENY",
  "Content-Security-Policy": "frame-ancestors 'none'",
};
