import { focusManager, QueryClient } from "@tanstack/react-query";

let client: QueryClient | null = null;

// The web view does not fire visibilitychange when the window regains focus, so the cache
// listens to the window's own focus and blur.
focusManager.setEventListener((setFocused) => {
  if (typeof window === "undefined") return;
  const onFocus = () => setFocused(true);
  const onBlur = () => setFocused(false);
  window.addEventListener("focus", onFocus);
  window.addEventListener("blur", onBlur);
  return () => {
    window.removeEventListener("focus", onFocus);
    window.removeEventListener("blur", onBlur);
  };
});

/** The one cache of service queries, kept so that `clearQueryCache` can empty it. */
export function createQueryClient(): QueryClient {
  client = new QueryClient({
    defaultOptions: {
      queries: { retry: 1, refetchOnWindowFocus: true, staleTime: 10000 },
      mutations: { retry: 0 },
    },
  });
  return client;
}

export function clearQueryCache(): void {
  client?.clear();
}
