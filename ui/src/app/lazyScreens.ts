import { lazy, type ComponentType, type LazyExoticComponent } from "react";
import { preloadParts } from "../shared/ui/lazyPart";

const loaders: (() => Promise<unknown>)[] = [];

/**
 * A screen whose code is read when it is first shown, or earlier by `preloadScreens`; start-up
 * then reads only what the first screen needs. A route change to a screen still loading keeps
 * the current screen until it is there (route changes are transitions).
 */
type ScreenOf<T> = T extends ComponentType<infer P> ? ComponentType<P> : never;

export function lazyScreen<M, K extends keyof M>(load: () => Promise<M>, name: K): LazyExoticComponent<ScreenOf<M[K]>> {
  loaders.push(load);
  return lazy(async () => ({ default: (await load())[name] as ScreenOf<M[K]> }));
}

/** Reads every lazy screen's code and the lazy parts of the screens, so none is waited for when the user goes there. */
export async function preloadScreens(): Promise<void> {
  await Promise.allSettled([...loaders.map((load) => load()), preloadParts()]);
}
