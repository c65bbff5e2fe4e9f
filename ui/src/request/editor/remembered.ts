// What the editors remember per tab (the chosen section, the script phase).
import { useSyncExternalStore } from "react";

const choices = new Map<string, string>();
const listeners = new Set<() => void>();

function subscribe(listener: () => void) {
  listeners.add(listener);
  return () => void listeners.delete(listener);
}

/** The remembered choice under `key`, the fallback until one is made. */
export function useRememberedChoice<V extends string>(key: string, fallback: V): [V, (value: V) => void] {
  const value = useSyncExternalStore(subscribe, () => choices.get(key)) as V | undefined;
  const choose = (next: V) => {
    choices.set(key, next);
    for (const listener of listeners) listener();
  };
  return [value ?? fallback, choose];
}
