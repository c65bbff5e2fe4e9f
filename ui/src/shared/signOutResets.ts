// What keeps a signed-in user's things in memory (tabs, favourites, OAuth 2.0 tokens, responses,
// the console, environments, open dialogs) says how to forget them when its code is read; code not
// yet read holds nothing to forget. The session runs them when the user's state goes, so the first
// screen needn't read any of that code, and the session needn't know the code that holds them.
export type SignOutGroup = "tabs" | "oauth2" | "responses" | "environments" | "views";

const resets: Record<SignOutGroup, Set<() => void>> = {
  tabs: new Set(),
  oauth2: new Set(),
  responses: new Set(),
  environments: new Set(),
  views: new Set(),
};

export function resetOnSignOut(group: SignOutGroup, reset: () => void): void {
  resets[group].add(reset);
}

/** Runs the group's resets; each stands alone, and the first failure is thrown once all have run. */
export function runSignOutResets(group: SignOutGroup): void {
  let failed = false;
  let failure: unknown;
  for (const reset of resets[group]) {
    try {
      reset();
    } catch (error) {
      if (!failed) failure = error;
      failed = true;
    }
  }
  if (failed) throw failure;
}
