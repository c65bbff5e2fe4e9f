/**
 * End-to-end tests run their own development service on a free loopback port and name it here
 * before reloading the page. Honoured only while the web view is driven by automation (the
 * program started with `--automation`, which also admits that origin in the page's policy).
 */
export const TEST_SERVICE_URL_KEY = "vl.testServiceUrl";
const LOOPBACK_ORIGIN = /^http:\/\/(?:127\.0\.0\.1|localhost):\d{1,5}$/;

export function serviceBaseUrl(built: string, automation: boolean, storage: () => Storage = () => localStorage): string {
  if (!automation) return built;
  let named: string | null;
  try {
    named = storage().getItem(TEST_SERVICE_URL_KEY);
  } catch {
    return built;
  }
  return named !== null && LOOPBACK_ORIGIN.test(named) ? named : built;
}
