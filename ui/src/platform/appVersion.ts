// The program's version as `app_info` last gave it. It does not change while the program runs, so
// a screen can show it from its first frame once anything has asked.
let known: string | null = null;

export const knownAppVersion = (): string | null => known;

export function rememberAppVersion(version: string): void {
  known = version;
}
